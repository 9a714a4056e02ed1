// The save archive: a resource archive with groups "Save_User" (304-byte game-state records)
// and "Save_BMP" (160 x 120 8-bit preview bitmaps), each with the entries "Save_0" to
// "Save_<Count>". Slots are read and rewritten in place through TGPResource::ReadSaveRecord,
// WriteSaveRecord and WriteEntryData.
#pragma once

#include <cstdint>
#include <string>

constexpr const char* kSaveUserGroup = "Save_User";
constexpr const char* kSaveBmpGroup = "Save_BMP";
constexpr int32_t kSavePreviewWidth = 160;
constexpr int32_t kSavePreviewHeight = 120;

// Entry name of slot k ("Save_%D").
std::string SaveEntryName(int32_t slot);

// The preview as the save archive stores it: a Windows BMP file image, 8 bits per pixel,
// every pixel index 255 (palette entry 255 is pure red).
std::string BlankSavePreview();

// Builds the save archive (slots 0..count in both groups). Does nothing when force is false
// and the file exists. plat::EFOpenError when the file cannot be created.
void CreateSaveFile(const std::string& fileName, int32_t count, bool force);
