/*
 * Builds, moves, draws and retires a game object that is animated from slides and configured by
 * its class description. Construction loads the description first, then the slide it names.
 * Position, speed and velocity are 16.16 fixed point: direction and speed yield the velocity, and
 * the step methods add that to the position. Move picks a frame, ages the object and runs its
 * current order, while Draw places the picture relative to the map's view. Death or deactivation
 * hands the object back to the kernel's pool, possibly in the middle of a tick, so Pooled is
 * tested again between the stages of Move.
 */
#include "engine/core/object.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "engine/core/behaviour_helpers.h"
#include "engine/core/kernel.h"
#include "engine/core/map.h"
#include "engine/core/nation.h"
#include "engine/media/pictures.h"
#include "engine/core/object_tuning.h"
#include "engine/core/orders.h"
#include "engine/media/tool_unit.h"
#include "engine/resources/general_object.h"
#include "engine/resources/level_stream.h"
#include "engine/resources/slides.h"
#include "platform/delphi.h"
#include "platform/format.h"

TWorldTuning WorldTuning;

// Difficulty is clamped to 1..3 before it becomes an index, so 0 reads the first entry of
// SuperSpeedup and 7 the third.
double SpeedupFactor() {
  const int32_t D = std::clamp(WorldTuning.Difficulty, 1, 3);
  return SuperSpeedup[static_cast<size_t>(D - 1)];
}

double SpinFactor() {
  static constexpr double Factors[3] = {1.3, 1.6, 2.0};
  return Factors[std::clamp(WorldTuning.Difficulty, 1, 3) - 1];
}

// Converts to 16.16 fixed point: 1.5 becomes 98304. Values from 32768 up do not fit the 32-bit
// result.
int32_t ToFixed(double V) { return plat::CheckedNarrow<int32_t>(plat::Round(V * 65536.0)); }

// These hooks start out null, and the calls made here test for that first, so an object works
// without any of them installed.
void (*TGPObject::RunScriptSection)(TGPObject*, TScriptSection) = nullptr;
void (*TGPObject::LoadScript)(TGPObject*) = nullptr;
void (*TGPObject::FireWeapon)(TGPObject*) = nullptr;
bool (*TGPObject::ApplyPlacement)(TGPObject*) = nullptr;
void (*TGPObject::DrawFrame)(TGPObject*, int32_t, int32_t, int32_t) = nullptr;
void (*TGPObject::DrawEffects)(TGPObject*, int32_t) = nullptr;

namespace {

// True for slides whose bounds depend on the animation row. SetBoundsForRow then widens the base
// rectangle by IncSize and IncSizeH for each row.
bool GrownBounds(const TOneSlide* S) {
  return S->StyleAniSprite == TStyleAniSprite::swSize || (S->LinesWidth > 1 && S->LinesHeight != 1);
}

// The kernel's own map wins over the global CurrentMap. The result can still be null, so callers
// must test it.
TGPMap* MapOf(const TGPObject* O) {
  if (O->Kernel != nullptr && O->Kernel->Map != nullptr) return O->Kernel->Map;
  return CurrentMap;
}

}  // namespace

// ---- construction ----

