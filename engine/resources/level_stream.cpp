/*
 * Reads and writes level sets in a little-endian binary layout in which the order of the calls is
 * the format. The TLevelStream constructor checks the header, then reads the game record,
 * identification and table in sequence; LoadLevel later seeks to a table offset and reads one
 * level with its nations and objects. WriteLevelSet lays out the same parts, taking offsets from
 * the GetSize methods before any level is written. Each Read, Write and GetSize of a record must
 * therefore change together. Readers take older layouts by version number, while writers produce
 * the newest one.
 */
#include "engine/resources/level_stream.h"

#include <algorithm>
#include <cstring>

#include "engine/resources/utils.h"
#include "platform/cp1251.h"
#include "platform/format.h"

namespace {

// Top panels have depth 0, so 33 nested levels are accepted and the next one raises. The bound
// keeps a damaged file from exhausting the stack through recursion.
constexpr int kMaxPanelDepth = 32;

[[noreturn]] void Damaged() { throw plat::EReadError("Stream read error"); }

// A count of records that each need at least minBytes must fit in what is left.
int32_t ReadCount(plat::TStream& stream, int64_t minBytes) {
  const int32_t n = le::ReadInt32(stream);
  // A negative count is treated as an empty list, not as damage.
  if (n <= 0) return 0;
  // Checked before callers reserve or resize, so a damaged count cannot demand a huge allocation.
  // The product is 64-bit because a large count times the record size overflows 32 bits. With 1000
  // bytes left, a count of 100 records of 16 bytes needs 1600 and raises.
  if (static_cast<int64_t>(n) * minBytes > le::Remaining(stream)) Damaged();
  return n;
}

[[noreturn]] void ListIndexError(int32_t index) {
  throw plat::Exception(plat::Format("List index out of bounds (%d)", {index}));
}

std::string ShortString(const uint8_t* field, size_t fieldSize) {
  // The first byte is the length. It is capped to the field, so a length byte of 200 in a 22-byte
  // field yields 21 characters.
  const size_t n = std::min<size_t>(field[0], fieldSize - 1);
  return std::string(reinterpret_cast<const char*>(field + 1), n);
}

void SetShortString(uint8_t* field, size_t fieldSize, const std::string& s) {
  // Zeroing the whole field leaves no remains of a longer earlier name after the new one, and the
  // header bytes depend only on the name.
  std::memset(field, 0, fieldSize);
  const size_t n = std::min(s.size(), fieldSize - 1);
  field[0] = static_cast<uint8_t>(n);
  std::memcpy(field + 1, s.data(), n);
}

void ReadPanel(plat::TStream& stream, THierarchyOfInterface& node, int depth) {
  if (depth > kMaxPanelDepth) Damaged();
  node.IDClass = le::ReadInt32(stream);
  for (auto& v : node.NodeValues) v = le::ReadInt32(stream);
  node.Name = ReadLongString(stream);
  // A panel takes at least 36 bytes: 4 for the class, 24 for the six values, 4 for the name length
  // and 4 for the child count.
  const int32_t children = ReadCount(stream, 36);
  node.Children.resize(static_cast<size_t>(children));
  for (auto& child : node.Children) ReadPanel(stream, child, depth + 1);
}

void WritePanel(plat::TStream& stream, const THierarchyOfInterface& node) {
  le::WriteInt32(stream, node.IDClass);
  for (const auto v : node.NodeValues) le::WriteInt32(stream, v);
  le::WriteLongString(stream, node.Name);
  le::WriteInt32(stream, static_cast<int32_t>(node.Children.size()));
  for (const auto& child : node.Children) WritePanel(stream, child);
}

}  // namespace

// ---- header ----

void TLevelStreamHeader::Serialize(uint8_t out[kSize]) const {
  // The six parts fill all 136 bytes without gaps: 4 + 4 + 4 + 60 + 42 + 22. Callers can thus pass
  // an uninitialised buffer. Deserialize uses the same positions.
  std::memcpy(out, Magic.data(), 4);
  le::PutInt32(out + 4, HeaderSize);
  le::PutInt32(out + 8, Version);
  std::memcpy(out + 12, Reserved.data(), Reserved.size());
  std::memcpy(out + 72, ListArchive.data(), ListArchive.size());
  std::memcpy(out + 114, ClassArchive.data(), ClassArchive.size());
}

