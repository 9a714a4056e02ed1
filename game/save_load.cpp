/*
 * Keeps saved games in one archive whose slot 0 holds a snapshot of the current level's start and
 * whose slots from 1 up belong to the player. Saving copies slot 0 into the chosen slot and blanks
 * slot 0 in the same edit, so a snapshot has to be taken before a save can succeed. The panels
 * read the archive, export each preview as a picture file and point the widgets at it; loading
 * turns a slot's record back into a running game. An empty archive path switches saving and
 * loading off. Filling a panel, taking a snapshot and saving rebuild a damaged archive and try
 * once more.
 */
#include "game/save_load.h"

#include <array>
#include <exception>
#include <map>
#include <memory>

#include "engine/core/data_fields.h"
#include "engine/core/kernel.h"
#include "engine/interface/form.h"
#include "engine/interface/image_widgets.h"
#include "engine/interface/label.h"
#include "engine/resources/archive.h"
#include "engine/resources/published.h"
#include "engine/resources/save_file.h"
#include "game/game_rules.h"
#include "game/menu_panels.h"
#include "platform/cp1251.h"
#include "platform/delphi.h"
#include "platform/files.h"
#include "platform/format.h"

namespace {

constexpr uint16_t kSharedRead = 64;
constexpr const char* kLevelPreviewGroup = "PreView_Level";
constexpr const char* kDefaultPicture = "Save_Default";
constexpr const char* kSavePanel = "Save_Games";
constexpr const char* kLoadPanel = "Load_Games";

using Record = std::array<uint8_t, TGameStateRecord::kSize>;

struct TSlotNames {
  const char* Picture;
  const char* Name;
  const char* Count;
  const char* Level;
};
constexpr TSlotNames kSaveNames{"Im_Save_%D", "Save_Name_%D", "Save_Count_%D", "Save_Level_%D"};
constexpr TSlotNames kLoadNames{"Im_Load_%D", "Lb_Load_%D", "Lb_Load_Count_%D", "Lb_Load_Level_%D"};

std::string Named(const char* Pattern, int32_t Slot) { return plat::Format(Pattern, {Slot}); }

void SetLabel(TGPStructure* Panel, const std::string& Name, const std::string& Text) {
  if (Panel == nullptr) return;
  if (auto* L = dynamic_cast<TGPLabel*>(Panel->FindChild(Name))) L->SetText(Text);
}

TGPImage* Picture(TGPStructure* Panel, const std::string& Name) {
  return Panel != nullptr ? dynamic_cast<TGPImage*>(Panel->FindChild(Name)) : nullptr;
}

// The slot's record when it holds a game and its bytes are whole.
std::optional<TGameStateRecord> SlotRecord(TGPResource& A, int32_t Slot) {
  Record Bytes{};
  // The raw bytes are checked before they are deserialized, and the result must also be alive; a
  // slot failing either test counts as empty, not as an error.
  if (!A.ReadSaveRecord(kSaveUserGroup, SaveEntryName(Slot), Bytes.data())) return std::nullopt;
  if (!TGameStateRecord::Plausible(Bytes)) return std::nullopt;
  TGameStateRecord R = TGameStateRecord::Deserialize(Bytes);
  if (!R.Alive()) return std::nullopt;
  return R;
}

void WriteRecord(TGPResource& A, int32_t Slot, const Record& Bytes) {
  // A failed write becomes an exception so that it leaves the edit callback and the caller does
  // not report a half-made change as saved.
  if (!A.WriteSaveRecord(kSaveUserGroup, SaveEntryName(Slot), Bytes.data()))
    throw plat::EInOutError("Cannot write the record of " + SaveEntryName(Slot));
}

// The picture of a level set's "PreView_Level" group, when it has the slot format.
std::string LevelPreview(const std::string& LevelSetPath, int32_t LevelNumber) {
  // Every failure that is tested for here gives an empty string, which callers take as "no
  // picture".
  if (LevelSetPath.empty() || !plat::FileExists(LevelSetPath)) return {};
  TGPResource A(plat::ResolvePath(LevelSetPath), kSharedRead);
  if (A.Status != 0) return {};
  std::unique_ptr<plat::TStream> Entry = A.OpenEntry(kLevelPreviewGroup, plat::Format("LevelPreView_%D", {LevelNumber}));
  if (Entry == nullptr) return {};
  // At most 1 MiB is read, whatever size the entry reports, and a negative size or read count is
  // clamped to 0 before it becomes a string length.
  const int64_t Size = std::min<int64_t>(Entry->Size(), 1 << 20);
  std::string Bytes(static_cast<size_t>(std::max<int64_t>(Size, 0)), '\0');
  Bytes.resize(static_cast<size_t>(std::max<int64_t>(Entry->Read(Bytes.data(), Size), 0)));
  // The entry's room can run past the picture: keep the bytes its header counts.
  if (Bytes.size() >= 6) {
    // Bytes 2 to 5 hold the picture's length, lowest byte first: 36 10 00 00 in hexadecimal gives
    // 0x1036 = 4150. The top byte is made unsigned before the shift so that it cannot run into a
    // sign bit.
    const uint32_t Stated = static_cast<uint8_t>(Bytes[2]) | static_cast<uint8_t>(Bytes[3]) << 8 |
                            static_cast<uint8_t>(Bytes[4]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(Bytes[5])) << 24;
    // A stated length beyond the bytes read is not applied; IsSavePreview then judges the bytes as
    // they are.
    if (Stated <= Bytes.size()) Bytes.resize(Stated);
  }
  return IsSavePreview(Bytes) ? Bytes : std::string();
}

}  // namespace