TGPObject::TGPObject(TGPStructure* Owner, int32_t IDClass) : TGPMoveSprite(Owner, IDClass) {
  // Owner and Kernel have to be set before LoadClass, which finds the description through the
  // owning nation and the kernel's class archive.
  this->Owner = Owner;
  if (Owner != nullptr) Kernel = Owner->Kernel;
  AttachedEffects = &EffectsList;
  LoadClass(IDClass);
  TStructureSlide* Set = AnimateObjects().GetSlides(Kernel != nullptr ? Kernel->ClassArchive : nullptr, IDClass);
  if (Set != nullptr && ClassDescription != nullptr) {
    SlideSet = &Set->Slides;
    SetSlideIndex(ClassDescription->DefaultSlide);
  } else {
    // A class without slides or without a description is refused: the nation drops it.
    SlideValid = false;
  }
  // Has to come after SetSlideIndex, which puts the column back to 0.
  if (Slide != nullptr) AnimationColumn = Slide->AnimationSprite;
  if (ClassDescription != nullptr) Rotate = ClassDescription->Rotate;
  if (Rotate != 0 && Slide != nullptr) AnimationRow = Slide->LinesWidth * Angle / 256;
  Active = true;
  DriftX = 0.6;
  DriftY = -0.6;
  DGCA = 1.0;
  DGCB = 1.0;
  if (ClassDescription != nullptr) Toughness = ClassDescription->Toughness;
  const TGPMap* M = MapOf(this);
  // Without a map, or with a cell size that is not positive, 64 pixels stand in, which also keeps
  // the divisions below from dividing by zero.
  const int32_t Cell = (M != nullptr && M->CellSize > 0) ? M->CellSize : 64;
  const int64_t SX = plat::Round(static_cast<double>(PatternWidth) / Cell);
  const int64_t SY = plat::Round(static_cast<double>(PatternHeight) / Cell);
  if (SX > 255 || SY > 255) plat::RaiseRangeError();
  // An object covers at least one cell each way. With 64-pixel cells a pattern 100 wide gives
  // 1.56, rounded to 2, while one 20 wide gives 0.31, rounded to 0 and raised to 1.
  CellSpanX = static_cast<uint8_t>(SX <= 0 ? 1 : SX);
  CellSpanY = static_cast<uint8_t>(SY <= 0 ? 1 : SY);
  BehaviourTicks = 100;
  FrameIndex = 0;
  Angle = 0;
}

TGPObject::~TGPObject() {
  if (AttachedEffects != nullptr) {
    AttachedEffects->ReleaseAll();
    AttachedEffects = nullptr;
  }
  AttachedObjects.reset();
  // The link is cleared only while it still names this object; a record that has since been linked
  // to another object keeps that link.
  if (PlacedRecord && PlacedRecord->Link == this) PlacedRecord->Link = nullptr;
  PlacedRecord.reset();
  UnmountWeapon();
  ClearOrders();
}

TGPNation* TGPObject::OwnerNation() const {
  // Asked for every object on every frame: the owner is nearly always a plain nation, which
  // an exact type check settles without the cost of a cast through the hierarchy.
  if (Owner != nullptr && typeid(*Owner) == typeid(TGPNation)) return static_cast<TGPNation*>(Owner);
  // Reached for a null owner, a class derived from TGPNation or an owner of another kind. The cast
  // gives null when the owner is no nation, and callers must allow for that.
  return dynamic_cast<TGPNation*>(Owner);
}

// Leaves ClassDescription null when there is no owning nation or no such class, which makes the
// constructor mark the object invalid. The script is loaded last because ApplyClassDescription
// sets the ProcessingEvents flag tested here.
void TGPObject::LoadClass(int32_t Id) {
  TGPNation* N = OwnerNation();
  ClassDescription = N != nullptr ? N->Classes.ByIDClass(Kernel != nullptr ? Kernel->ClassArchive : nullptr, Id) : nullptr;
  if (ClassDescription == nullptr) return;
  ApplyClassDescription();
  if (ProcessingEvents && !ClassDescription->MDName.empty() && LoadScript != nullptr) LoadScript(this);
}

void TGPObject::ApplyClassDescription() {
  TGPGeneralObject* D = ClassDescription;
  if (D == nullptr) return;
  // Mounts the weapon that CurrentWeapon selects, provided the index lies within both the declared
  // size and the list's real length. It runs once before and once after ParseWeaponList; the
  // second mount gives back the weapon of the first.
  auto MountFromList = [&] {
    if (D->ConnectWeapon && D->SizeWeapon > 0 && D->CurrentWeapon >= 0 && D->CurrentWeapon < D->SizeWeapon &&
        D->CurrentWeapon < static_cast<int32_t>(D->WeaponList.size())) {
      MountWeapon(D->WeaponList[static_cast<size_t>(D->CurrentWeapon)]);
    }
  };
  MountFromList();
  BehaviourTicks = D->TicksPerRotate;
  CPBMoving = D->CPBMoving;
  ProcessingEvents = D->ProcessingEvents;
  Toughness = D->Toughness;
  // The limits must be stored before the speed, because StoreSpeed clamps to them. A MinSpeed of 3
  // is kept as 2.0.
  SetDGCMinSpeed(D->MinSpeed / 1.5);
  SetDGCMaxSpeed(D->MaxSpeed / 1.5);
  SetAcceleration(D->MaxSpeedUp / 1.5);
  SetDGCSpeed(D->AddParamInt1);
  // The random part is added to the speed as stored by the line above, so to a value already
  // limited. The sum goes through StoreSpeed again and cannot pass the maximum unless a kernel
  // velocity handler decides otherwise.
  SetDGCSpeed(plat::Random(D->AddParamInt1) + GetDGCSpeed());
  D->ParseWeaponList();
  MountFromList();
  BehaviourTicks = D->TicksPerRotate;
  CPBMoving = D->CPBMoving;
  ProcessingEvents = D->ProcessingEvents;
  Toughness = D->Toughness;
  // Counted down by Move: 0 means death on the first tick, and a negative value or one from 65535
  // up never runs out.
  Lifetime = D->AddParamInt4;
}

