// Local top-list lines from the store (written by earlier runs, or by hand): reading them
// never crashes, and whatever they hold reaches the page only escaped, so no text of an entry
// can open a tag there.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "internet/library_state.h"
#include "internet/local_top_list.h"
#include "platform/string_list.h"

namespace {

bool HasRawTag(const std::string& row, const std::string& tag) {
  std::string lower;
  for (char c : row) lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  return lower.find(tag) != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  plat::TStringList lines;
  lines.SetText(text);
  TLocalTopListSetupText setup;
  setup.MedalsDir = setup.RanksDir = setup.LevelDir = "img";
  setup.ImgHeight = setup.LevelWidth = setup.RanksWidth = setup.MedalWidth = "20";
  setup.RanksExp = setup.MedalExp = setup.LevelExp = "gif";
  for (int32_t i = 0; i < lines.Count() && i < 64; ++i) {
    const TLocalPlayer p = LineToLocalPlayer(lines[i]);
    (void)GetLineScore(lines[i]);
    const std::string row = LocalPlayerToRow(lines[i], i + 1, setup);
    if (HasRawTag(row, "<script") || HasRawTag(row, "<iframe") || HasRawTag(row, "<a "))
      std::abort();
    if (row.find_first_of("\r\n") != std::string::npos) std::abort();
    // An entry written back keeps six fields and reads the same.
    if (IsValidLocalPlayer(p)) {
      const TLocalPlayer again = LineToLocalPlayer(LocalPlayerToLine(p));
      if (LocalPlayerToLine(again) != LocalPlayerToLine(p)) std::abort();
    }
  }
  return 0;
}
