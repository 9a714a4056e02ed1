/*
 * Reads and writes an archive: a 16-byte header, a directory of groups, a directory of entries per
 * group, then the entries' data. Both directory levels are hash tables whose items link themselves
 * into bucket chains, and the file stores them chain by chain. Opening reads the group level
 * alone; a group's entries are read at its first lookup. A lookup moves the shared stream position
 * to the entry, so a read or write must directly follow its own lookup. Entries store no length;
 * their room is worked out from the next known offset.
 */
#include "engine/resources/archive.h"

#include <algorithm>
#include <cstring>

#include "engine/resources/utils.h"
#include "platform/cp1251.h"
#include "platform/string_list.h"

// Rotates the 16-bit value left by 5 and XORs the next byte into its low half. The bytes 0x41,
// 0x42 give 0x0041, then 0x0820 after the rotation and 0x0862 after the XOR. Empty input gives 0.
// The directory checksum uses the same hash, so a change here makes existing archives fail to
// open.
uint16_t NameHash16(const void* data, size_t length) {
  const auto* p = static_cast<const uint8_t*>(data);
  uint16_t h = 0;
  for (size_t i = 0; i < length; ++i) {
    h = static_cast<uint16_t>((h << 5) | (h >> 11));
    h = static_cast<uint16_t>((h & 0xFF00) | ((h & 0xFF) ^ p[i]));
  }
  return h;
}

// The four fields lie at offsets 0, 4, 8 and 12; Deserialize must keep the same layout.
void TArchiveHeader::Serialize(uint8_t out[kSize]) const {
  le::PutInt32(out, HeaderSize);
  std::memcpy(out + 4, Magic.data(), 4);
  le::PutInt32(out + 8, DirectoryLength);
  le::PutInt32(out + 12, Checksum);
}

void TArchiveHeader::Deserialize(const uint8_t in[kSize]) {
  HeaderSize = le::GetInt32(in);
  std::memcpy(Magic.data(), in + 4, 4);
  DirectoryLength = le::GetInt32(in + 8);
  Checksum = le::GetInt32(in + 12);
}

// ---- items ----

TGPHashCollectionItem::TGPHashCollectionItem(TGPHashCollection& collection, bool hasSubDirectory,
                                             std::string name)
    : collection_(&collection), name_(std::move(name)) {
  Link();
  if (hasSubDirectory) SubDirectory = std::make_unique<TGPHashCollection>();
}

TGPHashCollectionItem::~TGPHashCollectionItem() {
  // While the whole collection is being cleared, the neighbours in the chain may already be
  // destroyed, so their links must not be touched.
  if (!collection_->clearing_) Unlink();
}

void TGPHashCollectionItem::SetName(std::string name) {
  if (name == name_) return;
  name_ = std::move(name);
  // Unlink goes by the stored BucketIndex and not by the name, so it still finds the old chain
  // after the name has changed. Link then puts the item at the head of its new chain.
  Unlink();
  Link();
}

// Puts the item at the head of its bucket's chain, so a chain runs from the newest item to the
// oldest. Expects Prev and Next to be null, as Unlink leaves them, because an empty bucket sets
// neither.
void TGPHashCollectionItem::Link() {
  BucketIndex = ArchiveBucket(name_);
  auto& head = collection_->Buckets[static_cast<size_t>(BucketIndex)];
  if (head != nullptr) {
    head->Prev = this;
    Next = head;
  }
  head = this;
}

void TGPHashCollectionItem::Unlink() {
  // A negative index marks an item that is in no chain, which makes a second call harmless.
  if (BucketIndex < 0) return;
  auto& head = collection_->Buckets[static_cast<size_t>(BucketIndex)];
  if (head == this) head = Next;
  if (Prev != nullptr) Prev->Next = Next;
  if (Next != nullptr) Next->Prev = Prev;
  Prev = nullptr;
  Next = nullptr;
  BucketIndex = -1;
}

// Counts the items after this one, without itself: in a chain of three the head gives 2 and the
// last gives 0. This is the follower number the directory stores.
int32_t TGPHashCollectionItem::Count() const {
  int32_t n = 0;
  for (const auto* it = Next; it != nullptr; it = it->Next) ++n;
  return n;
}

