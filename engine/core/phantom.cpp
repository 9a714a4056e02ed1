/*
 * Places, animates, ages and recycles effect sprites. A draw call works out the position, then
 * asks NextFrame for the pattern, and that call may end the phantom's life. Ending goes through
 * SetCarrion to the pool, which takes the phantom out of its parent's list and renews its handle,
 * yet keeps the object for a later Extract. Because a parent can vanish first, its list is reached
 * only while ParentHandle still resolves to the same pointer. InstallEffects connects the pool and
 * the drawing hooks.
 */
#include "engine/core/phantom.h"

#include <algorithm>
#include <typeinfo>

#include "engine/core/behaviour_helpers.h"
#include "engine/core/kernel.h"
#include "engine/core/map.h"
#include "engine/core/mouse.h"
#include "engine/core/object.h"
#include "engine/media/pictures.h"
#include "engine/resources/slides.h"
#include "platform/delphi.h"

namespace {

// May still return null when no map is current; Placement then uses a view offset of 0.
TGPMap* ViewMap(const TGPKernel* K) {
  if (K != nullptr && K->Map != nullptr) return K->Map;
  return CurrentMap;
}

// SetParent and OwnerList share this test, so a phantom joins and leaves the lists of the same
// kinds of parent.
bool KeepsEffects(const TGPStructure* P) {
  return dynamic_cast<const TGPKernel*>(P) != nullptr ||
         dynamic_cast<const TGPMap*>(P) != nullptr || dynamic_cast<const TGPObject*>(P) != nullptr;
}

// The kernel's phantom pool, seen through the pool interface.
class TPhantomPoolAdapter : public TGPStructurePool {
 public:
  // A class argument that is not a TPhantomClass is cast to null, which asks the pool for a plain
  // phantom.
  TGPStructure* Take(TGPStructure* Owner, int32_t IDClass, bool,
                     TGPStructure* PhantomClass) override {
    return PhantomPool().Extract(Owner, IDClass, dynamic_cast<TPhantomClass*>(PhantomClass));
  }
  void Recycle(TGPStructure* S) override {
    if (auto* P = dynamic_cast<TGPPhantom*>(S)) PhantomPool().Recycle(P);
  }
  void Clear() override { PhantomPool().Clear(); }
};

// Draws a game object's effects of one layer. A phantom may end (leave the list) while it
// is drawn: the index then stays where it is.
void DrawObjectEffects(TGPObject* Obj, int32_t Layer) {
  TListStructure* L = Obj->AttachedEffects;
  if (L == nullptr) return;
  for (int32_t I = 0; I < L->Count();) {
    TGPStructure* S = (*L)[I];
    auto* E = dynamic_cast<TGPEffects*>(S);
    if (E != nullptr && E->Layer == Layer && E->Visible) E->DrawRelative(Obj);
    // Compares the slot with the pointer just drawn. If the phantom in slot 0 ends, the one from
    // slot 1 moves down and is drawn next instead of being skipped.
    if (I < L->Count() && (*L)[I] == S) ++I;
  }
}

void DrawMapEffect(TGPStructure* Effect, TGPStructure* Relative) {
  if (auto* E = dynamic_cast<TGPEffects*>(Effect)) E->DrawRelative(Relative);
}

TGPPhantom* MakePlain(TGPStructure* Owner, int32_t IDClass) {
  return new TGPPhantom(Owner, IDClass);
}
TGPPhantom* MakeMove(TGPStructure* Owner, int32_t IDClass) {
  return new TGPPhantomMove(Owner, IDClass);
}

bool EffectsInstalled = false;

}  // namespace

void InstallEffects() {
  if (EffectsInstalled) return;
  EffectsInstalled = true;
  // Static because the pool table keeps working with its address after this function returns.
  static TPhantomPoolAdapter Adapter;
  SetStructurePool(1, &Adapter);
  TGPObject::DrawEffects = &DrawObjectEffects;
  TGPMap::DrawEffect = &DrawMapEffect;
}

