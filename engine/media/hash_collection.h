// The name-hashed collection under every registry of pictures and sounds: 256 buckets
// chosen by an 8-bit hash of the item's name (chains with the newest item at the head),
// plus the list of named items in the order they were added.
//
// A collection owns its items, named or not: deleting the collection (or Clear) deletes
// them all; deleting an item takes it out of its collection first.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The bucket of a name, 0 to 255: a 16-bit value rotated left by 5 bits per byte with the
// byte xor-ed into its low 8 bits. The bytes are taken as they are (letter case counts).
int32_t NameHash(std::string_view name);

class THashCollection;

class THashCollectionItem {
public:
  explicit THashCollectionItem(THashCollection* collection);
  virtual ~THashCollectionItem();
  THashCollectionItem(const THashCollectionItem&) = delete;
  THashCollectionItem& operator=(const THashCollectionItem&) = delete;

  // A different name (exact comparison) moves the item to the head of its new bucket's
  // chain and to the end of the item list.
  void SetName(const std::string& name);
  const std::string& GetName() const { return Name; }

  int32_t BucketIndex = -1;  // -1 while in no bucket
  int32_t ListIndex = -1;    // position in the collection's item list
  std::string Name;
  THashCollectionItem* Prev = nullptr;
  THashCollectionItem* Next = nullptr;
  THashCollection* Collection = nullptr;  // owner
};

class THashCollection {
public:
  THashCollection() : stamp_(NextStamp()) { Buckets.fill(nullptr); }
  virtual ~THashCollection();
  THashCollection(const THashCollection&) = delete;
  THashCollection& operator=(const THashCollection&) = delete;

  virtual void AddHash(THashCollectionItem* item);
  virtual void RemoveHash(THashCollectionItem* item);
  // ListIndex of the first item of the name's chain with that name (letter case ignored),
  // -1 when none.
  int32_t IndexOf(const std::string& name) const;
  THashCollectionItem* FindItem(const std::string& name) const;
  // Deletes every item.
  void Clear();
  int32_t Count() const { return static_cast<int32_t>(Items.size()); }
  // Changes whenever an item is added, renamed or removed, and differs between collections
  // (a new collection at a freed one's address too): a lookup remembered with it answers
  // the same while it is unchanged.
  uint64_t Stamp() const { return stamp_; }

  std::array<THashCollectionItem*, 256> Buckets;
  // Named items in the order added; ListIndex is kept equal to the position here.
  std::vector<THashCollectionItem*> Items;

private:
  friend class THashCollectionItem;
  static uint64_t NextStamp();
  std::vector<THashCollectionItem*> owned_;  // every item, named or not
  bool clearing_ = false;
  uint64_t stamp_;
};