int32_t TGPHashCollectionItem::ChainSize() const {
  int32_t size = 0;
  for (const auto* it = this; it != nullptr; it = it->Next) size += it->EntrySize();
  return size;
}

// ---- collections ----

TGPHashCollection::TGPHashCollection() = default;

TGPHashCollection::~TGPHashCollection() { Clear(); }

// The collection owns the item, and the returned reference stays valid while items_ grows because
// the vector holds pointers. Names are not checked for duplicates; Find returns the one linked
// last.
TGPHashCollectionItem& TGPHashCollection::Add(std::string name, bool hasSubDirectory) {
  auto item = std::make_unique<TGPHashCollectionItem>(*this, hasSubDirectory, std::move(name));
  item->CachedIndex = static_cast<int32_t>(items_.size());
  items_.push_back(std::move(item));
  return *items_.back();
}

void TGPHashCollection::Clear() {
  // The flag keeps the item destructors from unlinking, which leaves stale bucket heads behind;
  // they are reset once the items are gone.
  clearing_ = true;
  items_.clear();
  clearing_ = false;
  Buckets.fill(nullptr);
}

TGPHashCollectionItem* TGPHashCollection::Find(std::string_view name) const {
  for (auto* it = Buckets[ArchiveBucket(name)]; it != nullptr; it = it->Next)
    if (plat::SameText(it->Name(), name)) return it;
  return nullptr;
}

int32_t TGPHashCollection::GetOffset(std::string_view name) const {
  const auto* item = Find(name);
  return item != nullptr ? item->Offset : -1;
}

bool TGPHashCollection::SetOffset(std::string_view name, int32_t offset) {
  if (auto* item = Find(name)) item->Offset = offset;
  return true;
}

// Leaves the stream where it is when the name is unknown.
bool TGPHashCollection::SeekTo(std::string_view name, plat::TStream& stream) const {
  const auto* item = Find(name);
  if (item == nullptr) return false;
  stream.SetPosition(item->Offset);
  return true;
}

// Counts the chains, that is the buckets in use, and not the items; ItemCount gives those. The
// directory block starts with this number.
int32_t TGPHashCollection::Count() const {
  int32_t n = 0;
  for (const auto* head : Buckets)
    if (head != nullptr) ++n;
  return n;
}

int32_t TGPHashCollection::DirectorySize() const {
  // The 4 bytes are the chain count at the start of the block. The sum has to match what
  // WriteDirectoryBlock writes, since WriteDirectory places the blocks by it.
  int32_t size = 4;
  for (const auto* head : Buckets)
    if (head != nullptr) size += head->ChainSize();
  return size;
}

namespace {

struct TDirectoryEntry {
  std::string Name;
  int32_t Offset = 0;
  int32_t Followers = 0;  // of a chain head; a follower's own count is not used
};

// One entry {length, name, offset, followers}: kDirOk, kDirEndOfFile when the file ends
// inside it, kDirBadChain for a length that is negative or larger than the bytes left
// (nothing is allocated for it).
int32_t ReadEntry(plat::TStream& stream, TDirectoryEntry& entry) {
  if (le::Remaining(stream) < 4) return kDirEndOfFile;
  const int32_t length = le::ReadInt32(stream);
  // The subtraction-free comparison against the remaining bytes comes before the name is read, so
  // a corrupt length cannot cause a huge allocation.
  if (length < 0 || length > le::Remaining(stream)) return kDirBadChain;
  entry.Name = le::ReadBytes(stream, length);
  if (le::Remaining(stream) < 8) return kDirEndOfFile;
  entry.Offset = le::ReadInt32(stream);
  entry.Followers = le::ReadInt32(stream);
  return kDirOk;
}

}  // namespace

