/*
 * Keeps the local top list in the current user's registry as one text value, one line per entry,
 * best score first, and renders it as an HTML page. A new result is cleaned, checked, turned into
 * a line, inserted by score and stored; the page is then rebuilt from what was stored. Queries
 * load the list again on each call, so the registry is the only lasting copy. The shared library
 * state supplies the registry key and remembers where the last insertion went, which decides the
 * highlighted row. Texts stay Windows-1251 until a path or the finished page is converted to
 * UTF-8.
 */
#include "internet/local_top_list.h"

#include <cstdio>
#include <optional>

#include "internet/files.h"
#include "internet/strings.h"
#include "platform/clock.h"
#include "platform/cp1251.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/string_list.h"

namespace {

// Applies on insertion when the stored MaxCount is not a number.
constexpr int32_t kDefaultMaxCount = 100;
constexpr const char* kCRLF = "\r\n";
constexpr const char* kTemplatePath = "<<TEMPLATE_PATH>>";
// Folders inside the page are relative URLs, and a URL separates its folders with "/".
constexpr const char* kUrlSeparator = "/";

// With `canCreate` false a missing key stays missing and `opened` reports it, so the caller can
// fall back to defaults.
plat::Registry OpenTopList(bool canCreate, bool& opened) {
  plat::Registry reg;
  reg.SetRootKey(plat::RootKey::HKEY_CURRENT_USER);
  opened = reg.OpenKey(LocalTopListKey(), canCreate);
  return reg;
}

plat::Registry OpenTopListCreating() {
  bool opened = false;
  plat::Registry reg = OpenTopList(true, opened);
  if (!opened) throw plat::ERegistryException("Failed to open key '" + LocalTopListKey() + "'");
  return reg;
}

// The line format separates fields by "|" and entries by line breaks; a field must hold
// neither, whatever the player typed. A "|" is kept as DEL (0x7F), which no typed name holds
// and lists written before never carry, and comes back as "|" when the line is read.
constexpr char kStoredBar = '\x7F';

// Control characters, line breaks and tabs included, become spaces. The unsigned cast matters
// where char is signed: Cyrillic bytes from 0x80 up would otherwise count as negative and be
// blanked too.
std::string FieldText(const std::string& s) {
  std::string out = s;
  for (char& c : out) {
    if (c == '|')
      c = kStoredBar;
    else if (static_cast<unsigned char>(c) < 0x20)
      c = ' ';
  }
  return out;
}

// Must run after the line is split; restoring the bars earlier would create extra fields.
std::string StoredFieldText(std::string s) { return ReplaceChar(std::move(s), kStoredBar, '|'); }

// A dot anywhere counts, so "gif" becomes ".gif" while ".gif" stays as it is.
std::string WithDot(const std::string& ext) {
  return ext.find('.') == std::string::npos ? "." + ext : ext;
}

// Turns a displayed name into its picture file's base name: "Very Hard" gives "Very_Hard".
std::string PictureName(const std::string& s) { return ReplaceChar(TrimSpaces(s), ' ', '_'); }

// Builds one image tag; a null `alt` leaves that attribute out. The extension must already carry
// its dot, as WithDot ensures.
std::string Picture(const std::string& dir, const std::string& name, const std::string& ext,
                    const std::string* alt, const std::string& width,
                    const std::string& height) {
  std::string s = "<IMG SRC=\"" + HtmlEscape(plat::ToSlashes(dir) + kUrlSeparator + PictureName(name) + ext) + "\"";
  if (alt) s += " alt=\"" + HtmlEscape(*alt) + "\"";
  s += " WIDTH=" + HtmlEscape(width) + " HEIGHT=" + HtmlEscape(height) + " BORDER=0>";
  return s;
}

// Picture always returns a tag, so in a row only the medals cell can be blank and need the filler.
std::string Cell(const std::string& picture) {
  return TrimSpaces(picture).empty() ? "&nbsp" : picture;
}

// The template's lines with the template folder put in; nullopt when it cannot be read.
std::optional<std::vector<std::string>> LoadTemplate(const std::string& dir,
                                                     const std::string& templateDir,
                                                     const char* name) {
  try {
    // `dir` must already end in a separator, since the template folder is appended directly.
    const std::string path = plat::ToUtf8(plat::ToSlashes(dir + templateDir + "\\" + name));
    if (!plat::FileExists(path)) return std::nullopt;
    plat::TStringList lines;
    lines.SetText(plat::ReadFile(path));
    std::vector<std::string> out;
    // The replacement brings its own opening quote, so a template writes the placeholder without
    // one and closes the quote after the file name. With the folder "tpl" the placeholder becomes
    // "tpl/ including that leading quote.
    const std::string replacement = "\"" + plat::ToSlashes(templateDir) + kUrlSeparator;
    for (int32_t i = 0; i < lines.Count(); ++i)
      out.push_back(ReplaceStr(lines[i], kTemplatePath, replacement));
    return out;
  } catch (const plat::Exception&) {
    // A read failure is treated like a missing file, so the page is still built with the built-in
    // lines.
    return std::nullopt;
  }
}

const std::vector<std::string>& BuiltInHeader() {
  static const std::vector<std::string> lines = {
      "<HTML>",
      "  <BODY TEXT=\"#FAEBD7\" BGCOLOR=\"#000033\" LEFTMARGIN=0 BOTTOMMARGIN=0>",
      "  <HEAD>",
      "    <TITLE>",
      "        Top List for Zarvelune",
      "    </TITLE>",
      "  </HEAD>"};
  return lines;
}

// Closes the table body and table that BuildLocalTopListPage opens after the header; a footer
// template has to do the same.
const std::vector<std::string>& BuiltInFooter() {
  static const std::vector<std::string> lines = {"  </TBODY>", "</TABLE>", "    <HR>",
                                                 "</BODY>", "</HTML>"};
  return lines;
}

}  // namespace

