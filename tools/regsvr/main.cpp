// regsvr [/s] [/u] <module>: the registration tool of the in-process servers.
#include <iostream>
#include <string>
#include <vector>

#include "tools/regsvr/regsvr.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return RunRegSvr(args, std::cout);
}