// Only the hooks go; phantoms already pooled stay in PhantomPool. Constructing another phantom
// installs everything again.
void UninstallEffects() {
  if (!EffectsInstalled) return;
  EffectsInstalled = false;
  SetStructurePool(1, nullptr);
  TGPObject::DrawEffects = nullptr;
  TGPMap::DrawEffect = nullptr;
}

TPhantomClass* PhantomMoveClass() {
  static TPhantomClass C(typeid(TGPPhantomMove), &MakeMove);
  return &C;
}

TPhantomClass* PlainPhantomClass() {
  static TPhantomClass C(typeid(TGPPhantom), &MakePlain);
  return &C;
}

// ---- the phantom ----

const TPublishedClass& TGPPhantom::Table() {
  // Built once, on the first call. X and Y are written through Wrap16 to suit their 16-bit size,
  // while OffX and OffY keep 32 bits.
  static const TPublishedClass T = [] {
    auto Self = [](const TPublished& O) -> const TGPPhantom& {
      return static_cast<const TGPPhantom&>(O);
    };
    auto Mut = [](TPublished& O) -> TGPPhantom& { return static_cast<TGPPhantom&>(O); };
    std::vector<TPropInfo> P(5);
    P[0].Name = "X";
    P[0].OrdSize = TOrdSize::S16;
    P[0].GetOrd = [Self](const TPublished& O) -> int64_t { return Self(O).GetX(); };
    P[0].SetOrd = [Mut](TPublished& O, int64_t V) { Mut(O).SetX(plat::Wrap16(V)); };
    P[1].Name = "Y";
    P[1].OrdSize = TOrdSize::S16;
    P[1].GetOrd = [Self](const TPublished& O) -> int64_t { return Self(O).GetY(); };
    P[1].SetOrd = [Mut](TPublished& O, int64_t V) { Mut(O).SetY(plat::Wrap16(V)); };
    P[2].Name = "OffX";
    P[2].GetOrd = [Self](const TPublished& O) -> int64_t { return Self(O).OffX; };
    P[2].SetOrd = [Mut](TPublished& O, int64_t V) { Mut(O).OffX = static_cast<int32_t>(V); };
    P[3].Name = "OffY";
    P[3].GetOrd = [Self](const TPublished& O) -> int64_t { return Self(O).OffY; };
    P[3].SetOrd = [Mut](TPublished& O, int64_t V) { Mut(O).OffY = static_cast<int32_t>(V); };
    P[4].Name = "Carrion";
    P[4].Kind = TPropKind::Boolean;
    P[4].OrdSize = TOrdSize::U8;
    P[4].EnumNames = {"False", "True"};
    P[4].GetOrd = [Self](const TPublished& O) -> int64_t { return Self(O).Carrion ? 1 : 0; };
    // Goes through the setter, so writing True here really sends the phantom back to the pool.
    P[4].SetOrd = [Mut](TPublished& O, int64_t V) { Mut(O).SetCarrion(V != 0); };
    return TPublishedClass("TGPPhantom", nullptr, std::move(P));
  }();
  return T;
}

TGPPhantom::TGPPhantom(TGPStructure* Parent, int32_t IDClass) : TGPEffects(Parent, IDClass) {
  // Any phantom in play has a pool to go back to.
  InstallEffects();
  // The base constructors could not reach these overrides.
  TGPPhantom::SetParent(Parent);
  // Without a description, placement mode and life keep their defaults.
  if (Effect != nullptr) {
    PlacementMode = Effect->SystemCoordinate;
    TimeLife = Effect->TimeLifes;
  }
}

// Leaves whichever container holds the phantom, so neither the pool nor a living parent's list
// keeps a dangling pointer.
TGPPhantom::~TGPPhantom() {
  if (Pooled)
    PhantomPool().Forget(this);
  else if (TListStructure* L = OwnerList())
    L->Remove(this);
}

// The handle is compared before KeepsEffects looks at the object, because a dynamic_cast on a
// freed parent would be undefined.
TListStructure* TGPPhantom::OwnerList() const {
  if (Parent == nullptr || ResolveHandle(ParentHandle) != Parent || !KeepsEffects(Parent))
    return nullptr;
  return Parent->AttachedEffects;
}