// Put together on each call, so a changed TopListKey takes effect at once.
std::string LocalTopListKey() { return LibraryState().TopListKey + "\\Local Top List"; }

// Takes a day count in which 25569 is 1970-01-01, drops the time of day and returns dd.mm.yyyy.
// The calculation counts years from 1 March, which puts the leap day at the end of the year.
std::string ShortDateText(double date) {
  // Days since 1970-01-01, then the civil date (proleptic Gregorian).
  int64_t z = static_cast<int64_t>(date) - 25569 + 719468;
  // An era is 400 years, or 146097 days. The adjustment for negative values makes the division
  // round down instead of towards zero.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Takes the leap days out before dividing by 365. For the input 25569, z is 719468, era 4, doe
  // 135080, yoe 369 and doy 306, which leads to 01.01.1970.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  // Month index 0 is March, so 10 and 11 are January and February, which belong to the following
  // calendar year; hence the added 1 below.
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02d.%02d.%04d", static_cast<int>(d),
                static_cast<int>(m), static_cast<int>(y));
  return buffer;
}

TLocalPlayer PlayerToLocalPlayer(const TPlayerText& player) {
  TLocalPlayer e;
  e.Name = FieldText(player.Name);
  e.Difficulty = FieldText(player.Difficulty);
  e.Score = FieldText(player.Score);
  e.Rank = FieldText(player.Rank);
  e.Medals = TrimSpaces(FieldText(player.Medals));
  // The entry is dated with the current day; the date passed in `player` is not used, and Subject
  // is not carried over.
  e.Date = ShortDateText(plat::Date());
  return e;
}

// Medals may be empty, but the score must parse as a whole number because the list is ordered by
// it.
bool IsValidLocalPlayer(const TLocalPlayer& e) {
  return !TrimSpaces(e.Name).empty() && !TrimSpaces(e.Difficulty).empty() &&
         !TrimSpaces(e.Rank).empty() && StrToIntStrict(e.Score).has_value();
}

// The stored order is name, score, rank, difficulty, medals, date, and LineToLocalPlayer and
// GetLineScore rely on these positions. An example is
// "Ann|120|Captain|Hard|Gold,Silver|05.03.2020|". Trimming affects only blanks before the name, as
// the line ends in a bar.
std::string LocalPlayerToLine(const TLocalPlayer& e) {
  return TrimSpaces(e.Name + "|" + e.Score + "|" + e.Rank + "|" + e.Difficulty + "|" +
                    e.Medals + "|" + e.Date + "|");
}

