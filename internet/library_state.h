// The internet library's state, one copy per process and shared by every TInternetGame
// object: the current setup (as 8-bit text), the initialised flag, the language code, the
// registry key of the local top list and the index of the last top-list insertion. Also the
// 8-bit forms of the interface records and their conversions. No locks: the library runs on
// its caller's thread only.
// Units: shared/internet_game.
#pragma once

#include <cstdint>
#include <string>

#include "shared/internet_game.h"

// TInternetSetup with its texts as Windows-1251 strings.
struct TInternetSetupText {
  std::string Host;
  int32_t Port = 0;
  int32_t TimeOut = 0;
  std::string Version;
  std::string LangID;
  std::string Product;
  std::string AppName;
  std::string RegistryKey;
  std::string GetLastScript;
  std::string SetNewScript;
  std::string UpdateScript;
  std::string DownloadDir;
};

// TPlayer with its texts as Windows-1251 strings.
struct TPlayerText {
  std::string Date;
  std::string Name;
  std::string Difficulty;
  std::string Score;
  std::string Rank;
  std::string Medals;
  std::string Subject;
};

// TLocalTopListSetup with its texts as Windows-1251 strings.
struct TLocalTopListSetupText {
  std::string HTMLDir;
  std::string MedalsDir;
  std::string RanksDir;
  std::string TemplateDir;
  std::string LevelDir;
  std::string MaxCount;
  std::string FileName;
  std::string ImgHeight;
  std::string LevelWidth;
  std::string RanksWidth;
  std::string MedalWidth;
  std::string RanksExp;
  std::string MedalExp;
  std::string LevelExp;
};

TInternetSetupText ToText(const TInternetSetup& r);
TPlayerText ToText(const TPlayer& r);
TLocalTopListSetupText ToText(const TLocalTopListSetup& r);
// Fill an interface record, freeing what its texts held before.
void FromText(const TInternetSetupText& t, TInternetSetup& r);
void FromText(const TPlayerText& t, TPlayer& r);
void FromText(const TLocalTopListSetupText& t, TLocalTopListSetup& r);

struct TLibraryState {
  TInternetSetupText CurrentSetup;  // as last given, before the apply step normalises it
  bool Initialized = false;         // the system proxy settings were read
  std::string LangCode;             // "eng", "rus", "grm" or "fr"
  std::string TopListKey;           // RegistryKey without its trailing backslash
  int32_t NewEntryIndex = 0;        // where the last local top-list insertion went
};

TLibraryState& LibraryState();