void TLevelStreamHeader::Deserialize(const uint8_t in[kSize]) {
  std::memcpy(Magic.data(), in, 4);
  HeaderSize = le::GetInt32(in + 4);
  Version = le::GetInt32(in + 8);
  std::memcpy(Reserved.data(), in + 12, Reserved.size());
  std::memcpy(ListArchive.data(), in + 72, ListArchive.size());
  std::memcpy(ClassArchive.data(), in + 114, ClassArchive.size());
}

std::string TLevelStreamHeader::ClassArchiveName() const {
  return ShortString(ClassArchive.data(), ClassArchive.size());
}
void TLevelStreamHeader::SetClassArchiveName(const std::string& name) {
  SetShortString(ClassArchive.data(), ClassArchive.size(), name);
}
std::string TLevelStreamHeader::ListArchiveName() const {
  return ShortString(ListArchive.data(), ListArchive.size());
}
void TLevelStreamHeader::SetListArchiveName(const std::string& name) {
  SetShortString(ListArchive.data(), ListArchive.size(), name);
}

// ---- game record, identification, table ----

void TRecordInterfaceGame::Read(plat::TStream& stream) {
  Panels.clear();
  Name = ReadLongString(stream);
  InterfaceFromScript = le::ReadByte(stream);
  Flag2 = le::ReadByte(stream);
  MapOriginX = le::ReadInt32(stream);
  MapOriginY = le::ReadInt32(stream);
  FieldWidth = le::ReadInt32(stream);
  FieldHeight = le::ReadInt32(stream);
  GameValue = le::ReadInt32(stream);
  const int32_t panels = ReadCount(stream, 36);
  Panels.resize(static_cast<size_t>(panels));
  for (auto& node : Panels) ReadPanel(stream, node, 0);
  // Version must be set before Read is called, because the stream of this record does not carry
  // it. Earlier layouts end after the panels.
  if (Version >= 10) {
    const int32_t lines = ReadCount(stream, 4);
    if (lines != 0) {
      // Collected apart and moved in at the end, so a read error halfway leaves Lines as it was.
      std::vector<std::string> read;
      read.reserve(static_cast<size_t>(lines));
      for (int32_t i = 0; i < lines; ++i) read.push_back(ReadLongString(stream));
      Lines = std::move(read);
    }
  }
}

void TRecordInterfaceGame::Write(plat::TStream& stream) const {
  le::WriteLongString(stream, Name);
  le::WriteByte(stream, InterfaceFromScript);
  le::WriteByte(stream, Flag2);
  le::WriteInt32(stream, MapOriginX);
  le::WriteInt32(stream, MapOriginY);
  le::WriteInt32(stream, FieldWidth);
  le::WriteInt32(stream, FieldHeight);
  le::WriteInt32(stream, GameValue);
  le::WriteInt32(stream, static_cast<int32_t>(Panels.size()));
  for (const auto& node : Panels) WritePanel(stream, node);
  // Written whatever Version holds, so the enclosing header must state version 10 or later for
  // this record to be read back.
  le::WriteInt32(stream, static_cast<int32_t>(Lines.size()));
  for (const auto& line : Lines) le::WriteLongString(stream, line);
}

void TIdentification::Read(plat::TStream& stream) {
  TextA = ReadLongString(stream);
  ValueA = le::ReadInt32(stream);
  // The eight bytes are copied as they stand, with no conversion of byte order.
  stream.ReadBuffer(BytesA.data(), 8);
  TextB = ReadLongString(stream);
  ValueB = le::ReadInt32(stream);
  stream.ReadBuffer(BytesB.data(), 8);
}

void TIdentification::Write(plat::TStream& stream) const {
  le::WriteLongString(stream, TextA);
  le::WriteInt32(stream, ValueA);
  stream.WriteBuffer(BytesA.data(), 8);
  le::WriteLongString(stream, TextB);
  le::WriteInt32(stream, ValueB);
  stream.WriteBuffer(BytesB.data(), 8);
}

