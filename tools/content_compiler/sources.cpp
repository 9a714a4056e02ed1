/*
 * Parses the record files and gives typed access to their values. ReadRecords works line by line:
 * a line starting in the first column opens a record, an indented one adds values to the latest
 * record, and a "text:" line switches to collecting raw text. Values stay strings until a getter
 * converts them, so a bad number is reported when it is read, with the file and line where its
 * record starts.
 */
#include "tools/content_compiler/sources.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace content {

namespace {

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Splits a line into words; a word may be key="value with blanks".
std::vector<std::string> Words(const std::string& line, const std::string& where) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && Blank(line[i])) ++i;
    if (i >= line.size()) break;
    std::string w;
    while (i < line.size() && !Blank(line[i])) {
      // Quotes are dropped and the quoted part joins the word around it, so text="Hello world"
      // becomes the single word text=Hello world. A quote character cannot be part of a value.
      if (line[i] == '"') {
        size_t end = line.find('"', i + 1);
        if (end == std::string::npos) throw SourceError(where + "unclosed quote");
        w += line.substr(i + 1, end - i - 1);
        i = end + 1;
      } else {
        w += line[i++];
      }
    }
    words.push_back(w);
  }
  return words;
}

}  // namespace

bool Record::Has(const std::string& key) const {
  for (auto& kv : Values)
    if (kv.first == key) return true;
  return false;
}

std::string Record::Get(const std::string& key, const std::string& fallback) const {
  // The last value given wins, so a record may override what a template set.
  for (auto it = Values.rbegin(); it != Values.rend(); ++it)
    if (it->first == key) return it->second;
  return fallback;
}

// The fallback applies when the key is absent. A key given with an empty value reaches ParseInt
// and throws.
int Record::GetInt(const std::string& key, int fallback) const {
  return Has(key) ? ParseInt(Get(key), Where() + key + ": ") : fallback;
}

double Record::GetDouble(const std::string& key, double fallback) const {
  if (!Has(key)) return fallback;
  std::string v = Get(key);
  char* end = nullptr;
  double d = std::strtod(v.c_str(), &end);
  // The whole value must be consumed, so "1.5x" is refused. Empty text needs its own test because
  // strtod then stops right at the terminator.
  if (v.empty() || *end != '\0') throw SourceError(Where() + key + ": not a number: " + v);
  return d;
}

// Checks that the key is present, not that it has content: "file=" passes and returns an empty
// string.
std::string Record::Need(const std::string& key) const {
  if (!Has(key)) throw SourceError(Where() + Kind + " " + Name + ": missing " + key);
  return Get(key);
}

int Record::NeedInt(const std::string& key) const {
  return ParseInt(Need(key), Where() + key + ": ");
}

std::map<std::string, std::string> Record::WithPrefix(const std::string& prefix) const {
  std::map<std::string, std::string> out;
  // Values are visited in source order and later ones overwrite, which matches the last-value rule
  // of Get.
  for (auto& kv : Values)
    if (kv.first.compare(0, prefix.size(), prefix) == 0) out[kv.first.substr(prefix.size())] = kv.second;
  return out;
}

std::string Record::Where() const { return File + ":" + std::to_string(Line) + ": "; }

int ParseInt(const std::string& text, const std::string& where) {
  if (text.empty()) throw SourceError(where + "empty number");
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an old error would
  // otherwise reject a good number.
  errno = 0;
  // Base 0 takes the base from the prefix: 0x1F is 31, and a leading zero means octal, so 010 is
  // 8.
  long v = std::strtol(text.c_str(), &end, 0);
  // The explicit range test matters where long has 64 bits, since strtol accepts values there that
  // do not fit an int.
  if (*end != '\0' || errno != 0 || v < INT32_MIN || v > INT32_MAX)
    throw SourceError(where + "not a number: " + text);
  return static_cast<int>(v);
}

std::vector<Record> ReadRecords(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw SourceError(path + ": cannot open");
  std::vector<Record> records;
  std::string line;
  int number = 0;
  bool in_text = false;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string where = path + ":" + std::to_string(number) + ": ";
    bool indented = !line.empty() && (line[0] == ' ' || line[0] == '\t');
    // Tested before the comment check, so an indented line starting with '#' inside a text block
    // is kept as text.
    if (in_text) {
      if (indented || line.empty()) {
        // Text blocks keep their lines; the common indentation of four blanks is removed.
        std::string t = line;
        // At most four blanks are cut, so a line indented by six keeps two. Tabs are not cut.
        size_t cut = 0;
        while (cut < 4 && cut < t.size() && t[cut] == ' ') ++cut;
        records.back().Text.push_back(t.substr(cut));
        continue;
      }
      // A non-empty line in the first column ends the block and is then handled below as usual.
      // This includes a '#' comment, after which indented lines are read as key=value again.
      in_text = false;
      // Trailing empty lines are not part of the block.
      while (!records.back().Text.empty() && records.back().Text.back().empty()) records.back().Text.pop_back();
    }
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    std::vector<std::string> words = Words(line, where);
    if (words.empty()) continue;
    if (!indented) {
      Record r;
      r.File = path;
      r.Line = number;
      r.Kind = words[0];
      size_t i = 1;
      // The name is optional: a second word containing '=' is taken as the first value and Name
      // stays empty.
      if (words.size() > 1 && words[1].find('=') == std::string::npos) {
        r.Name = words[1];
        i = 2;
      }
      for (; i < words.size(); ++i) {
        size_t eq = words[i].find('=');
        if (eq == std::string::npos) throw SourceError(where + "expected key=value: " + words[i]);
        r.Values.push_back({words[i].substr(0, eq), words[i].substr(eq + 1)});
      }
      records.push_back(std::move(r));
      continue;
    }
    // Guards the calls to back() below; in_text can be set only past this point, so the text
    // branch above has a record as well.
    if (records.empty()) throw SourceError(where + "indented line before any record");
    if (words.size() == 1 && words[0] == "text:") {
      in_text = true;
      continue;
    }
    for (const std::string& w : words) {
      size_t eq = w.find('=');
      if (eq == std::string::npos) throw SourceError(where + "expected key=value: " + w);
      records.back().Values.push_back({w.substr(0, eq), w.substr(eq + 1)});
    }
  }
  // A file that ends inside a text block never reaches the trimming in the loop, so it is repeated
  // here.
  if (in_text)
    while (!records.back().Text.empty() && records.back().Text.back().empty()) records.back().Text.pop_back();
  return records;
}

}  // namespace content
