// Resource archives ("GPR"): one file of named groups, each a directory of named entries
// pointing at data elsewhere in the same file. TGPResource is the open archive and is itself
// the stream its callers read through after positioning it at an entry.
//
// Layout (little-endian): a 16-byte header {int32 16, bytes 03 'G' 'P' 'R', int32 directory
// length, int32 checksum}, the top directory at offset 16, the group sub-directories, then
// data. A directory block is an int32 chain count, then per chain its head entry and its
// followers; an entry is {int32 name length, name bytes, int32 absolute offset, int32 number
// of entries after it in its chain}. The 16-bit NameHash16 of the exact name bytes picks the
// bucket (its low byte) and, over the directory bytes, checksums the directory.
//
// Owns: the directory tree (groups own their sub-directories, collections own their items)
// and, unless adopted from a caller, the file. Lookups answer with statuses and empty
// results, never with exceptions. Units: offsets and sizes are bytes from the file start.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/resources/binary_io.h"

// 16-bit rotate-and-xor hash: h = rotl16(h, 5), then low byte ^= c, per byte. "abc" -> 0x8822.
uint16_t NameHash16(const void* data, size_t length);
inline uint16_t NameHash16(std::string_view bytes) {
  return NameHash16(bytes.data(), bytes.size());
}
// Directory bucket of a name: the low byte of its hash (an empty name is bucket 0).
inline uint8_t ArchiveBucket(std::string_view name) {
  return static_cast<uint8_t>(NameHash16(name) & 0xFF);
}

// Directory read results.
constexpr int32_t kDirOk = 0;
constexpr int32_t kDirEndOfFile = 1;
constexpr int32_t kDirBadChain = -1;
constexpr int32_t kMaxFollowers = 65535;

struct TArchiveHeader {
  int32_t HeaderSize = 16;
  std::array<uint8_t, 4> Magic{3, 'G', 'P', 'R'};
  int32_t DirectoryLength = 0;
  int32_t Checksum = 0;

  static constexpr size_t kSize = 16;
  void Serialize(uint8_t out[kSize]) const;
  void Deserialize(const uint8_t in[kSize]);
};

class TGPHashCollection;
class TGPBitmap;

// One directory entry: a group (with SubDirectory) or a data entry.
class TGPHashCollectionItem {
 public:
  // Links itself into the bucket of name (new items head their chain) and creates an empty
  // SubDirectory when hasSubDirectory. Made and owned by TGPHashCollection::Add.
  TGPHashCollectionItem(TGPHashCollection& collection, bool hasSubDirectory, std::string name);
  ~TGPHashCollectionItem();
  TGPHashCollectionItem(const TGPHashCollectionItem&) = delete;
  TGPHashCollectionItem& operator=(const TGPHashCollectionItem&) = delete;

  const std::string& Name() const { return name_; }
  // Relinks into the new name's bucket when the name changes (exact comparison).
  void SetName(std::string name);
  std::string GetDisplayName() const { return name_; }

  int32_t Offset = 0;
  int32_t BucketIndex = -1;
  int32_t CachedIndex = -1;
  int32_t ReadStatus = 0;
  TGPHashCollectionItem* Prev = nullptr;
  TGPHashCollectionItem* Next = nullptr;
  std::unique_ptr<TGPHashCollection> SubDirectory;

  // Items after this one in its chain.
  int32_t Count() const;
  int32_t EntrySize() const { return 12 + static_cast<int32_t>(name_.size()); }
  // This entry plus every one after it in its chain.
  int32_t ChainSize() const;
  TGPHashCollection& Collection() const { return *collection_; }

 private:
  friend class TGPHashCollection;
  void Link();
  void Unlink();

  TGPHashCollection* collection_;
  std::string name_;
};

// One directory level: items in creation order plus 256 bucket chains.
class TGPHashCollection {
 public:
  TGPHashCollection();
  ~TGPHashCollection();
  TGPHashCollection(const TGPHashCollection&) = delete;
  TGPHashCollection& operator=(const TGPHashCollection&) = delete;