// Reads a block written chain by chain: the number of chains, then each head with its followers.
// The entries are linked anew by name through Add, so the chains in the file only say how many
// entries to read. Entries read before a failure stay in the collection, so callers must check
// Damaged. A count of zero or less reads no chains.
int32_t TGPHashCollection::ReadDirectory(plat::TStream& stream) {
  Status = kDirOk;
  damaged_ = false;
  const auto atEnd = [&stream] { return le::Remaining(stream) == 0; };
  const auto fail = [this](int32_t status) {
    Status = status;
    damaged_ = true;
    return Status;
  };

  if (le::Remaining(stream) < 4) return fail(kDirEndOfFile);
  const int32_t chains = le::ReadInt32(stream);
  for (int32_t c = 0; c < chains; ++c) {
    // A count that promises more chains or followers than the file holds ends at its end.
    TDirectoryEntry entry;
    if (const int32_t status = ReadEntry(stream, entry); status != kDirOk) return fail(status);
    auto& head = Add(std::move(entry.Name));
    head.Offset = entry.Offset;
    if (entry.Followers > kMaxFollowers) {
      head.ReadStatus = kDirBadChain;
      return fail(kDirBadChain);
    }
    for (int32_t f = 0; f < entry.Followers; ++f) {
      TDirectoryEntry follower;
      if (const int32_t status = ReadEntry(stream, follower); status != kDirOk) return fail(status);
      Add(std::move(follower.Name)).Offset = follower.Offset;
    }
    head.ReadStatus = atEnd() ? kDirEndOfFile : kDirOk;
    // Reaching the end of the stream stops the loop. With two chains promised, an end after the
    // first marks the directory damaged, while an end after the second gives kDirEndOfFile without
    // damage.
    if (head.ReadStatus != kDirOk) {
      Status = head.ReadStatus;
      // A last chain that ends exactly at the end of the file is whole.
      if (c + 1 < chains) damaged_ = true;
      return Status;
    }
  }
  Status = atEnd() ? kDirEndOfFile : kDirOk;
  return Status;
}

void TGPHashCollection::WriteDirectoryBlock(plat::TStream& stream) const {
  le::WriteInt32(stream, Count());
  for (const auto* head : Buckets)
    for (const auto* it = head; it != nullptr; it = it->Next) {
      le::WriteLongString(stream, it->Name());
      le::WriteInt32(stream, it->Offset);
      // Each item writes the number of those behind it, so a chain of three stores 2, 1, 0.
      // ReadDirectory uses only the head's number.
      le::WriteInt32(stream, it->Count());
    }
}

// ---- streams ----

TMissionStream::TMissionStream(const std::string& fileName, uint16_t mode)
    : inner_(std::make_unique<plat::TFileStream>(fileName, mode)) {}

// Takes ownership of the stream.
TMissionStream::TMissionStream(std::unique_ptr<plat::TStream> inner) : inner_(std::move(inner)) {}

// ---- archive ----

TGPResource::TGPResource(const std::string& fileName, uint16_t mode)
    : TMissionStream(fileName, mode), fileName_(fileName), mode_(mode) {
  // A bad archive does not throw here; the outcome is left in Status.
  OpenArchive();
}

TGPResource::TGPResource(std::unique_ptr<plat::TStream> stream, uint16_t mode, std::string name)
    : TMissionStream(std::move(stream)), fileName_(std::move(name)), mode_(mode) {
  OpenArchive();
}

// Prepares an empty archive in create mode, otherwise checks the header and reads the group
// directory. True means the directory was read and more bytes follow it; one that ends exactly
// with the file gives kDirEndOfFile and false.
bool TGPResource::OpenArchive() {
  Status = kDirOk;
  directory_ = std::make_unique<TGPHashCollection>();
  boundariesKnown_ = false;
  uint8_t raw[TArchiveHeader::kSize] = {};
  if (mode_ == plat::fmCreate) {
    // A provisional header holds the first 16 bytes until Finalize replaces it.
    Header = TArchiveHeader{};
    Header.Serialize(raw);
    SetPosition(0);
    WriteBuffer(raw, sizeof raw);
    Status = kDirEndOfFile;  // nothing to read yet
    return false;
  }
  SetPosition(0);
  // The buffer starts zeroed, so a file too short to hold the magic fails the comparison below
  // instead of comparing leftover bytes.
  Read(raw, sizeof raw);
  Header.Deserialize(raw);
  static constexpr std::array<uint8_t, 4> kMagic{3, 'G', 'P', 'R'};
  if (Header.Magic != kMagic) {
    Status = kDirBadChain;
    return false;
  }
  // Every archive we write carries the checksum of its whole directory; verify it whenever
  // the header names a directory, and refuse one that claims more bytes than the file has.
  if (Header.DirectoryLength != 0) {
    if (Header.DirectoryLength < 0 || Header.DirectoryLength > Size() - 16 ||
        ComputeChecksum(16, Header.DirectoryLength) != Header.Checksum) {
      Status = kDirBadChain;
      return false;
    }
  }
  // The checksum pass has moved the stream, so it must go back to the start of the directory.
  SetPosition(16);
  Status = directory_->ReadDirectory(*this);
  return Status == kDirOk;
}

