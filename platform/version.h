// The program's own version block (company, product, version), compiled in by CMake.
#pragma once

#include <string>

namespace plat {

struct VersionInfo {
  std::string company;
  std::string product;
  std::string version;
};

const VersionInfo& ProgramVersion();

}  // namespace plat