void TTableIndex::Add(const TTableEntry& entry) {
  for (auto& e : entries_)
    if (e.Key == entry.Key) {
      // Replacing in place keeps the indexes of the other entries. Keys 5, 7, 5 leave two entries,
      // the first holding the data of the last one added.
      e = entry;
      return;
    }
  entries_.push_back(entry);
}

const TTableEntry& TTableIndex::GetEntry(int32_t index) const {
  if (index < 0 || index >= GetCount()) ListIndexError(index);
  return entries_[static_cast<size_t>(index)];
}

void TTableIndex::Read(plat::TStream& stream) {
  Clear();
  const int32_t n = ReadCount(stream, TTableEntry::kSize);
  for (int32_t i = 0; i < n; ++i) {
    uint8_t raw[TTableEntry::kSize];
    stream.ReadBuffer(raw, sizeof raw);
    TTableEntry e;
    e.Key = le::GetInt32(raw);
    e.Flag = raw[4];
    // The reserved bytes are kept so that reading a table and writing it again preserves them.
    std::memcpy(e.Reserved.data(), raw + 5, 3);
    e.Offset = le::GetInt32(raw + 8);
    e.Reserved2 = le::GetInt32(raw + 12);
    // Repeated keys are merged here, so GetCount can be lower than the count stored in the stream.
    Add(e);
  }
}

void TTableIndex::Write(plat::TStream& stream) const {
  le::WriteInt32(stream, GetCount());
  for (const auto& e : entries_) {
    uint8_t raw[TTableEntry::kSize];
    le::PutInt32(raw, e.Key);
    raw[4] = e.Flag;
    std::memcpy(raw + 5, e.Reserved.data(), 3);
    le::PutInt32(raw + 8, e.Offset);
    le::PutInt32(raw + 12, e.Reserved2);
    stream.WriteBuffer(raw, sizeof raw);
  }
}

// ---- placed objects, nations, levels ----

int32_t TGPGObj::GetSize() const {
  // The 112 covers the fixed fields and the two 4-byte string lengths. Names of 5 and 3 bytes give
  // 120. A field added to Write must be added here too, or the offsets of later levels will be
  // wrong.
  return 112 + static_cast<int32_t>(MDName.size() + IDWeapon.size());
}

void TGPGObj::Read(plat::TStream& s, int32_t version) {
  IDClass = le::ReadInt32(s);
  Media = le::ReadByte(s);
  CPBMoving = le::ReadByte(s);
  TicksPerRotate = le::ReadByte(s);
  ProcessingEvents = le::ReadByte(s);
  MDName = ReadLongString(s);
  MaxSpeed = le::ReadInt32(s);
  MaxSpeedUp = le::ReadDouble(s);
  ConnectWeapon = le::ReadByte(s);
  CurrentWeapon = le::ReadInt32(s);
  SizeWeapon = le::ReadInt32(s);
  IDWeapon = ReadLongString(s);
  DefaultSlide = le::ReadByte(s);
  Toughness = le::ReadInt32(s);
  Rotate = le::ReadByte(s);
  PriceForDeath = le::ReadInt32(s);
  MinDamage = le::ReadInt32(s);
  MaxDamage = le::ReadInt32(s);
  AddParamInt1 = le::ReadInt32(s);
  AddParamInt2 = le::ReadInt32(s);
  AddParamInt3 = le::ReadInt32(s);
  X = le::ReadInt32(s);
  Y = le::ReadInt32(s);
  ExtraA = le::ReadInt32(s);
  ExtraB = le::ReadInt32(s);
  AnimationRow = le::ReadInt32(s);
  DefaultOrder = le::ReadInt32(s);
  ExtraC = le::ReadInt32(s);
  ExtraD = le::ReadInt32(s);
  BehaviourParam = le::ReadInt32(s);
  Weight = le::ReadInt32(s);
  // Fields that came with later versions sit at the end. For older data they keep their present
  // values, which in a new object are visible and a MinSpeed of 0.
  if (version >= 3) Visible = le::ReadByte(s);
  if (version >= 9) MinSpeed = le::ReadInt32(s);
}