  // Creates an item owned by this collection.
  TGPHashCollectionItem& Add(std::string name, bool hasSubDirectory = false);
  void Clear();

  // Bucket of the exact name bytes, then the chain from its head, names compared ignoring
  // letter case. nullptr when missing.
  TGPHashCollectionItem* Find(std::string_view name) const;
  int32_t GetOffset(std::string_view name) const;         // -1 when missing
  bool SetOffset(std::string_view name, int32_t offset);  // always true
  bool SeekTo(std::string_view name, plat::TStream& stream) const;

  // Reads a block at the stream's position; sets and returns Status (0, 1 end of file, -1
  // bad chain). Damaged() also tells a block that broke off inside an entry or claimed
  // impossible lengths; a clean block can still end with 1 at the end of the file.
  int32_t ReadDirectory(plat::TStream& stream);
  void WriteDirectoryBlock(plat::TStream& stream) const;
  int32_t DirectorySize() const;

  // Non-empty buckets (not items).
  int32_t Count() const;
  int32_t ItemCount() const { return static_cast<int32_t>(items_.size()); }
  TGPHashCollectionItem& Item(int32_t index) const {
    return *items_.at(static_cast<size_t>(index));
  }
  TGPHashCollectionItem* Bucket(int index) const { return Buckets[static_cast<size_t>(index)]; }

  int32_t Status = 0;
  bool Damaged() const { return damaged_; }
  std::array<TGPHashCollectionItem*, 256> Buckets{};

 private:
  friend class TGPHashCollectionItem;
  std::vector<std::unique_ptr<TGPHashCollectionItem>> items_;
  bool damaged_ = false;
  bool clearing_ = false;
};

// A stream that remembers the format version of the level stream read from it.
class TMissionStream : public plat::TStream {
 public:
  // Opens a file (plat::EFOpenError when it cannot be opened).
  TMissionStream(const std::string& fileName, uint16_t mode);
  // Reads and writes through a stream the caller hands over (memory, tests).
  explicit TMissionStream(std::unique_ptr<plat::TStream> inner);

  int64_t Read(void* buffer, int64_t count) override { return inner_->Read(buffer, count); }
  int64_t Write(const void* buffer, int64_t count) override { return inner_->Write(buffer, count); }
  int64_t Seek(int64_t offset, int origin) override { return inner_->Seek(offset, origin); }
  int64_t Size() override { return inner_->Size(); }
  void SetSize(int64_t size) override { inner_->SetSize(size); }

  plat::TStream& Inner() { return *inner_; }
  int32_t Version = 0;

 private:
  std::unique_ptr<plat::TStream> inner_;
};

// An open archive.
class TGPResource : public TMissionStream {
 public:
  // Opens fileName with mode and reads the header and the top directory; the result is in
  // Status. Only plat::EFOpenError leaves the constructor.
  TGPResource(const std::string& fileName, uint16_t mode);
  // The same over a caller's stream (an archive in memory); mode as for a file.
  TGPResource(std::unique_ptr<plat::TStream> stream, uint16_t mode, std::string name = {});

  bool OpenArchive();
  using plat::TStream::ReadBuffer;  // the stream's own (buffer, count) form stays visible

  // The group's directory (its sub-directory read on first use), or nullptr. A sub-directory
  // that cannot be read whole marks the archive damaged (Status -1) and gives nullptr.
  TGPHashCollection* GetGroup(std::string_view groupName);
  bool Locate(std::string_view groupName, std::string_view entryName);
  // "Group.Entry": group before the first dot.
  bool LocateDotted(std::string_view dottedName);

  std::string ReadString(std::string_view groupName, std::string_view entryName);
  int32_t ReadInteger(std::string_view groupName, std::string_view entryName);
  // Zero-fills size bytes, then reads what the entry holds; false (buffer untouched) when
  // the entry is missing.
  bool ReadBuffer(std::string_view groupName, std::string_view entryName, size_t size,
                  void* buffer);

