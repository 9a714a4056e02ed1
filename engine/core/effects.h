// TGPEffects: the animated effect sprite that is not a game object. Its description is an
// effect description (TOneEffects, engine/resources/slides.h) taken from the effects cache by
// class number; its picture comes from the kernel's effect registry. The phantoms
// (engine/core/phantom.h) build on it; this unit also places an effect on a target
// (SetAttachMode). Its frame clock ("roll") is the sprites' RollFrameClock.
//
// Owns nothing: descriptions belong to the cache, pictures to the registry.
// Units: pixels; frame clocks count calls of the frame step (one per drawn frame).
#pragma once

#include <cstdint>

#include "engine/core/sprite.h"
#include "engine/media/pictures.h"

class TOneEffects;
class TPictureCollectionItem;

class TGPEffects : public TGPMoveSprite {
 public:
  TGPEffects(TGPStructure* Parent, int32_t IDClass);

  std::string_view ClassName() const override { return "TGPEffects"; }
  void SetIDClass(int32_t C) override;
  // Effects have no unit slides: their description is a TOneEffects.
  using TGPSprite::SetSlide;
  void SetSlide(TOneSlide* S) override;
  virtual void SetSlide(TOneEffects* S);
  // Effects have no slide set, so this selects nothing.
  void SetSlideIndex(int32_t N) override;
  // Places the effect centred on (modes 3 and 5) or under (mode 4) Target through SetParam
  // codes 2 and 3; returns 1 (True) in every case.
  int32_t SetAttachMode(TGPStructure* Target, int32_t Mode) override;

  // Advances the animation one call and returns the picture pattern to draw.
  virtual int32_t NextFrame();
  // Draws the effect placed relative to Owner; effects themselves draw nothing.
  virtual void DrawRelative(TGPStructure* Owner);

  // The description's picture from the effect registry; nil without a description.
  TPictureCollectionItem* GetPicture() const;

  TOneEffects* Effect = nullptr;  // the effect description (the "slide"), not owned
  uint8_t Layer = 1;              // 0: drawn under its game object, 1: over it

 private:
  mutable TPictureLookupCache PictureCache;

 protected:
  // The kernel the effect belongs to (its own, else the running one).
  TGPKernel* EffectKernel() const;
};
