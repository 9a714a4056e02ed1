// Level streams: a level set is a 136-byte header, a game record (playing field and display
// panels), an identification record, a table of levels and one level record per level with
// the objects placed in it, grouped by nation. Read from a plain file or from an ".LV"
// archive at "Subjects"/"Subject"; table offsets are absolute positions in the file.
//
// Owns: the game record, the table and (unless borrowed from an archive) the stream. A loaded
// level belongs to the caller; a placed-object record is shared (std::shared_ptr) by the level
// record that read it and by every game object attached to it.
// Units: positions in pixels; speeds as stored (objects use them divided by 1.5).
//
// Damaged input: every count and length is bounded by the bytes left in the stream; a stream
// that breaks off raises plat::EReadError, impossible counts raise EFLReadTextures.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/resources/archive.h"
#include "engine/resources/stream_errors.h"

class TGPObject;
class TGPStructure;

constexpr int32_t kLevelStreamVersion = 11;
constexpr int32_t kInterfaceStreamVersion = 1;

struct TLevelStreamHeader {
  std::array<uint8_t, 4> Magic{3, 'Z', 'N', 'L'};
  int32_t HeaderSize = 136;
  int32_t Version = kLevelStreamVersion;
  std::array<uint8_t, 60> Reserved{};
  std::array<uint8_t, 42> ListArchive{};   // short string: interface definitions only
  std::array<uint8_t, 22> ClassArchive{};  // short string: class archive of a level set

  static constexpr size_t kSize = 136;
  void Serialize(uint8_t out[kSize]) const;
  void Deserialize(const uint8_t in[kSize]);

  std::string ClassArchiveName() const;
  void SetClassArchiveName(const std::string& name);  // at most 21 bytes kept
  std::string ListArchiveName() const;
  void SetListArchiveName(const std::string& name);  // at most 41 bytes kept
};

struct THierarchyOfInterface {
  int32_t IDClass = 0;
  std::array<int32_t, 6> NodeValues{};
  std::string Name;
  std::vector<THierarchyOfInterface> Children;
};

class TRecordInterfaceGame {
 public:
  std::string Name;
  uint8_t InterfaceFromScript = 0;
  uint8_t Flag2 = 0;
  int32_t MapOriginX = 0;
  int32_t MapOriginY = 0;
  int32_t FieldWidth = 0;
  int32_t FieldHeight = 0;
  int32_t GameValue = 0;
  std::vector<THierarchyOfInterface> Panels;
  std::vector<std::string> Lines;  // version 10 and later
  int32_t Version = kLevelStreamVersion;

  void Read(plat::TStream& stream);
  void Write(plat::TStream& stream) const;
};

struct TIdentification {
  std::string TextA;
  int32_t ValueA = 0;
  std::array<uint8_t, 8> BytesA{};
  std::string TextB;
  int32_t ValueB = 0;
  std::array<uint8_t, 8> BytesB{};

  void Read(plat::TStream& stream);
  void Write(plat::TStream& stream) const;
};

struct TTableEntry {
  int32_t Key = 0;
  uint8_t Flag = 0;
  std::array<uint8_t, 3> Reserved{};
  int32_t Offset = 0;  // absolute position of the level record
  int32_t Reserved2 = 0;
  static constexpr size_t kSize = 16;
};

class TTableIndex {
 public:
  // An entry whose key is already present replaces that entry in its place.
  void Add(const TTableEntry& entry);
  const TTableEntry& GetEntry(int32_t index) const;  // EListError outside 0..count-1
  int32_t GetCount() const { return static_cast<int32_t>(entries_.size()); }
  void Clear() { entries_.clear(); }

  void Read(plat::TStream& stream);
  void Write(plat::TStream& stream) const;

 private:
  std::vector<TTableEntry> entries_;
};

struct TElement {
  int32_t IDClass = 0;
  int32_t ElementValue = 0;
};

// A placed object of a level.
class TGPGObj : public std::enable_shared_from_this<TGPGObj> {
 public:
  explicit TGPGObj(int32_t idClass = 0) : IDClass(idClass) {}

  int32_t IDClass = 0;
  uint8_t Media = 0;
  uint8_t CPBMoving = 0;
  uint8_t TicksPerRotate = 0;
  uint8_t ProcessingEvents = 0;
  std::string MDName;
  int32_t MaxSpeed = 0;
  double MaxSpeedUp = 0;
  uint8_t ConnectWeapon = 0;
  int32_t CurrentWeapon = 0;
  int32_t SizeWeapon = 0;
  std::string IDWeapon;
  uint8_t DefaultSlide = 0;
  int32_t Toughness = 0;
  uint8_t Rotate = 0;
  int32_t PriceForDeath = 0;
  int32_t MinDamage = 0;
  int32_t MaxDamage = 0;
  int32_t AddParamInt1 = 0;
  int32_t AddParamInt2 = 0;
  int32_t AddParamInt3 = 0;
  int32_t X = 0;
  int32_t Y = 0;
  int32_t ExtraA = 0;
  int32_t ExtraB = 0;
  int32_t AnimationRow = 0;
  int32_t DefaultOrder = 0;
  int32_t ExtraC = 0;
  int32_t ExtraD = 0;
  int32_t BehaviourParam = 0;
  int32_t Weight = 0;
  uint8_t Visible = 1;   // version 3 and later
  int32_t MinSpeed = 0;  // version 9 and later