void TGPObject::MountWeapon(int32_t Number) {
  // Mounting again returns the weapon already mounted, so none is left behind with its skin.
  UnmountWeapon();
  if (Kernel == nullptr) return;
  Weapon = Kernel->AllocStructure(3, this, Number, false, nullptr);
}

void TGPObject::UnmountWeapon() {
  if (Weapon == nullptr) return;
  TGPStructure* W = Weapon;
  // Cleared before the release, so that a call coming back here meanwhile finds no weapon to give
  // back twice.
  Weapon = nullptr;
  // A shot only names the weapon that fired it; the carrier alone gives it back.
  if (Kernel != nullptr && W->Parent == this) Kernel->ReleaseStructure(3, W);
}

// ---- slides, frames, bounds ----

int32_t TGPObject::SlideCondition() const { return Slide != nullptr ? Slide->IDCondition : 0; }
int32_t TGPObject::GetOrdDefault() const { return Slide != nullptr ? Slide->Type_Ord_Default : 0; }
int32_t TGPObject::GetSlideOrdDefault() const { return Slide != nullptr ? Slide->Ord_Default : 0; }
int32_t TGPObject::SlideBehaviourParam() const { return Slide != nullptr ? Slide->BehaviourParam : 0; }
// Writes into the slide description itself, not into the object, so everything else that points to
// the same slide sees the new value.
void TGPObject::SetSlideBehaviourParam(int32_t P) {
  if (Slide != nullptr) Slide->BehaviourParam = P;
}

bool TGPObject::SuppressesShakeOffsets() const {
  return ClassDescription != nullptr && (ClassDescription->AddParamInt3 & 2) != 0;
}

// With base edges 10 and 20 and an IncSize of 2, row 3 spans 4 to 26. Slides that do not grow keep
// the base rectangle in every row.
void TGPObject::SetBoundsForRow(int32_t R) {
  const TOneSlide* S = Slide;
  if (S == nullptr) return;
  if (GrownBounds(S)) {
    Bounds = Rect(S->BaseLeft - S->IncSize * R, S->BaseTop - S->IncSizeH * R, S->BaseRight + S->IncSize * R,
                  S->BaseBottom + S->IncSizeH * R);
  } else {
    Bounds = Rect(S->BaseLeft, S->BaseTop, S->BaseRight, S->BaseBottom);
  }
}

void TGPObject::SetSlide(TOneSlide* S) {
  if (S == nullptr || S == Slide) return;
  TGPSprite::SetSlide(S);
  // RollTicks is a single byte, so HTicksPerChange may be at most 127 (giving 254); 128 raises a
  // range error.
  const int32_t Ticks = 2 * static_cast<int32_t>(S->HTicksPerChange);
  if (Ticks > 255) plat::RaiseRangeError();
  RollTicks = static_cast<uint8_t>(Ticks);
  // A slide of 0 frames per line would divide by zero; it has no directions to step through.
  DirectionStep = (S->LinesWidth == 1 || S->LinesWidth <= 0) ? 255 : static_cast<uint8_t>(256 / S->LinesWidth);
  SetPatternWidth(S->PatternWidth);
  SetPatternHeight(S->PatternHeight);
  // Assigned directly rather than through SetAnimationRow, which returns early for an unchanged
  // row and would leave the bounds of the previous slide in place.
  AnimationRow = S->DefaultAniSprite;
  SetBoundsForRow(AnimationRow);
}

