// TGPNation: a side, a group of game objects that share a kind (paddle, balls, bricks,
// capsules...), chosen by its Key. It owns its object list (not the objects, which come from
// and return to the kernel's object pool), the class descriptions its objects are made from,
// the picture registry of their slides, an optional cap on the number of objects, and the
// event-binding rules it hands to every object it makes. TGPCrowd is its selection group
// (never filled by this game). TListNation is the kernel's list of nations (not owning).
#pragma once

#include <cstdint>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/object_list.h"
#include "engine/core/structure.h"
#include "engine/resources/general_object.h"
#include "engine/resources/picture_registry.h"

class TGPKernel;
class TGPObject;
class TOneSlide;
class TPictureCollectionItem;

class TGPCrowd : public TGPStructure {
 public:
  TGPCrowd(TGPStructure* Parent, int32_t IDClass) : TGPStructure(Parent, IDClass) {}
  std::string_view ClassName() const override { return "TGPCrowd"; }
  void ClearSelection() { SelectedObjects.Clear(); }
  TListGPObject SelectedObjects;
};

class TGPNation : public TGPStructure {
 public:
  using TObjectCreatedEvent = std::function<void(TGPNation* Sender, TGPObject* Obj)>;

  TGPNation(TGPKernel* Kernel, int32_t IDClass);
  ~TGPNation() override;
  std::string_view ClassName() const override { return "TGPNation"; }

  void Move(int32_t Pass, const TRect& Rect, TListGPObject* List) override;
  void Draw(bool Flag) override;
  void Clear() override;
  void Reset() override;

  bool CanAddObject() const;
  TGPObject* SpawnObject(int32_t X, int32_t Y, int32_t IDClass, bool Snap, bool CheckLimit);
  TGPObject* CreateObject(int32_t X, int32_t Y, int32_t IDClass, bool CheckLimit);
  TGPObject* FindObject(int32_t IDClass) const;
  void SetMaxObjects(int32_t N);
  TPictureCollectionItem* GetPicture(TOneSlide* Slide);
  void ResetImages();

  TGPGeneralObjects Classes;
  std::unique_ptr<TDXRegisterAnimate> Pictures;
  TListGPObject NationObjects;
  TObjectCreatedEvent OnObjectCreated;
  std::unique_ptr<TGPCrowd> Crowd;
  int32_t MaxObjects = -1;
};

// What the picture registries need of a kernel (its archives and colour key).
TRegistryContext RegistryContextOf(const TGPKernel* K);

class TListNation {
 public:
  int32_t Count() const { return static_cast<int32_t>(Items.size()); }
  TGPNation* GetItem(int32_t I) const;
  TGPNation* operator[](int32_t I) const { return Items[static_cast<size_t>(I)]; }
  void Add(TGPNation* N) { Items.push_back(N); }
  void Remove(TGPNation* N);
  void Clear() { Items.clear(); }
  // Reset every nation, then empty the list.
  void ResetAll();
  // Clear every nation, free it, then empty the list.
  void FreeAll();
  void ResetImages();
  template <class Less>
  void Sort(Less L) {
    std::stable_sort(Items.begin(), Items.end(), L);
  }
  auto begin() const { return Items.begin(); }
  auto end() const { return Items.end(); }

 private:
  std::vector<TGPNation*> Items;
};
