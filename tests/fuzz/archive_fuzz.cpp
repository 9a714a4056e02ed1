// An archive from outside input: opening, listing every group and reading every entry must
// end in a status, never a crash; an in-place write never grows the file past its end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/resources/archive.h"
#include "engine/resources/class_lists.h"
#include "engine/resources/general_object.h"
#include "engine/resources/slides.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  TGPResource archive(std::make_unique<plat::TMemoryStream>(bytes), plat::fmOpenReadWrite);
  if (archive.Status != 0) return 0;
  const int64_t fileSize = archive.Size();
  auto& top = archive.Directory();
  for (int32_t g = 0; g < top.ItemCount() && g < 64; ++g) {
    const std::string group = top.Item(g).Name();
    const TGPHashCollection* sub = archive.GetGroup(group);
    if (sub == nullptr) continue;
    for (int32_t e = 0; e < sub->ItemCount() && e < 64; ++e) {
      const std::string entry = sub->Item(e).Name();
      (void)archive.ReadString(group, entry);
      (void)archive.ReadInteger(group, entry);
      char buffer[64];
      archive.ReadBuffer(group, entry, sizeof buffer, buffer);
      const std::string record(304, 'r');
      archive.WriteSaveRecord(group, entry, record.data());
      if (archive.Size() != fileSize) std::abort();  // a write ran past its entry
      if (auto view = archive.OpenEntry(group, entry)) {
        char all[256];
        while (view->Read(all, sizeof all) > 0) {
        }
        if (view->Position() > view->Size()) std::abort();
      }
    }
  }
  // The descriptions of class 1 through the caches, as a class archive serves them.
  static const bool listsSet = [] {
    plat::TMemoryStream lists;
    WriteClassLists(lists, {{"Paddle"}, {"Wall"}, {"Arrow"}, {"Boom"}, {"Button"}});
    lists.SetPosition(0);
    LoadClassLists({}, &lists);
    return true;
  }();
  (void)listsSet;
  try {
    AnimateObjects().GetSlides(&archive, 1);
  } catch (const plat::Exception&) {
  }
  AnimateElements().GetSlides(&archive, 1);
  AnimateCursors().GetCursor(&archive, 1);
  AnimateEffects().GetEffects(&archive, 1);
  AnimateInterfaces().GetInterface(&archive, 1);
  try {
    LoadGeneralObject(&archive, 1);
  } catch (const plat::Exception&) {
  }
  ClearAnimationLists();
  AnimateCursors().Clear();
  return 0;
}
