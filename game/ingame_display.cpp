/*
 * Turns a list of panel entries into kernel panels filled with widgets, from script lines or from
 * a fixed layout. Build makes a TGPPanel per entry and passes it to BuildBuiltIn when there is no
 * script; otherwise TakeLine draws that panel's lines out of the script and BuildLine makes at
 * most one widget from each. BuildLine finds the widget class by its marker, the field through
 * DisplayFieldVariable and the property values through DisplayKeyValue. Bad values are logged and
 * passed over, and Build fails only when a panel ends with no recognised widget line behind it.
 */
#include "game/ingame_display.h"

#include <algorithm>
#include <array>
#include <exception>
#include <initializer_list>
#include <set>
#include <utility>

#include "engine/core/data_fields.h"
#include "engine/core/kernel.h"
#include "engine/interface/display_widgets.h"
#include "engine/resources/class_lists.h"
#include "engine/resources/level_stream.h"
#include "engine/resources/published.h"
#include "engine/resources/utils.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/text.h"

namespace {

constexpr const char* kLogTag = "InGameDisplay";
// Height of the level and score texts: their 18-point font has a 24-pixel em, so a 20-pixel
// box cut the bottom of every glyph off; 28 holds the whole line and stays inside the wells.
constexpr int32_t kValueTextHeight = 28;

// Markers in the order they are looked for: a data text line also holds "Text.Create".
enum class TWidgetKind { DataText, Text, Progress, Icon, CountArray, Count, None };
constexpr std::array<std::pair<const char*, TWidgetKind>, 6> kMarkers = {{
    {"TGPDataText.Create", TWidgetKind::DataText},
    {"TGPText.Create", TWidgetKind::Text},
    {"TGPProgress.Create", TWidgetKind::Progress},
    {"TGPIcon.Create", TWidgetKind::Icon},
    {"TGPCountArray.Create", TWidgetKind::CountArray},
    {"TGPCount.Create", TWidgetKind::Count},
}};

// The first table entry found anywhere in the line wins, not the leftmost marker.
// "TGPCount.Create" does not occur inside "TGPCountArray.Create", nor "TGPText.Create" inside
// "TGPDataText.Create", so the table order decides only for a line that holds two full markers.
TWidgetKind FindMarker(std::string_view Line) {
  for (const auto& [Marker, Kind] : kMarkers)
    if (Line.find(Marker) != std::string_view::npos) return Kind;
  return TWidgetKind::None;
}

// The position in this table is cast to TGPFieldType, so the order must match that enum;
// "ftInteger" gives the value 2.
constexpr std::array<const char*, 11> kFieldTypeNames = {
    "ftNo",   "ftString", "ftInteger", "ftBoolean", "ftFloat", "ftDate",
    "ftTime", "ftBytes",  "ftMemo",    "ftGraphic", "ftArray"};

// Kind is left alone when the name is unknown, so the caller's default stands.
bool FieldTypeByName(std::string_view Name, TGPFieldType& Kind) {
  for (size_t I = 0; I < kFieldTypeNames.size(); ++I)
    if (SameName(Name, kFieldTypeNames[I])) {
      Kind = static_cast<TGPFieldType>(I);
      return true;
    }
  return false;
}

bool OneOf(std::string_view Name, std::initializer_list<std::string_view> Names) {
  for (std::string_view N : Names)
    if (Name == N) return true;
  return false;
}

// The next line of the script for panel IDClass, taken out of the list.
bool TakeLine(plat::TStringList& Script, int32_t IDClass, std::string& Line) {
  // Starts from the top each time, as the list shrinks with every line taken. Blank lines and
  // lines starting with ';' are passed over and stay in the list. A line without a numeric
  // OwnerClass counts as class -1, so it stays too unless a panel has that class.
  for (int32_t I = 0; I < Script.Count(); ++I) {
    const std::string& S = Script[I];
    if (S.empty() || S[0] == ';') continue;
    if (plat::StrToIntDef(DisplayKeyValue(S, "OwnerClass"), -1) != IDClass) continue;
    // Copied before Delete, because S refers to the entry that Delete removes.
    Line = S;
    Script.Delete(I);
    return true;
  }
  return false;
}

// Display fonts already handed to the font layer in this run.
std::set<std::string>& AddedFontFiles() {
  static std::set<std::string> Files;
  return Files;
}

}  // namespace