namespace {

// A save cut short by a kill leaves its unfinished copy beside the archive; the one program
// that writes there (the single-instance guard sees to it) clears them at its start.
void RemoveUnfinishedCopies(const std::string& Archive) {
  const std::string Dir = plat::ExtractFilePath(Archive);
  // For an archive "a.sav" this matches "a.sav.tmp~" followed by anything, so the archive itself
  // is never among the files deleted.
  for (const plat::FileEntry& E : plat::ListFiles(Dir, plat::ExtractFileName(Archive) + ".tmp~*"))
    if (!E.isDirectory) plat::DeleteFile(Dir + E.name);
}

std::string PlaceSaveArchive(const std::string& ResourceDir, const std::string& FileName,
                             const TWritableDataPlace& Place,
                             const std::function<void(const std::string& Tag, const std::string& Text)>& Log);

}  // namespace

std::string CreateSaveArchive(const std::string& ResourceDir, const std::string& FileName,
                              const TWritableDataPlace& Place,
                              const std::function<void(const std::string& Tag, const std::string& Text)>& Log) {
  // The place is settled first, because the leftovers to clear lie beside whichever archive was
  // chosen.
  const std::string Path = PlaceSaveArchive(ResourceDir, FileName, Place, Log);
  if (!Path.empty()) RemoveUnfinishedCopies(Path);
  return Path;
}

namespace {

std::string PlaceSaveArchive(const std::string& ResourceDir, const std::string& FileName,
                             const TWritableDataPlace& Place,
                             const std::function<void(const std::string& Tag, const std::string& Text)>& Log) {
  const std::string Installed = plat::JoinPath(ResourceDir, FileName);
  const std::string UserDir =
      Place.userDir.empty() ? plat::JoinPath(plat::UserDataDir(), "Zarvelune3/") : Place.userDir;
  const std::string UserCopy = plat::JoinPath(UserDir, FileName);
  auto Writable = [&Place](const std::string& Path) {
    return Place.canWrite ? Place.canWrite(Path) : CanWriteInPlace(Path);
  };
  // An existing archive wins over a new one: first the installed one if it can be written, then
  // the user's copy. An installed archive that is read-only therefore stays untouched, and play
  // goes on with the user's copy or a new one made there.
  if (plat::FileExists(Installed) && Writable(Installed)) return plat::ResolvePath(Installed);
  if (plat::FileExists(UserCopy)) return plat::ResolvePath(UserCopy);
  std::string Reasons;
  // A new archive goes beside the program unless its folder is known to be read-only.
  if (!plat::FileExists(Installed) && (!Place.canWrite || Place.canWrite(plat::ExtractFilePath(Installed)))) {
    try {
      CreateSaveFile(Installed, TSaveLoad::kSlots, false);
      return Installed;
    } catch (const std::exception& E) {
      // Not final: the reason is kept and the user's folder is tried next, so the log can name
      // both failures in one line.
      Reasons = plat::QuotedPath(Installed) + ": " + E.what();
    }
  }
  try {
    if (!plat::ForceDirectories(UserDir)) throw plat::EInOutError("Cannot create the folder " + plat::QuotedPath(UserDir));
    CreateSaveFile(UserCopy, TSaveLoad::kSlots, false);
    return UserCopy;
  } catch (const std::exception& E) {
    Reasons += (Reasons.empty() ? "" : "; ") + plat::QuotedPath(UserCopy) + ": " + E.what();
  }
  if (Log) Log("CreateSaveArchive", "the save archive can be made nowhere, the game runs without save and load (" + Reasons + ")");
  // The empty path is the signal that the methods below test before they touch the archive.
  return {};
}

}  // namespace

