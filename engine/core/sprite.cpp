/*
 * Gives a drawable structure its position, current slide and frame, and lifetime. Positions are
 * stored in fixed point with a map cell beside them; UpdateScreenPos turns them into view
 * coordinates through the shared CurrentMap, and the perspective getters scale that result, so
 * they need it refreshed first.
 */
#include "engine/core/sprite.h"

#include <cstdlib>

#include "engine/core/map.h"
#include "engine/resources/slides.h"
#include "platform/delphi.h"

TGPMap* CurrentMap = nullptr;

TGPSprite::TGPSprite(TGPStructure* Parent, int32_t IDClass) : TGPStructure(Parent, IDClass) {
  SlideValid = true;
  this->IDClass = IDClass;
  Frame = 0;
  // Y is drawn first, as the shake settings always were.
  const int32_t AmplitudeY = plat::Random(5) + 3;
  const int32_t AmplitudeX = plat::Random(5) + 3;
  TVibrationRecord R;
  InitVibrationRecord(false, 0, AmplitudeX, AmplitudeY, 0.8, 0.8, 0, 3, R);
  Vibration = R;
  Visible = true;
}

TGPSprite::~TGPSprite() { Picture = nullptr; }

void TGPSprite::SetIDClass(int32_t Value) {
  if (Value != IDClass) IDClass = Value;
}

void TGPSprite::SetSlide(TOneSlide* S) {
  // Setting the current slide again changes nothing, so the running frame is not disturbed.
  if (S == nullptr || S == Slide) return;
  Slide = S;
  RollTicks = S->HTicksPerChange;
  if (S->StyleHTicks == TStyleHTicks::sh_RandomAnimation) Frame = plat::Random(S->LinesHeight - 1);
  if (Frame >= S->LinesHeight) Frame = 0;
}

void TGPSprite::SetSlideIndex(int32_t N) {
  // N = 1 reads entry 0; an index outside the set keeps the present slide.
  if (SlideSet != nullptr && N >= 1 && N <= SlideSet->Count()) SetSlide(&SlideSet->GetSlide(N - 1));
  if (Slide == nullptr) SlideValid = false;
}

int32_t TGPSprite::SetAttachMode(TGPStructure* /*Target*/, int32_t Mode) {
  AttachMode = Mode;
  return 0;
}

void TGPSprite::SetX(int16_t V) {
  CellColumn = V / 64;
  SpriteX = PixelToFixed(V);
}

int32_t TGPSprite::GetY() const {
  const int32_t Y = FixedToPixel(SpriteY);
  return FlipFlag ? MirrorHeight - Y : Y;
}

void TGPSprite::SetY(int16_t V) {
  // Must precede the write to SpriteY: it keeps the former position as GetY reports it, rounded
  // and, with FlipFlag, mirrored.
  SpriteOldY = static_cast<int32_t>(static_cast<uint32_t>(GetY()) << 16);
  CellRow = V / 64;
  SpriteY = PixelToFixed(V);
}

int32_t TGPSprite::GetPerspectiveX() const {
  // A Z of -PerspectiveDistance would divide by zero: such a sprite sits at the eye, draw it unscaled.
  const int32_t D = GetZ() + PerspectiveDistance;
  if (D == 0) return ScreenX;
  return PerspectiveDistance * ScreenX / D;
}

int32_t TGPSprite::GetPerspectiveY() const {
  const int32_t D = GetZ() + PerspectiveDistance;
  if (D == 0) return ScreenY;
  return PerspectiveDistance * ScreenY / D;
}

// A TimeLife of 0 means no limit. With 3, three calls count up and the fourth expires the sprite;
// a negative value expires at once.
void TGPSprite::TickLife() {
  if (TimeLife == 0) return;
  if (TimeLife < 0 || LifeCounter >= static_cast<uint32_t>(TimeLife)) {
    SetCarrion(true);
    Alive = false;
    LifeCounter = 0;
  } else {
    ++LifeCounter;
  }
}

void TGPSprite::UpdateScreenPos() {
  TGPMap* M = CurrentMap;
  if (M == nullptr) {
    ScreenX = GetX();
    ScreenY = GetY();
    return;
  }
  const int32_t VX = M->GetViewX();
  const int32_t VY = M->GetViewY();
  ScreenX = GetX() - VX;
  // With PixelWidth 1000, ViewWidth 300 and VX -50, X 980 gives 1030, which wraps to 30.
  if (ScreenX > M->ViewWidth && VX < 0) {
    ScreenX = GetX() - M->PixelWidth - VX;
  } else if (ScreenX < 0 && std::abs(ScreenX) > M->ViewWidth) {
    ScreenX = M->PixelWidth - VX + GetX();
  }
  ScreenY = GetY() - VY;
  if (ScreenY > M->ViewHeight && VY < 0) {
    ScreenY = GetY() - M->PixelHeight - VY;
  } else if (ScreenY < 0 && std::abs(ScreenY) > M->ViewHeight) {
    ScreenY = M->PixelHeight - VY + GetY();
  }
}