// The handle is recorded together with the pointer, so later code can tell this parent from
// another object at the same address. AddUnique matters because Revive passes the same parent
// again, possibly for a phantom still in its list.
void TGPPhantom::SetParent(TGPStructure* P) {
  TGPStructure::SetParent(P);
  ParentHandle = P != nullptr ? P->Handle() : 0;
  if (P != nullptr && KeepsEffects(P) && P->AttachedEffects != nullptr)
    P->AttachedEffects->AddUnique(this);
}

// Carrion stays true during the hand-over, so a nested call with true returns at once. It is
// cleared at the end, which relies on the release keeping the object alive, as the pool does.
void TGPPhantom::SetCarrion(bool V) {
  if (V == Carrion) return;
  Carrion = V;
  // A phantom already in the pool is not handed over (and announced) again.
  if (V && !Pooled) {
    if (TGPKernel* K = EffectKernel())
      K->ReleaseStructure(1, this);
    else
      PhantomPool().Recycle(this);
  }
  Carrion = false;
}

void TGPPhantom::SetParam(int32_t Code, int32_t V) {
  switch (Code) {
    case 1:
      OrbitAngle = V;
      break;
    case 2:
      SetX(plat::Wrap16(V));
      break;
    case 3:
      SetY(plat::Wrap16(V));
      break;
    case 4:
      RadiusX = V;
      break;
    case 5:
      RadiusY = V;
      break;
    case 6:
      // Only the low byte counts: 256 hides the phantom, 1 shows it.
      Visible = (V & 0xFF) != 0;
      if (Visible) {
        PhantomPool().Revive(this);
        Frame = 0;
      }
      break;
    case 7:
      TimeLife = V;
      break;
    case 8:
      PlacementMode = static_cast<uint8_t>(V);
      break;
    case 9:
      OffX = V;
      break;
    case 10:
      OffY = V;
      break;
    default:
      break;
  }
}

// Rewinds the animation only; the life counter keeps its value, and ResetForReuse is what clears
// it.
void TGPPhantom::Restart() {
  Frame = 0;
  Carrion = false;
}

void TGPPhantom::SetSlide(TOneEffects* S) {
  // Setting the same description again changes nothing, so a life or placement mode given through
  // SetParam survives it.
  if (S == nullptr || S == Effect) return;
  TGPEffects::SetSlide(S);
  PlacementMode = S->SystemCoordinate;
  TimeLife = S->TimeLifes;
}

void TGPPhantom::ResetForReuse() {
  // The picture may come from a registry that a level change has replaced since.
  Picture = nullptr;
  Alive = true;
  Visible = true;
  Carrion = false;
  LifeCounter = 0;
  RollCounter = 0;
  Frame = 0;
  OrbitAngle = 0;
  RadiusX = RadiusY = 0;
  OffX = OffY = 0;
  AttachMode = 0;
  Layer = 1;
  Vibration.VibrationOffsetX = Vibration.VibrationOffsetY = 0;
  // Effect itself is kept, as Extract has matched the class number, and it supplies the starting
  // placement and life again.
  PlacementMode = Effect != nullptr ? Effect->SystemCoordinate : 0;
  TimeLife = Effect != nullptr ? Effect->TimeLifes : 0;
}