void TGPGObj::Write(plat::TStream& s) const {
  le::WriteInt32(s, IDClass);
  le::WriteByte(s, Media);
  le::WriteByte(s, CPBMoving);
  le::WriteByte(s, TicksPerRotate);
  le::WriteByte(s, ProcessingEvents);
  le::WriteLongString(s, MDName);
  le::WriteInt32(s, MaxSpeed);
  le::WriteDouble(s, MaxSpeedUp);
  le::WriteByte(s, ConnectWeapon);
  le::WriteInt32(s, CurrentWeapon);
  le::WriteInt32(s, SizeWeapon);
  le::WriteLongString(s, IDWeapon);
  le::WriteByte(s, DefaultSlide);
  le::WriteInt32(s, Toughness);
  le::WriteByte(s, Rotate);
  le::WriteInt32(s, PriceForDeath);
  le::WriteInt32(s, MinDamage);
  le::WriteInt32(s, MaxDamage);
  le::WriteInt32(s, AddParamInt1);
  le::WriteInt32(s, AddParamInt2);
  le::WriteInt32(s, AddParamInt3);
  le::WriteInt32(s, X);
  le::WriteInt32(s, Y);
  le::WriteInt32(s, ExtraA);
  le::WriteInt32(s, ExtraB);
  le::WriteInt32(s, AnimationRow);
  le::WriteInt32(s, DefaultOrder);
  le::WriteInt32(s, ExtraC);
  le::WriteInt32(s, ExtraD);
  le::WriteInt32(s, BehaviourParam);
  le::WriteInt32(s, Weight);
  // Both late fields are written unconditionally, which is what GetSize counts on.
  le::WriteByte(s, Visible);
  le::WriteInt32(s, MinSpeed);
}

std::shared_ptr<TGPGObj> TStructurNation::NewObject(int32_t idClass) {
  return Objects.emplace_back(std::make_shared<TGPGObj>(idClass));
}

int32_t TStructurNation::GetSize() const {
  // The nation key and the object count, 4 bytes each.
  int32_t size = 8;
  for (const auto& o : Objects) size += o->GetSize();
  return size;
}

TStructurNation& TNationalStructures::GetNation(int32_t key) {
  for (auto& n : Nations)
    if (n.Key == key) return n;
  // Appending can move the vector's contents, so a reference returned by an earlier call may no
  // longer be valid after this one.
  auto& n = Nations.emplace_back();
  n.Key = key;
  return n;
}

void TNationalStructures::Read(plat::TStream& s, int32_t version) {
  Clear();
  // The smallest object in the given version, with both strings empty: 107 bytes before version 3,
  // 108 from version 3 and 112 from version 9. Using 112 for older data could reject a valid
  // count.
  const int64_t minObject = 107 + (version >= 3 ? 1 : 0) + (version >= 9 ? 4 : 0);
  const int32_t nations = ReadCount(s, 8);
  Nations.reserve(static_cast<size_t>(nations));
  for (int32_t i = 0; i < nations; ++i) {
    // Nations are appended as they come, without merging equal keys; GetNation then finds the
    // first of them.
    auto& nation = Nations.emplace_back();
    nation.Key = le::ReadInt32(s);
    const int32_t objects = ReadCount(s, minObject);
    nation.Objects.reserve(static_cast<size_t>(objects));
    // The class number 0 is a placeholder that Read replaces at once.
    for (int32_t k = 0; k < objects; ++k) nation.NewObject(0)->Read(s, version);
  }
}

void TNationalStructures::Write(plat::TStream& s) const {
  le::WriteInt32(s, static_cast<int32_t>(Nations.size()));
  for (const auto& nation : Nations) {
    le::WriteInt32(s, nation.Key);
    le::WriteInt32(s, nation.GetCount());
    for (const auto& o : nation.Objects) o->Write(s);
  }
}

int32_t TNationalStructures::GetSize() const {
  // The nation count.
  int32_t size = 4;
  for (const auto& n : Nations) size += n.GetSize();
  return size;
}

const TElement& TStructureOfLevel::GetElement(int32_t index) const {
  if (index < 0 || index >= static_cast<int32_t>(Elements.size())) ListIndexError(index);
  return Elements[static_cast<size_t>(index)];
}