// Rows outside 0..LinesWidth-1 are ignored, not clamped. A change of row also updates the bounds,
// since they can grow with it.
void TGPObject::SetAnimationRow(int32_t Row) {
  if (Slide == nullptr) return;
  if (Row >= Slide->LinesWidth || Row < 0 || Row == AnimationRow) return;
  AnimationRow = Row;
  SetBoundsForRow(Row);
}

// Asking for the condition already shown changes nothing, so the running order and the animation
// carry on. Any other request resets the order and the column.
void TGPObject::SetSlideIndex(int32_t N) {
  if (Slide != nullptr && Slide->IDCondition == N) return;
  TGPSprite::SetSlideIndex(N);
  ResetOrder();
  AnimationColumn = 0;
}

void TGPObject::SetIDClass(int32_t Id) {
  if (Id == IDClass) return;
  IDClass = Id;
  SlideSet = nullptr;
  // Dropping the old slide first matters: SetSlideIndex would otherwise return early if the new
  // class's default slide had the same condition number, and the object would keep its old slide.
  Slide = nullptr;
  TStructureSlide* Set = AnimateObjects().GetSlides(Kernel != nullptr ? Kernel->ClassArchive : nullptr, Id);
  if (Set != nullptr) {
    SlideSet = &Set->Slides;
    SetSlideIndex(ClassDescription != nullptr ? ClassDescription->DefaultSlide : 1);
  } else {
    SlideValid = false;
  }
}

int32_t TGPObject::SetAttachMode(TGPStructure* Target, int32_t Mode) { return TGPSprite::SetAttachMode(Target, Mode); }

// Returns the pattern index to draw and may advance the animation as it does so. Both Move and
// Draw call it, so the roll clock can tick twice per frame; RollTicks holds twice the slide's
// HTicksPerChange. A rotating object shows its row directly, without the clock.
inline int32_t TGPObject::NextFrame() {
  const TOneSlide* S = Slide;
  if (S == nullptr) return 0;
  const int32_t W = S->LinesWidth;
  const int32_t H = S->LinesHeight;
  int32_t& R = AnimationRow;
  int32_t& C = AnimationColumn;
  if (Rotate != 0) return R;
  switch (S->StyleAniSprite) {
    case TStyleAniSprite::swNo:
      if (C < W) return C * (H - 1) + R;
      C = 0;
      return R;
    // The row is the heading and the column the animation phase. With 16 headings, phase 2 of
    // heading 5 is pattern 16 * 2 + 5 = 37.
    case TStyleAniSprite::swDirection:
      if (C < H) {
        if (RollFrameClock(RollCounter, RollTicks)) C = (C >= H - 1) ? 0 : C + 1;
        return W * C + R;
      }
      C = 0;
      return R;
    case TStyleAniSprite::swSize:
      SetBoundsForRow(R);
      return R;
    // Here the row selects a line of the sheet and the column runs along it, starting over after
    // the last: with 8 columns, row 1 and column 3 give pattern 11.
    case TStyleAniSprite::swAll:
      if (R >= H) R = 0;
      if (RollFrameClock(RollCounter, RollTicks)) C = (C >= W - 1) ? 0 : C + 1;
      return W * R + C;
    // The column stops at the last one instead of starting over, so the sequence plays a single
    // time until something resets the column.
    case TStyleAniSprite::swOnce:
      if (C < W - 1) {
        if (RollFrameClock(RollCounter, RollTicks)) ++C;
      }
      return H * C + R;
  }
  return 0;
}

int32_t TGPObject::SelectFrame() { return NextFrame(); }

// Fetches the pictures of all the class's slides ahead of their first drawing, skipping slides
// without a picture name. The try block surrounds the whole loop, so an exception is logged and
// the slides after the failing one are not fetched here; Draw still asks for a picture it lacks.
void TGPObject::PreHashing() {
  if (SlideSet == nullptr) return;
  TGPNation* N = OwnerNation();
  if (N == nullptr) return;
  try {
    for (int32_t I = 0; I < SlideSet->Count(); ++I) {
      TOneSlide* S = &SlideSet->GetSlide(I);
      if (S->IDSlide.empty() || S->IDSlide == "No") continue;
      N->GetPicture(S);
    }
  } catch (const plat::Exception& E) {
    if (Kernel != nullptr) Kernel->EventLog("PreHashing", plat::Format("%S:%S", {std::string(E.ClassName()), E.Message()}));
  }
}

// ---- position and motion ----

