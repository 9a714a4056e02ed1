/*
 * Builds, checks, reads and edits the save archive, in which each slot from 0 to count has one
 * entry in the record group and one in the preview group. WriteSaveFile gives each slot a fixed
 * amount of room, SaveFileFault later insists on that same room, and so slots can be overwritten
 * in place without moving their neighbours. IsSavePreview is the single gate for preview bytes,
 * applied when a file is built and on each later read or write of a preview. ReadSaveFile and
 * EditSaveFile check the archive before their callback sees it, so callbacks may rely on complete
 * slots.
 */
#include "engine/resources/save_file.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include "engine/resources/archive.h"
#include "platform/files.h"

namespace {

constexpr uint16_t kReadExclusive = 16;
constexpr uint16_t kReadWriteExclusive = 18;
constexpr int32_t kBmpFileHeader = 14;
constexpr int32_t kBmpInfoHeader = 40;
constexpr int32_t kPaletteBytes = 256 * 4;
// BMP rows are padded to a multiple of four bytes; 160 already is one, so a row takes 160 bytes
// and the pixels 160 * 120 = 19200.
constexpr int32_t kPreviewRow = (kSavePreviewWidth + 3) / 4 * 4;
constexpr int32_t kPreviewPixels = kPreviewRow * kSavePreviewHeight;
// The largest preview a slot can hold: the blank one's size.
constexpr int32_t kPreviewBytes = kBmpFileHeader + kBmpInfoHeader + kPaletteBytes + kPreviewPixels;

// Little-endian. Each byte goes through uint8_t first, because a signed char of 0x80 or more would
// sign-extend and overwrite the higher bytes. Bytes 36 4F 00 00 give 0x4F36 = 20278. The caller
// must make sure that at + 4 lies within b.
int32_t GetInt32(std::string_view b, size_t at) {
  uint32_t u = 0;
  for (size_t i = 0; i < 4; ++i) u |= static_cast<uint32_t>(static_cast<uint8_t>(b[at + i])) << (8 * i);
  return static_cast<int32_t>(u);
}

int32_t GetInt16(std::string_view b, size_t at) {
  return static_cast<int32_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
}

}  // namespace

std::string SaveEntryName(int32_t slot) { return "Save_" + std::to_string(slot); }

std::string BlankSavePreview() {
  // The pixels start at 14 + 40 + 1024 = 1078, which makes the whole image 1078 + 19200 = 20278
  // bytes, equal to kPreviewBytes.
  constexpr int32_t kOffBits = kBmpFileHeader + kBmpInfoHeader + kPaletteBytes;
  plat::TMemoryStream out;
  // BITMAPFILEHEADER
  le::WriteBytes(out, "BM");
  le::WriteInt32(out, kOffBits + kPreviewPixels);
  le::WriteInt32(out, 0);
  le::WriteInt32(out, kOffBits);
  // BITMAPINFOHEADER, bottom-up rows
  le::WriteInt32(out, kBmpInfoHeader);
  le::WriteInt32(out, kSavePreviewWidth);
  le::WriteInt32(out, kSavePreviewHeight);
  le::WriteInt16(out, 1);
  le::WriteInt16(out, 8);
  le::WriteInt32(out, 0);  // no compression
  le::WriteInt32(out, kPreviewPixels);
  le::WriteInt32(out, 0);
  le::WriteInt32(out, 0);
  le::WriteInt32(out, 256);
  le::WriteInt32(out, 0);
  // Palette (blue, green, red, reserved): a grey ramp, entry 255 pure red.
  for (int32_t i = 0; i < 256; ++i) {
    const auto g = static_cast<uint8_t>(i);
    // Entry 100 becomes 100, 100, 100, 0, while entry 255 becomes 0, 0, 255, 0, because only its
    // red byte keeps the ramp value.
    const uint8_t entry[4] = {i == 255 ? uint8_t{0} : g, i == 255 ? uint8_t{0} : g, g, 0};
    out.WriteBuffer(entry, 4);
  }
  le::WriteBytes(out, std::string(static_cast<size_t>(kPreviewPixels), '\xFF'));
  return out.Data();
}

bool IsSavePreview(std::string_view b) {
  // The lower bound of 54 bytes must come first: the fixed offsets read below reach up to byte 33.
  if (b.size() < static_cast<size_t>(kBmpFileHeader + kBmpInfoHeader) || b.size() > kPreviewBytes) return false;
  if (b[0] != 'B' || b[1] != 'M') return false;
  if (GetInt32(b, 2) != static_cast<int32_t>(b.size())) return false;
  const int32_t offBits = GetInt32(b, 10);
  const int32_t width = GetInt32(b, 18);
  const int32_t height = GetInt32(b, 22);
  const int32_t bits = GetInt16(b, 28);
  const int32_t compression = GetInt32(b, 30);
  // A negative height marks top-down rows in a BMP, so both signs pass. The last test keeps all
  // 19200 pixel bytes inside the image: for the blank preview offBits may be at most 20278 - 19200
  // = 1078, exactly where its pixels start.
  return GetInt32(b, 14) >= kBmpInfoHeader && width == kSavePreviewWidth &&
         (height == kSavePreviewHeight || height == -kSavePreviewHeight) && bits == 8 && compression == 0 &&
         offBits >= kBmpFileHeader + kBmpInfoHeader && offBits <= static_cast<int32_t>(b.size()) - kPreviewPixels;
}