TLocalPlayer LineToLocalPlayer(const std::string& line) {
  TLocalPlayer e;
  plat::TStringList parts;
  // A line with too few fields yields an untouched default entry rather than a partly filled one.
  if (SplitStr(line, parts, "|") >= 6) {
    e.Name = StoredFieldText(parts[0]);
    e.Score = StoredFieldText(parts[1]);
    e.Rank = StoredFieldText(parts[2]);
    e.Difficulty = StoredFieldText(parts[3]);
    e.Medals = StoredFieldText(parts[4]);
    e.Date = StoredFieldText(parts[5]);
  }
  return e;
}

TPlayerText LocalPlayerToPlayer(const TLocalPlayer& e) {
  TPlayerText p;
  p.Date = e.Date;
  p.Name = e.Name;
  p.Difficulty = e.Difficulty;
  p.Score = e.Score;
  p.Rank = e.Rank;
  p.Medals = e.Medals;
  return p;
}

// A malformed line or a score that is not a number counts as 0, so one damaged entry does not stop
// an insertion.
int32_t GetLineScore(const std::string& line) {
  plat::TStringList parts;
  if (SplitStr(line, parts, "|") < 6) return 0;
  return StrToIntStrict(parts[1]).value_or(0);
}

// Expects `list` in descending order and keeps it so. The strict comparison puts a tie behind
// earlier equals: inserting 200 into 300, 200, 100 gives index 2.
void InsertLocalTopList(plat::TStringList& list, const std::string& line) {
  TLibraryState& state = LibraryState();
  const int32_t score = GetLineScore(line);
  int32_t at = list.Count();
  for (int32_t i = 0; i < list.Count(); ++i) {
    if (GetLineScore(list[i]) < score) {
      at = i;
      break;
    }
  }
  list.Insert(at, line);
  // Recorded before trimming. If the new entry is itself cut off, the index lies past the end and
  // no row is highlighted.
  state.NewEntryIndex = at;

  plat::Registry reg = OpenTopListCreating();
  int32_t maxCount = StrToIntStrict(reg.ReadString("MaxCount")).value_or(kDefaultMaxCount);
  // A list that keeps nothing is no top list: at least the best entry stays.
  if (maxCount < 1) maxCount = 1;
  while (list.Count() > maxCount) list.Delete(list.Count() - 1);

  std::string text;
  for (int32_t i = 0; i < list.Count(); ++i) text += list[i] + kCRLF;
  reg.WriteInteger("Count", list.Count());
  // The list has at least one entry here, as one was just inserted and the limit is at least 1.
  // The lowest kept score is stored separately so that IsLocalTopListScore can compare against it.
  reg.WriteInteger("LastScore", GetLineScore(list[list.Count() - 1]));
  reg.WriteString("List", text);
}

std::string HtmlEscape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // Works byte by byte, which suits single-byte Windows-1251 text, and never looks at its own
  // output, so an ampersand is not escaped twice.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string LocalPlayerToRow(const std::string& line, int32_t place,
                             const TLocalTopListSetupText& setup) {
  const TLocalPlayer e = LineToLocalPlayer(line);
  // `place` counts from 1 and the stored index from 0, so place 3 is highlighted when the index is
  // 2.
  const bool highlight = place - 1 == LibraryState().NewEntryIndex;
  const std::string h = highlight ? "<FONT COLOR=\"#FFFF00\">" : "";
  const std::string hEnd = highlight ? "</FONT>" : "";
  const std::string ranksExp = WithDot(setup.RanksExp);
  const std::string medalExp = WithDot(setup.MedalExp);
  const std::string levelExp = WithDot(setup.LevelExp);

  const std::string level = Picture(setup.LevelDir, e.Difficulty, levelExp, &e.Difficulty,
                                    setup.LevelWidth, setup.ImgHeight);
  const std::string rank =
      Picture(setup.RanksDir, e.Rank, ranksExp, nullptr, setup.RanksWidth, setup.ImgHeight);
  std::string medals;
  plat::TStringList parts;
  SplitStr(e.Medals, parts, ",");
  for (int32_t i = 0; i < parts.Count(); ++i) {
    // Skips empty pieces, so "Gold,,Silver" gives two pictures.
    if (TrimSpaces(parts[i]).empty()) continue;
    medals += " " + Picture(setup.MedalsDir, parts[i], medalExp, &parts[i], setup.MedalWidth,
                            setup.ImgHeight);
  }

  std::string row;
  // Cells are left unclosed until the last one, which HTML allows: the next cell ends the one
  // before.
  row += "<TR> <TD align=middle> " + h + std::to_string(place) + hEnd;
  row += " <TD align=middle> " + h + HtmlEscape(e.Name) + hEnd;
  row += " <TD align=middle width=" + HtmlEscape(setup.LevelWidth) + "> " + Cell(level);
  row += " <TD align=middle> <B>" + h + HtmlEscape(e.Score) + hEnd + "</B>";
  row += " <TD align=middle> " + h + HtmlEscape(e.Date) + hEnd;
  row += " <TD align=middle> " + h + HtmlEscape(e.Rank) + hEnd;
  row += " <TD align=middle width=" + HtmlEscape(setup.RanksWidth) + "> " + Cell(rank);
  row += " <TD align=left> " + Cell(medals) + " </TD> </TR>";
  return row;
}