void TGPObject::SetX(int32_t V) {
  const int16_t P = plat::CheckedNarrow<int16_t>(V);
  FixedX = PixelToFixed(P);
  // Division truncates toward zero: x = 200 is in cell 3, and x = -10 is in cell 0, not -1.
  CellX = P / 64;
}

void TGPObject::SetY(int32_t V) {
  const int16_t P = plat::CheckedNarrow<int16_t>(V);
  // The previous Y has to be saved before FixedY is overwritten. StepY and StepBackY do not touch
  // FixedOldY.
  FixedOldY = PixelToFixed(plat::Wrap16(GetY()));
  FixedY = PixelToFixed(P);
  CellY = P / 64;
}

int32_t TGPObject::XVisible() const {
  const TGPMap* M = MapOf(this);
  return GetX() - (M != nullptr ? M->GetViewX() : 0);
}

int32_t TGPObject::YVisible() const {
  const TGPMap* M = MapOf(this);
  return GetY() - (M != nullptr ? M->GetViewY() : 0);
}

// Adds one step of velocity with 32-bit wraparound; the pixel is the signed upper half. From x =
// 200 a velocity of 1.5 leads to 201.5, which is pixel 201 in cell 3.
void TGPObject::StepX() {
  FixedX = plat::Wrap32(static_cast<int64_t>(FixedX) + FixedVelocityX);
  CellX = static_cast<int16_t>(static_cast<uint32_t>(FixedX) >> 16) / 64;
}

void TGPObject::StepY() {
  FixedY = plat::Wrap32(static_cast<int64_t>(FixedY) + FixedVelocityY);
  CellY = static_cast<int16_t>(static_cast<uint32_t>(FixedY) >> 16) / 64;
}

// Exactly undoes StepX, fraction included, as long as the velocity has not changed in between. A
// bounce must therefore step back before it reflects.
void TGPObject::StepBackX() {
  FixedX = plat::Wrap32(static_cast<int64_t>(FixedX) - FixedVelocityX);
  CellX = GetX() / 64;
}

void TGPObject::StepBackY() {
  FixedY = plat::Wrap32(static_cast<int64_t>(FixedY) - FixedVelocityY);
  CellY = GetY() / 64;
}

// Directions divide the circle into 256 parts and any integer is wrapped into 0..255. The velocity
// is rebuilt from the stored speed without asking the kernel's velocity handler. On a directional
// slide of 16 frames, direction 64 selects row 4.
void TGPObject::SetDGCDirection(int32_t D) {
  DGCDirection = D & 255;
  FixedVelocityX = ToFixed(TableCos256(DGCDirection) * DGCA * GetDGCSpeed());
  FixedVelocityY = ToFixed(TableSin256(DGCDirection) * DGCB * GetDGCSpeed());
  if (Slide != nullptr && Slide->StyleAniSprite == TStyleAniSprite::swDirection)
    AnimationRow = Slide->LinesWidth * DGCDirection / 256;
}

void TGPObject::StoreSpeed(double S) {
  // An installed kernel handler replaces the clamp: the object's own minimum and maximum are not
  // applied here. The last argument says what is being checked: 4 for speed, 0 for X velocity, 1
  // for Y velocity.
  if (Kernel != nullptr && Kernel->OnCheckVelocity) {
    Kernel->OnCheckVelocity(S, this, 4);
    FixedSpeed = ToFixed(S);
    return;
  }
  int32_t F = ToFixed(S);
  if (F > FixedMaxSpeed) {
    F = FixedMaxSpeed;
  } else if (F < FixedMinSpeed) {
    F = FixedMinSpeed;
  }
  FixedSpeed = F;
}

void TGPObject::SetDGCSpeed(double S) {
  StoreSpeed(S);
  FixedVelocityX = ToFixed(TableCos256(DGCDirection) * DGCA * GetDGCSpeed());
  FixedVelocityY = ToFixed(TableSin256(DGCDirection) * DGCB * GetDGCSpeed());
}

// Unlike SetDGCSpeed, this leaves the velocity alone; the new speed shows in the motion once the
// velocity is next computed from it.
void TGPObject::SetSpeedValue(double S) { StoreSpeed(S); }

