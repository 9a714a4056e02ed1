// zv_content_compiler: builds the default game's archives and loose files from content/.
// Usage: zv_content_compiler --content DIR --out PROGRAM_DIR [--fonts DIR] [--font-licence FILE] [--verbose]
#include <cstdio>
#include <string>

#include "tools/content_compiler/compiler.h"

int main(int argc, char** argv) {
  content::Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--content") o.ContentDir = next();
    else if (a == "--out") o.OutDir = next();
    else if (a == "--fonts") o.FontDir = next();
    else if (a == "--font-licence") o.FontLicence = next();
    else if (a == "--verbose") o.Verbose = true;
    else {
      std::fprintf(stderr, "unknown argument %s\n", a.c_str());
      return 2;
    }
  }
  if (o.ContentDir.empty() || o.OutDir.empty()) {
    std::fprintf(stderr, "usage: zv_content_compiler --content DIR --out PROGRAM_DIR [--fonts DIR] [--font-licence FILE] [--verbose]\n");
    return 2;
  }
  try {
    return content::Run(o);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zv_content_compiler: %s\n", e.what());
    return 1;
  }
}