// Only assembles lines and writes nothing. Header and footer fall back separately, so a folder
// with just one of the two templates still gives a complete page.
std::vector<std::string> BuildLocalTopListPage(const TLocalTopListSetupText& setup,
                                               const plat::TStringList& list) {
  const std::string dir = IncludeBackslash(setup.HTMLDir);
  std::vector<std::string> page =
      LoadTemplate(dir, setup.TemplateDir, "header.htm").value_or(BuiltInHeader());

  static const char* const kHead[] = {"<TABLE align=center border=1 width=100%> ",
                                      "<TBODY>",
                                      "<TR>",
                                      "  <TH> Place",
                                      "  <TH> Player",
                                      "  <TH> Difficulty",
                                      "  <TH> Score",
                                      "  <TH> Date",
                                      "  <TH  colSpan=2> Rank",
                                      "  <TH> Medals",
                                      "</TR>"};
  for (const char* line : kHead) {
    std::string s = line;
    // Pads with spaces to 41 characters, the length of the table line including its final space;
    // the test keeps a longer line from being cut.
    if (s.size() < 41) s.resize(41, ' ');
    page.push_back(s);
  }
  page.emplace_back();
  for (int32_t i = 0; i < list.Count(); ++i) page.push_back(LocalPlayerToRow(list[i], i + 1, setup));
  page.emplace_back();

  const std::vector<std::string> footer =
      LoadTemplate(dir, setup.TemplateDir, "footer.htm").value_or(BuiltInFooter());
  page.insert(page.end(), footer.begin(), footer.end());
  return page;
}

// Writing and showing the page both use this path, so they agree on the file.
std::string LocalTopListPagePath(const TLocalTopListSetupText& setup) {
  return plat::ToUtf8(plat::ToSlashes(IncludeBackslash(setup.HTMLDir) + setup.FileName));
}

TLocalTopListSetupText GetLocalTopListSetup() {
  TLocalTopListSetupText s;
  bool opened = false;
  plat::Registry reg = OpenTopList(false, opened);
  // Without a key the setup comes back with empty texts, and nothing is created.
  if (!opened) return s;
  s.HTMLDir = reg.ReadString("HTMLDir");
  s.MedalsDir = reg.ReadString("MedalsDir");
  s.RanksDir = reg.ReadString("RanksDir");
  s.TemplateDir = reg.ReadString("TemplateDir");
  s.LevelDir = reg.ReadString("LevelDir");
  s.MaxCount = reg.ReadString("MaxCount");
  s.FileName = reg.ReadString("FileName");
  s.ImgHeight = reg.ReadString("ImgHeight");
  s.LevelWidth = reg.ReadString("LevelWidth");
  s.RanksWidth = reg.ReadString("RanksWidth");
  s.MedalWidth = reg.ReadString("MedalWidth");
  s.RanksExp = reg.ReadString("RanksExp");
  s.MedalExp = reg.ReadString("MedalExp");
  s.LevelExp = reg.ReadString("LevelExp");
  return s;
}

// Shares the key with the list itself and changes neither the list nor the page; a smaller
// MaxCount trims entries at the next insertion.
void SetLocalTopListSetup(const TLocalTopListSetupText& s) {
  plat::Registry reg = OpenTopListCreating();
  reg.WriteString("HTMLDir", s.HTMLDir);
  reg.WriteString("MedalsDir", s.MedalsDir);
  reg.WriteString("RanksDir", s.RanksDir);
  reg.WriteString("TemplateDir", s.TemplateDir);
  reg.WriteString("LevelDir", s.LevelDir);
  reg.WriteString("MaxCount", s.MaxCount);
  reg.WriteString("FileName", s.FileName);
  reg.WriteString("ImgHeight", s.ImgHeight);
  reg.WriteString("LevelWidth", s.LevelWidth);
  reg.WriteString("RanksWidth", s.RanksWidth);
  reg.WriteString("MedalWidth", s.MedalWidth);
  reg.WriteString("RanksExp", s.RanksExp);
  reg.WriteString("MedalExp", s.MedalExp);
  reg.WriteString("LevelExp", s.LevelExp);
}