TSaveLoad::TSaveLoad(TGPKernel& Kernel, TMenuPanels& Menus, TSaveLoadHost Host)
    : K_(Kernel), Menus_(Menus), Host_(std::move(Host)) {}

void TSaveLoad::RegisterHandlers(THandlerRegistry& Registry) {
  using Notify = void(TGPStructure*);
  // The registered functions hold a plain pointer to this object, so it must outlive every call
  // made through the registry.
  auto N = [this, &Registry](const char* Name, void (TSaveLoad::*Fn)(TGPStructure*)) {
    Registry.Register<Notify>(Name, std::function<Notify>([this, Fn](TGPStructure* S) { (this->*Fn)(S); }));
  };
  N("On_Link_LoadSave_Show", &TSaveLoad::SaveShow);
  N("On_Link_Load_Show", &TSaveLoad::LoadShow);
  N("On_Link_Save_Games", &TSaveLoad::SaveGames);
  N("On_Link_Load_Games", &TSaveLoad::LoadGames);
  N("On_Link_Enter_ImageSave", &TSaveLoad::EnterImageSave);
  N("On_Link_Enter_ImageLoad", &TSaveLoad::EnterImageLoad);
}

void TSaveLoad::Log(const std::string& Tag, const std::string& Text) const {
  if (Host_.Log) Host_.Log(Tag, Text);
}

int32_t TSaveLoad::SlotOf(TGPStructure* Sender) {
  // The slot comes from the last character of the image's name, so "Im_Save_3" gives 3. Only one
  // digit is read, which means widget names cannot address a slot above 9. Anything that is not an
  // image, or has no valid digit, gives 0, and the handlers treat 0 as "no slot".
  if (dynamic_cast<TGPImage*>(Sender) == nullptr || Sender->Name.empty()) return 0;
  const char Last = Sender->Name.back();
  const int32_t Slot = Last >= '0' && Last <= '9' ? Last - '0' : 0;
  return Slot >= 1 && Slot <= kSlots ? Slot : 0;
}

std::string TSaveLoad::PreviewName(int32_t Slot, const std::string& LevelSetName) {
  std::string Name = plat::Format("Save_%D_%S", {Slot, LevelSetName});
  // The level-set name comes from a saved file: it may name no folder.
  for (char& C : Name)
    if (C == '/' || C == '\\' || C == '\0') C = '_';
  return Name;
}

std::string TSaveLoad::FormatItem(const char* Pattern, int32_t Value) const {
  std::string Format;
  if (Host_.MainArchive != nullptr) {
    try {
      // Two formatting passes: with language "409", "Count_%S" becomes the entry name "Count_409",
      // and the text found there is then the format for the number. Without that text the bare
      // number is shown; a text that cannot be formatted is shown as it stands.
      Format = Host_.MainArchive->ReadString("Strings", plat::Format(Pattern, {Host_.Language}));
    } catch (const std::exception&) {
    }
  }
  if (Format.empty()) return std::to_string(Value);
  try {
    return plat::Format(Format, {Value});
  } catch (const std::exception&) {
    return Format;
  }
}

