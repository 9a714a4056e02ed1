// The save archive: a resource archive with groups "Save_User" (304-byte game-state records)
// and "Save_BMP" (160 x 120 8-bit preview bitmaps), each with the entries "Save_0" to
// "Save_<Count>". Slots are read and rewritten in place through TGPResource::ReadSaveRecord,
// WriteSaveRecord and WriteEntryData.
//
// On disk the archive is at every moment whole: every change is made to a copy in the same
// folder that then takes the original's place (plat::ReplaceFile), so a kill or a full disk
// leaves the old archive and its slots as they were.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/exception.h"

class TGPResource;

constexpr const char* kSaveUserGroup = "Save_User";
constexpr const char* kSaveBmpGroup = "Save_BMP";
constexpr int32_t kSavePreviewWidth = 160;
constexpr int32_t kSavePreviewHeight = 120;

// The archive cannot be used as a save archive (bad header or directory, a group or slot
// missing, a file cut short). Its message names the file and what is wrong.
ZV_DECLARE_EXCEPTION(ESaveFileDamaged, plat::Exception);

// Entry name of slot k ("Save_%D").
std::string SaveEntryName(int32_t slot);

// The preview as the save archive stores it: a Windows BMP file image, 8 bits per pixel,
// every pixel index 255 (palette entry 255 is pure red).
std::string BlankSavePreview();
// True when bytes are a whole BMP file image of the slot format (160 x 120, 8 bits per pixel,
// its stated file size exactly the bytes given).
bool IsSavePreview(std::string_view bmp);

// Builds the save archive (slots 0..count in both groups). Does nothing when force is false
// and the file exists. plat::EInOutError when the file cannot be written; the old file then
// stays as it was.
void CreateSaveFile(const std::string& fileName, int32_t count, bool force);

// What one slot carries: the 304-byte record and the preview's BMP bytes.
struct TSaveSlotData {
  std::string Record;
  std::string Preview;
};
// Builds a fresh save archive holding these slots (others empty, with the blank preview).
void WriteSaveFile(const std::string& fileName, int32_t count, const std::map<int32_t, TSaveSlotData>& slots);

// Empty when the archive is a whole save archive of slots 0..count; otherwise what is wrong.
std::string SaveFileFault(TGPResource& archive, int32_t count);
// The slot's preview (its BMP bytes); empty when missing or not of the slot format.
std::string ReadSavePreview(TGPResource& archive, int32_t slot);
// Writes a preview of the slot format over the slot's; false when it is not of that format
// or the slot has no room for it.
bool WriteSavePreview(TGPResource& archive, int32_t slot, std::string_view bmp);

// Opens the archive read-only; ESaveFileDamaged when it is not whole (plat::EFOpenError when
// it cannot be opened at all). The callback reads from it.
void ReadSaveFile(const std::string& fileName, int32_t count, const std::function<void(TGPResource&)>& read);
// Changes the archive crash-safe: edit works on a copy opened for reading and writing, which
// replaces the file once edit returns. ESaveFileDamaged when the archive is not whole;
// plat::EInOutError (a write that failed) or an exception of edit leaves the file untouched.
void EditSaveFile(const std::string& fileName, int32_t count, const std::function<void(TGPResource&)>& edit);
