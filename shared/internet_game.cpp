/*
 * Copies and frees the shared records, whose texts are separately owned heap strings, and turns
 * failed COM results into exceptions. One field walker per record type names its text fields, and
 * both freeing and copying go through it, so the two treat the same fields.
 */
#include "shared/internet_game.h"

#include <cstdio>
#include <vector>

namespace {

// Every record is a run of fields; these walk the text fields of each.
template <typename F>
void ForEachText(TInternetSetup& r, F&& f) {
  // A text field missing from this list would be copied as a bare pointer and not freed, leaving
  // two records sharing one string.
  for (BSTR* p : {&r.Host, &r.Version, &r.LangID, &r.Product, &r.AppName, &r.RegistryKey,
                  &r.GetLastScript, &r.SetNewScript, &r.UpdateScript, &r.DownloadDir})
    f(*p);
}
template <typename F>
void ForEachText(TPlayer& r, F&& f) {
  for (BSTR* p : {&r.Date, &r.Name, &r.Difficulty, &r.Score, &r.Rank, &r.Medals, &r.Subject})
    f(*p);
}
template <typename F>
void ForEachText(TCurrentDownloadStatus& r, F&& f) {
  for (BSTR* p : {&r.CurrentFile, &r.Done, &r.Failed}) f(*p);
}
template <typename F>
void ForEachText(TLocalTopListSetup& r, F&& f) {
  for (BSTR* p : {&r.HTMLDir, &r.MedalsDir, &r.RanksDir, &r.TemplateDir, &r.LevelDir,
                  &r.MaxCount, &r.FileName, &r.ImgHeight, &r.LevelWidth, &r.RanksWidth,
                  &r.MedalWidth, &r.RanksExp, &r.MedalExp, &r.LevelExp})
    f(*p);
}

// Null stays null, so an absent text needs no allocation.
BSTR Duplicate(const BSTR s) {
  if (!s) return nullptr;
  BSTR d = SysAllocStringLen(s, SysStringLen(s));
  if (!d) throw plat::Exception("Out of memory");
  return d;
}

// Copies the numbers by assignment, then replaces every text by its own copy; the target's
// old texts are freed only after all copies exist.
template <typename R>
void Copy(const R& from, R& to) {
  R fresh = from;
  // These pointers still belong to the source record. Clearing them first means a failure midway
  // frees just the copies made so far.
  ForEachText(fresh, [](BSTR& s) { s = nullptr; });
  try {
    R source = from;
    std::vector<BSTR> src;
    ForEachText(source, [&](BSTR& s) { src.push_back(s); });
    size_t i = 0;
    // Both walks visit the fields in the same order, so index i pairs each field with its own
    // source text.
    ForEachText(fresh, [&](BSTR& s) { s = Duplicate(src[i++]); });
  } catch (...) {
    FreeRecord(fresh);
    throw;
  }
  // Copying a record onto itself works, because the new texts already exist here. The target's
  // pointers must be null or valid, as they are freed now.
  FreeRecord(to);
  to = fresh;
}

}  // namespace

void FreeRecord(TInternetSetup& r) { ForEachText(r, FreeBstr); }
void FreeRecord(TPlayer& r) { ForEachText(r, FreeBstr); }
void FreeRecord(TCurrentDownloadStatus& r) { ForEachText(r, FreeBstr); }
void FreeRecord(TLocalTopListSetup& r) { ForEachText(r, FreeBstr); }

void CopyRecord(const TInternetSetup& from, TInternetSetup& to) { Copy(from, to); }
void CopyRecord(const TPlayer& from, TPlayer& to) { Copy(from, to); }
void CopyRecord(const TCurrentDownloadStatus& from, TCurrentDownloadStatus& to) {
  Copy(from, to);
}
void CopyRecord(const TLocalTopListSetup& from, TLocalTopListSetup& to) { Copy(from, to); }

void InternetCheck(plat::IUnknown* object, plat::HRESULT hr) {
  if (plat::SUCCEEDED(hr)) return;
  std::string message;
  IErrorInfo* info = nullptr;
  if (object &&
      plat::SUCCEEDED(object->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info))) &&
      info) {
    BSTR description = nullptr;
    if (plat::SUCCEEDED(info->GetDescription(&description))) message = TextFromBstr(description);
    SysFreeString(description);
    info->Release();
  }
  // Reached with no error object, a failed call or an empty description; a result of 0x80004005
  // then reads "OLE error 80004005".
  if (message.empty()) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "OLE error %08X", static_cast<unsigned>(hr));
    message = buffer;
  }
  throw EOleException(message);
}
