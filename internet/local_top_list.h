// The local top list: the hall of fame kept in the registry store under the product key
// ("<TopListKey>\Local Top List": the layout values of TLocalTopListSetup, Count, LastScore
// and List, one entry line per row, best first), insertion with its order and cut, the score
// test, and the HTML page built from the header and footer templates (or built-in lines)
// with one table row per entry. Every operation reads the store afresh; only the index of
// the last insertion is kept (LibraryState().NewEntryIndex). Entry texts are outside input
// (player names): they are escaped in the page and cannot break the stored line format.
// Units: internet/library_state, internet/strings, internet/files, platform/registry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "internet/library_state.h"

namespace plat {
class TStringList;
}

struct TLocalPlayer {
  std::string Name;
  std::string Difficulty;
  std::string Score;
  std::string Rank;
  std::string Medals;
  std::string Date;
};

// "<TopListKey>\Local Top List".
std::string LocalTopListKey();
// Today as the short date text of entries ("dd.mm.yyyy").
std::string ShortDateText(double date);

TLocalPlayer PlayerToLocalPlayer(const TPlayerText& player);
bool IsValidLocalPlayer(const TLocalPlayer& entry);
std::string LocalPlayerToLine(const TLocalPlayer& entry);
TLocalPlayer LineToLocalPlayer(const std::string& line);
TPlayerText LocalPlayerToPlayer(const TLocalPlayer& entry);
int32_t GetLineScore(const std::string& line);
// Inserts below the entries of equal or higher score, sets NewEntryIndex, cuts to MaxCount
// (read from the store) and writes Count, LastScore and List.
void InsertLocalTopList(plat::TStringList& list, const std::string& line);
std::string LocalPlayerToRow(const std::string& line, int32_t place,
                             const TLocalTopListSetupText& setup);
// Text made safe for HTML element content and quoted attribute values.
std::string HtmlEscape(const std::string& text);
// The page's lines (header, table, footer), as 8-bit text.
std::vector<std::string> BuildLocalTopListPage(const TLocalTopListSetupText& setup,
                                               const plat::TStringList& list);
// The page's file path on disk (UTF-8, "/" separators).
std::string LocalTopListPagePath(const TLocalTopListSetupText& setup);

// The interface's operations.
TLocalTopListSetupText GetLocalTopListSetup();
void SetLocalTopListSetup(const TLocalTopListSetupText& setup);
int32_t GetLocalLastScore();
void LoadLocalTopList(plat::TStringList& list);
void AddToLocalTopList(const TPlayerText& player);
void MakeLocalTopListPage();
void ShowLocalTopList();
bool GetLocalTopListLeader(TPlayerText& player);
bool IsLocalTopListScore(int32_t score);
int32_t GetLocalTopListCount();
bool GetLocalTopListPlayer(int32_t index, TPlayerText& player);
