// The program's main block.
#include "game/program.h"

int main(int argc, char** argv) { return RunProgram(argc, argv); }
