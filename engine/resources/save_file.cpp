#include "engine/resources/save_file.h"

#include <string_view>

#include "engine/resources/archive.h"
#include "platform/files.h"

std::string SaveEntryName(int32_t slot) { return "Save_" + std::to_string(slot); }

std::string BlankSavePreview() {
  constexpr int32_t kPalette = 256 * 4;
  constexpr int32_t kRow = (kSavePreviewWidth + 3) / 4 * 4;
  constexpr int32_t kPixels = kRow * kSavePreviewHeight;
  constexpr int32_t kOffBits = 14 + 40 + kPalette;
  plat::TMemoryStream out;
  // BITMAPFILEHEADER
  le::WriteBytes(out, "BM");
  le::WriteInt32(out, kOffBits + kPixels);
  le::WriteInt32(out, 0);
  le::WriteInt32(out, kOffBits);
  // BITMAPINFOHEADER, bottom-up rows
  le::WriteInt32(out, 40);
  le::WriteInt32(out, kSavePreviewWidth);
  le::WriteInt32(out, kSavePreviewHeight);
  le::WriteInt16(out, 1);
  le::WriteInt16(out, 8);
  le::WriteInt32(out, 0);  // no compression
  le::WriteInt32(out, kPixels);
  le::WriteInt32(out, 0);
  le::WriteInt32(out, 0);
  le::WriteInt32(out, 256);
  le::WriteInt32(out, 0);
  // Palette (blue, green, red, reserved): a grey ramp, entry 255 pure red.
  for (int32_t i = 0; i < 256; ++i) {
    const auto g = static_cast<uint8_t>(i);
    const uint8_t entry[4] = {i == 255 ? uint8_t{0} : g, i == 255 ? uint8_t{0} : g, g, 0};
    out.WriteBuffer(entry, 4);
  }
  le::WriteBytes(out, std::string(static_cast<size_t>(kPixels), '\xFF'));
  return out.Data();
}

void CreateSaveFile(const std::string& fileName, int32_t count, bool force) {
  if (!force && plat::FileExists(fileName)) return;
  const std::string preview = BlankSavePreview();
  TGPResourceBuilder builder;
  builder.AddGroup(kSaveUserGroup);
  builder.AddGroup(kSaveBmpGroup);
  for (int32_t k = 0; k <= count; ++k)
    builder.AddEntry(kSaveUserGroup, SaveEntryName(k),
                     std::string(TGPResource::kSaveRecordSize, '\0'));
  for (int32_t k = 0; k <= count; ++k) builder.AddEntry(kSaveBmpGroup, SaveEntryName(k), preview);
  // Built in memory and put in place in one step, so a failed write leaves the old file.
  plat::WriteFileAtomic(fileName, builder.WriteToBytes());
}
