// The service's update list from outside input: no crash, at most the cap of entries, every
// entry a plain visible file name with a size within the cap, and the normal form of an entry
// parses back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "internet/files.h"
#include "internet/transfer_limits.h"
#include "internet/update.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/string_list.h"

namespace {

// One session for the whole run; its construction reads the service host from a store of
// the fuzzer's own, not the user's.
TUpdateSession& Session() {
  static TUpdateSession* session = [] {
    plat::Registry::SetDefaultDatabasePath(plat::TempDir() + "zv_update_list_fuzz.db");
    return new TUpdateSession;
  }();
  return *session;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  plat::TStringList lines;
  lines.SetText(text);
  TUpdateList list;
  for (int32_t i = 0; i < lines.Count() && list.Count() < kMaxUpdateEntries; ++i) {
    TUpdateFile f;
    const bool entry = ParseUpdateFile(lines[i], f);
    if (list.Add(lines[i]) != entry) std::abort();
    if (!entry) continue;
    if (!IsPlainServiceFileName(f.FileName)) std::abort();
    if (f.Size.empty() || f.Size.size() > 18 ||
        f.Size.find_first_not_of("0123456789") != std::string::npos)
      std::abort();
    if (std::stoll(f.Size) > kMaxUpdateFileBytes) std::abort();
    if (!f.Sha256.empty() && f.Sha256.size() != 64) std::abort();
    TUpdateFile again;
    if (!ParseUpdateFile(FormatUpdateFile(f), again)) std::abort();
    if (FormatUpdateFile(again) != FormatUpdateFile(f)) std::abort();
  }
  if (list.Count() > kMaxUpdateEntries) std::abort();

  // The walks the selection and the downloads make over the list.
  TUpdateSession& session = Session();
  session.UpdateList = list;
  session.ExsistList.Clear();
  session.ExsistList.Add(lines.Count() > 0 ? lines[0] : "");
  plat::TStringList chosen;
  session.SelectFiles(chosen, true,
                      TUpdateSession::kFree | TUpdateSession::kShareware | TUpdateSession::kPaid,
                      true);
  for (int32_t i = 0; i < chosen.Count() && i < 8; ++i) session.UpdateList.FindTitle(chosen[i]);
  if (list.Count() > 0) {
    list.First();
    session.UpdateList.FindFileName(list.Current.FileName);
    (void)session.GetFileURL(list.Current.FileName);
  }

  // The installed-components file takes the same kind of lines.
  TExsistList installed;
  for (int32_t i = 0; i < lines.Count() && i < 64; ++i) {
    if (!installed.Add(lines[i])) continue;
    // What is kept reads back as itself.
    TExsistsComponent again;
    if (!ParseExsistsComponent(installed.Line, again) || FormatExsistsComponent(again) != installed.Line) std::abort();
  }
  return 0;
}
