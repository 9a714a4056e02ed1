// Level-set loading and the tuning values: TGameRules::KernelCreateGames and
// TGameRules::ReadTuningValues (see game_rules.h).
#include <cstring>
#include <exception>
#include <utility>

#include "engine/core/data_fields.h"
#include "engine/core/kernel.h"
#include "engine/core/map.h"
#include "engine/resources/archive.h"
#include "engine/resources/class_lists.h"
#include "engine/resources/level_stream.h"
#include "engine/resources/utils.h"
#include "game/game_rules.h"
#include "game/ingame_display.h"
#include "platform/files.h"
#include "platform/string_list.h"

namespace {

constexpr uint16_t kReadMode = 64;

std::string UpperExtension(const std::string& Name) {
  const size_t Dot = Name.find_last_of('.');
  const size_t Slash = Name.find_last_of("/\\");
  if (Dot == std::string::npos || (Slash != std::string::npos && Dot < Slash)) return {};
  std::string E = Name.substr(Dot);
  for (char& C : E)
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
  return E;
}

std::string FileNameOnly(const std::string& Path) {
  const size_t Slash = Path.find_last_of("/\\");
  return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

// Every game field the rules write, created without a widget when the display has made none.
void EnsureField(TGPKernel& K, TGPField*& F, TGPFieldType Kind) {
  if (F == nullptr) K.Data.AddField(nullptr, Kind, F);
}

void ReadInt(TGPResource& A, const char* Name, int32_t& Value) {
  int32_t V = 0;
  if (A.ReadBuffer("Default", Name, sizeof V, &V)) Value = V;
}

}  // namespace

void TGameRules::ReadTuningValues(TGPResource& A) {
  if (A.GetGroup("Default") == nullptr) return;
  ReadInt(A, "AverageFactor", AverageFactor);
  ReadInt(A, "SizeLevel", SizeLevel);
  ReadInt(A, "MinCountForTopList", MinCountForTopList);
  ReadInt(A, "IntervalTimer", TimerInterval);
  ReadInt(A, "SKB", MedalKillThreshold);
  ReadInt(A, "SS", MedalScoreThreshold);
  ReadInt(A, "SGCB", MedalCannonThreshold);
  ReadInt(A, "CCP", MedalPaddleThreshold);
  ReadInt(A, "SA", MedalStepThreshold);
  ReadInt(A, "FH", MedalHuntThreshold);
  ReadInt(A, "UF", MedalFortuneThreshold);
  ReadInt(A, "TL", MedalLifeThreshold);
  // Whole 24-byte blocks, zero-filled first when the item exists.
  int32_t Speeds[6] = {};
  if (A.ReadBuffer("Default", "SpeedDifficulty", sizeof Speeds, Speeds))
    for (size_t D = 0; D < 3; ++D) SpeedDifficulty[D] = {Speeds[D * 2], Speeds[D * 2 + 1]};
  double Speedup[3] = {};
  if (A.ReadBuffer("Default", "SuperSpeedup", sizeof Speedup, Speedup))
    for (size_t D = 0; D < 3; ++D) SuperSpeedup[D] = Speedup[D];
}

void TGameRules::KernelCreateGames(TGPKernel* /*Sender*/, const std::string& Name) {
  plat::TStringList Names;
  Header_ = TLevelStreamHeader{};
  Header_.Version = 2;
  LevelSetFile_ = Name;
  Level_.reset();
  LevelEndQueued_ = false;

  TGPResource* LevelArchive = nullptr;
  TGPResource* ClassArchive = nullptr;
  // Declared before the stream, which reads through the archive: the stream goes first.
  std::unique_ptr<TGPResource> Archive;
  std::unique_ptr<TGPResource> Classes;
  std::unique_ptr<TLevelStream> Stream;
  try {
    if (UpperExtension(Name) == ".LV") {
      try {
        Archive = std::make_unique<TGPResource>(Name, kReadMode);
      } catch (const std::exception& E) {
        Log("KernelCreateGames", E.what());
        Fatal(0, FileNameOnly(Name));
        return;
      }
      if (Archive->Status != 0 || !Archive->Locate("Subjects", "Subject")) {
        Fatal(0, FileNameOnly(Name));
        return;
      }
      Stream = std::make_unique<TLevelStream>("", Archive.get(), Header_, kReadMode);
      // A stream cut inside its header names no class archive: that is a damaged level set,
      // not a missing class archive "" (which is what the check below would report).
      if (Stream->Status != 0) {
        Fatal(3, FileNameOnly(Name));
        return;
      }
      // The header names the class archive: only a plain file name in the resource folder
      // is taken, never a path out of it.
      const std::string ClassName = Header_.ClassArchiveName();
      if (!plat::IsPlainFileName(ClassName)) {
        Fatal(29, ClassName);
        return;
      }
      const std::string ClassPath = plat::ResolvePath(Host_.ResourceDir + ClassName);
      if (!plat::FileExists(ClassPath)) {
        Fatal(29, ClassName);
        return;
      }
      Classes = std::make_unique<TGPResource>(ClassPath, kReadMode);
      if (Classes->Status != 0) {
        Fatal(0, ClassName);
        return;
      }
      LevelArchive = Archive.get();
      ClassArchive = Classes.get();
    } else {
      Stream = std::make_unique<TLevelStream>(Name, nullptr, Header_, kReadMode);
    }
  } catch (const std::exception& E) {
    Log("KernelCreateGames", E.what());
    Fatal(3, FileNameOnly(Name));
    return;
  }
  if (Stream->Status != 0 || Stream->GameRecord() == nullptr) {
    // A broken level stream ends here: nothing of it is handed on.
    Fatal(3, FileNameOnly(Name));
    return;
  }
  TRecordInterfaceGame& Game = *Stream->GameRecord();
  // From here the kernel owns the archives and the stream.
  if (LevelArchive != nullptr) K_.InterfaceArchive = Archive.release();
  K_.ClassArchive = Classes.release();
  K_.SetLevelStream(Stream.release());

  if (ClassArchive != nullptr) {
    if (ClassArchive->Locate("Strings", "PixSetGP")) {
      try {
        LoadClassLists({}, ClassArchive);
      } catch (const std::exception& E) {
        Log("LoadClassLists", E.what());
        Fatal(26, {});
        Closing = true;
        return;
      }
    }
    if (ClassArchive->Locate("Strings", "MIDI_List")) {
      plat::TStringList Music;
      if (ReadStringList(*ClassArchive, Music)) {
        MusicList_.clear();
        for (int32_t I = 0; I < Music.Count(); ++I)
          if (!Music[I].empty()) MusicList_.push_back(Music[I]);
      }
    }
  }

  if (K_.Map != nullptr) {
    // Division truncating toward zero, as the field sizes are stored.
    const int32_t Cols = Game.FieldWidth / 64;
    const int32_t Rows = Game.FieldHeight / 64;
    K_.Map->Rebuild(false, Game.MapOriginX, Game.MapOriginY, Cols, Rows, Cols, Rows, 64);
    InitVibrationRecord(false, 0, 30, 35, 0.3, 0.3, 0, 3, K_.Map->Vibration);
    K_.Map->OnGPSetKind = [this](TGPStructure* S, int32_t V) { MapEvent(S, V); };
  }

  plat::TStringList Script;
  if (LevelArchive != nullptr && LevelArchive->Locate("Strings", "Script_Interface")) ReadStringList(*LevelArchive, Script);
  TInGameDisplayHost DisplayHost;
  DisplayHost.Log = [this](const std::string& Tag, const std::string& Text) { Log(Tag, Text); };
  DisplayHost.PlayerName = Host_.PlayerName;
  DisplayHost.TopListLeader = Host_.TopListLeader;
  TInGameDisplayFactory Display(K_, std::move(DisplayHost));
  const bool FromScript = Game.InterfaceFromScript != 0 && Script.Count() > 0;
  if (!Display.Build(Game.Panels, FromScript ? &Script : nullptr)) {
    Fatal(27, {});
    return;
  }
  Names.AddStrings(Display.FontNames());

  if (K_.LevelStream != nullptr) K_.LevelStream->CloseStream();

  EnsureField(K_, FieldScore, TGPFieldType::ftInteger);
  EnsureField(K_, FieldLevel, TGPFieldType::ftInteger);
  EnsureField(K_, FieldLife, TGPFieldType::ftInteger);
  EnsureField(K_, FieldCharge, TGPFieldType::ftInteger);
  EnsureField(K_, FieldPrizes, TGPFieldType::ftArray);
  K_.Data.AddField(nullptr, TGPFieldType::ftArray, FieldMedals);
  K_.Data.AddField(nullptr, TGPFieldType::ftInteger, FieldRank);

  SetFieldValue(FieldLevel, 0);
  SetFieldValue(FieldLife, kStartingLives);
  SetFieldValue(FieldScore, 0);
  SetFieldValue(FieldCharge, 0);
  // A difficulty field the display has just made reads 0: no difficulty is set yet either.
  if (GetFieldValue(FieldDifficulty) < 1) {
    EnsureField(K_, FieldDifficulty, TGPFieldType::ftInteger);
    SetFieldValue(FieldDifficulty, State_.Difficulty);
  }
  SetFieldValue(FieldRank, 1);

  K_.AddNames(&Names);
  if (ClassArchive != nullptr) ReadTuningValues(*ClassArchive);
}