std::string DisplayKeyValue(std::string_view Line, std::string_view Key) {
  // A plain, case-sensitive search for the first "Key=". The end marks are tried in a fixed order,
  // not by nearness: in "Left=10, Top=16);" Left ends at the comma and gives "10", while no comma
  // follows Top, so the bracket ends it and gives "16".
  const std::string Pattern = std::string(Key) + "=";
  const size_t At = Line.find(Pattern);
  if (At == std::string_view::npos) return {};
  const std::string_view Rest = Line.substr(At + Pattern.size());
  size_t End = Rest.find(',');
  if (End == std::string_view::npos) End = Rest.find(')');
  if (End == std::string_view::npos) End = Rest.find(';');
  return std::string(Rest.substr(0, End));
}

bool ParseCorrespondence(std::string_view Line, std::vector<int32_t>& Table) {
  Table.clear();
  const size_t Word = Line.find("Correspondence");
  if (Word == std::string_view::npos) return false;
  // The window starts one character before the word and covers 255 characters; the part of a
  // longer table beyond it is not seen.
  const size_t From = Word > 0 ? Word - 1 : 0;
  std::string_view Rest = Line.substr(From, 255);
  const size_t Open = Rest.find('[');
  if (Open == std::string_view::npos) return false;
  Rest.remove_prefix(Open + 1);
  std::vector<int32_t> Items;
  // For "[23, 24, 25]" the rest is "23, 24, 25]", then "24, 25]", then "25]", each step dropping
  // the number and two more characters. After the last number the rest is shorter than that, so
  // min() empties it, no end mark is found and the loop stops with three items.
  for (;;) {
    size_t End = Rest.find(',');
    if (End == std::string_view::npos) End = Rest.find(']');
    if (End == std::string_view::npos) break;
    int32_t V = 0;
    if (!plat::TryStrToInt(Rest.substr(0, End), V) || Items.size() >= 256) return false;
    Items.push_back(V);
    // The terminator and the blank after it.
    Rest.remove_prefix(std::min(Rest.size(), End + 2));
  }
  if (Items.empty()) return false;
  Table = std::move(Items);
  return true;
}

// The script names differ from the variables: fd_Count is the score and fd_Count_1 the charge.
// Names match by exact case. A non-null result says that the name is known, not that the variable
// already points to a field.
TGPField** DisplayFieldVariable(std::string_view Name) {
  if (Name == "fd_Level") return &FieldLevel;
  if (Name == "fd_Count") return &FieldScore;
  if (Name == "fd_FPS") return &FieldFPS;
  if (Name == "fd_Difficulty") return &FieldDifficulty;
  if (Name == "fd_Life") return &FieldLife;
  if (Name == "fd_Prizes") return &FieldPrizes;
  if (Name == "fd_Count_1") return &FieldCharge;
  return nullptr;
}

TInGameDisplayFactory::TInGameDisplayFactory(TGPKernel& Kernel, TInGameDisplayHost Host)
    : K_(Kernel), Host_(std::move(Host)) {}

void TInGameDisplayFactory::Log(const std::string& Text) const {
  if (Host_.Log) Host_.Log(kLogTag, Text);
}

std::string TInGameDisplayFactory::PlayerText() const {
  return plat::Format("%S", {Host_.PlayerName ? Host_.PlayerName() : std::string()});
}

