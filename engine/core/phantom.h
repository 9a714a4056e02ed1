// Phantoms: the effect sprites the game shows around its objects (paddle auras, the floor
// spark, the split flash, weapon flashes and skins, the icons of the display widgets).
// TGPPhantom attaches itself to its owner (the kernel, the map or a game object), whose
// attached-effects list draws it every frame; it is placed by its description's imposition
// style or on an orbit around its owner, may live a number of ticks, and then goes back to
// the phantom pool (TStackPhantom) to be handed out again for its class. TGPPhantomMove sinks
// by up to its own height over its life.
//
// Ownership: the pool owns the phantoms it holds and frees them when cleared; a phantom in
// use belongs to nobody and goes back to the pool when its life ends or its owner lets go
// of its effects. A phantom is either pooled or (normally) in its parent's list, never both.
// A reference kept across frames (a script variable, a weapon's skin) is a handle: the pool
// renews a phantom's handle when it takes it back, so ResolvePhantom tells a phantom still in
// use from one that went back to the pool.
//
// Units: screen and play-field pixels; orbit angles in 1/256 turns; lives in ticks.
#pragma once

#include <cstdint>
#include <typeinfo>
#include <vector>

#include "engine/core/effects.h"
#include "engine/resources/published.h"

class TDirectDrawSurface;
class TGPPhantom;

class TGPPhantom : public TGPEffects, public TPublished {
 public:
  TGPPhantom(TGPStructure* Parent, int32_t IDClass);
  ~TGPPhantom() override;

  // Published: X, Y (the rounded position), OffX, OffY, Carrion.
  const TPublishedClass& Published() const override { return Table(); }
  static const TPublishedClass& Table();

  std::string_view ClassName() const override { return "TGPPhantom"; }
  int32_t PoolKind() const override { return 1; }
  // Also joins the attached-effects list of a kernel, map or game object parent.
  void SetParent(TGPStructure* P) override;
  // True hands the phantom to the phantom pool (once); reading gives False afterwards.
  void SetCarrion(bool V) override;
  // 1 orbit angle, 2 X, 3 Y, 4 and 5 orbit radii, 6 visible (non-zero revives a pooled
  // phantom and restarts its animation), 7 life in ticks, 8 placement mode, 9 and 10 the
  // offsets of the offset style. Other codes do nothing (a phantom never shakes itself).
  void SetParam(int32_t Code, int32_t V) override;
  void Restart() override;
  using TGPEffects::SetSlide;
  void SetSlide(TOneEffects* S) override;
  int32_t NextFrame() override;
  void DrawRelative(TGPStructure* Owner) override;
  // Renders into Surface (the display widgets' rows of copies), ticking the life after.
  void DrawOnSurface(TGPStructure* Owner, TDirectDrawSurface* Surface);

  bool IsPooled() const { return Pooled; }

  int32_t OffX = 0;
  int32_t OffY = 0;
  int32_t RadiusX = 0;
  int32_t RadiusY = 0;

 protected:
  // Extra downward shift of the drawing (the sinking phantom).
  virtual int32_t SinkOffset() const { return 0; }
  // The screen point of the pattern's top-left corner. OnSurface: the surface rendering,
  // which takes the scaling style from the perspective position without re-placing.
  TPoint Placement(TGPStructure* Owner, bool OnSurface);
  void HoverTest(int32_t PX, int32_t PY);

 private:
  friend class TStackPhantom;
  // Puts back what a phantom handed out again must not inherit from its previous use.
  void ResetForReuse();
  TListStructure* OwnerList() const;
  bool Pooled = false;
  TGPHandle ParentHandle = 0;  // the parent's identity when it was set
};

class TGPPhantomMove : public TGPPhantom {
 public:
  TGPPhantomMove(TGPStructure* Parent, int32_t IDClass) : TGPPhantom(Parent, IDClass) {}
  std::string_view ClassName() const override { return "TGPPhantomMove"; }

 protected:
  int32_t SinkOffset() const override;
};

// A phantom class to ask the pool for: the PhantomClass argument of AllocStructure kind 1.
// Nil asks for a plain TGPPhantom.
class TPhantomClass : public TGPStructure {
 public:
  using TFactory = TGPPhantom* (*)(TGPStructure* Owner, int32_t IDClass);
  TPhantomClass(const std::type_info& Type, TFactory Factory)
      : TGPStructure(nullptr, 0), Type_(Type), Factory_(Factory) {}
  std::string_view ClassName() const override { return "TPhantomClass"; }
  bool IsClassOf(const TGPPhantom* P) const { return typeid(*P) == Type_; }
  TGPPhantom* Make(TGPStructure* Owner, int32_t IDClass) const { return Factory_(Owner, IDClass); }

 private:
  const std::type_info& Type_;
  TFactory Factory_;
};
// The class reference of TGPPhantomMove (and of TGPPhantom, for symmetry).
TPhantomClass* PhantomMoveClass();
TPhantomClass* PlainPhantomClass();

class TStackPhantom {
 public:
  ~TStackPhantom();
  // "List index out of bounds (%d)" outside 0 .. Count - 1.
  TGPPhantom* GetItem(int32_t I) const;
  int32_t Count() const { return static_cast<int32_t>(Items.size()); }
  bool Contains(const TGPStructure* P) const;
  // The first pooled phantom of IDClass and of the class asked for (nil: TGPPhantom),
  // attached to Owner and restarted; a new one when the pool has none.
  TGPPhantom* Extract(TGPStructure* Owner, int32_t IDClass, const TPhantomClass* PhantomClass);
  // Takes P back (nothing for nil or a pooled phantom) and out of its parent's list.
  void Recycle(TGPPhantom* P);
  // Brings a pooled P back into its parent's list, unless that parent is gone or was itself
  // recycled since (then P stays pooled).
  void Revive(TGPPhantom* P);
  void Clear();

 private:
  friend class TGPPhantom;
  // A pooled phantom that is freed leaves the pool.
  void Forget(TGPPhantom* P);
  std::vector<TGPPhantom*> Items;
};

// The phantom pool.
TStackPhantom& PhantomPool();

// The phantom behind a handle while it is in use; nil once it went back to the pool or was
// freed (so a stale reference is never drawn, restarted or released twice).
TGPPhantom* ResolvePhantom(TGPHandle H);

// Installs the phantom pool as the kernel's pool kind 1 and the drawing hooks of game
// objects and the map. Idempotent; the program calls it once at start-up.
void InstallEffects();
// Takes them out again (tests leave the kernel's pools as they found them).
void UninstallEffects();
