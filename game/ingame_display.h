// The in-game display factory: while a game is created it builds one TGPPanel per display
// panel the level set names and, inside each, the display widgets bound to the game's data
// fields (level, score, frame rate, difficulty, lives, prizes, charge gauge). A level set may
// describe its display in a text script ("Strings"/"Script_Interface", one widget per line);
// otherwise the built-in layout, whose places match the wells of the default side panel, is
// made.
//
// Script lines are free text searched for markers ("TGPCount.Create" ...) and keys
// ("Left=10,"). A line that names an unknown field, has no usable IDClass or sets an unknown
// property builds what it can; the rest is logged and skipped.
//
// Owns nothing after building: the widgets belong to the kernel's GameInterfaces list and
// their panels, the fields to the kernel's data list. Keeps the names of the fonts the script
// used, for the kernel's name list. Units: screen pixels relative to the panel.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/string_list.h"

class TGPKernel;
class TGPPanel;
class TGPField;
struct THierarchyOfInterface;

struct TInGameDisplayHost {
  std::function<void(const std::string& Tag, const std::string& Text)> Log;
  // The current player's name ("" when unset).
  std::function<std::string()> PlayerName;
  // The local top-list leader: false when the internet library is not bound; when bound,
  // true with the leader's name and score (either may be empty when there is none).
  std::function<bool(std::string& Name, std::string& Score)> TopListLeader;
  // Folder of the display fonts a script names ("" = the resource folders' fonts folder).
  std::string FontsDir;
};

// The value of key Key ("Left" for "Left=") in a script line: the text after the first
// "Key=" up to the next ",", else the next ")", else the next ";", else the line's end; taken
// verbatim. "" when the key is missing.
std::string DisplayKeyValue(std::string_view Line, std::string_view Key);
// The value-to-class table of an icon line ("Correspondence=[23, 24, 25]", one blank after
// each comma). False, with Table empty, when the line has none or an item is not a number or
// there are more than 256 items.
bool ParseCorrespondence(std::string_view Line, std::vector<int32_t>& Table);
// The game's field reference a script's field name stands for ("fd_Level" ...), or nil.
TGPField** DisplayFieldVariable(std::string_view Name);

class TInGameDisplayFactory {
 public:
  TInGameDisplayFactory(TGPKernel& Kernel, TInGameDisplayHost Host);

  // Builds the panels in list order, from Script when given (lines are consumed), else the
  // built-in layout. False when the script left the display without a single recognised
  // widget line by the end of a panel: the level set's display cannot be shown.
  bool Build(const std::vector<THierarchyOfInterface>& Panels, plat::TStringList* Script);
  // The built-in widgets of a panel of class IDClass (classes 1, 2, 3; others get none).
  void BuildBuiltIn(TGPPanel& Panel, int32_t IDClass);
  // Builds the widget of one script line into Panel; true when the line held a widget marker
  // (even if it then built nothing).
  bool BuildLine(TGPPanel& Panel, const std::string& Line);

  // Face names the script's text widgets used, each once.
  const plat::TStringList& FontNames() const { return FontNames_; }

 private:
  void Log(const std::string& Text) const;
  std::string PlayerText() const;
  void UseFont(const std::string& FaceName);

  TGPKernel& K_;
  TInGameDisplayHost Host_;
  plat::TStringList FontNames_;
};