  // A read-only view of one entry's data, from its offset to the next directory or entry
  // start (RoomAt): readers of it cannot run on into the following entry. nullptr when the
  // entry is missing. The view reads through this archive and must not outlive it.
  std::unique_ptr<plat::TStream> OpenEntry(std::string_view groupName, std::string_view entryName);

  // Pictures (engine/media/image_loader.h). ReadBitmap gives the kind the loader reports
  // (0 BMP, 1 JPEG, 2 GIF, 3 not recognised); 3 when the entry is missing or the picture does
  // not load, and then bitmap is cleared. A missing bitmap is created first.
  uint8_t ReadBitmap(std::string_view groupName, std::string_view entryName,
                     std::unique_ptr<TGPBitmap>& bitmap);
  // Writes the bitmap as a BMP file image over the entry; false when the entry is missing or
  // the image is larger than the entry's room (a replacement must match the stored size).
  bool WriteBitmap(std::string_view groupName, std::string_view entryName, const TGPBitmap& bitmap);

  // Bytes an in-place write may use from position on: up to the next directory or entry
  // start of this archive, or the end of the file; none inside the header or the directory.
  // Reads every sub-directory once.
  int64_t RoomAt(int64_t position);
  // Overwrites an entry's data in place; false when the entry is missing or its room is
  // smaller than the data.
  bool WriteEntryData(std::string_view groupName, std::string_view entryName, const void* data,
                      size_t size);

  // Save slots: 304-byte game-state records.
  static constexpr size_t kSaveRecordSize = 304;
  bool ReadSaveRecord(std::string_view groupName, std::string_view entryName, void* record);
  bool WriteSaveRecord(std::string_view groupName, std::string_view entryName, const void* record);

  // Building a new archive (mode 65535): fill Directory, WriteDirectory once, write the data
  // recording offsets with SetOffset, then Finalize.
  void WriteDirectory();
  void Finalize();
  int32_t ComputeChecksum(int64_t start, int32_t length);

  TGPHashCollection& Directory() { return *directory_; }
  const std::string& FileName() const { return fileName_; }
  uint16_t Mode() const { return mode_; }

  int32_t Status = 0;
  TArchiveHeader Header;

 private:
  void ReadAllGroups();

  std::unique_ptr<TGPHashCollection> directory_;
  std::string fileName_;
  uint16_t mode_;
  std::vector<int64_t> boundaries_;  // sorted entry and directory starts, for RoomAt
  bool boundariesKnown_ = false;
};

// A read-only window [start, start + length) of another stream; positions count from start.
class TStreamWindow : public plat::TStream {
 public:
  TStreamWindow(plat::TStream& base, int64_t start, int64_t length)
      : base_(base), start_(start), length_(length < 0 ? 0 : length) {}
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t offset, int origin) override;
  int64_t Size() override { return length_; }
  void SetSize(int64_t) override {}

 private:
  plat::TStream& base_;
  int64_t start_;
  int64_t length_;
  int64_t position_ = 0;
};

// Builds a new archive: groups and entries are created in the order added, and their data
// is written in that same order after the directory. A writer entry is handed the archive
// stream positioned at the entry's absolute offset (level streams store absolute offsets).
class TGPResourceBuilder {
 public:
  void AddGroup(const std::string& group);
  void AddEntry(const std::string& group, const std::string& entry, std::string bytes);
  void AddEntryWriter(const std::string& group, const std::string& entry,
                      std::function<void(plat::TStream&)> writer);

  void Write(const std::string& fileName) const;  // plat::EFOpenError when it cannot be created
  std::string WriteToBytes() const;
  void WriteTo(TGPResource& created) const;  // an archive opened with mode 65535

 private:
  struct Entry {
    std::string Group, Name, Bytes;
    std::function<void(plat::TStream&)> Writer;
  };
  std::vector<std::string> groups_;
  std::vector<Entry> entries_;
};

// int32 length + bytes at the stream's position, set as the whole text of list.
namespace plat {
class TStringList;
}
bool ReadStringList(plat::TStream& stream, plat::TStringList& list);
