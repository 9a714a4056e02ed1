// TGPObject: the moving, colliding, scoring thing of the engine (paddle, balls, bricks, walls,
// capsules, shots, splinters). It keeps its class description and the values copied from it,
// position and motion in 16.16 fixed point with a heading byte, speed limits, the choice of
// the animation frame, its order stack (whose step function is its behaviour), attached
// objects (balls held by the paddle), and the kind flags that it interprets itself.
// TStackObject is the object pool: objects are recycled, never freed during play.
// Units: positions and speeds 16.16 (pixels, pixels per tick); headings 0..255 per turn.
#pragma once

#include <cstdint>
#include <memory>
#include <typeinfo>
#include <vector>

#include "engine/core/object_list.h"
#include "engine/core/sprite.h"
#include "engine/resources/published.h"
#include "platform/delphi.h"

struct TOrder;
class TGPGObj;
class TGPGeneralObject;
class TGPNation;
class TGPKernel;

// Kind flags the object itself interprets.
namespace ObjectKind {
constexpr uint32_t Curve = 0x1;
constexpr uint32_t PaddleWeapon = 0x2;
constexpr uint32_t PaddleRaised = 0x4;
constexpr uint32_t PaddleCatch = 0x8;
constexpr uint32_t PaddleFrozen = 0x10;
constexpr uint32_t PaddleReverseX = 0x20;
constexpr uint32_t PaddleReverseY = 0x40;
constexpr uint32_t PaddleGlide = 0x100;
constexpr uint32_t PaddleSlow = 0x200;
constexpr uint32_t PaddleFast = 0x400;
constexpr uint32_t Slow = 0x800;
constexpr uint32_t Steady = 0x4000;
constexpr uint32_t SuperSpeed = 0x8000;
constexpr uint32_t Spin = 0x10000;
constexpr uint32_t Drift = 0x20000;
constexpr uint32_t Reversed = 0x40000;
constexpr uint32_t Hidden = 0x80000;
constexpr uint32_t Held = 0x100000;
constexpr uint32_t HeldRandom = 0x200000;
constexpr uint32_t Carrying = 0x400000;
constexpr int32_t ClearAll = -0x800000;
}  // namespace ObjectKind

// Event sections of an object's compiled script.
enum class TScriptSection : int32_t {
  EnlargeVelocity = 7,
  ReduceVelocity = 8,
  Carrion = 9,
  Visible = 10,
  Collision = 11,
  Birth = 12,
  Invisible = 14,
};

class TGPObject : public TGPMoveSprite, public TPublished {
 public:
  // The published properties (X, Y, DGCSpeed, ...) that scripts and property paths reach by name.
  const TPublishedClass& Published() const override { return Table(); }
  static const TPublishedClass& Table();
  TGPObject(TGPStructure* Owner, int32_t IDClass);
  ~TGPObject() override;
  // Objects are made in blocks of their own, next to each other: a tick walks all of them
  // after the process slept, when every page it touches must be looked up again.
  static void* operator new(size_t Size);
  static void operator delete(void* Object, size_t Size);

  // Hooks of the units built elsewhere (scripts, weapons, level placement). Unset hooks do nothing.
  static void (*RunScriptSection)(TGPObject* Obj, TScriptSection Section);
  static void (*LoadScript)(TGPObject* Obj);
  static void (*FireWeapon)(TGPObject* Obj);
  static bool (*ApplyPlacement)(TGPObject* Obj);  // True when it applied the placement record
  // Drawing overrides: the picture frame at a screen position (instead of the picture on the
  // kernel's back surface), and the attached effects of one layer (0 under the object, 1 over
  // it; the effects unit installs it).
  static void (*DrawFrame)(TGPObject* Obj, int32_t ScreenX, int32_t ScreenY, int32_t Frame);
  static void (*DrawEffects)(TGPObject* Obj, int32_t Layer);

  void SetIDClass(int32_t Id) override;
  void SetKind(int32_t Kind) override;
  void Move(int32_t Pass, const TRect& Rect, TListGPObject* List) override;
  void Clear() override;
  void SetParam(int32_t Code, int32_t Value) override;
  void Draw(bool Flag) override;
  void SetSlide(TOneSlide* S) override;
  void SetSlideIndex(int32_t N) override;
  int32_t SetAttachMode(TGPStructure* Target, int32_t Mode) override;
  void PreHashing() override;
  int32_t PoolKind() const override { return 2; }
  bool SuppressesShakeOffsets() const override;
  std::string_view ClassName() const override { return "TGPObject"; }
  virtual void Splinter(TGPObject* Source, int32_t Count, const std::vector<int32_t>& IDClasses);
  virtual void DoSplinterEvent(TGPStructure* Source, const std::vector<int32_t>& IDKinds,
                               const std::vector<int32_t>& IDClasses);

