// The game constants put back after every test, as in the engine's world tests.
#include "tests/engine/core/support/globals_guard.cpp"
