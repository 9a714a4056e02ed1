#include "engine/core/object_list.h"

#include <algorithm>

#include "engine/core/kernel.h"
#include "engine/core/object.h"
#include "engine/core/structure.h"

TGPObject* TListGPObject::Get(int32_t Index) const {
  if (Index < 0 || Index >= Count()) RaiseListIndexError(Index);
  return Items[static_cast<size_t>(Index)];
}

int32_t TListGPObject::Add(TGPObject* Obj) {
  Items.push_back(Obj);
  return Count() - 1;
}

int32_t TListGPObject::IndexOf(const TGPObject* Obj) const {
  auto It = std::find(Items.begin(), Items.end(), Obj);
  return It == Items.end() ? -1 : static_cast<int32_t>(It - Items.begin());
}

int32_t TListGPObject::Remove(const TGPObject* Obj) {
  const int32_t I = IndexOf(Obj);
  if (I >= 0) Items.erase(Items.begin() + I);
  return I;
}

void TListGPObject::Delete(int32_t Index) {
  if (Index < 0 || Index >= Count()) RaiseListIndexError(Index);
  Items.erase(Items.begin() + Index);
}

void TListGPObject::ReleaseAll() {
  if (Items.empty() || Items.front()->Kernel == nullptr) return;
  TGPKernel* K = Items.front()->Kernel;
  while (!Items.empty()) {
    TGPObject* O = Items.front();
    if (O->AttachedEffects != nullptr) O->AttachedEffects->ReleaseAll();
    if (O->Weapon != nullptr) {
      TGPStructure* W = O->Weapon;
      O->Weapon = nullptr;
      // A shot borrows the weapon that fired it: only its carrier releases it.
      if (W->Parent == O) K->ReleaseStructure(3, W);
    }
    if (O->AttachedObjects) O->AttachedObjects->Clear();
    K->ReleaseStructure(2, O);
    // The pool takes an object out of its nation's list, not out of every list: do it here,
    // or the loop would never end.
    if (!Items.empty() && Items.front() == O) Items.erase(Items.begin());
  }
}