// Not a plain getter: each call advances the animation clock and, in some styles, the life, so a
// drawing calls it once.
int32_t TGPPhantom::NextFrame() {
  if (Effect == nullptr) return Frame;
  const int32_t Width = Effect->LinesWidth;
  // SetCarrion may already have put the phantom in the pool when the next two lines run. The
  // object still exists, and ResetForReuse sets Alive again when it is handed out.
  auto End = [this] {
    SetCarrion(true);
    Alive = false;
    LifeCounter = 0;
  };
  switch (Effect->StyleImposition) {
    // RollTicks of 0 freezes the picture on its current frame. This style does not count life
    // here.
    case siNo:
      if (RollTicks != 0 && RollFrameClock(RollCounter, RollTicks))
        Frame = Frame < Width - 1 ? Frame + 1 : 0;
      return Frame;
    // The sheet has LinesHeight phases of Width patterns, one for each row of the owner. With
    // Width 8, Frame 2 and AnimationRow 3 the pattern is 8 * 2 + 3 = 19. The row is added only if
    // the owner's slide has the same width, and without a living object as parent the result is 0.
    case siScaling: {
      if (RollFrameClock(RollCounter, RollTicks))
        Frame = Frame < Effect->LinesHeight - 1 ? Frame + 1 : 0;
      auto* O = dynamic_cast<TGPObject*>(Parent);
      if (O == nullptr || ResolveHandle(ParentHandle) != Parent) return 0;
      int32_t F = Width * Frame;
      if (O->Slide != nullptr && O->Slide->LinesWidth == Width) F += O->AnimationRow;
      return F;
    }
    case siStandart:
      TickLife();
      if (RollFrameClock(RollCounter, RollTicks)) {
        if (Frame < Width - 1) {
          ++Frame;
        } else if (static_cast<int64_t>(TimeLife) - static_cast<int64_t>(LifeCounter) < Width - 1) {
          End();
        } else {
          Frame = 0;
        }
      }
      return Frame;
    case siOffset:
      TickLife();
      if (RollFrameClock(RollCounter, RollTicks)) Frame = Frame < Width - 1 ? Frame + 1 : 0;
      return Frame;
  }
  return Frame;
}

// Returns the point without shake or sinking, which the callers add. It can also change state: the
// free orbit advances its angle, and the scaling style attaches itself again.
TPoint TGPPhantom::Placement(TGPStructure* Owner, bool OnSurface) {
  const TGPMap* M = ViewMap(EffectKernel());
  const int32_t VX = M != nullptr ? M->GetViewX() : 0;
  const int32_t VY = M != nullptr ? M->GetViewY() : 0;
  const int32_t SW = Effect != nullptr ? Effect->PatternWidth : 0;
  const int32_t SH = Effect != nullptr ? Effect->PatternHeight : 0;
  if (PlacementMode == 1) {
    auto* O = dynamic_cast<TGPObject*>(Owner);
    // A phantom of the kernel has screen coordinates already, so the view offset is not
    // subtracted.
    if (!OnSurface && dynamic_cast<TGPKernel*>(Owner) != nullptr) return TPoint{GetX(), GetY()};
    if (!OnSurface && O != nullptr) {
      // The half sizes centre the effect on its owner: 64 against 32 pixels gives 16. The angle
      // follows the owner's animation row, less 32 units, an eighth of a turn. With DirectionStep
      // 16, row 4 and OrbitAngle 0 it is 64 - 32 = 32.
      return RotatePoint(
          O->GetX() - VX, O->GetY() - VY, RadiusX, RadiusY, O->PatternWidth / 2 - SW / 2,
          O->PatternHeight / 2 - SH / 2,
          static_cast<int32_t>(plat::Trunc(OrbitAngle)) + O->AnimationRow * O->DirectionStep - 32);
    }
    const TPoint P =
        RotatePointF(GetX() - VX, GetY() - VY, RadiusX, RadiusY, SW / 2, SH / 2, OrbitAngle);
    // Advanced after the point is computed, so the starting angle is drawn first and the speed
    // depends on how often the phantom is drawn.
    OrbitAngle += Effect != nullptr ? Effect->fiReal : 0.0;
    return P;
  }
  // Placement modes other than the orbit are the imposition placement.
  const TStyleImposition Style = Effect != nullptr ? Effect->StyleImposition : siNo;
  switch (Style) {
    case siNo:
      return TPoint{GetX(), GetY()};
    case siScaling:
      if (OnSurface) return TPoint{GetPerspectiveX(), GetPerspectiveY()};
      // Repeated on each draw before X and Y are read, and only while the parent is still the one
      // recorded.
      if (ResolveHandle(ParentHandle) == Parent) SetAttachMode(Parent, AttachMode);
      return TPoint{GetX() - VX, GetY() - VY};
    case siStandart:
      return TPoint{GetX() - VX, GetY() - VY};
    case siOffset:
      // Measured from the top-left of the owner's bounds: X 100, Left 4, OffX 10 and a view at 20
      // give 94. Once the parent is gone the phantom's own position is used.
      if (auto* O = dynamic_cast<TGPObject*>(Parent);
          O != nullptr && ResolveHandle(ParentHandle) == Parent)
        return TPoint{O->GetX() + OffX + O->Bounds.Left - VX,
                      O->GetY() + OffY + O->Bounds.Top - VY};
      return TPoint{GetX() - VX, GetY() - VY};
  }
  return TPoint{GetX(), GetY()};
}