void TStructureOfLevel::Read(plat::TStream& s, int32_t version) {
  Nations.Clear();
  Elements.clear();
  Tag = le::ReadInt32(s);
  for (auto& d : DifficultyPairs) d = le::ReadDouble(s);
  Tag2 = le::ReadInt32(s);
  PrizeChance = le::ReadInt32(s);
  SpawnChance = le::ReadInt32(s);
  NationTwoLimit = le::ReadInt32(s);
  Nations.Read(s, version);
  TextA = ReadLongString(s);
  TextB = ReadLongString(s);
  TextC = ReadLongString(s);
  const int32_t elements = ReadCount(s, 8);
  Elements.resize(static_cast<size_t>(elements));
  for (auto& e : Elements) {
    e.IDClass = le::ReadInt32(s);
    e.ElementValue = le::ReadInt32(s);
  }
  // Each version appended its fields at the end, so these tests must stay in this order. A version
  // 5 level stops after BaseLineY and the remaining limits keep their defaults.
  if (version >= 4) NationFourLimit = le::ReadInt32(s);
  if (version >= 5) BaseLineY = le::ReadInt32(s);
  if (version >= 6) NationFiveLimit = le::ReadInt32(s);
  if (version >= 7) {
    LimitA = le::ReadInt32(s);
    LimitB = le::ReadInt32(s);
  }
  if (version >= 8) LimitC = le::ReadInt32(s);
}

void TStructureOfLevel::Write(plat::TStream& s) const {
  le::WriteInt32(s, Tag);
  for (const auto d : DifficultyPairs) le::WriteDouble(s, d);
  le::WriteInt32(s, Tag2);
  le::WriteInt32(s, PrizeChance);
  le::WriteInt32(s, SpawnChance);
  le::WriteInt32(s, NationTwoLimit);
  Nations.Write(s);
  le::WriteLongString(s, TextA);
  le::WriteLongString(s, TextB);
  le::WriteLongString(s, TextC);
  le::WriteInt32(s, static_cast<int32_t>(Elements.size()));
  for (const auto& e : Elements) {
    le::WriteInt32(s, e.IDClass);
    le::WriteInt32(s, e.ElementValue);
  }
  le::WriteInt32(s, NationFourLimit);
  le::WriteInt32(s, BaseLineY);
  le::WriteInt32(s, NationFiveLimit);
  le::WriteInt32(s, LimitA);
  le::WriteInt32(s, LimitB);
  le::WriteInt32(s, LimitC);
}

int32_t TStructureOfLevel::GetSize() const {
  // In stream order: Tag, six doubles, four integers, the nations, three string lengths with their
  // text, the element count, 8 bytes per element and the six closing limits. An empty level takes
  // 4 + 48 + 16 + 4 + 12 + 4 + 24 = 112 bytes.
  return 4 + 48 + 16 + Nations.GetSize() + 12 +
         static_cast<int32_t>(TextA.size() + TextB.size() + TextC.size()) + 4 +
         8 * static_cast<int32_t>(Elements.size()) + 24;
}

// ---- the stream ----

TLevelStream::TLevelStream(const std::string& fileName, TMissionStream* archive,
                           TLevelStreamHeader& headerTemplate, uint16_t mode)
    : FileName(fileName), Mode(mode), borrowed_(archive != nullptr) {
  if (archive != nullptr) {
    stream_ = archive;
  } else {
    owned_ = std::make_unique<TMissionStream>(fileName, mode);
    stream_ = owned_.get();
  }
  uint8_t raw[TLevelStreamHeader::kSize] = {};
  // Read does not raise on a short stream, so an empty or truncated file leaves zeros in the
  // buffer and is judged by the checks below. A newly created file has nothing to read yet.
  stream_->Read(raw, sizeof raw);
  if (mode != plat::fmCreate) {
    uint8_t wanted[TLevelStreamHeader::kSize];
    headerTemplate.Serialize(wanted);
    // The magic is compared over its own length byte plus one, as stored.
    const size_t n = std::min<size_t>(static_cast<size_t>(raw[0]) + 1, sizeof raw);
    // A length byte of 3 compares 4 bytes. A different length byte already fails on the first byte
    // compared, and the cap keeps the comparison inside the buffer.
    const bool magicOk = std::memcmp(raw, wanted, n) == 0;
    Header.Deserialize(raw);
    if (!magicOk || Header.Version != kLevelStreamVersion) {
      // A rejected header is reported through Status, not by an exception. The table is never
      // created, so GetLevelCount returns 0; a borrowed archive stays open for its owner.
      owned_.reset();
      if (!borrowed_) stream_ = nullptr;
      Status = -1;
      return;
    }
    // Hands the names stored in the file, such as the class archive, back to the caller.
    headerTemplate = Header;
  } else {
    Header = headerTemplate;
  }
  Version = Header.Version;
  // LoadLevel takes the layout version from the stream, so it has to be set here and again after a
  // reopen.
  stream_->Version = Version;
  gameRecord_ = std::make_unique<TRecordInterfaceGame>();
  gameRecord_->Version = Version;
  table_ = std::make_unique<TTableIndex>();
  // A new file has no records to read; the game record and table stay empty.
  if (mode == plat::fmCreate) return;
  gameRecord_->Read(*stream_);
  if (gameRecord_->Name.empty())
    throw EFLReadTextures(plat::Format(plat::FromUtf8("Ошибка заголовка файла %s."), {FileName}));
  identification_.Read(*stream_);
  table_->Read(*stream_);
}