  void LoadClass(int32_t Id);
  void ApplyClassDescription();

  // Position (pixels; reads round half up; Y is mirrored while FlipFlag is set).
  int32_t GetX() const { return FixedToPixel(FixedX); }
  int32_t GetY() const {
    const int32_t Y = FixedToPixel(FixedY);
    return FlipFlag ? MirrorHeight - Y : Y;
  }
  int32_t GetStoredY() const { return FixedToPixel(FixedY); }
  void SetX(int32_t V);
  void SetY(int32_t V);
  int32_t GetOldX() const { return FixedToPixel(FixedOldX); }
  int32_t GetOldY() const { return FixedToPixel(FixedOldY); }
  void SetOldX(int32_t V) { FixedOldX = PixelToFixed(plat::CheckedNarrow<int16_t>(V)); }
  void SetOldY(int32_t V) { FixedOldY = PixelToFixed(plat::CheckedNarrow<int16_t>(V)); }
  int32_t XVisible() const;
  int32_t YVisible() const;
  void StepX();
  void StepY();
  void StepBackX();
  void StepBackY();

  // Motion.
  void SetDGCDirection(int32_t D);
  double GetDGCSpeed() const { return FixedSpeed / 65536.0; }
  void SetDGCSpeed(double S);
  void SetSpeedValue(double S);
  double GetDGCVelocityX() const { return FixedVelocityX / 65536.0; }
  double GetDGCVelocityY() const { return FixedVelocityY / 65536.0; }
  void SetDGCVelocityX(double V);
  void SetDGCVelocityY(double V);
  double GetDGCMinSpeed() const { return FixedMinSpeed / 65536.0; }
  double GetDGCMaxSpeed() const { return FixedMaxSpeed / 65536.0; }
  void SetDGCMinSpeed(double V);
  void SetDGCMaxSpeed(double V);
  double GetAcceleration() const { return FixedAcceleration / 65536.0; }
  void SetAcceleration(double V);
  void SetDecceleration(double V);
  void Accelerate();
  void Decelerate();
  void ReflectX();
  void ReflectY();

  // Frames and bounds.
  int32_t SelectFrame();
  void SetAnimationRow(int32_t Row);
  TRect GetBoundsRect() const {
    const int32_t X = GetX();
    const int32_t Y = GetY();
    return TRect{Bounds.Left + X, Bounds.Top + Y, Bounds.Right + X, Bounds.Bottom + Y};
  }
  // IDCondition of the current slide (0 without one).
  int32_t SlideCondition() const;
  int32_t GetOrdDefault() const;
  int32_t GetSlideOrdDefault() const;
  int32_t SlideBehaviourParam() const;
  void SetSlideBehaviourParam(int32_t P);

  // Carrying.
  void AttachObject(TGPObject* Obj);
  void DetachObject(TGPObject* Obj);
  void LaunchAttached(bool Fire);

  // Release.
  void SetDead(bool V);
  void SetActive(bool V);
  void RemoveEffects(int32_t EffectClass);
  void RemoveAllEffects();
  void SetInCrowd(TGPObject* Obj, bool In);
  // Stops the looping sound last started for this emitter.
  void StopEmitterSound() { StopEmitterSoundOf(this); }
  static void StopEmitterSoundOf(TGPStructure* Emitter);
  TGPNation* OwnerNation() const;

  // Orders (object_orders.cpp).
  void SetOrder(int32_t Kind, int32_t A, int32_t B, int32_t C, int32_t Code);
  void ResetOrder();
  void CancelOrder();
  void ClearOrders();
  TOrder* NewOrder();
  void FreeOrder(TOrder* O);
  void AskMove(TGPObject* Other, const TRect& OtherRect, const TRect& AskerRect);
  int32_t ChooseBonus(int32_t Roll, bool CheckLive);
  void DropBonus(const std::vector<int32_t>& IDClasses, const std::vector<int32_t>& Kinds);

  // Script entry points.
  void DoEnlargeVelocity() { RunSection(TScriptSection::EnlargeVelocity); }
  void DoReduceVelocity() { RunSection(TScriptSection::ReduceVelocity); }
  void DoCarrion() { RunSection(TScriptSection::Carrion); }
  void DoVisible() { RunSection(TScriptSection::Visible); }
  void DoBirth() { RunSection(TScriptSection::Birth); }
  void DoInvisible() { RunSection(TScriptSection::Invisible); }
  void DoCollisionScript() { RunSection(TScriptSection::Collision); }