bool TSaveLoad::ExportPreview(int32_t Slot, const std::string& LevelSetName, const std::string& Bmp) {
  const std::string File = PreviewName(Slot, LevelSetName) + ".BMP";
  try {
    // Whole or not at all: a panel of another run may be reading it.
    const std::string Dir = Host_.DataDir.empty() ? Host_.ResourceDir : Host_.DataDir;
    plat::WriteFileAtomic(plat::ResolvePath(Dir + plat::ToUtf8(File)), Bmp);
    return true;
  } catch (const std::exception& E) {
    // A read-only resource folder: the slot is shown without its picture.
    Log("SavePreview", E.what());
    return false;
  }
}

void TSaveLoad::Repair(const std::string& Why) {
  if (Host_.ArchivePath.empty()) return;
  // Salvages what is still whole, then writes a new archive over the old path. Slot 0 is included,
  // so a usable snapshot survives the rebuild and the caller's second attempt can still save it.
  std::map<int32_t, TSaveSlotData> Kept;
  try {
    // This object is local to the try block, so it is gone before WriteSaveFile replaces the same
    // file.
    TGPResource A(Host_.ArchivePath, 16);
    if (A.Status == 0) {
      for (int32_t Slot = 0; Slot <= kSlots; ++Slot) {
        if (!SlotRecord(A, Slot)) continue;
        std::string Preview = ReadSavePreview(A, Slot);
        // A record without a readable preview is dropped too, in line with FillPanel, which shows
        // such a slot as empty.
        if (Preview.empty()) continue;
        Record Bytes{};
        // The raw bytes are read again so that the slot is carried over byte for byte, not through
        // a deserialized copy.
        A.ReadSaveRecord(kSaveUserGroup, SaveEntryName(Slot), Bytes.data());
        Kept[Slot] = TSaveSlotData{std::string(reinterpret_cast<const char*>(Bytes.data()), Bytes.size()), Preview};
      }
    }
  } catch (const std::exception&) {
    // Nothing can be read from it: it is made anew empty.
  }
  try {
    // This runs even when nothing could be kept, since an empty archive lets later saves work. A
    // failure here is only logged; the caller's next attempt then meets the archive as it is.
    WriteSaveFile(Host_.ArchivePath, kSlots, Kept);
    Log("SaveArchive", Why + "; the save archive was made anew with " + std::to_string(Kept.size()) +
                           " whole slot(s) kept");
  } catch (const std::exception& E) {
    Log("SaveArchive", Why + "; the save archive could not be made anew: " + E.what());
  }
}

