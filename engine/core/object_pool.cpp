// The object pool: released game objects wait here to be taken again.
#include <algorithm>
#include <vector>

#include "engine/core/kernel.h"
#include "engine/core/map.h"
#include "engine/core/nation.h"
#include "engine/core/object.h"
#include "engine/resources/general_object.h"
#include "engine/resources/level_stream.h"

namespace {

TGPMap* MapOf(const TGPObject* O) {
  if (O->Kernel != nullptr && O->Kernel->Map != nullptr) return O->Kernel->Map;
  return CurrentMap;
}

}  // namespace

// ---- the pool ----

TStackObject& ObjectPool() {
  static TStackObject Pool;
  return Pool;
}

TStackObject::~TStackObject() { Clear(); }

bool TStackObject::Contains(const TGPObject* Obj) const {
  return std::find(Items.begin(), Items.end(), Obj) != Items.end();
}

TGPObject* TStackObject::GetItem(int32_t Index) const {
  if (Index < 0 || Index >= Count()) RaiseListIndexError(Index);
  return Items[static_cast<size_t>(Index)];
}

TGPObject* TStackObject::Extract(TGPStructure* Owner, int32_t IDClass, bool Limited) {
  TGPStructure* Holder = Owner;
  if (auto* O = dynamic_cast<TGPObject*>(Owner)) Holder = O->GetOwner();
  auto* N = dynamic_cast<TGPNation*>(Holder);
  if (N == nullptr) return nullptr;
  if (Limited && N->MaxObjects != -1 && !(N->MaxObjects > N->NationObjects.Count())) return nullptr;
  for (size_t I = 0; I < Items.size(); ++I) {
    TGPObject* Obj = Items[I];
    if (Obj->IDClass != IDClass) continue;
    Items.erase(Items.begin() + static_cast<std::ptrdiff_t>(I));
    Obj->Pooled = false;
    // A released object comes back active, so it can be released again.
    Obj->Active = true;
    Obj->SetDead(false);
    // A shake restarted while the object was being released must not carry over.
    Obj->Vibration.VibrationActive = false;
    Obj->Vibration.SwitchCount = 0;
    Obj->SetParent(Owner);
    // The object may have served another nation, which may be gone since: it takes its class
    // description and its place from the nation that asks now.
    Obj->SetOwner(N);
    Obj->ClassDescription = N->Classes.ByIDClass(Obj->Kernel != nullptr ? Obj->Kernel->ClassArchive : nullptr, IDClass);
    Obj->Picture = nullptr;
    ApplyEventBindings(N, 2, Obj);
    Obj->ApplyClassDescription();
    if (!(Obj->PlacedRecord && TGPObject::ApplyPlacement != nullptr && TGPObject::ApplyPlacement(Obj)))
      Obj->ResetOrder();
    if (!N->NationObjects.Contains(Obj)) N->NationObjects.Add(Obj);
    return Obj;
  }
  if (dynamic_cast<TGPObject*>(Owner) != nullptr || dynamic_cast<TGPNation*>(Owner) != nullptr)
    return N->CreateObject(100, 100, IDClass, Limited);
  return nullptr;
}

void TStackObject::Recycle(TGPObject* Obj) {
  if (Obj == nullptr || Obj->Pooled) return;
  Obj->RemoveAllEffects();
  Obj->SetParam(111, 0);
  // The silent switch keeps the hitter; a reused object must not inherit it.
  Obj->SetHitter(nullptr);
  Obj->Clear();
  // A carried object leaves its carrier, and a carrier lets go of what it holds, so no list
  // keeps a pooled object.
  if (auto* Carrier = dynamic_cast<TGPObject*>(Obj->Parent)) {
    if (Carrier->AttachedObjects && Carrier->AttachedObjects->Contains(Obj)) Carrier->DetachObject(Obj);
  }
  if (Obj->AttachedObjects) {
    const std::vector<TGPObject*> Carried(Obj->AttachedObjects->begin(), Obj->AttachedObjects->end());
    for (TGPObject* O : Carried) Obj->DetachObject(O);
  }
  Items.push_back(Obj);
  Obj->Pooled = true;
  Obj->ClearOrders();
  if (Obj->Kernel != nullptr) Obj->Kernel->AskMoves.Forget(Obj);
  Obj->RenewHandle();
  if (auto* N = dynamic_cast<TGPNation*>(Obj->GetOwner())) {
    N->NationObjects.Remove(Obj);
    // Every cell, not only the covered ones: a pooled object left in a cell it was moved
    // out of would still be found there, and a ball overlapping its last place would ask
    // to collide with it every tick and never be answered, standing still for good.
    if (TGPMap* M = MapOf(Obj)) M->ForgetObject(Obj);
  }
}

void TStackObject::Clear() {
  std::vector<TGPObject*> Doomed;
  Doomed.swap(Items);
  for (TGPObject* O : Doomed) delete O;
}
