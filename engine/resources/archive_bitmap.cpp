// The archive's picture reads and writes, kept apart so the archive itself needs no image code.
#include "engine/media/image_loader.h"
#include "engine/resources/archive.h"

// Moves pictures between archive entries and TGPBitmap objects. Locate positions the archive,
// which then serves as the loader's stream; writing encodes a complete BMP first and passes it to
// WriteEntryData to overwrite the entry.
uint8_t TGPResource::ReadBitmap(std::string_view groupName, std::string_view entryName,
                                std::unique_ptr<TGPBitmap>& bitmap) {
  constexpr uint8_t kNotRecognised = 3;
  if (!Locate(groupName, entryName)) return kNotRecognised;
  if (!bitmap) bitmap = std::make_unique<TGPBitmap>();
  bitmap->LoadFromStream(*this);
  if (bitmap->LoadFailed) {
    // Releases a bitmap the caller passed in as well as one created here.
    bitmap.reset();
    return kNotRecognised;
  }
  return static_cast<uint8_t>(bitmap->Kind);
}

bool TGPResource::WriteBitmap(std::string_view groupName, std::string_view entryName,
                              const TGPBitmap& bitmap) {
  const std::vector<uint8_t> image = bitmap.SaveToBmp();
  return WriteEntryData(groupName, entryName, image.data(), image.size());
}