std::optional<TGameStateRecord> TSaveLoad::ReadSlot(int32_t Slot) {
  // Slot 0 is allowed here, unlike in the loading calls, because EnterImage asks for the snapshot
  // this way. Errors count as an empty slot and start no repair.
  if (Host_.ArchivePath.empty() || Slot < 0 || Slot > kSlots) return std::nullopt;
  std::optional<TGameStateRecord> R;
  try {
    ReadSaveFile(Host_.ArchivePath, kSlots, [&](TGPResource& A) { R = SlotRecord(A, Slot); });
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return R;
}

// ---------------------------------------------------------------- the snapshot

void TSaveLoad::SaveLevelSnapshot() {
  SnapshotFailed = false;
  TGameRules* Rules = Host_.Rules ? Host_.Rules() : nullptr;
  if (Host_.ArchivePath.empty() || Rules == nullptr) return;
  TGameStateRecord R;
  GameStateFromFields(Rules->GameState(), R);
  const Record Bytes = R.Serialize();
  std::string Preview;
  try {
    // The level field counts from 0 and the preview entries from 1, so field value 0 asks for
    // "LevelPreView_1". StartLoaded makes the opposite step when it passes LevelNumber - 1.
    Preview = LevelPreview(Rules->LevelSetFile(), GetFieldValue(FieldLevel) + 1);
  } catch (const std::exception& E) {
    // A failed picture does not stop the snapshot: the record is still written below.
    Log("SaveLevelSnapshot", E.what());
  }
  // Record and preview are prepared beforehand, so this callback can run a second time after a
  // repair and write the same data.
  auto Write = [&](TGPResource& A) {
    if (!Preview.empty() && !WriteSavePreview(A, 0, Preview))
      throw plat::EInOutError("Cannot write the preview of Save_0");
    WriteRecord(A, 0, Bytes);
  };
  // The second pass exists for a damaged archive, which is repaired in between. Other errors end
  // the loop at once, because rebuilding would not help and could cost the player's slots.
  for (int32_t Attempt = 0; Attempt < 2; ++Attempt) {
    try {
      // A save archive removed while the game runs is made again.
      if (!plat::FileExists(Host_.ArchivePath)) CreateSaveFile(Host_.ArchivePath, kSlots, false);
      EditSaveFile(Host_.ArchivePath, kSlots, Write);
      return;
    } catch (const ESaveFileDamaged& E) {
      SnapshotFailed = true;
      if (Attempt == 0) Repair(E.what());
    } catch (const std::exception& E) {
      // The archive on disk is the old one, whole: it is kept with the player's slots.
      SnapshotFailed = true;
      Log("SaveLevelSnapshot", std::string("the level start was not kept for saving: ") + E.what());
      return;
    }
  }
}

// ---------------------------------------------------------------- the panels

void TSaveLoad::ResetSlots(TGPStructure* Panel, TPanelKind Kind) {
  const TSlotNames& Names = Kind == TPanelKind::Save ? kSaveNames : kLoadNames;
  for (int32_t Slot = 1; Slot <= kSlots; ++Slot) {
    if (TGPImage* P = Picture(Panel, Named(Names.Picture, Slot))) {
      P->Paint = kDefaultPicture;
      P->FromFile = false;
    }
    SetLabel(Panel, Named(Names.Name, Slot), "");
    SetLabel(Panel, Named(Names.Count, Slot), "");
    SetLabel(Panel, Named(Names.Level, Slot), "");
  }
}

void TSaveLoad::ShowSlot(TGPStructure* Panel, TPanelKind Kind, int32_t Slot, const TGameStateRecord& R,
                         bool HavePicture) {
  const TSlotNames& Names = Kind == TPanelKind::Save ? kSaveNames : kLoadNames;
  TGPImage* P = Picture(Panel, Named(Names.Picture, Slot));
  // Without the picture widget, or without a panel, the slot's labels are left alone as well.
  if (P == nullptr) return;
  // The picture of the slot may have been rewritten since it was last drawn.
  P->FreePicture();
  if (HavePicture) {
    // The name must match the one ExportPreview wrote, so both take it from PreviewName; only the
    // file on disk carries ".BMP".
    P->Paint = PreviewName(Slot, R.LevelSetName);
    P->FromFile = true;
  } else {
    P->Paint = kDefaultPicture;
    P->FromFile = false;
  }
  SetLabel(Panel, Named(Names.Name, Slot), R.PlayerName);
  SetLabel(Panel, Named(Names.Count, Slot), FormatItem("Count_%S", R.Score));
  SetLabel(Panel, Named(Names.Level, Slot), FormatItem("Level_%S", R.LevelNumber));
}

void TSaveLoad::FillPanel(TGPStructure* Panel, TPanelKind Kind) {
  if (Host_.ArchivePath.empty()) return;
  for (int32_t Attempt = 0; Attempt < 2; ++Attempt) {
    try {
      ReadSaveFile(Host_.ArchivePath, kSlots, [&](TGPResource& A) {
        // Resetting inside the callback makes a second attempt start from blank slots, and any
        // slot skipped in the loop below stays shown as empty.
        if (Panel != nullptr) ResetSlots(Panel, Kind);
        for (int32_t Slot = 1; Slot <= kSlots; ++Slot) {
          Record Bytes{};
          if (!A.ReadSaveRecord(kSaveUserGroup, SaveEntryName(Slot), Bytes.data())) continue;
          if (!TGameStateRecord::Plausible(Bytes)) {
            Log("SaveArchive", SaveEntryName(Slot) + " is damaged and shows as empty");
            continue;
          }
          const TGameStateRecord R = TGameStateRecord::Deserialize(Bytes);
          if (!R.Alive()) continue;
          const std::string Preview = ReadSavePreview(A, Slot);
          if (Preview.empty()) continue;
          // The file has to be on disk before the widget is pointed at it; a failed export falls
          // back to the default picture while the labels are still filled.
          const bool Exported = ExportPreview(Slot, R.LevelSetName, Preview);
          ShowSlot(Panel, Kind, Slot, R, Exported);
        }
      });
      return;
    } catch (const ESaveFileDamaged& E) {
      if (Attempt == 0) Repair(E.what());
    } catch (const std::exception& E) {
      // The archive is gone or cannot be opened: it is made again, empty.
      if (Attempt == 0) Repair(E.what());
    }
  }
}

void TSaveLoad::SaveShow(TGPStructure* Panel) { FillPanel(Panel, TPanelKind::Save); }

void TSaveLoad::LoadShow(TGPStructure* Panel) {
  Menus_.CursorToWidget(Panel, "TB_Cancel_Load", -1, -1);
  FillPanel(Panel, TPanelKind::Load);
}

std::optional<TGameStateRecord> TSaveLoad::CopySnapshot(int32_t Slot, std::string& Preview) {
  if (Host_.ArchivePath.empty()) return std::nullopt;
  std::optional<TGameStateRecord> Saved;
  for (int32_t Attempt = 0; Attempt < 2; ++Attempt) {
    try {
      EditSaveFile(Host_.ArchivePath, kSlots, [&](TGPResource& A) {
        // The callback may run again after a repair, so results of an earlier pass are cleared
        // first.
        Saved.reset();
        Preview.clear();
        std::optional<TGameStateRecord> Snapshot = SlotRecord(A, 0);
        // Without a snapshot of a level start nothing is saved.
        if (!Snapshot) return;
        Preview = ReadSavePreview(A, 0);
        if (!Preview.empty() && !WriteSavePreview(A, Slot, Preview))
          throw plat::EInOutError("Cannot write the preview of " + SaveEntryName(Slot));
        // Copying and blanking belong to one edit, so a failure in either throws out of it before
        // Saved is set.
        WriteRecord(A, Slot, Snapshot->Serialize());
        // A snapshot is saved once.
        WriteRecord(A, 0, Record{});
        // Set last, once every write has succeeded; an empty result tells the caller that nothing
        // was saved.
        Saved = Snapshot;
      });
      return Saved;
    } catch (const ESaveFileDamaged& E) {
      if (Attempt == 0) Repair(E.what());
    } catch (const std::exception& E) {
      Log("SaveGames", std::string("the game was not saved, the saved games are as they were: ") + E.what());
      return std::nullopt;
    }
  }
  return std::nullopt;
}

bool TSaveLoad::SaveSnapshotTo(int32_t Slot) {
  if (Slot < 1 || Slot > kSlots) return false;
  std::string Preview;
  return CopySnapshot(Slot, Preview).has_value();
}

void TSaveLoad::SaveGames(TGPStructure* Sender) {
  const int32_t Slot = SlotOf(Sender);
  if (Slot == 0) return;
  std::string Preview;
  const std::optional<TGameStateRecord> Saved = CopySnapshot(Slot, Preview);
  // On failure the panel stays open with the slot shown as it was.
  if (!Saved) return;
  TGPForm* Panel = TMenuPanels::FindOwnerForm(Sender);
  const bool Exported = !Preview.empty() && ExportPreview(Slot, Saved->LevelSetName, Preview);
  ShowSlot(Panel, TPanelKind::Save, Slot, *Saved, Exported);
  // The snapshot has just been used up, so the image stops offering a save until the next level
  // start records a new one.
  if (auto* W = dynamic_cast<TGPInterface*>(Sender)) W->Cursor = kCursorEmpty;
  Menus_.Cancel(Sender);
}

void TSaveLoad::EnterImage(TGPStructure* Sender, bool Save) {
  auto* W = dynamic_cast<TGPInterface*>(Sender);
  if (W == nullptr) return;
  W->Cursor = kCursorEmpty;
  const int32_t Slot = SlotOf(Sender);
  if (Slot == 0) return;
  // Saving depends on the snapshot in slot 0, not on what the hovered slot holds, so an empty slot
  // still shows the ready cursor. Loading needs a game in the hovered slot itself.
  if (ReadSlot(Save ? 0 : Slot)) W->Cursor = kCursorReady;
}

void TSaveLoad::EnterImageSave(TGPStructure* Sender) { EnterImage(Sender, true); }
void TSaveLoad::EnterImageLoad(TGPStructure* Sender) { EnterImage(Sender, false); }

// ---------------------------------------------------------------- loading

bool TSaveLoad::StartLoaded(const TGameStateRecord& R, bool FromPanel) {
  TGameRules* Rules = Host_.Rules ? Host_.Rules() : nullptr;
  if (Rules == nullptr) return false;
  const std::string Path = Host_.ResourceDir + R.LevelSetFile;
  // The file name comes from a saved record, so it must be a plain name without folders, and the
  // level set must exist. Both are tested before the running game is torn down, so a refusal
  // leaves that game in place.
  if (!plat::IsPlainFileName(R.LevelSetFile) || !plat::FileExists(Path)) {
    Menus_.RememberActivePanel();
    Rules->ShowGameMessage(
        kMissingLevelSetMessage, 10, [this] { Menus_.CloseMessagePanel(); }, [this] { Menus_.CloseMessagePanel(); },
        {R.LevelSetFile});
    return false;
  }
  // The old game is taken down before NewGame builds the next one. The closed panel's pointer is
  // kept because its saved condition is corrected at the end.
  K_.FinishNations();
  K_.DestroyGames();
  auto* Panel = dynamic_cast<TGPForm*>(K_.CloseForm(kLoadPanel));
  Menus_.PlayerName = R.PlayerName;
  Menus_.Difficulty = R.Difficulty;
  auto Start = [&] {
    // The callback puts the saved state over the new game and sets the speed limits that go with
    // its difficulty.
    Rules->NewGame(plat::ResolvePath(Path), R.Difficulty, R.LevelNumber - 1, [&] {
      StateFromRecord(R, Rules->GameState());
      Rules->GameState().Difficulty = R.Difficulty;
      SetUserInfo(R, Host_.Log);
      // The range test keeps the index within 0 to 2; a record with any other difficulty gets the
      // fixed limits below.
      if (R.Difficulty >= 1 && R.Difficulty <= 3) {
        const auto& Pair = SpeedDifficulty[static_cast<size_t>(R.Difficulty - 1)];
        // Each limit is the table's value divided by 1.5 and rounded to a whole number: 12 would
        // give 8.
        BallSpeedLimit = static_cast<double>(plat::Round(Pair[0] / 1.5));
        PaddleSpeedLimit = static_cast<double>(plat::Round(Pair[1] / 1.5));
      } else {
        BallSpeedLimit = 5.0;
        PaddleSpeedLimit = 20.0;
      }
    });
  };
  // A game loaded from the panel is played with the menus; one loaded by a tool without.
  if (FromPanel) {
    Menus_.RunMenuGame(Start);
  } else {
    Start();
  }
  // The old game is already gone at this point, so a level set that failed to load leads back to
  // the main panel.
  if (!Rules->LevelSetLoaded()) {
    Log("LoadGames", "the level set did not load: " + Path);
    Menus_.ShowMainPanel(nullptr, TMenuPanels::kPanelCondition);
    return false;
  }
  // The panel's queued hiding gives back the condition it was shown in: it must give back
  // the game the level start has just set going.
  if (Panel != nullptr) Panel->SavedCondition = static_cast<uint8_t>(K_.GetCondition());
  return true;
}

bool TSaveLoad::LoadSlot(int32_t Slot) { return LoadFromSlot(Slot, false); }

bool TSaveLoad::LoadFromSlot(int32_t Slot, bool FromPanel) {
  // Slot 0 is refused: a snapshot can be loaded only after it has been saved to a player's slot.
  if (Slot < 1 || Slot > kSlots) return false;
  std::optional<TGameStateRecord> R;
  try {
    // The record is copied out and the read finished before the game starts, so StartLoaded does
    // not run inside the archive callback.
    ReadSaveFile(Host_.ArchivePath, kSlots, [&](TGPResource& A) { R = SlotRecord(A, Slot); });
  } catch (const std::exception& E) {
    Log("LoadGames", E.what());
    return false;
  }
  if (!R) return false;
  return StartLoaded(*R, FromPanel);
}

void TSaveLoad::LoadGames(TGPStructure* Sender) {
  const int32_t Slot = SlotOf(Sender);
  if (Slot == 0 || Host_.ArchivePath.empty()) return;
  LoadFromSlot(Slot, true);
}