// Reads the group's entries on first use and keeps them. Reading moves the stream position. A null
// result means the group is unknown or its directory is unusable.
TGPHashCollection* TGPResource::GetGroup(std::string_view groupName) {
  auto* group = directory_->Find(groupName);
  if (group == nullptr) return nullptr;
  if (group->SubDirectory == nullptr) {
    group->SubDirectory = std::make_unique<TGPHashCollection>();
    bool ok = group->Offset >= 0 && group->Offset < Size();
    if (ok) {
      SetPosition(group->Offset);
      group->SubDirectory->ReadDirectory(*this);
      // An end of file alone is no error here, because a group's directory may end exactly where
      // the file does.
      ok = !group->SubDirectory->Damaged() && group->SubDirectory->Status != kDirBadChain;
    }
    if (!ok) {
      // The subdirectory object stays in place after a failure, so later calls do not read again;
      // this status is what keeps refusing the group.
      group->ReadStatus = kDirBadChain;
      Status = kDirBadChain;  // the archive is damaged; its groups are no longer trusted
    }
  }
  if (group->ReadStatus == kDirBadChain) return nullptr;
  return group->SubDirectory.get();
}

bool TGPResource::Locate(std::string_view groupName, std::string_view entryName) {
  const auto* group = GetGroup(groupName);
  return group != nullptr && group->SeekTo(entryName, *this);
}

bool TGPResource::LocateDotted(std::string_view dottedName) {
  std::string rest(dottedName);
  // The cut shortens rest, so it has to run before rest is used as the entry name.
  const std::string group = CutFirstPart(rest);
  return Locate(group, rest);
}

// An unknown entry and one cut off by the end of the file both give an empty string.
std::string TGPResource::ReadString(std::string_view groupName, std::string_view entryName) {
  if (!Locate(groupName, entryName)) return {};
  try {
    return ReadLongString(*this);
  } catch (const plat::EReadError&) {
    return {};
  }
}

int32_t TGPResource::ReadInteger(std::string_view groupName, std::string_view entryName) {
  if (!Locate(groupName, entryName)) return 0;
  uint8_t raw[4] = {};
  // The result is not checked: bytes missing at the end of the file count as zero. If only 05 01
  // can be read, the value is 261.
  Read(raw, 4);
  return le::GetInt32(raw);
}

bool TGPResource::ReadBuffer(std::string_view groupName, std::string_view entryName, size_t size,
                             void* buffer) {
  if (!Locate(groupName, entryName)) return false;
  // Clearing first leaves zeros after a short read. When the entry is not found, the buffer is not
  // touched.
  std::memset(buffer, 0, size);
  Read(buffer, static_cast<int64_t>(size));
  return true;
}

// Collects every offset at which something starts: the directory, the data behind it, each group
// and each entry. Sorted and without duplicates, they serve RoomAt as the limits between entries.
// It loads the groups not read yet, so it moves the stream.
void TGPResource::ReadAllGroups() {
  boundaries_.clear();
  boundaries_.push_back(16);
  if (Header.DirectoryLength > 0)
    boundaries_.push_back(16 + static_cast<int64_t>(Header.DirectoryLength));
  for (int32_t i = 0; i < directory_->ItemCount(); ++i) {
    auto& group = directory_->Item(i);
    boundaries_.push_back(group.Offset);
    if (const auto* sub = GetGroup(group.Name()))
      for (int32_t k = 0; k < sub->ItemCount(); ++k) boundaries_.push_back(sub->Item(k).Offset);
  }
  std::sort(boundaries_.begin(), boundaries_.end());
  boundaries_.erase(std::unique(boundaries_.begin(), boundaries_.end()), boundaries_.end());
  boundariesKnown_ = true;
}

