#include "engine/core/object_list.h"

#include <algorithm>

#include "engine/core/kernel.h"
#include "engine/core/object.h"
#include "engine/core/structure.h"

TGPObject* TListGPObject::Get(int32_t Index) const {
  if (Index < 0 || Index >= Count()) RaiseListIndexError(Index);
  return Items[static_cast<size_t>(Index)];
}

void TListGPObject::RaiseIndexError(int32_t Index) { RaiseListIndexError(Index); }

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