  // The game object this record was last attached to (not owned; pooled objects outlive it).
  TGPObject* Link = nullptr;

  // 112 + the two string lengths (the version-11 layout).
  int32_t GetSize() const;
  void Read(plat::TStream& stream, int32_t version);
  void Write(plat::TStream& stream) const;

  // Link := object; the object's placed-record reference := this record (shares ownership).
  void Attach(TGPObject& object);
  // Writes the record into a game object (class description values, speeds, kind bits,
  // default order, behaviour parameter, visibility). Anything that is not a TGPObject
  // raises plat::Exception "Cannot assign a TGPGObj to a TGPObject".
  void ApplyToObject(TGPStructure& target);
};
using TGPGObj_1 = TGPGObj;

class TStructurNation {
 public:
  int32_t Key = 0;
  std::vector<std::shared_ptr<TGPGObj>> Objects;

  std::shared_ptr<TGPGObj> NewObject(int32_t idClass);
  int32_t GetCount() const { return static_cast<int32_t>(Objects.size()); }
  int32_t GetSize() const;
};

class TNationalStructures {
 public:
  std::vector<TStructurNation> Nations;

  // The list with that key; a missing one is appended.
  TStructurNation& GetNation(int32_t key);
  void Clear() { Nations.clear(); }
  void Read(plat::TStream& stream, int32_t version);
  void Write(plat::TStream& stream) const;
  int32_t GetSize() const;
};

class TStructureOfLevel {
 public:
  int32_t Tag = 0;
  std::array<double, 6> DifficultyPairs{};
  int32_t Tag2 = 0;
  int32_t PrizeChance = 0;
  int32_t SpawnChance = 0;
  int32_t NationTwoLimit = 0;
  TNationalStructures Nations;
  std::string TextA;
  std::string TextB;
  std::string TextC;
  std::vector<TElement> Elements;
  int32_t NationFourLimit = 0;  // version 4 and later
  int32_t BaseLineY = 0;        // version 5
  int32_t NationFiveLimit = 0;  // version 6
  int32_t LimitA = 0;           // version 7
  int32_t LimitB = 0;           // version 7
  int32_t LimitC = 0;           // version 8
  int32_t TableFlag = 0;        // not stored: the flag byte of the table entry

  const TElement& GetElement(int32_t index) const;  // EListError outside the list
  void Read(plat::TStream& stream, int32_t version);
  void Write(plat::TStream& stream) const;
  int32_t GetSize() const;
};
using TStructureOfLevel_1 = TStructureOfLevel;

class TLevelStream {
 public:
  // archive nullptr: opens fileName as a TMissionStream in mode (plat::EFOpenError when missing);
  // otherwise reads from the archive at its current position and leaves it open. Reads the
  // header (a wrong magic or a version other than 11 gives Status -1), and for a read mode
  // the game record (empty name: EFLReadTextures "Ошибка заголовка файла %s."), the
  // identification record and the table. The file's header is copied into headerTemplate.
  TLevelStream(const std::string& fileName, TMissionStream* archive,
               TLevelStreamHeader& headerTemplate, uint16_t mode);
  ~TLevelStream();
  TLevelStream(const TLevelStream&) = delete;
  TLevelStream& operator=(const TLevelStream&) = delete;

  // Reopens a closed file stream; plat::Exception "List index out of bounds (%d)" for a bad
  // index; reads the level at its table offset.
  std::unique_ptr<TStructureOfLevel> LoadLevel(int32_t index);
  int32_t GetLevelCount() const;
  void CloseStream();

  TRecordInterfaceGame* GameRecord() const { return gameRecord_.get(); }
  TTableIndex* Table() const { return table_.get(); }
  const TIdentification& Identification() const { return identification_; }
  TMissionStream* Stream() const { return stream_; }
  bool Borrowed() const { return borrowed_; }

  const std::string FileName;
  const uint16_t Mode;
  int32_t Version = 0;
  int32_t Status = 0;
  TLevelStreamHeader Header;

 private:
  std::unique_ptr<TMissionStream> owned_;
  TMissionStream* stream_ = nullptr;
  bool borrowed_ = false;
  std::unique_ptr<TRecordInterfaceGame> gameRecord_;
  std::unique_ptr<TTableIndex> table_;
  TIdentification identification_;
};

// A level set to write: what the writer lays out in reading order.
struct TLevelSet {
  TLevelStreamHeader Header;
  TRecordInterfaceGame GameRecord;
  TIdentification Identification;
  struct Level {
    int32_t Key = 0;
    uint8_t Flag = 0;
    TStructureOfLevel Record;
  };
  std::vector<Level> Levels;
};

// Sets TGPObject::ApplyPlacement to apply an object's placed record (done on start-up of
// the unit as well; callable again, e.g. by tests that reset the hooks).
void InstallPlacedObjectHook();

// Writes header, game record, identification, table and levels at the stream's position;
// table offsets are absolute positions in the stream (so inside an archive they count from
// the archive's start). Writes version 11.
void WriteLevelSet(plat::TStream& stream, const TLevelSet& levelSet);