void WriteSaveFile(const std::string& fileName, int32_t count, const std::map<int32_t, TSaveSlotData>& slots) {
  const std::string blank = BlankSavePreview();
  TGPResourceBuilder builder;
  builder.AddGroup(kSaveUserGroup);
  builder.AddGroup(kSaveBmpGroup);
  auto slot = [&slots](int32_t k) -> const TSaveSlotData* {
    const auto it = slots.find(k);
    return it != slots.end() ? &it->second : nullptr;
  };
  // The bound is inclusive, so a count of 10 makes eleven slots, 0 to 10.
  for (int32_t k = 0; k <= count; ++k) {
    // Zeros stand in for a slot that is absent from the map or whose record has another length;
    // the entry has the full record size either way.
    std::string record(TGPResource::kSaveRecordSize, '\0');
    if (const TSaveSlotData* s = slot(k); s != nullptr && s->Record.size() == record.size()) record = s->Record;
    builder.AddEntry(kSaveUserGroup, SaveEntryName(k), std::move(record));
  }
  for (int32_t k = 0; k <= count; ++k) {
    const TSaveSlotData* s = slot(k);
    // Every slot keeps the room of the largest preview, so a later one always fits.
    std::string preview = s != nullptr && IsSavePreview(s->Preview) ? s->Preview : blank;
    // An image with a 16-entry palette has 54 + 64 + 19200 = 19318 bytes and gets 960 zeros behind
    // it. ReadSavePreview drops them again by going by the size stated in the BMP header.
    preview.resize(blank.size(), '\0');
    builder.AddEntry(kSaveBmpGroup, SaveEntryName(k), std::move(preview));
  }
  const std::string bytes = builder.WriteToBytes();
  plat::ReplaceFile(fileName, false, [&bytes](const std::string& temp) { plat::WriteFile(temp, bytes); });
}

void CreateSaveFile(const std::string& fileName, int32_t count, bool force) {
  if (!force && plat::FileExists(fileName)) return;
  WriteSaveFile(fileName, count, {});
}

std::string SaveFileFault(TGPResource& archive, int32_t count) {
  // Tested first, since the group lookups below need a directory that was read properly.
  if (archive.Status != 0) return "its header or directory is damaged";
  for (const char* group : {kSaveUserGroup, kSaveBmpGroup}) {
    TGPHashCollection* g = archive.GetGroup(group);
    if (g == nullptr) return std::string("the group ") + group + " is missing";
    for (int32_t k = 0; k <= count; ++k) {
      const std::string entry = SaveEntryName(k);
      const int32_t at = g->GetOffset(entry);
      if (at < 0) return std::string(group) + "/" + entry + " is missing";
      // Every slot has room for a whole record and a whole preview.
      const int64_t need = group == std::string_view(kSaveUserGroup) ? static_cast<int64_t>(TGPResource::kSaveRecordSize)
                                                                      : kPreviewBytes;
      // The room is checked as well as the presence, because a truncated file can still have a
      // complete directory that points past its end.
      if (archive.RoomAt(at) < need) return std::string(group) + "/" + entry + " is cut short";
    }
  }
  return {};
}

std::string ReadSavePreview(TGPResource& archive, int32_t slot) {
  std::unique_ptr<plat::TStream> entry = archive.OpenEntry(kSaveBmpGroup, SaveEntryName(slot));
  if (entry == nullptr) return {};
  // The entry may be longer than the image because of the padding, so the file header is read
  // alone first to learn the real length.
  std::string head(kBmpFileHeader, '\0');
  if (entry->Read(head.data(), kBmpFileHeader) != kBmpFileHeader) return {};
  const int32_t size = GetInt32(head, 2);
  // The stated size comes from the file, so it is bounded before it is used to allocate and read;
  // this also rules out negative values.
  if (size < kBmpFileHeader + kBmpInfoHeader || size > kPreviewBytes || size > entry->Size()) return {};
  std::string bytes(static_cast<size_t>(size), '\0');
  entry->Seek(0, 0);
  if (entry->Read(bytes.data(), size) != size) return {};
  return IsSavePreview(bytes) ? bytes : std::string();
}

bool WriteSavePreview(TGPResource& archive, int32_t slot, std::string_view bmp) {
  // A shorter image than the previous one is fine: its own header states where it ends, so readers
  // ignore what follows it in the slot.
  if (!IsSavePreview(bmp)) return false;
  return archive.WriteEntryData(kSaveBmpGroup, SaveEntryName(slot), bmp.data(), bmp.size());
}

void ReadSaveFile(const std::string& fileName, int32_t count, const std::function<void(TGPResource&)>& read) {
  TGPResource archive(fileName, kReadExclusive);
  if (std::string fault = SaveFileFault(archive, count); !fault.empty())
    throw ESaveFileDamaged("The save archive " + fileName + " is damaged: " + fault);
  read(archive);
}

void EditSaveFile(const std::string& fileName, int32_t count, const std::function<void(TGPResource&)>& edit) {
  // Checked up front so that a missing file is reported as an open error under its own name,
  // before any copy is attempted.
  if (!plat::FileExists(fileName)) throw plat::EFOpenError("Cannot open file \"" + fileName + "\"");
  plat::ReplaceFile(fileName, true, [&](const std::string& temp) {
    // The archive is local to this callback, so it is destroyed before ReplaceFile goes on to swap
    // the files. The check runs on the copy, but the message names the file the caller knows.
    TGPResource archive(temp, kReadWriteExclusive);
    if (std::string fault = SaveFileFault(archive, count); !fault.empty())
      throw ESaveFileDamaged("The save archive " + fileName + " is damaged: " + fault);
    edit(archive);
  });
}
