/*
 * Compiles the text block of a script record into a stream of 32-bit words. Compile goes through
 * the lines once: a section name alone on its line opens a section, and any other line goes to
 * Instruction, which appends its words to that section. Variable names become numbers as lines are
 * read, so a variable must be declared above its first use. The output is the mark "_CPC", the
 * section count, then for each section its number, its word count and its words. Errors go through
 * Fail, or through ParseInt for bad numbers, and end the compilation.
 */
#include <cctype>
#include <map>
#include <sstream>

#include "platform/stream.h"
#include "tools/content_compiler/compiler.h"

namespace content {

namespace {

// The index in this table is the section number written to the output, so the order is part of the
// format. Index 0 stands for no section.
const char* const kSections[14] = {"",           "VAR",           "ONCREATE",         "ONMOVEENTER", "ONMOVEEXIT",
                                   "ONROTATELEFT", "ONROTATERIGHT", "ONENLARGEVELOCITY", "ONREDUCEVELOCITY",
                                   "ONCARRION",  "ONVISIBLE",     "ONCOLLISION",      "ONBIRTH",     "ONMODIFICATION"};
// The index is the type code written by declare: INTEGER is 1 and TGPOBJECT is 7.
const char* const kTypes[8] = {"", "INTEGER", "REAL", "STRING", "BOOLEAN", "CHAR", "TGPPHANTOM", "TGPOBJECT"};

// Makes section, type and variable names case-insensitive; instruction names are compared as
// written. The cast is needed because toupper is undefined for negative char values.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

class ScriptWriter {
 public:
  // The right side of the assignment is evaluated before the new key is inserted, so SELF gets 0,
  // KERNEL 1, MYNATION 2 and MAP 3, and the first declared variable gets 4. Keeps a reference to
  // r, which must outlive the writer.
  explicit ScriptWriter(const Record& r) : r_(r) {
    // The built-in variables of an object's script, in their fixed order.
    for (const char* v : {"SELF", "KERNEL", "MYNATION", "MAP"}) variables_[v] = static_cast<int>(variables_.size());
  }

  std::string Compile() {
    int section = 0;
    for (size_t i = 0; i < r_.Text.size(); ++i) {
      line_ = static_cast<int>(i) + 1;
      // Words are split at white space with no quoting, so an argument cannot contain a blank.
      std::istringstream in(r_.Text[i]);
      std::vector<std::string> w;
      for (std::string t; in >> t;) w.push_back(t);
      if (w.empty() || w[0][0] == '#') continue;
      int s = SectionNumber(w[0]);
      if (s > 0 && w.size() == 1) {
        if (sections_.count(s)) Fail("section " + w[0] + " given twice");
        section = s;
        // Creates the entry even if no instruction follows, so an empty section is still written,
        // with a word count of 0.
        sections_[s];
        continue;
      }
      if (section == 0) Fail("an instruction before the first section");
      // Variables exist once VAR has run; numbered in any other section they would shift
      // the numbers every later section uses.
      if (w[0] == "declare" && section != 1) Fail("declare belongs in the VAR section");
      Instruction(w, sections_[section]);
    }
    plat::TMemoryStream m;
    le::WriteBytes(m, "_CPC");
    le::WriteInt32(m, static_cast<int32_t>(sections_.size()));
    // The map is ordered by section number, so VAR (1) comes out first and the source order of the
    // other sections does not show.
    for (const auto& [s, words] : sections_) {
      le::WriteInt32(m, s);
      le::WriteInt32(m, static_cast<int32_t>(words.size()));
      for (int32_t v : words) le::WriteInt32(m, v);
    }
    return m.Data();
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw SourceError(r_.Where() + "script " + r_.Name + ", text line " + std::to_string(line_) + ": " + what);
  }

  static int SectionNumber(const std::string& w) {
    for (int s = 1; s <= 13; ++s)
      if (Upper(w) == kSections[s]) return s;
    return 0;
  }

  int Variable(const std::string& name) const {
    auto it = variables_.find(Upper(name));
    if (it == variables_.end()) Fail("unknown variable " + name);
    return it->second;
  }

  int Number(const std::string& text) const { return ParseInt(text, r_.Where() + "script " + r_.Name + ": "); }

  // Writes the byte count, then the bytes packed four to a word, lowest byte first, with zeros
  // filling the last word. "Speed" becomes 5, 0x65657053, 0x64; an empty string is a single 0.
  void String(std::vector<int32_t>& out, const std::string& s) const {
    // The game reads at most 256 bytes of an inline string.
    if (s.size() > 256) Fail("a name longer than 256 bytes: " + s.substr(0, 32) + "...");
    out.push_back(static_cast<int32_t>(s.size()));
    for (size_t i = 0; i < s.size(); i += 4) {
      uint32_t word = 0;
      for (size_t k = 0; k < 4 && i + k < s.size(); ++k)
        word |= static_cast<uint32_t>(static_cast<uint8_t>(s[i + k])) << (8 * k);
      out.push_back(static_cast<int32_t>(word));
    }
  }