// The callers pass the point without the owner's shake, so the hover area stays steady while the
// picture trembles. All four edges count as inside.
void TGPPhantom::HoverTest(int32_t PX, int32_t PY) {
  if (Effect == nullptr || Effect->VisibleForCursor != 1) return;
  if (GlobalMouseX >= PX && GlobalMouseX <= PX + PatternWidth && GlobalMouseY >= PY &&
      GlobalMouseY <= PY + PatternHeight)
    SetCursorKind(4, this);
}

void TGPPhantom::DrawRelative(TGPStructure* Owner) {
  if (!Visible || Carrion) return;
  if (Picture == nullptr) Picture = GetPicture();
  const int32_t DX = Owner != nullptr ? Owner->Vibration.VibrationOffsetX : 0;
  const int32_t DY = Owner != nullptr ? Owner->Vibration.VibrationOffsetY : 0;
  // Position and sinking are taken before NextFrame, which resets LifeCounter when the phantom
  // ends; the last frame would otherwise jump back up.
  TPoint P = Placement(Owner, false);
  P.Y += SinkOffset();
  try {
    // Without its picture the phantom still lives its life, so it ends and leaves its owner.
    const int32_t F = NextFrame();
    TGPKernel* K = EffectKernel();
    if (Picture != nullptr && K != nullptr && K->BackSurface != nullptr)
      Picture->Draw(K->BackSurface, P.X + DX, P.Y + DY, F);
  } catch (...) {
    // Hidden after a failure, so the next frame returns at the top instead of throwing again. The
    // exception still reaches the caller.
    Visible = false;
    throw;
  }
  if (Picture != nullptr) HoverTest(P.X, P.Y);
}

void TGPPhantom::DrawOnSurface(TGPStructure* Owner, TDirectDrawSurface* Surface) {
  if (!Visible || Carrion) return;
  Picture = GetPicture();
  // Returns before TickLife, so here, unlike in DrawRelative, a phantom without a picture does not
  // age.
  if (Picture == nullptr) return;
  const int32_t DX = Owner != nullptr ? Owner->Vibration.VibrationOffsetX : 0;
  const int32_t DY = Owner != nullptr ? Owner->Vibration.VibrationOffsetY : 0;
  // The surface rendering is always placed as for a phantom without owner.
  const TPoint P = Placement(nullptr, true);
  const TGPMap* M = ViewMap(EffectKernel());
  const TRect View = M != nullptr ? M->GetViewRect() : Rect(0, 0, 800, 600);
  TRect Overlap;
  if (IntersectRect(Overlap, ::Bounds(P.X, P.Y, PatternWidth, PatternHeight), View)) {
    try {
      const int32_t F = NextFrame();
      Picture->Draw(Surface, P.X + DX, P.Y + DY, F);
    } catch (...) {
      Visible = false;
      throw;
    }
    HoverTest(P.X, P.Y);
  }
  // Runs for a phantom outside the view too: its animation stands still there, but its life goes
  // on.
  TickLife();
}

// Grows in step with the life used: a height of 40 at tick 25 of 100 gives 10 pixels. A life of 0
// means no limit to divide by, so there is no sinking.
int32_t TGPPhantomMove::SinkOffset() const {
  if (TimeLife == 0 || Effect == nullptr) return 0;
  return static_cast<int32_t>(plat::Trunc(static_cast<double>(Effect->PatternHeight) *
                                          static_cast<double>(LifeCounter) / TimeLife));
}

// ---- the pool ----