int64_t TGPResource::RoomAt(int64_t position) {
  if (!boundariesKnown_) ReadAllGroups();
  const int64_t size = Size();
  if (position < 0 || position >= size) return 0;
  // An entry that points into the header or the directory has no room: writing there would
  // break the archive itself.
  const int64_t dataStart = 16 + std::max<int64_t>(Header.DirectoryLength, 0);
  if (position < dataStart) return 0;
  // The next strictly larger boundary ends the entry, so entries that share an offset do not get
  // zero room. With boundaries 16, 200, 500 and 800 in a file of 1000 bytes, position 500 has room
  // for 300 and position 800 for 200.
  const auto next = std::upper_bound(boundaries_.begin(), boundaries_.end(), position);
  const int64_t limit = next != boundaries_.end() ? std::min(*next, size) : size;
  return limit - position;
}

// Overwrites an entry in place and refuses data larger than its room, so no other entry moves.
// Shorter data leaves the old bytes behind it. The checksum covers only the directory and stays
// valid.
bool TGPResource::WriteEntryData(std::string_view groupName, std::string_view entryName,
                                 const void* data, size_t size) {
  if (!Locate(groupName, entryName)) return false;
  const int64_t at = Position();
  if (RoomAt(at) < static_cast<int64_t>(size)) return false;
  // RoomAt may have loaded groups and moved the stream since the lookup.
  SetPosition(at);
  try {
    WriteBuffer(data, static_cast<int64_t>(size));
  } catch (const plat::EWriteError&) {
    return false;
  }
  return true;
}

std::unique_ptr<plat::TStream> TGPResource::OpenEntry(std::string_view groupName,
                                                      std::string_view entryName) {
  if (!Locate(groupName, entryName)) return nullptr;
  const int64_t at = Position();
  // The window reads through this archive, which must outlive it. The start is saved first because
  // RoomAt can move the stream.
  return std::make_unique<TStreamWindow>(*this, at, RoomAt(at));
}

int64_t TStreamWindow::Read(void* buffer, int64_t count) {
  if (count <= 0 || position_ >= length_) return 0;
  count = std::min(count, length_ - position_);
  // The base position is set before each read, since the archive and other windows move it too.
  // The window keeps its own position: at 90 of 100 bytes, a request for 20 gives 10.
  base_.SetPosition(start_ + position_);
  const int64_t got = base_.Read(buffer, count);
  if (got > 0) position_ += got;
  return got < 0 ? 0 : got;
}

int64_t TStreamWindow::Seek(int64_t offset, int origin) {
  int64_t target = offset;
  if (origin == plat::soFromCurrent) target = position_ + offset;
  if (origin == plat::soFromEnd) target = length_ + offset;
  // Positions before the start become 0. One past the end is kept, and Read then returns 0.
  position_ = target < 0 ? 0 : target;
  return position_;
}

bool TGPResource::ReadSaveRecord(std::string_view groupName, std::string_view entryName,
                                 void* record) {
  // ReadBuffer leaves the record alone when the entry is missing; clearing it here gives the
  // caller zeros in that case too.
  std::memset(record, 0, kSaveRecordSize);
  return ReadBuffer(groupName, entryName, kSaveRecordSize, record);
}

bool TGPResource::WriteSaveRecord(std::string_view groupName, std::string_view entryName,
                                  const void* record) {
  return WriteEntryData(groupName, entryName, record, kSaveRecordSize);
}

