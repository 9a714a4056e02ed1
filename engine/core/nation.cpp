#include "engine/core/nation.h"

#include "engine/core/kernel.h"
#include "engine/core/map.h"
#include "engine/core/object.h"
#include "engine/resources/slides.h"

TRegistryContext RegistryContextOf(const TGPKernel* K) {
  TRegistryContext C;
  if (K == nullptr) return C;
  C.ClassArchive = K->ClassArchive;
  C.MainArchive = K->MainArchive;
  C.ColorKey = static_cast<uint32_t>(K->ColorKey);
  C.Kernel = K;
  return C;
}

TGPNation::TGPNation(TGPKernel* Kernel, int32_t IDClass) : TGPStructure(Kernel, IDClass) {
  if (Kernel != nullptr) Kernel->Nations->Add(this);
  Crowd = std::make_unique<TGPCrowd>(GetOwner(), 0);
  ResetImages();
  MaxObjects = -1;
}

TGPNation::~TGPNation() = default;

void TGPNation::Move(int32_t Pass, const TRect& Rect, TListGPObject* List) {
  // The count is read again each time: objects made during the loop move in this pass too.
  for (int32_t I = 0; I < NationObjects.Count(); ++I) {
    TGPObject* O = NationObjects[I];
    const TGPHandle Before = O->Handle();
    O->Move(Pass, Rect, List);
    // An object released during its move has left the list: the next one now sits at its
    // index and must not be skipped. The pool may hand the same object straight back to this
    // nation (a new handle, appended at the end): that is a new object, moved when reached.
    if (O->Handle() != Before) {
      I -= 1;
      continue;
    }
    if (I < NationObjects.Count() && NationObjects[I] == O) continue;
    const int32_t J = NationObjects.IndexOf(O);
    I = J >= 0 ? J : I - 1;
  }
}

void TGPNation::Draw(bool /*Flag*/) {
  // Drawing must survive an object leaving the list (a rule or an effect releasing it), and
  // allocates nothing: walk by index and stay on the index when the object left.
  for (int32_t I = 0; I < NationObjects.Count(); ++I) {
    TGPObject* O = NationObjects[I];
    if ((O->KindFlags & ObjectKind::Held) != 0 && O->Parent != nullptr && O->Parent != this) continue;
    O->Draw(true);
    if (I < NationObjects.Count() && NationObjects[I] != O) --I;
  }
}

bool TGPNation::CanAddObject() const { return MaxObjects == -1 || NationObjects.Count() < MaxObjects; }

TGPObject* TGPNation::SpawnObject(int32_t X, int32_t Y, int32_t IDClass, bool Snap, bool CheckLimit) {
  if (MaxObjects != -1 && NationObjects.Count() >= MaxObjects && CheckLimit) return nullptr;
  if (IDClass == -1 || Kernel == nullptr) return nullptr;
  auto* Obj = dynamic_cast<TGPObject*>(Kernel->AllocStructure(2, this, IDClass, CheckLimit, nullptr));
  if (Obj == nullptr) return nullptr;
  if (Snap) {
    X &= ~63;
    Y &= ~63;
    Obj->SetX(X - Obj->Bounds.Left);
    Obj->SetY(Y - Obj->Bounds.Top);
  } else {
    Obj->SetX(X);
    Obj->SetY(Y);
  }
  if (!Obj->SlideValid) {
    // The object is listed by this nation already: give it back to the pool rather than
    // freeing it under the lists that hold it.
    ObjectPool().Recycle(Obj);
    return nullptr;
  }
  if (!NationObjects.Contains(Obj)) NationObjects.Add(Obj);
  if (Kernel->Map != nullptr) Kernel->Map->PlaceObject(nullptr, Obj);
  if (OnObjectCreated) OnObjectCreated(this, Obj);
  Obj->SetParam(111, 0);
  return Obj;
}

TGPObject* TGPNation::CreateObject(int32_t X, int32_t Y, int32_t IDClass, bool CheckLimit) {
  if (MaxObjects != -1 && NationObjects.Count() >= MaxObjects && CheckLimit) return nullptr;
  auto* Obj = new TGPObject(this, IDClass);
  Obj->SetX(X);
  Obj->SetY(Y);
  Obj->SetOwner(this);
  if (!Obj->SlideValid) {
    delete Obj;
    return nullptr;
  }
  NationObjects.Add(Obj);
  ApplyEventBindings(this, 2, Obj);
  if (OnObjectCreated) OnObjectCreated(this, Obj);
  Obj->SetParam(111, 0);
  return Obj;
}

TGPObject* TGPNation::FindObject(int32_t IDClass) const {
  for (TGPObject* O : NationObjects)
    if (O->IDClass == IDClass) return O;
  return nullptr;
}

void TGPNation::SetMaxObjects(int32_t N) {
  if (N == MaxObjects) return;
  if (N >= 0 && Kernel != nullptr) {
    while (NationObjects.Count() > N) {
      TGPObject* O = NationObjects.First();
      Kernel->ReleaseStructure(2, O);
      NationObjects.Remove(O);  // in case the pool did not take it out
    }
  }
  MaxObjects = N;
}

TPictureCollectionItem* TGPNation::GetPicture(TOneSlide* Slide) {
  if (Pictures == nullptr || Slide == nullptr || !Slide->HasPicture()) return nullptr;
  return Pictures->GetUnitPicture(RegistryContextOf(Kernel), Slide);
}

void TGPNation::Clear() {
  while (!NationObjects.IsEmpty()) {
    TGPObject* O = NationObjects.First();
    if (Kernel != nullptr) Kernel->ReleaseStructure(2, O);
    NationObjects.Remove(O);
  }
  TGPStructure::Clear();
}

void TGPNation::Reset() {
  NationObjects.ReleaseAll();
  Crowd->ClearSelection();
  ResetImages();
  Classes.Clear();
}

void TGPNation::ResetImages() {
  Pictures = std::make_unique<TDXRegisterAnimate>(Kernel != nullptr ? Kernel->DrawDevice : nullptr);
}

TGPNation* TListNation::GetItem(int32_t I) const {
  if (I < 0 || I >= Count()) RaiseListIndexError(I);
  return Items[static_cast<size_t>(I)];
}

void TListNation::Remove(TGPNation* N) {
  auto It = std::find(Items.begin(), Items.end(), N);
  if (It != Items.end()) Items.erase(It);
}

void TListNation::ResetAll() {
  for (TGPNation* N : Items) N->Reset();
  Items.clear();
}

void TListNation::FreeAll() {
  const std::vector<TGPNation*> All = Items;
  for (TGPNation* N : All) N->Clear();
  for (TGPNation* N : All) delete N;
  Items.clear();
}

void TListNation::ResetImages() {
  for (TGPNation* N : Items) N->ResetImages();
}