TStackPhantom& PhantomPool() {
  // The handle table must outlive the pool, whose phantoms give their handles back.
  (void)ResolveHandle(1);
  // Function statics are destroyed in reverse order of construction, so the call above has to come
  // before this line.
  static TStackPhantom Pool;
  return Pool;
}

TGPPhantom* ResolvePhantom(TGPHandle H) {
  // Every frame, for every phantom of the side panel: an exact type check first.
  TGPStructure* S = ResolveHandle(H);
  // The null test protects typeid, which throws on a null pointer; the dynamic_cast handles
  // derived phantoms such as TGPPhantomMove.
  auto* P = S != nullptr && typeid(*S) == typeid(TGPPhantom) ? static_cast<TGPPhantom*>(S) : dynamic_cast<TGPPhantom*>(S);
  // Recycling gives a pooled phantom a new handle that does resolve, so the pooled flag is checked
  // as well.
  return P != nullptr && !P->IsPooled() ? P : nullptr;
}

TStackPhantom::~TStackPhantom() { Clear(); }

TGPPhantom* TStackPhantom::GetItem(int32_t I) const {
  if (I < 0 || I >= Count()) RaiseListIndexError(I);
  return Items[static_cast<size_t>(I)];
}

bool TStackPhantom::Contains(const TGPStructure* P) const {
  return std::find(Items.begin(), Items.end(), P) != Items.end();
}

// Takes the first match in pool order. The handle is not renewed here: the one given at recycling
// becomes the handle of the new use.
TGPPhantom* TStackPhantom::Extract(TGPStructure* Owner, int32_t IDClass,
                                   const TPhantomClass* PhantomClass) {
  const TPhantomClass* Wanted = PhantomClass != nullptr ? PhantomClass : PlainPhantomClass();
  for (size_t I = 0; I < Items.size(); ++I) {
    TGPPhantom* P = Items[I];
    // The class asked for matters too: a plain phantom does not sink like a moving one.
    if (P->IDClass != IDClass || !Wanted->IsClassOf(P)) continue;
    Items.erase(Items.begin() + static_cast<std::ptrdiff_t>(I));
    // Cleared before SetParent, so the phantom has left the pool by the time it joins the owner's
    // list.
    P->Pooled = false;
    P->ResetForReuse();
    P->SetCarrion(false);
    P->Visible = true;
    P->SetParent(Owner);
    P->Restart();
    return P;
  }
  return Wanted->Make(Owner, IDClass);
}

void TStackPhantom::Recycle(TGPPhantom* P) {
  if (P == nullptr || P->Pooled) return;
  // OwnerList gives null for a parent that is gone, and then there is no list to leave.
  if (TListStructure* L = P->OwnerList()) L->Remove(P);
  Items.push_back(P);
  P->Pooled = true;
  // References kept across frames now read as gone.
  P->RenewHandle();
}

// Unlike Extract this resets neither life, offsets nor orbit. A phantom that is not pooled is
// simply attached to its parent again. Old handles stay stale, since recycling has replaced them.
void TStackPhantom::Revive(TGPPhantom* P) {
  if (P == nullptr) return;
  // A parent that went away (or back to its own pool) since cannot take the phantom again.
  if (P->Parent != nullptr && ResolveHandle(P->ParentHandle) != P->Parent) return;
  auto It = std::find(Items.begin(), Items.end(), P);
  if (It != Items.end()) {
    Items.erase(It);
    P->Pooled = false;
  }
  P->SetCarrion(false);
  P->SetParent(P->Parent);
}

// Called from the destructor, so it only drops the pointer and must not delete.
void TStackPhantom::Forget(TGPPhantom* P) {
  Items.erase(std::remove(Items.begin(), Items.end(), P), Items.end());
}

void TStackPhantom::Clear() {
  std::vector<TGPPhantom*> Doomed;
  // Empties Items before the deletes, so no destructor works on the vector being walked.
  Doomed.swap(Items);
  for (TGPPhantom* P : Doomed) {
    // With the flag off and no parent, the destructor neither searches the pool nor touches a
    // parent's list.
    P->Pooled = false;
    // Its parent may be gone already; a pooled phantom is in no list.
    P->Parent = nullptr;
    delete P;
  }
}
