// The object pool: released game objects wait here to be taken again; and the blocks the
// objects are made in.
#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define ZV_POISON(P, N) ASAN_POISON_MEMORY_REGION(P, N)
#define ZV_UNPOISON(P, N) ASAN_UNPOISON_MEMORY_REGION(P, N)
#else
#define ZV_POISON(P, N) ((void)(P), (void)(N))
#define ZV_UNPOISON(P, N) ((void)(P), (void)(N))
#endif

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

// Game objects side by side in 2 MB blocks (a huge page where the system gives one), the
// object made first at the lowest address, so that a level's objects share a few pages
// instead of lying scattered among everything else on the heap. A freed place is the next
// one taken. Under the address sanitizer a free place is poisoned, so that a use of a freed
// object is still caught.
class TObjectBlocks {
 public:
  void* Take() {
    std::lock_guard<std::mutex> Lock(Mutex_);
    if (Free_.empty() && !Grow()) return nullptr;
    void* P = Free_.back();
    Free_.pop_back();
    ZV_UNPOISON(P, Slot);
    return P;
  }
  void Give(void* P) {
    std::lock_guard<std::mutex> Lock(Mutex_);
    ZV_POISON(P, Slot);
    Free_.push_back(P);
  }
  bool Owns(const void* P) const {
    std::lock_guard<std::mutex> Lock(Mutex_);
    const auto* B = static_cast<const char*>(P);
    for (const char* Block : Blocks_)
      if (B >= Block && B < Block + BlockSize) return true;
    return false;
  }

 private:
  static constexpr size_t BlockSize = 2u << 20;
  // Whole cache lines: every object then starts a line, and what a tick reads of it lies in
  // the same lines of every object.
  static constexpr size_t Line = 64;
  static_assert(Line % alignof(TGPObject) == 0);
  static constexpr size_t Slot = (sizeof(TGPObject) + Line - 1) / Line * Line;
  bool Grow() {
    void* Block = std::aligned_alloc(BlockSize, BlockSize);
    if (Block == nullptr) return false;
    madvise(Block, BlockSize, MADV_HUGEPAGE);  // a hint: without it the block still serves
    ZV_POISON(Block, BlockSize);
    Blocks_.push_back(static_cast<char*>(Block));
    const size_t N = BlockSize / Slot;
    Free_.reserve(Free_.size() + N);
    // Taken from the back: the lowest place first.
    for (size_t I = N; I-- > 0;) Free_.push_back(static_cast<char*>(Block) + I * Slot);
    return true;
  }
  mutable std::mutex Mutex_;
  std::vector<char*> Blocks_;
  std::vector<void*> Free_;
};

// Never destroyed: objects are freed until the very end of the process.
TObjectBlocks& ObjectBlocks() {
  static TObjectBlocks* Blocks = new TObjectBlocks;
  return *Blocks;
}

}  // namespace

void* TGPObject::operator new(size_t Size) {
  if (Size == sizeof(TGPObject))
    if (void* P = ObjectBlocks().Take()) return P;
  return ::operator new(Size);
}

void TGPObject::operator delete(void* Object, size_t Size) {
  if (Object == nullptr) return;
  if (Size == sizeof(TGPObject) && ObjectBlocks().Owns(Object)) {
    ObjectBlocks().Give(Object);
    return;
  }
  ::operator delete(Object, Size);
}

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