void TGPObject::SetDGCVelocityX(double V) {
  if (Kernel != nullptr && Kernel->OnCheckVelocity) {
    Kernel->OnCheckVelocity(V, this, 0);
  } else if (std::fabs(V) > GetDGCMaxSpeed()) {
    // Limits the size but keeps the sign: -6 with a maximum of 4 becomes 4 * -6 / 6 = -4. Each
    // axis is limited by itself.
    V = GetDGCMaxSpeed() * V / std::fabs(V);
  }
  FixedVelocityX = ToFixed(V);
}

void TGPObject::SetDGCVelocityY(double V) {
  if (Kernel != nullptr && Kernel->OnCheckVelocity) {
    Kernel->OnCheckVelocity(V, this, 1);
  } else if (std::fabs(V) > GetDGCMaxSpeed()) {
    V = GetDGCMaxSpeed() * V / std::fabs(V);
  }
  FixedVelocityY = ToFixed(V);
}

void TGPObject::SetDGCMinSpeed(double V) { FixedMinSpeed = ToFixed(V); }
void TGPObject::SetDGCMaxSpeed(double V) { FixedMaxSpeed = ToFixed(V); }
void TGPObject::SetAcceleration(double V) { FixedAcceleration = ToFixed(V); }
void TGPObject::SetDecceleration(double V) { FixedDecceleration = ToFixed(V); }

void TGPObject::Accelerate() {
  const double F = WorldTuning.LevelSpeedFactor;
  if (Kernel != nullptr && Kernel->OnCheckVelocity) {
    double S = GetDGCSpeed();
    // SuperSpeed is tested first, so it wins if Slow is set too. These flags affect acceleration
    // only while the kernel has a velocity handler; the other branch ignores them.
    if ((KindFlags & ObjectKind::SuperSpeed) != 0) {
      S += GetAcceleration() * 5.0 * SpeedupFactor();
    } else if ((KindFlags & ObjectKind::Slow) != 0) {
      S += GetAcceleration() / 5.0;
    } else {
      S += GetAcceleration() * F;
    }
    Kernel->OnCheckVelocity(S, this, 4);
    FixedSpeed = ToFixed(S);
  } else {
    // The equality test is reliable because std::min below lands exactly on the fixed-point
    // maximum. Once there, the velocity is left untouched.
    if (FixedSpeed == FixedMaxSpeed) return;
    FixedSpeed = std::min(ToFixed(GetDGCSpeed() + GetAcceleration() * F), FixedMaxSpeed);
  }
  SetDGCVelocityX(TableCos256(DGCDirection) * DGCA * GetDGCSpeed());
  SetDGCVelocityY(TableSin256(DGCDirection) * DGCB * GetDGCSpeed());
}

// The mirror of Accelerate, ending exactly on the minimum. The speed itself is not shown to the
// kernel's velocity handler, but both velocity components are.
void TGPObject::Decelerate() {
  if (FixedSpeed == FixedMinSpeed) return;
  FixedSpeed = std::max(ToFixed(GetDGCSpeed() - GetAcceleration()), FixedMinSpeed);
  SetDGCVelocityX(TableCos256(DGCDirection) * DGCA * GetDGCSpeed());
  SetDGCVelocityY(TableSin256(DGCDirection) * DGCB * GetDGCSpeed());
}

// Reverses the vertical part and keeps the horizontal one: direction 32 becomes 224. Direction 0
// has no vertical part to reverse.
void TGPObject::ReflectY() {
  if (DGCDirection == 0) return;
  SetDGCDirection(256 - DGCDirection);
}

// Reverses the horizontal part and keeps the vertical one: direction 32 becomes 352 % 256 = 96,
// and 0 becomes 128.
void TGPObject::ReflectX() { SetDGCDirection((384 - DGCDirection) % 256); }

// ---- the tick ----

void TGPObject::Move(int32_t Pass, const TRect& Rect, TListGPObject* List) {
  TGPStructure::Move(Pass, Rect, List);
  if (Pooled) return;
  FrameIndex = NextFrame();
  ++Age;
  // The death comes on the tick after the count reaches 0, so a Lifetime of 1 survives this tick
  // and ends on the next.
  if (Lifetime > 0 && Lifetime < 65535) {
    --Lifetime;
  } else if (Lifetime == 0) {
    SetDead(true);
  }
  // An object released in this tick (its lifetime, a handler) is back in the pool: its order
  // and handlers must not run on it any more.
  if (Pooled) return;
  if (CurrentOrder != nullptr && CurrentOrder->Step != nullptr) CurrentOrder->Step(this, static_cast<uint8_t>(Pass), Rect, List);
  if (Pooled) return;
  // Stays last, since the handler may release the object and nothing here touches it afterwards.
  if (OnGPMove) OnGPMove(this);
}