TLevelStream::~TLevelStream() = default;

std::unique_ptr<TStructureOfLevel> TLevelStream::LoadLevel(int32_t index) {
  // The table stays in memory after CloseStream, so reopening the file is enough and the header is
  // not read again.
  if (stream_ == nullptr && !borrowed_) {
    owned_ = std::make_unique<TMissionStream>(FileName, Mode);
    owned_->Version = Version;
    stream_ = owned_.get();
  }
  if (table_ == nullptr || index < 0 || index >= table_->GetCount()) ListIndexError(index);
  const TTableEntry& entry = table_->GetEntry(index);
  // A negative offset is moved to the end of the stream, where reading the level fails as a
  // broken-off stream.
  stream_->SetPosition(entry.Offset < 0 ? stream_->Size() : entry.Offset);
  auto level = std::make_unique<TStructureOfLevel>();
  level->Read(*stream_, stream_->Version);
  // Set after Read because the flag belongs to the table entry, not to the level record.
  level->TableFlag = entry.Flag;
  return level;
}

int32_t TLevelStream::GetLevelCount() const { return table_ != nullptr ? table_->GetCount() : 0; }

void TLevelStream::CloseStream() {
  // A borrowed archive is left to whoever opened it.
  if (borrowed_) return;
  owned_.reset();
  stream_ = nullptr;
}

// ---- writer ----

void WriteLevelSet(plat::TStream& stream, const TLevelSet& set) {
  TLevelStreamHeader header = set.Header;
  // Size and version are forced on a copy, because the writers below produce this layout whatever
  // the caller's header says.
  header.HeaderSize = static_cast<int32_t>(TLevelStreamHeader::kSize);
  header.Version = kLevelStreamVersion;
  uint8_t raw[TLevelStreamHeader::kSize];
  header.Serialize(raw);
  stream.WriteBuffer(raw, sizeof raw);
  set.GameRecord.Write(stream);
  set.Identification.Write(stream);
  // Offsets are absolute: counted from the start of the stream the set is written into.
  int64_t next =
      stream.Position() + 4 + static_cast<int64_t>(TTableEntry::kSize * set.Levels.size());
  // The first level begins after this count and the table: with three levels and the count at
  // position 200, at 200 + 4 + 48 = 252.
  le::WriteInt32(stream, static_cast<int32_t>(set.Levels.size()));
  for (const auto& level : set.Levels) {
    TTableEntry e;
    e.Key = level.Key;
    e.Flag = level.Flag;
    e.Offset = static_cast<int32_t>(next);
    // Relies on GetSize matching exactly what Write produces. A first level of 1000 bytes at 252
    // puts the second at 1252.
    next += level.Record.GetSize();
    uint8_t entry[TTableEntry::kSize] = {};
    le::PutInt32(entry, e.Key);
    entry[4] = e.Flag;
    le::PutInt32(entry + 8, e.Offset);
    stream.WriteBuffer(entry, sizeof entry);
  }
  // Must follow the order of the table loop, since the offsets were summed in that order.
  for (const auto& level : set.Levels) level.Record.Write(stream);
}