void TInGameDisplayFactory::UseFont(const std::string& FaceName) {
  if (FaceName.empty()) return;
  // Recorded before the file is looked for, so FontNames_ also holds faces that have no file in
  // the fonts folder.
  if (FontNames_.IndexOf(FaceName) < 0) FontNames_.Add(FaceName);
  // Only a plain file of the fonts folder: the name comes from the level set.
  const std::string FileName = FaceName + ".ttf";
  if (!plat::IsPlainFileName(FileName)) return;
  const std::string Dir = Host_.FontsDir.empty() ? ResourceDirs().FontsDir : Host_.FontsDir;
  const std::string Path = plat::ResolvePath(plat::JoinPath(Dir, FileName));
  // The set is static and keyed by resolved path, so another factory in the same run does not hand
  // the file over again. A file that was refused is not remembered: it is tried and logged again
  // on the next use.
  if (!plat::FileExists(Path) || AddedFontFiles().count(Path) != 0) return;
  if (plat::AddFontFile(Path))
    AddedFontFiles().insert(Path);
  else
    Log("not a font file: " + Path);
}

bool TInGameDisplayFactory::Build(const std::vector<THierarchyOfInterface>& Panels,
                                  plat::TStringList* Script) {
  // Whether the last line taken held a widget; it carries over to the next panel, so a later
  // panel may have no lines of its own, but a panel's last line must name a widget.
  bool Recognised = false;
  for (const THierarchyOfInterface& Entry : Panels) {
    // Not deleted here, even when Build then returns false: the kernel's list owns it.
    auto* Panel = new TGPPanel(&K_, Entry.IDClass);
    if (Script == nullptr) {
      BuildBuiltIn(*Panel, Entry.IDClass);
      // Goes past the test on Recognised, so the built-in layout never makes Build fail.
      continue;
    }
    std::string Line;
    while (TakeLine(*Script, Entry.IDClass, Line)) {
      Recognised = BuildLine(*Panel, Line);
      if (!Recognised) Log("no widget in the display line: " + Line);
    }
    // If the first panel has no lines, Build fails at once. If panel 1 ended with a widget line
    // and panel 2 has none, panel 2 passes and stays empty.
    if (!Recognised) {
      Log("the display script has no widget for panel " + std::to_string(Entry.IDClass));
      return false;
    }
  }
  return true;
}

