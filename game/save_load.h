// Save and load: the level-start snapshot in slot 0 of the save archive, the six user slots
// with their previews, and the panels "Save_Games" and "Load_Games" that show them. Saving
// copies the snapshot of the level's start into a user slot (once per level start); loading
// reads a slot back, loads its level set and restarts the saved level.
//
// The archive is never edited in place: each change goes to a copy that replaces it whole
// (engine/resources/save_file.h). A damaged archive is rebuilt at once, keeping every slot
// that is still whole; a damaged slot shows as empty. A failed write changes nothing and is
// logged. A preview that cannot be written into the resource folder only leaves its slot
// without a picture.
//
// Owns: the archive's path and the snapshot flag. Panels and widgets belong to the kernel.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "game/game_state_record.h"
#include "game/writable_data.h"

class TGPKernel;
class TGPStructure;
class TGPResource;
class TGameRules;
class TMenuPanels;
class THandlerRegistry;

// Where the save archive is kept: an existing one in the resource folder (when writable) or
// in the per-user folder; else a new one is made in the resource folder, else in the per-user
// folder. When it can be made nowhere the reason is logged and "" is given: the game runs
// without save and load.
std::string CreateSaveArchive(const std::string& ResourceDir, const std::string& FileName,
                              const TWritableDataPlace& Place,
                              const std::function<void(const std::string& Tag, const std::string& Text)>& Log);

struct TSaveLoadHost {
  std::function<void(const std::string& Tag, const std::string& Text)> Log;
  std::function<TGameRules*()> Rules;
  TGPResource* MainArchive = nullptr;  // the "Count_%S"/"Level_%S" formats; may be nil
  std::string Language = "409";
  std::string ResourceDir;  // with a trailing "/"
  std::string DataDir;      // where slot previews are exported; "" = ResourceDir
  std::string ArchivePath;  // "" = no save archive this run
};

class TSaveLoad {
 public:
  static constexpr int32_t kSlots = 6;
  // Pointer shapes over a slot picture: nothing to save or load there / a game is there.
  static constexpr int16_t kCursorEmpty = 8;
  static constexpr int16_t kCursorReady = 9;
  static constexpr int32_t kMissingLevelSetMessage = 26;

  TSaveLoad(TGPKernel& Kernel, TMenuPanels& Menus, TSaveLoadHost Host);
  TSaveLoad(const TSaveLoad&) = delete;
  TSaveLoad& operator=(const TSaveLoad&) = delete;

  // The panels' handlers by their published names.
  void RegisterHandlers(THandlerRegistry& Registry);

  const std::string& ArchivePath() const { return Host_.ArchivePath; }
  void SetArchivePath(std::string Path) { Host_.ArchivePath = std::move(Path); }
  // Set when the last level-start snapshot could not be written.
  bool SnapshotFailed = false;

  // Slot 0 := the running game and its level's preview (every level start).
  void SaveLevelSnapshot();

  // --- handlers (On_Link_LoadSave_Show, On_Link_Load_Show, On_Link_Save_Games,
  // On_Link_Load_Games, On_Link_Enter_ImageSave, On_Link_Enter_ImageLoad)
  void SaveShow(TGPStructure* Panel);
  void LoadShow(TGPStructure* Panel);
  void SaveGames(TGPStructure* Sender);
  void LoadGames(TGPStructure* Sender);
  void EnterImageSave(TGPStructure* Sender);
  void EnterImageLoad(TGPStructure* Sender);

  // --- without panels (tools, tests)
  // Copies the snapshot into the slot (1..6); false when there is none or it failed.
  bool SaveSnapshotTo(int32_t Slot);
  // Loads the slot (1..6) and starts its level without the menus (a tool drives the game);
  // false when nothing was loaded.
  bool LoadSlot(int32_t Slot);
  // The record of a slot 0..6 when it holds a game (alive and whole).
  std::optional<TGameStateRecord> ReadSlot(int32_t Slot);
  // Rebuilds a damaged archive, keeping its whole slots; Why goes into the log line.
  void Repair(const std::string& Why);

  // Slot number of a slot widget: the last character of its name; 0 when not an image or
  // not 1..6.
  static int32_t SlotOf(TGPStructure* Sender);
  // The preview file's name (without ".BMP") for a slot and a level-set name.
  static std::string PreviewName(int32_t Slot, const std::string& LevelSetName);

 private:
  enum class TPanelKind { Save, Load };
  void Log(const std::string& Tag, const std::string& Text) const;
  void FillPanel(TGPStructure* Panel, TPanelKind Kind);
  void ResetSlots(TGPStructure* Panel, TPanelKind Kind);
  void ShowSlot(TGPStructure* Panel, TPanelKind Kind, int32_t Slot, const TGameStateRecord& R, bool HavePicture);
  // Writes the preview file into the resource folder; false when it cannot be written.
  bool ExportPreview(int32_t Slot, const std::string& LevelSetName, const std::string& Bmp);
  std::string FormatItem(const char* Pattern, int32_t Value) const;
  // Saves the snapshot into the slot; the saved record on success.
  std::optional<TGameStateRecord> CopySnapshot(int32_t Slot, std::string& Preview);
  bool StartLoaded(const TGameStateRecord& R, bool FromPanel);
  bool LoadFromSlot(int32_t Slot, bool FromPanel);
  void EnterImage(TGPStructure* Sender, bool Save);

  TGPKernel& K_;
  TMenuPanels& Menus_;
  TSaveLoadHost Host_;
};
