// Content sources: the readable text files of content/. Every file is a list of records;
// a record starts on a line with its kind, its name and key=value pairs, and goes on over
// the following indented lines. Values with blanks are written in double quotes; "#" starts
// a comment line; a line "text:" followed by indented lines gives a record a block of text
// (used for level grids and long messages). Owns the parsed records. Units: none.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace content {

class SourceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Record {
  std::string File;
  int Line = 0;
  std::string Kind;
  std::string Name;
  std::vector<std::pair<std::string, std::string>> Values;  // in source order
  std::vector<std::string> Text;                            // the "text:" block, if any

  bool Has(const std::string& key) const;
  std::string Get(const std::string& key, const std::string& fallback = "") const;
  int GetInt(const std::string& key, int fallback) const;
  double GetDouble(const std::string& key, double fallback) const;
  // A required value: SourceError naming the file and line when missing.
  std::string Need(const std::string& key) const;
  int NeedInt(const std::string& key) const;
  // Values whose key starts with prefix, with the prefix cut off.
  std::map<std::string, std::string> WithPrefix(const std::string& prefix) const;
  // "file:line: " for messages.
  std::string Where() const;
};

std::vector<Record> ReadRecords(const std::string& path);
// A strict integer (decimal, or hexadecimal with 0x); SourceError when not a number.
int ParseInt(const std::string& text, const std::string& where);

}  // namespace content