bool TInGameDisplayFactory::BuildLine(TGPPanel& Panel, const std::string& Line) {
  const TWidgetKind Kind = FindMarker(Line);
  if (Kind == TWidgetKind::None) return false;

  int32_t IDClass = 0;
  if (!plat::TryStrToInt(DisplayKeyValue(Line, "IDClass"), IDClass)) {
    Log("display line without a class: " + Line);
    // Counts as recognised for Build, since the marker was there, though no widget is made.
    return true;
  }
  const std::string FieldName = DisplayKeyValue(Line, "Field");
  TGPField** Var = DisplayFieldVariable(FieldName);
  // Checks that the name is known and that this kind of widget accepts it. The cases below
  // dereference Var only after this has returned true, which is what rules out a null Var.
  auto FieldAllowed = [&](std::initializer_list<std::string_view> Names) {
    if (Var != nullptr && OneOf(FieldName, Names)) return true;
    Log("display line with an unusable field \"" + FieldName + "\": " + Line);
    return false;
  };

  // Set reads W by reference, so each case must assign W before its first Set call; with W still
  // null, Set returns without doing anything.
  TGPInterface* W = nullptr;
  // Every property on its own: a value that does not fit is logged and the rest still set.
  auto Set = [&](std::string_view Key, bool Integer) {
    const std::string V = DisplayKeyValue(Line, Key);
    if (V.empty() || W == nullptr) return;
    if (Key == "Alignment" && EnumByName(widget_props::AlignmentNames(), V) < 0) {
      Log("unknown display alignment " + V + ": " + Line);
      return;
    }
    try {
      const TPropValue Value =
          Integer ? TPropValue{static_cast<int64_t>(plat::StrToInt(V))} : TPropValue{V};
      // The key doubles as the property path: "Font.Size" is searched in the line as "Font.Size="
      // and set on W under that same path.
      if (!SetPropByPath(nullptr, *W, Key, Value))
        Log("no display property " + std::string(Key) + ": " + Line);
    } catch (const std::exception& E) {
      Log("display property " + std::string(Key) + "=" + V + " not set: " + E.what());
    }
  };
  auto SetFontAndPlace = [&](bool WithFormat) {
    Set("Font.Size", true);
    Set("Font.Color", true);
    Set("Font.Name", false);
    Set("Alignment", false);
    if (WithFormat) Set("TxtFormat", false);
    Set("Left", true);
    Set("Top", true);
    Set("PatternWidth", true);
    Set("PatternHeight", true);
  };

  switch (Kind) {
    case TWidgetKind::DataText: {
      if (!FieldAllowed({"fd_Level", "fd_Count", "fd_FPS"})) break;
      auto* T = new TGPDataText(&Panel, *Var, TGPFieldType::ftInteger, IDClass);
      W = T;
      SetFontAndPlace(true);
      Set("Offset", true);
      // Asked of the widget after its properties are set, so this registers the face from the
      // script, or the widget's own default when the line names none.
      UseFont(T->Font->GetName());
      break;
    }
    case TWidgetKind::Text: {
      auto* T = new TGPText(&Panel, IDClass);
      W = T;
      SetFontAndPlace(false);
      // UserName works as a switch: with any value the widget shows the top-list leader or,
      // failing that, the current player. The value itself is not displayed.
      if (!DisplayKeyValue(Line, "UserName").empty()) {
        std::string Name, Score;
        if (Host_.TopListLeader && Host_.TopListLeader(Name, Score) && !Name.empty() &&
            !Score.empty()) {
          T->SetText(plat::Format("%S\n\r%S", {Name, Score}));
          // The leader takes two text lines, so the size already set from the script is cut by
          // two: 14 becomes 12.
          T->Font->SetSize(T->Font->GetSize() - 2);
        } else {
          T->SetText(PlayerText());
        }
      }
      UseFont(T->Font->GetName());
      break;
    }
    case TWidgetKind::Progress: {
      if (!FieldAllowed({"fd_Count_1"})) break;
      // Its upper value comes from each level's count target.
      W = new TGPProgress(&Panel, *Var, TGPFieldType::ftInteger, IDClass);
      Set("Left", true);
      Set("Top", true);
      break;
    }
    case TWidgetKind::Icon: {
      if (!FieldAllowed({"fd_Level", "fd_Count", "fd_FPS", "fd_Difficulty"})) break;
      auto* I = new TGPIcon(&Panel, *Var, IDClass);
      W = I;
      Set("Left", true);
      Set("Top", true);
      std::vector<int32_t> Table;
      if (ParseCorrespondence(Line, Table))
        I->SetFrames(Table.data(), static_cast<int32_t>(Table.size()) - 1);
      else if (Line.find("Correspondence") != std::string::npos)
        Log("display icon table not read: " + Line);
      break;
    }
    case TWidgetKind::CountArray: {
      if (!FieldAllowed({"fd_Level", "fd_Count", "fd_FPS", "fd_Difficulty", "fd_Prizes"})) break;
      // Stands when the line has no Type or an unknown one; the unknown one is logged and the
      // widget is still made.
      TGPFieldType FieldKind = TGPFieldType::ftInteger;
      const std::string TypeName = DisplayKeyValue(Line, "Type");
      if (!TypeName.empty() && !FieldTypeByName(TypeName, FieldKind))
        Log("unknown field type " + TypeName);
      W = new TGPCountArray(&Panel, *Var, FieldKind, IDClass);
      Set("Left", true);
      Set("Top", true);
      break;
    }
    case TWidgetKind::Count: {
      if (!FieldAllowed({"fd_Level", "fd_Count", "fd_FPS", "fd_Difficulty", "fd_Life"})) break;
      W = new TGPCount(&Panel, *Var, IDClass);
      Set("Left", true);
      Set("Top", true);
      Set("MinValue", true);
      Set("MaxValue", true);
      break;
    }
    case TWidgetKind::None:
      break;
  }
  return true;
}