int32_t GetLocalLastScore() {
  try {
    bool opened = false;
    plat::Registry reg = OpenTopList(false, opened);
    // The type is checked before reading, so a missing or non-integer value gives 0.
    if (!opened || reg.GetDataType("LastScore") != plat::TRegDataType::rdInteger) return 0;
    return reg.ReadInteger("LastScore");
  } catch (const plat::Exception&) {
    return 0;
  }
}

// Opens with creation allowed, so even a first read creates the key; it throws when that fails.
void LoadLocalTopList(plat::TStringList& list) {
  plat::Registry reg = OpenTopListCreating();
  list.SetText(reg.ReadString("List"));
}

void AddToLocalTopList(const TPlayerText& player) {
  const TLocalPlayer entry = PlayerToLocalPlayer(player);
  // An invalid result is dropped silently: neither the list nor the page changes.
  if (!IsValidLocalPlayer(entry)) return;
  const std::string line = LocalPlayerToLine(entry);
  plat::TStringList list;
  LoadLocalTopList(list);
  InsertLocalTopList(list, line);
  // Must follow the insertion, because the page is built from the registry and not from `list`. If
  // writing the page fails, the entry is already stored.
  MakeLocalTopListPage();
}

void MakeLocalTopListPage() {
  const TLocalTopListSetupText setup = GetLocalTopListSetup();
  plat::TStringList list;
  LoadLocalTopList(list);
  std::string text;
  for (const std::string& line : BuildLocalTopListPage(setup, list)) text += line + kCRLF;
  // The page is UTF-8 with a byte-order mark, so browsers read names in any script alike.
  plat::WriteFile(LocalTopListPagePath(setup), "\xEF\xBB\xBF" + plat::ToUtf8(text));
}

void ShowLocalTopList() {
  const TLocalTopListSetupText setup = GetLocalTopListSetup();
  const std::string path = LocalTopListPagePath(setup);
  // Builds the page only when the file is missing; an existing one is opened as it stands.
  if (!plat::FileExists(path)) MakeLocalTopListPage();
  RunProgram(path);
}

// The first line is the leader because insertion keeps the best score on top. Registry exceptions
// reach the caller here, unlike in GetLocalTopListPlayer.
bool GetLocalTopListLeader(TPlayerText& player) {
  plat::TStringList list;
  LoadLocalTopList(list);
  player = TPlayerText{};
  if (list.Count() == 0) return false;
  player = LocalPlayerToPlayer(LineToLocalPlayer(list[0]));
  return true;
}

// Tells whether a score would earn a place. While there is room, any score but 0 does; in a full
// list it must beat the last one, since a tie would be inserted behind it and cut off. With ten of
// ten places taken and a last score of 50, 50 fails and 51 passes.
bool IsLocalTopListScore(int32_t score) {
  if (score == 0) return false;
  const int32_t maxCount = StrToIntStrict(GetLocalTopListSetup().MaxCount).value_or(0);
  plat::TStringList list;
  LoadLocalTopList(list);
  if (list.Count() < maxCount) return true;
  return GetLocalLastScore() < score;
}

int32_t GetLocalTopListCount() {
  try {
    plat::TStringList list;
    LoadLocalTopList(list);
    return list.Count();
  } catch (const plat::Exception&) {
    // Distinguishes a list that could not be read from an empty one, which gives 0.
    return -1;
  }
}

// `index` counts from 0, the best entry. Whenever the result is false, `player` is left empty.
bool GetLocalTopListPlayer(int32_t index, TPlayerText& player) {
  player = TPlayerText{};
  try {
    plat::TStringList list;
    LoadLocalTopList(list);
    if (index < 0 || index >= list.Count()) return false;
    player = LocalPlayerToPlayer(LineToLocalPlayer(list[index]));
    return true;
  } catch (const plat::Exception&) {
    player = TPlayerText{};
    return false;
  }
}