  bool IsPooled() const { return Pooled; }
  // True while the object is in play (not back in the pool).
  bool IsLive() const { return !Pooled; }

  // Fields; those that every tick reads of every object come first (see TGPStructure).
  bool Active = true;
  bool Dead = false;
  uint8_t Rotate = 0;
 private:
  bool Pooled = false;

 public:
  int32_t AnimationColumn = 0;
  TOrder* CurrentOrder = nullptr;
  int32_t Lifetime = 0;
  uint32_t Age = 0;
  int32_t FrameIndex = 0;
  int32_t FixedX = 0;
  int32_t FixedY = 0;
  std::unique_ptr<TListGPObject> AttachedObjects;

 private:
  // The list AttachedEffects points to, kept inside the object: every frame asks it whether
  // there are effects to draw, and a list of its own elsewhere would be one more cold read.
  TListStructure EffectsList;

 public:
  int32_t BehaviourState = 0;
  double DriftX = 0.6;
  double DriftY = -0.6;
  uint8_t DirectionStep = 255;
  int32_t Angle = 0;
  uint8_t CPBMoving = 0;
  bool ProcessingEvents = false;
  // The compiled script, owned; its type belongs to the scripts unit (a shared_ptr made from
  // its own type keeps the right deleter).
  std::shared_ptr<void> Script;
  int32_t BehaviourTicks = 0;
  TGPGeneralObject* ClassDescription = nullptr;
  TGPStructure* Weapon = nullptr;
  int32_t Toughness = 0;
  double AttachOffsetX = 0.0;
  double AttachOffsetY = 0.0;
  int32_t FixedOldX = 0;
  int32_t FixedOldY = 0;
  int32_t FixedVelocityX = 0;
  int32_t FixedVelocityY = 0;
  int32_t FixedMaxSpeed = 0;
  int32_t FixedSpeed = 0;
  int32_t FixedMinSpeed = 0;
  int32_t FixedAcceleration = 0;
  int32_t FixedDecceleration = 0;
  int32_t DGCDirection = 0;
  double DGCA = 1.0;
  double DGCB = 1.0;
  int32_t CellX = 0;
  int32_t CellY = 0;
  // The level's placement record of this object (shared with the level stream).
  std::shared_ptr<TGPGObj> PlacedRecord;
  // The object a homing missile has locked onto, as a handle: a target released to the pool
  // (and perhaps reused) since reads as nil.
  TGPHandle HomingTarget = 0;
  // A brick layer's state: the class it lays, the brick's extent along and across its path,
  // and the coordinate along the path where it laid its last brick.
  int32_t LayClass = -1;
  int32_t LayStride = 0;
  int32_t LayCross = 0;
  double LayStart = 0.0;

 private:
  friend class TStackObject;
  void RunSection(TScriptSection Section);
  // SelectFrame's work; inline, so that Move and Draw, which run it for every object on every
  // tick, do not pay a call for it.
  inline int32_t NextFrame();
  void SetBoundsForRow(int32_t Row);
  void MountWeapon(int32_t Number);
  void UnmountWeapon();
  void LaunchOne(TGPObject* O);
  void StoreSpeed(double S);
  void ApplyStickKind(int32_t Kind);
};

// The game object a structure is, or nil. Asked for in every tick's handlers: an exact type
// check settles the usual case without a cast through the hierarchy.
inline TGPObject* AsObject(TGPStructure* S) {
  if (S != nullptr && typeid(*S) == typeid(TGPObject)) return static_cast<TGPObject*>(S);
  return dynamic_cast<TGPObject*>(S);
}

// Converts to 16.16 (Round(V * 65536)), raising the range error when it does not fit 32 bits.
int32_t ToFixed(double V);

class TStackObject {
 public:
  ~TStackObject();
  TGPObject* Extract(TGPStructure* Owner, int32_t IDClass, bool Limited);
  void Recycle(TGPObject* Obj);
  TGPObject* GetItem(int32_t Index) const;
  int32_t Count() const { return static_cast<int32_t>(Items.size()); }
  bool Contains(const TGPObject* Obj) const;
  void Clear();

 private:
  std::vector<TGPObject*> Items;
};

// The kernel's object pool (kind 2 of AllocStructure / ReleaseStructure).
TStackObject& ObjectPool();