  // A literal number, or VARIABLE.Property (read from the object when the section runs).
  void Operand(std::vector<int32_t>& out, const std::string& text) const {
    // A dot marks a property, so "1.5" is read as property 5 of a variable named 1 and not as a
    // fraction.
    size_t dot = text.find('.');
    if (dot == std::string::npos) {
      // Variable numbers start at 0, so -1 in their place tells a reader that a literal follows.
      out.push_back(-1);
      out.push_back(Number(text));
      return;
    }
    // "MAP.Width" gives 3, the number of MAP, followed by the string Width.
    out.push_back(Variable(text.substr(0, dot)));
    String(out, text.substr(dot + 1));
  }

  // Finds the first word that starts with key=, so such arguments may come in either order. An
  // empty result means the key is absent or has no value, and the caller rejects both.
  static std::string Key(const std::vector<std::string>& w, const std::string& key, size_t from) {
    for (size_t i = from; i < w.size(); ++i)
      if (w[i].rfind(key + "=", 0) == 0) return w[i].substr(key.size() + 1);
    return "";
  }

  // n counts the instruction word itself, hence n - 1 in the message.
  void Need(const std::vector<std::string>& w, size_t n) const {
    if (w.size() != n) Fail(w[0] + " takes " + std::to_string(n - 1) + " arguments");
  }

  // Apart from declare, an instruction starts with a family number (6 for phantoms, 7 for objects,
  // split and sound), then an operation number and a variable number. The same operation number
  // differs by family: 6, 3 is phantom.attach and 7, 3 is split.
  void Instruction(const std::vector<std::string>& w, std::vector<int32_t>& out) {
    const std::string op = w[0];
    if (op == "declare") {
      Need(w, 3);
      int type = 0;
      for (int t = 1; t <= 7; ++t)
        if (Upper(w[2]) == kTypes[t]) type = t;
      if (!type) Fail("unknown type " + w[2]);
      // The built-in names are in the same map, so declaring SELF again is refused too.
      if (variables_.count(Upper(w[1]))) Fail("variable " + w[1] + " declared twice");
      out.push_back(1111);
      String(out, w[1]);
      out.push_back(type);
      // Numbers follow the order of declaration. As the first one, "declare Ball TGPPHANTOM" emits
      // 1111, the string Ball and 6, and Ball becomes variable 4.
      variables_[Upper(w[1])] = static_cast<int>(variables_.size());
    } else if (op == "phantom.bind" || op == "object.bind") {
      Need(w, 4);
      std::string owner = Key(w, "owner", 2), cls = Key(w, "class", 2);
      if (owner.empty() || cls.empty()) Fail(op + " needs owner= and class=");
      bool phantom = op == "phantom.bind";
      out.insert(out.end(), {phantom ? 6 : 7, 1, Variable(w[1])});
      // The object form has one more word than the phantom form. With Ball as variable 4,
      // "object.bind Ball owner=SELF class=12" gives 7, 1, 4, -1, 0, 12, while phantom.bind gives
      // 6, 1, 4, 0, 12.
      if (!phantom) out.push_back(-1);
      out.push_back(Variable(owner));
      out.push_back(Number(cls));
    } else if (op == "phantom.param" || op == "object.param") {
      Need(w, 4);
      out.insert(out.end(), {op == "phantom.param" ? 6 : 7, 2, Variable(w[1])});
      Operand(out, w[2]);
      Operand(out, w[3]);
    } else if (op == "phantom.attach") {
      Need(w, 4);
      out.insert(out.end(), {6, 3, Variable(w[1]), Variable(w[2]), Number(w[3])});
    } else if (op == "split") {
      Need(w, 5);
      out.insert(out.end(), {7, 3, Variable(w[1])});
      for (size_t i = 2; i < 5; ++i) Operand(out, w[i]);
    } else if (op == "sound") {
      if (w.size() != 3 && w.size() != 5) Fail("sound takes a variable, a sound number and optionally loop and restart");
      out.insert(out.end(), {7, 5, Variable(w[1])});
      Operand(out, w[2]);
      // Omitted arguments are written as the literals 0 and 1, so the instruction has three
      // operands in both forms: "sound SELF 12" gives 7, 5, 0, -1, 12, -1, 0, -1, 1.
      Operand(out, w.size() == 5 ? w[3] : "0");
      Operand(out, w.size() == 5 ? w[4] : "1");
    } else {
      Fail("unknown instruction " + op);
    }
  }

  const Record& r_;
  int line_ = 0;
  std::map<std::string, int> variables_;
  std::map<int, std::vector<int32_t>> sections_;
};

}  // namespace

std::string CompileScript(const Record& r) { return ScriptWriter(r).Compile(); }

}  // namespace content
