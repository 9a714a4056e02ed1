// TListGPObject: a list of game objects that does not own them. Nations, crowds, map cells,
// behaviours and the collision pass keep their objects in such lists. Indices are 0-based;
// a checked read outside the list raises the list error "List index out of bounds (%d)".
#pragma once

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

  int32_t Add(TGPObject* Obj);
  int32_t IndexOf(const TGPObject* Obj) const;
  bool Contains(const TGPObject* Obj) const { return IndexOf(Obj) >= 0; }
  // Removes the first occurrence; returns its former index or -1.
  int32_t Remove(const TGPObject* Obj);
  void Delete(int32_t Index);
  void Clear() { Items.clear(); }
  void Reserve(int32_t N) { Items.reserve(static_cast<size_t>(N)); }
  TGPObject* First() const { return Items.empty() ? nullptr : Items.front(); }

  // Gives every member back to its kernel: effects, weapon and carried objects first,
  // then the object itself to the object pool, which takes it out of this list.
  void ReleaseAll();

  std::vector<TGPObject*>::const_iterator begin() const { return Items.begin(); }
  std::vector<TGPObject*>::const_iterator end() const { return Items.end(); }

 private:
  std::vector<TGPObject*> Items;
};
