/*
 * Keeps the one process-wide state object and converts the interface records to and from their
 * 8-bit text forms. ToText copies a record's texts into string fields and leaves the record as it
 * was, while FromText replaces the texts that the caller's record owns. Each FromText builds a
 * complete new record first and puts it in place last, so the caller ends up with either the old
 * record or the new one.
 */
#include "internet/library_state.h"

// Built on the first call; later calls return the same object, so a change made through the
// reference is seen by every later caller.
TLibraryState& LibraryState() {
  static TLibraryState state;
  return state;
}

TInternetSetupText ToText(const TInternetSetup& r) {
  TInternetSetupText t;
  t.Host = TextFromBstr(r.Host);
  t.Port = r.Port;
  t.TimeOut = r.TimeOut;
  t.Version = TextFromBstr(r.Version);
  t.LangID = TextFromBstr(r.LangID);
  t.Product = TextFromBstr(r.Product);
  t.AppName = TextFromBstr(r.AppName);
  t.RegistryKey = TextFromBstr(r.RegistryKey);
  t.GetLastScript = TextFromBstr(r.GetLastScript);
  t.SetNewScript = TextFromBstr(r.SetNewScript);
  t.UpdateScript = TextFromBstr(r.UpdateScript);
  t.DownloadDir = TextFromBstr(r.DownloadDir);
  return t;
}

TPlayerText ToText(const TPlayer& r) {
  // The values fill TPlayerText by position, so their order must match its declaration; all seven
  // are strings, and a swapped pair would still compile.
  return {TextFromBstr(r.Date),  TextFromBstr(r.Name),   TextFromBstr(r.Difficulty),
          TextFromBstr(r.Score), TextFromBstr(r.Rank),   TextFromBstr(r.Medals),
          TextFromBstr(r.Subject)};
}

TLocalTopListSetupText ToText(const TLocalTopListSetup& r) {
  return {TextFromBstr(r.HTMLDir),    TextFromBstr(r.MedalsDir),  TextFromBstr(r.RanksDir),
          TextFromBstr(r.TemplateDir), TextFromBstr(r.LevelDir),  TextFromBstr(r.MaxCount),
          TextFromBstr(r.FileName),   TextFromBstr(r.ImgHeight),  TextFromBstr(r.LevelWidth),
          TextFromBstr(r.RanksWidth), TextFromBstr(r.MedalWidth), TextFromBstr(r.RanksExp),
          TextFromBstr(r.MedalExp),   TextFromBstr(r.LevelExp)};
}

void FromText(const TInternetSetupText& t, TInternetSetup& r) {
  TInternetSetup fresh;  // built apart so a failed allocation leaves `r` as it was
  try {
    fresh.Host = BstrFromText(t.Host);
    fresh.Port = t.Port;
    fresh.TimeOut = t.TimeOut;
    fresh.Version = BstrFromText(t.Version);
    fresh.LangID = BstrFromText(t.LangID);
    fresh.Product = BstrFromText(t.Product);
    fresh.AppName = BstrFromText(t.AppName);
    fresh.RegistryKey = BstrFromText(t.RegistryKey);
    fresh.GetLastScript = BstrFromText(t.GetLastScript);
    fresh.SetNewScript = BstrFromText(t.SetNewScript);
    fresh.UpdateScript = BstrFromText(t.UpdateScript);
    fresh.DownloadDir = BstrFromText(t.DownloadDir);
  } catch (...) {
    // Releases the texts made so far, which requires that fields not yet reached start out empty
    // in a new record.
    FreeRecord(fresh);
    throw;
  }
  FreeRecord(r);
  // This copy hands the new texts over to `r`, so `fresh` must not be freed after it.
  r = fresh;
}

void FromText(const TPlayerText& t, TPlayer& r) {
  TPlayer fresh;
  try {
    fresh.Date = BstrFromText(t.Date);
    fresh.Name = BstrFromText(t.Name);
    fresh.Difficulty = BstrFromText(t.Difficulty);
    fresh.Score = BstrFromText(t.Score);
    fresh.Rank = BstrFromText(t.Rank);
    fresh.Medals = BstrFromText(t.Medals);
    fresh.Subject = BstrFromText(t.Subject);
  } catch (...) {
    FreeRecord(fresh);
    throw;
  }
  // `r` must hold valid or empty texts on entry, because they are released here.
  FreeRecord(r);
  r = fresh;
}

void FromText(const TLocalTopListSetupText& t, TLocalTopListSetup& r) {
  TLocalTopListSetup fresh;
  try {
    fresh.HTMLDir = BstrFromText(t.HTMLDir);
    fresh.MedalsDir = BstrFromText(t.MedalsDir);
    fresh.RanksDir = BstrFromText(t.RanksDir);
    fresh.TemplateDir = BstrFromText(t.TemplateDir);
    fresh.LevelDir = BstrFromText(t.LevelDir);
    fresh.MaxCount = BstrFromText(t.MaxCount);
    fresh.FileName = BstrFromText(t.FileName);
    fresh.ImgHeight = BstrFromText(t.ImgHeight);
    fresh.LevelWidth = BstrFromText(t.LevelWidth);
    fresh.RanksWidth = BstrFromText(t.RanksWidth);
    fresh.MedalWidth = BstrFromText(t.MedalWidth);
    fresh.RanksExp = BstrFromText(t.RanksExp);
    fresh.MedalExp = BstrFromText(t.MedalExp);
    fresh.LevelExp = BstrFromText(t.LevelExp);
  } catch (...) {
    FreeRecord(fresh);
    throw;
  }
  FreeRecord(r);
  r = fresh;
}