void TGPObject::Clear() { TGPStructure::Clear(); }

void TGPObject::Draw(bool /*Flag*/) {
  if ((KindFlags & ObjectKind::Hidden) != 0) return;
  if (Slide == nullptr) return;
  if (Picture == nullptr) {
    if (TGPNation* N = OwnerNation()) Picture = N->GetPicture(Slide);
  }
  // A missing picture is acceptable only with a DrawFrame hook, so the direct Picture->Draw below
  // never meets a null picture.
  if (Picture == nullptr && DrawFrame == nullptr) return;
  const TGPMap* M = MapOf(this);
  int32_t SX = GetX() - (M != nullptr ? M->GetViewX() : 0);
  int32_t SY = GetStoredY() - (M != nullptr ? M->GetViewY() : 0);
  // With bounds from 10 to 30 in a pattern 64 wide, the shift is 10 + 10 - 32 = -12 pixels.
  if (Slide->IDCondition == 1 || Slide->IDCondition == 3) {
    // Centred on the bounds where they lie in the pattern: a picture wider than its bounds
    // (a ball's disc in the middle of its pattern) is drawn where it collides and bounces.
    SX += Bounds.Left + (Bounds.Right - Bounds.Left) / 2 - PatternWidth / 2;
    SY += Bounds.Top + (Bounds.Bottom - Bounds.Top) / 2 - PatternHeight / 2;
  }
  // A held object takes its carrier's shake offsets, so the two move together on screen.
  const TGPStructure* Shaker = ((KindFlags & ObjectKind::Held) != 0 && Parent != nullptr) ? Parent : this;
  SX += Shaker->Vibration.VibrationOffsetX;
  SY += Shaker->Vibration.VibrationOffsetY;
  ScreenX = SX;
  ScreenY = SY;
  // Stage 0 comes before the object's own picture and stage 1 after the carried objects, so
  // effects can lie beneath or on top of the whole group. ScreenX and ScreenY are already up to
  // date for the hook.
  if (DrawEffects != nullptr) DrawEffects(this, 0);
  const int32_t F = NextFrame();
  if (DrawFrame != nullptr) {
    DrawFrame(this, SX, SY, F);
  } else if (Kernel != nullptr && Kernel->BackSurface != nullptr) {
    Picture->Draw(Kernel->BackSurface, SX, SY, F);
  }
  // Carried objects are drawn here, over their carrier; TGPNation::Draw skips held objects whose
  // parent is something other than the nation, so they are not drawn twice.
  if (AttachedObjects) {
    // A carried object may leave the list while it is drawn: stay on its index then.
    for (int32_t I = 0; I < AttachedObjects->Count(); ++I) {
      TGPObject* O = (*AttachedObjects)[I];
      O->Draw(true);
      if (I < AttachedObjects->Count() && (*AttachedObjects)[I] != O) --I;
    }
  }
  if (DrawEffects != nullptr) DrawEffects(this, 1);
}

// ---- parameters and release ----

void TGPObject::SetParam(int32_t Code, int32_t Value) {
  // The base class sees every code first. Codes not listed below, such as the 111 a nation sends
  // after creating an object, have no further effect here.
  TGPStructure::SetParam(Code, Value);
  switch (Code) {
    case 2:
      SetX(Value);
      break;
    case 3:
      SetY(Value);
      break;
    case 4:
      AttachOffsetX = Value;
      break;
    case 5:
      AttachOffsetY = Value;
      break;
    case 6:
      // A value of 0 does more than clear a flag: SetActive then returns the object to the pool.
      SetActive(Value != 0);
      break;
    default:
      break;
  }
}

void TGPObject::RunSection(TScriptSection Section) {
  if (RunScriptSection != nullptr) RunScriptSection(this, Section);
}

