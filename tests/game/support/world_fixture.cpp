// The small world of the engine's world tests, built into the game tests too.
#include "tests/engine/core/support/test_world.cpp"
