/*
 * Keeps named items reachable through a doubly linked chain per hash bucket and through a flat
 * list in order of adding. An item is owned from construction, but enters a chain and the list
 * when SetName gives it a name; a rename is a removal followed by an add. Both steps take a fresh
 * stamp from a program-wide counter, so lookups remembered under the old stamp go stale.
 */
#include "engine/media/hash_collection.h"

#include <algorithm>

#include "platform/cp1251.h"

int32_t NameHash(std::string_view name) {
  uint16_t value = 0;
  for (unsigned char byte : name) {
    // For "AB" the value goes 0x41, rotated to 0x820, xor-ed with 0x42 to 0x862, which gives
    // bucket 0x62.
    value = static_cast<uint16_t>((value << 5) | (value >> 11));
    value ^= byte;
  }
  return value & 0xFF;
}

THashCollectionItem::THashCollectionItem(THashCollection* collection) : Collection(collection) {
  if (Collection != nullptr) Collection->owned_.push_back(this);
}

THashCollectionItem::~THashCollectionItem() {
  if (Collection == nullptr) return;
  Collection->RemoveHash(this);
  // Clear has already moved the owned list aside and is walking it, so nothing is erased here.
  if (!Collection->clearing_) {
    auto& owned = Collection->owned_;
    owned.erase(std::remove(owned.begin(), owned.end(), this), owned.end());
  }
}

void THashCollectionItem::SetName(const std::string& name) {
  if (name == Name) return;
  Name = name;
  if (Collection == nullptr) return;
  Collection->RemoveHash(this);
  Collection->AddHash(this);
}

// The derived part is already gone here, so the dying items' virtual RemoveHash calls reach this
// class's version.
THashCollection::~THashCollection() { Clear(); }

uint64_t THashCollection::NextStamp() {
  static std::atomic<uint64_t> Last{0};
  // Relaxed order is enough: the stamps need to be unique and order no other memory.
  return Last.fetch_add(1, std::memory_order_relaxed) + 1;
}

void THashCollection::AddHash(THashCollectionItem* item) {
  stamp_ = NextStamp();
  item->BucketIndex = NameHash(item->Name);
  THashCollectionItem*& head = Buckets[item->BucketIndex];
  item->Prev = nullptr;
  item->Next = head;
  if (head != nullptr) head->Prev = item;
  head = item;
  item->ListIndex = static_cast<int32_t>(Items.size());
  Items.push_back(item);
}

void THashCollection::RemoveHash(THashCollectionItem* item) {
  stamp_ = NextStamp();
  // An item that was never named is in no chain; SetName relies on this being harmless before its
  // first AddHash.
  if (item->BucketIndex != -1) {
    if (item->Prev != nullptr) item->Prev->Next = item->Next;
    else if (Buckets[item->BucketIndex] == item) Buckets[item->BucketIndex] = item->Next;
    if (item->Next != nullptr) item->Next->Prev = item->Prev;
    item->BucketIndex = -1;
  }
  item->Prev = nullptr;
  item->Next = nullptr;
  const auto it = std::find(Items.begin(), Items.end(), item);
  if (it == Items.end()) return;
  const auto at = Items.erase(it);
  // Erasing shifts the later items: removing position 1 of 4 renumbers the former 2 and 3 to 1 and
  // 2.
  for (auto i = at; i != Items.end(); ++i) (*i)->ListIndex = static_cast<int32_t>(i - Items.begin());
  item->ListIndex = -1;
}

THashCollectionItem* THashCollection::FindItem(const std::string& name) const {
  for (THashCollectionItem* i = Buckets[NameHash(name)]; i != nullptr; i = i->Next)
    if (plat::SameText(i->Name, name)) return i;
  return nullptr;
}

int32_t THashCollection::IndexOf(const std::string& name) const {
  const THashCollectionItem* item = FindItem(name);
  return item != nullptr ? item->ListIndex : -1;
}

void THashCollection::Clear() {
  // Each deleted item unlinks itself from the chains and the list; work from a copy so
  // no link is followed after its item is gone.
  stamp_ = NextStamp();
  clearing_ = true;
  const std::vector<THashCollectionItem*> all = std::move(owned_);
  owned_.clear();
  for (THashCollectionItem* item : all) delete item;
  clearing_ = false;
  Buckets.fill(nullptr);
  Items.clear();
}
