// The registration tool's work: reads the arguments ("/s" silent, "/u" unregister, then the
// module's file name), finds the module (an absolute path as given; a relative one in the
// current folder, else in the program folder, letter case ignored) and calls its
// registration export. Messages go to `out` unless silent. Answers the process exit code:
// 0 done, 1 bad arguments, 2 module not found or not loadable, 3 the export failed.
// Units: platform/com, platform/files.
#pragma once

#include <ostream>
#include <string>
#include <vector>

int RunRegSvr(const std::vector<std::string>& args, std::ostream& out);
// The absolute path of the module named `name`, or "" when it exists nowhere.
std::string FindModule(const std::string& name);