void TInGameDisplayFactory::BuildBuiltIn(TGPPanel& Panel, int32_t IDClass) {
  auto Place = [](TGPInterface* W, int32_t Left, int32_t Top) {
    W->Left = Left;
    W->Top = Top;
  };
  switch (IDClass) {
    case 1: {
      auto* Level = new TGPDataText(&Panel, FieldLevel, TGPFieldType::ftInteger, 1);
      Place(Level, 29, 122);
      Level->Alignment = gaCenter;
      Level->SetPatternWidth(157);
      Level->SetPatternHeight(kValueTextHeight);
      Level->TxtFormat = "Level %D";
      Level->Offset = 1;
      Level->Font->SetSize(18);

      auto* Player = new TGPText(&Panel, 1);
      Place(Player, 29, 49);
      Player->Font->SetSize(11);
      Player->Alignment = gaCenter;
      Player->SetPatternWidth(157);
      Player->SetPatternHeight(40);
      std::string Leader, LeaderScore;
      // Three outcomes follow. A leader with name and score gives two lines at size 14; a bound
      // library without a complete leader gives the player's name at 20; no library gives the name
      // at 25. The name alone is placed 6 pixels lower, at 55 instead of 49.
      const bool Bound = Host_.TopListLeader && Host_.TopListLeader(Leader, LeaderScore);
      if (Bound && !Leader.empty() && !LeaderScore.empty()) {
        Player->SetText(plat::Format("%S\n\r%S", {Leader, LeaderScore}));
        Player->Font->SetSize(14);
      } else {
        Player->Top = 55;
        Player->Font->SetSize(Bound ? 20 : 25);
        Player->SetText(PlayerText());
      }

      Place(new TGPIcon(&Panel, FieldDifficulty, 2), 25, 50);
      Place(new TGPIcon(&Panel, FieldDifficulty, 27), 25, 185);

      auto* ScoreText = new TGPDataText(&Panel, FieldScore, TGPFieldType::ftInteger, 1);
      Place(ScoreText, 50, 185);
      ScoreText->Alignment = gaRightJustify;
      ScoreText->SetPatternWidth(130);
      ScoreText->SetPatternHeight(kValueTextHeight);
      ScoreText->TxtFormat = "%D";
      ScoreText->Font->SetSize(18);

      Place(new TGPCountArray(&Panel, FieldPrizes, TGPFieldType::ftArray, 19), 30, 416);

      auto* Charge = new TGPProgress(&Panel, FieldCharge, TGPFieldType::ftInteger, 17);
      Place(Charge, 21, 469);
      Charge->Visible = false;
      Charge->RangeMin = 0;

      auto* Difficulty = new TGPIcon(&Panel, FieldDifficulty, 23);
      Place(Difficulty, 43, 333);
      // Static, so the pointer stays valid after this function returns. The 2 below is the last
      // index of the three classes.
      static constexpr int32_t kDifficultyClasses[] = {23, 24, 25};
      Difficulty->SetFrames(kDifficultyClasses, 2);
      break;
    }
    case 2: {
      // One copy of the sprite per life, at most 24.
      auto* Lives = new TGPCount(&Panel, FieldLife, 18);
      Place(Lives, 18, 16);
      Lives->MinValue = 0;
      Lives->MaxValue = 24;
      break;
    }
    case 3:
      Place(new TGPIcon(&Panel, FieldDifficulty, 26), 220, 3);
      break;
    default:
      break;
  }
}