// Writes the group directory and, right behind it, the entry directories. Groups need their
// entries in memory, as only loaded subdirectories are written. The stream ends up just behind the
// last block, which Finalize and the builder rely on.
void TGPResource::WriteDirectory() {
  SetPosition(16);
  le::WriteInt32(*this, directory_->Count());
  // The first entry directory follows the group directory. If that takes 40 bytes and the first
  // group's block 30, the first two groups get offsets 56 and 86.
  int64_t next = 16 + directory_->DirectorySize();
  for (auto* head : directory_->Buckets)
    for (auto* group = head; group != nullptr; group = group->Next) {
      group->Offset = static_cast<int32_t>(next);
      if (group->SubDirectory) next += group->SubDirectory->DirectorySize();
      le::WriteLongString(*this, group->Name());
      le::WriteInt32(*this, group->Offset);
      le::WriteInt32(*this, group->Count());
    }
  // This must walk the groups in the same order as the loop above, or the offsets just written
  // would point at the wrong blocks.
  for (auto* head : directory_->Buckets)
    for (auto* group = head; group != nullptr; group = group->Next)
      if (group->SubDirectory) group->SubDirectory->WriteDirectoryBlock(*this);
  // The offsets have changed, so the boundaries must be collected again.
  boundariesKnown_ = false;
}

void TGPResource::Finalize() {
  WriteDirectory();
  // The position still marks the directory's end. The checksum is computed from the bytes in the
  // stream, so it comes after the directory is written and before the header that stores it.
  Header.DirectoryLength = static_cast<int32_t>(Position() - 16);
  Header.Checksum = ComputeChecksum(16, Header.DirectoryLength);
  uint8_t raw[TArchiveHeader::kSize];
  Header.Serialize(raw);
  SetPosition(0);
  WriteBuffer(raw, sizeof raw);
}

int32_t TGPResource::ComputeChecksum(int64_t start, int32_t length) {
  // The hash lies in 0..65535, so -1 cannot be mistaken for one.
  if (length <= 0) return -1;
  std::string bytes(static_cast<size_t>(length), '\0');
  SetPosition(start);
  Read(bytes.data(), length);
  return NameHash16(bytes);
}

// ---- builder ----

void TGPResourceBuilder::AddGroup(const std::string& group) {
  if (std::find(groups_.begin(), groups_.end(), group) == groups_.end()) groups_.push_back(group);
}

void TGPResourceBuilder::AddEntry(const std::string& group, const std::string& entry,
                                  std::string bytes) {
  AddGroup(group);
  entries_.push_back(Entry{group, entry, std::move(bytes), nullptr});
}

void TGPResourceBuilder::AddEntryWriter(const std::string& group, const std::string& entry,
                                        std::function<void(plat::TStream&)> writer) {
  AddGroup(group);
  entries_.push_back(Entry{group, entry, {}, std::move(writer)});
}

// Lays out the archive in two passes. The first directory has provisional offsets but its final
// size, as that depends only on the names; the data follows it, and Finalize rewrites the
// directory with the real offsets. Expects an archive opened in create mode.
void TGPResourceBuilder::WriteTo(TGPResource& created) const {
  std::vector<TGPHashCollectionItem*> groupItems;
  for (const auto& g : groups_) groupItems.push_back(&created.Directory().Add(g, true));
  std::vector<TGPHashCollectionItem*> entryItems;
  for (const auto& e : entries_) {
    // The search always succeeds, because both ways of adding an entry add its group first.
    const auto at = std::find(groups_.begin(), groups_.end(), e.Group) - groups_.begin();
    entryItems.push_back(&groupItems[static_cast<size_t>(at)]->SubDirectory->Add(e.Name));
  }
  created.WriteDirectory();
  for (size_t i = 0; i < entries_.size(); ++i) {
    // The next entry starts where the stream stands, so a writer must leave it at the end of its
    // data.
    entryItems[i]->Offset = static_cast<int32_t>(created.Position());
    if (entries_[i].Writer)
      entries_[i].Writer(created);
    else
      le::WriteBytes(created, entries_[i].Bytes);
  }
  created.Finalize();
}

void TGPResourceBuilder::Write(const std::string& fileName) const {
  TGPResource archive(fileName, plat::fmCreate);
  WriteTo(archive);
}

std::string TGPResourceBuilder::WriteToBytes() const {
  TGPResource archive(std::make_unique<plat::TMemoryStream>(), plat::fmCreate);
  WriteTo(archive);
  // The cast holds because the archive was built on a memory stream just above.
  return static_cast<plat::TMemoryStream&>(archive.Inner()).Data();
}

// Unlike ReadString, this lets a read error pass to the caller.
bool ReadStringList(plat::TStream& stream, plat::TStringList& list) {
  list.SetText(ReadLongString(stream));
  return true;
}
