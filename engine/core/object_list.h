// TListGPObject: a list of game objects that does not own them. Nations, crowds, map cells,
// behaviours and the collision pass keep their objects in such lists. Indices are 0-based;
// a checked read outside the list raises the list error "List index out of bounds (%d)".
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

class TGPObject;

class TListGPObject {
 public:
  int32_t Count() const { return static_cast<int32_t>(Items.size()); }
  bool IsEmpty() const { return Items.empty(); }
  // Checked access (the list error outside 0..Count-1).
  TGPObject* Get(int32_t Index) const;
  // Unchecked access for loops that have already bounded the index.
  TGPObject* operator[](int32_t Index) const { return Items[static_cast<size_t>(Index)]; }

  // Defined here: every tick's map cells and collision lists call these many times over.
  int32_t Add(TGPObject* Obj) {
    Items.push_back(Obj);
    return Count() - 1;
  }
  int32_t IndexOf(const TGPObject* Obj) const {
    const auto It = std::find(Items.begin(), Items.end(), Obj);
    return It == Items.end() ? -1 : static_cast<int32_t>(It - Items.begin());
  }
  bool Contains(const TGPObject* Obj) const { return IndexOf(Obj) >= 0; }
  // Removes the first occurrence; returns its former index or -1.
  int32_t Remove(const TGPObject* Obj) {
    const int32_t I = IndexOf(Obj);
    if (I >= 0) Items.erase(Items.begin() + I);
    return I;
  }
  void Delete(int32_t Index) {
    if (Index < 0 || Index >= Count()) RaiseIndexError(Index);
    Items.erase(Items.begin() + Index);
  }
  void Clear() { Items.clear(); }
  void Reserve(int32_t N) { Items.reserve(static_cast<size_t>(N)); }
  TGPObject* First() const { return Items.empty() ? nullptr : Items.front(); }

  // Gives every member back to its kernel: effects, weapon and carried objects first,
  // then the object itself to the object pool, which takes it out of this list.
  void ReleaseAll();

  std::vector<TGPObject*>::const_iterator begin() const { return Items.begin(); }
  std::vector<TGPObject*>::const_iterator end() const { return Items.end(); }

 private:
  [[noreturn]] static void RaiseIndexError(int32_t Index);
  std::vector<TGPObject*> Items;
};