void TGPObject::SetDead(bool V) {
  if (V == Dead) return;
  // Set before DoCarrion, so a nested SetDead(true) from there returns at once. DoCarrion may
  // itself get the object released, hence the Pooled test before the release below.
  Dead = V;
  if (!V) return;
  DoCarrion();
  if (Kernel != nullptr && !Pooled) Kernel->ReleaseStructure(2, this);
}

// Deactivating is a way of leaving the game: after DoInvisible the object goes back to the pool,
// unless it is there already or has no kernel.
void TGPObject::SetActive(bool V) {
  if (V == Active) return;
  Active = V;
  if (V) {
    DoVisible();
    return;
  }
  DoInvisible();
  if (Kernel != nullptr && !Pooled) Kernel->ReleaseStructure(2, this);
}

void TGPObject::RemoveEffects(int32_t EffectClass) {
  if (AttachedEffects == nullptr || Kernel == nullptr) return;
  // Matches are collected first because releasing an effect can take it out of the list being
  // walked.
  std::vector<TGPStructure*> Found;
  for (TGPStructure* E : *AttachedEffects)
    if (E->IDClass == EffectClass) Found.push_back(E);
  for (TGPStructure* E : Found) {
    Kernel->ReleaseStructure(1, E);
    AttachedEffects->Remove(E);  // in case the pool did not detach it
  }
}

void TGPObject::StopEmitterSoundOf(TGPStructure* Emitter) {
  if (Emitter == nullptr || Emitter->EmitterSound == nullptr) return;
  if (Emitter->Kernel != nullptr) Emitter->Kernel->Services().StopWave(Emitter->EmitterSound);
}

void TGPObject::RemoveAllEffects() {
  if (AttachedEffects == nullptr) return;
  AttachedEffects->ReleaseAll();
}

void TGPObject::SetInCrowd(TGPObject* Obj, bool In) {
  TGPNation* N = Obj != nullptr ? Obj->OwnerNation() : nullptr;
  if (N == nullptr) return;
  if (In) {
    // The test keeps an object from being listed twice in its nation's selection.
    if (!N->Crowd->SelectedObjects.Contains(Obj)) N->Crowd->SelectedObjects.Add(Obj);
  } else {
    N->Crowd->SelectedObjects.Remove(Obj);
  }
}

// Makes Count rounds over IDClasses, so 3 rounds of 2 classes ask for up to 6 pieces. Entries of
// -1 are skipped, and a piece the kernel does not supply is left out without ending the loop.
void TGPObject::Splinter(TGPObject* Source, int32_t Count, const std::vector<int32_t>& IDClasses) {
  if (Source == nullptr || Kernel == nullptr) return;
  TGPNation* N = Kernel->NationByKey(NationKeys[6]);
  for (int32_t K = 0; K < Count; ++K) {
    for (int32_t C : IDClasses) {
      if (C == -1) continue;
      auto* Obj = dynamic_cast<TGPObject*>(Kernel->AllocStructure(2, N, C, true, nullptr));
      if (Obj == nullptr) continue;
      // Centres the piece on the source: a source at 100 that is 64 wide and a piece 16 wide give
      // 100 + 32 - 8 = 124.
      Obj->SetX(Source->GetX() + Source->PatternWidth / 2 - Obj->PatternWidth / 2);
      Obj->SetY(Source->GetY() + Source->PatternHeight / 2 - Obj->PatternHeight / 2);
      Obj->DoBirth();
      const int32_t R = plat::Random(static_cast<int32_t>(plat::Trunc(Obj->GetDGCMaxSpeed() * 100)));
      // The random part is cut to a whole number: 250 drawn gives 2.5, then 2, to which the
      // minimum speed is added. SetDGCSpeed limits the sum again.
      Obj->SetDGCSpeed(static_cast<double>(plat::Trunc(R / 100.0)) + Obj->GetDGCMinSpeed());
      Obj->SetDGCDirection(plat::Random(255));
      if (TGPMap* M = MapOf(Obj)) M->PlaceObject(nullptr, Obj);
    }
  }
}

// Only passes the event on: the handler receives the source first and this object second. Without
// a handler nothing is splintered.
void TGPObject::DoSplinterEvent(TGPStructure* Source, const std::vector<int32_t>& IDKinds,
                                const std::vector<int32_t>& IDClasses) {
  if (OnGPSplinterEvent) OnGPSplinterEvent(Source, this, IDKinds, IDClasses);
}
