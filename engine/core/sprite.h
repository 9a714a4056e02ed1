// TGPSprite: the drawable structure. It holds a slide set (the animations of its class) with a
// current slide and frame, a position in 16.16 fixed point with its map cell, a screen
// position that follows the map's view with wrap-around, and a life counter.
// TGPMoveSprite adds the animation row and the local bounds used by game objects.
// Units: SpriteX/Y/Z are 16.16 (high word = signed pixel, low word = fraction); cells are
// 64 pixels; TimeLife and LifeCounter count ticks.
#pragma once

#include <cstdint>

#include "engine/core/data_fields.h"
#include "engine/core/structure.h"
#include "platform/rect.h"

class TOneSlide;
class TListOneSlide;
class TPictureCollectionItem;
class TGPMap;

// The map the sprites follow (set by the map's constructor).
extern TGPMap* CurrentMap;

// Reads a 16.16 value as pixels, rounding half up (7.5 -> 8, -7.5 -> -7).
inline int32_t FixedToPixel(int32_t F) {
  const int32_t High = static_cast<int16_t>(static_cast<uint32_t>(F) >> 16);
  return (static_cast<uint32_t>(F) & 0xFFFFu) >= 0x8000u ? High + 1 : High;
}
// Stores a pixel coordinate in the high word with a zero fraction.
inline int32_t PixelToFixed(int16_t V) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(V)) << 16); }

class TGPSprite : public TGPStructure {
 public:
  TGPSprite(TGPStructure* Parent, int32_t IDClass);
  ~TGPSprite() override;

  std::string_view ClassName() const override { return "TGPSprite"; }
  void SetIDClass(int32_t Value) override;
  void UpdateScreenPos() override;

  virtual void SetSlide(TOneSlide* S);
  virtual void SetSlideIndex(int32_t N);
  virtual int32_t SetAttachMode(TGPStructure* Target, int32_t Mode);

  int32_t GetX() const { return FixedToPixel(SpriteX); }
  void SetX(int16_t V);
  int32_t GetY() const;
  void SetY(int16_t V);
  int32_t GetZ() const { return FixedToPixel(SpriteZ); }
  int32_t GetPerspectiveX() const;
  int32_t GetPerspectiveY() const;
  void TickLife();

  // The slides of the class's slide set (indexed from 1 by SetSlideIndex); not owned.
  TListOneSlide* SlideSet = nullptr;
  int32_t TimeLife = 0;
  uint8_t PlacementMode = 0;
  int32_t SpriteX = 0;
  int32_t SpriteY = 0;
  int32_t SpriteZ = 0;
  int32_t SpriteOldY = 0;
  int32_t CellColumn = 0;
  int32_t CellRow = 0;
  uint32_t LifeCounter = 0;
  double OrbitAngle = 0.0;
  // Last, next to what a game object adds: each tick reads these of every object.
  TPictureCollectionItem* Picture = nullptr;
  TOneSlide* Slide = nullptr;
  uint8_t RollCounter = 0;
  uint8_t RollTicks = 0;
  uint8_t CellSpanX = 1;
  uint8_t CellSpanY = 1;
  bool Alive = true;
};

// One call of the frame clock that objects, effects and the mouse sprite share: true when the
// frame advances in this call. With RollTicks = 2 x HTicksPerChange the frame advances on every
// (HTicksPerChange + 1)-th call. Inline: every object runs it on every tick.
inline bool RollFrameClock(uint8_t& RollCounter, uint8_t RollTicks) {
  ++RollCounter;
  if (RollCounter < RollTicks) {
    ++RollCounter;
    return false;
  }
  RollCounter = 0;
  return true;
}

class TGPMoveSprite : public TGPSprite {
 public:
  TGPMoveSprite(TGPStructure* Parent, int32_t IDClass) : TGPSprite(Parent, IDClass) {}
  std::string_view ClassName() const override { return "TGPMoveSprite"; }
  virtual void PreHashing() {}

  int32_t AnimationRow = 0;
  TRect Bounds{};
};
