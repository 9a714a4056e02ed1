/*
 * Turns a class number into an effect description through the effects cache and runs the animation
 * from it. Installing a description resets the picture, pattern size, life count and frame
 * together, so these stay in step. NextFrame then advances the pattern and, for a description with
 * a limited life, switches to the successor class once that life is used up. GetPicture looks the
 * picture up on demand from the kernel's registry and gives nullptr while the description, kernel
 * or registry is absent.
 */
#include "engine/core/effects.h"

#include "engine/core/kernel.h"
#include "engine/core/map.h"
#include "engine/core/nation.h"
#include "engine/core/object.h"
#include "engine/resources/picture_registry.h"
#include "engine/resources/slides.h"

TGPEffects::TGPEffects(TGPStructure* Parent, int32_t IDClass) : TGPMoveSprite(Parent, IDClass) {
  TGPKernel* K = EffectKernel();
  // Inside the constructor this virtual call runs the TGPEffects version, even when a derived
  // class overrides SetSlide.
  SetSlide(AnimateEffects().GetEffects(K != nullptr ? K->ClassArchive : nullptr, IDClass));
  LifeCounter = 0;
  Layer = 1;
}

TGPKernel* TGPEffects::EffectKernel() const { return Kernel != nullptr ? Kernel : ActiveKernel; }

void TGPEffects::SetIDClass(int32_t C) {
  // Asking for the current class only restarts its life; Frame and the description stay as they
  // are.
  if (C == IDClass) {
    LifeCounter = 0;
    return;
  }
  IDClass = C;
  SlideSet = nullptr;
  TGPKernel* K = EffectKernel();
  SetSlide(AnimateEffects().GetEffects(K != nullptr ? K->ClassArchive : nullptr, C));
}

void TGPEffects::SetSlide(TOneSlide* /*S*/) {}

void TGPEffects::SetSlide(TOneEffects* S) {
  // A null or unchanged description changes nothing, so neither LifeCounter nor Frame restarts.
  if (S == nullptr || S == Effect) return;
  Effect = S;
  // A new description brings its own picture (the icon widgets change their phantom's class).
  Picture = nullptr;
  // The product is kept in eight bits: 5 gives 10, while values above 127 wrap.
  RollTicks = static_cast<uint8_t>(2 * S->HTicksPerChange);
  SetPatternWidth(S->PatternWidth);
  SetPatternHeight(S->PatternHeight);
  LifeCounter = 0;
  Frame = 0;
}

void TGPEffects::SetSlideIndex(int32_t /*N*/) {}

int32_t TGPEffects::SetAttachMode(TGPStructure* Target, int32_t Mode) {
  TGPSprite::SetAttachMode(Target, Mode);
  if (Mode == -1 || Target == nullptr || dynamic_cast<TGPKernel*>(Target) != nullptr) return 1;
  int32_t W = 0, H = 0, BX = 0, BY = 0;
  if (auto* M = dynamic_cast<TGPMap*>(Target)) {
    W = M->ViewWidth;
    H = M->ViewHeight;
    // Each axis takes the map's own origin on that axis (the field's origins differ).
    BX = M->HomeX;
    BY = M->HomeY;
  } else if (auto* O = dynamic_cast<TGPObject*>(Target)) {
    W = O->PatternWidth;
    H = O->PatternHeight;
    BX = O->GetX();
    BY = O->GetY();
  } else {
    return 1;
  }
  // Each half is truncated on its own: BX 100, W 51 and PatternWidth 20 give 100 + 25 - 10 = 115.
  const int32_t CX = BX + W / 2 - PatternWidth / 2;
  if (Mode == 3 || Mode == 5) {
    SetParam(2, CX);
    SetParam(3, BY + H / 2 - PatternHeight / 2);
  } else if (Mode == 4) {
    SetParam(2, CX);
    SetParam(3, BY + H);
  }
  return 1;
}

int32_t TGPEffects::NextFrame() {
  if (!RollFrameClock(RollCounter, RollTicks)) return Frame;
  if (Effect != nullptr && Effect->TimeLifes != 0) {
    // The life counts frame changes, not calls. With TimeLifes 3, three changes raise the counter
    // to 3 and the fourth moves to the class named by RetIDName; if that is the same class, the
    // life starts again.
    if (LifeCounter < Effect->TimeLifes)
      ++LifeCounter;
    else
      SetIDClass(Effect->RetIDName);
  }
  // Read after the possible class change, so the new description's count applies. Its frame, just
  // set to 0, moves on to 1 in the same call if it has more than one line.
  const int32_t Lines = Effect != nullptr ? Effect->LinesWidth : 0;
  // Four lines run 0, 1, 2, 3, 0; with one line or none the frame stays 0.
  Frame = Frame < Lines - 1 ? Frame + 1 : 0;
  return Frame;
}

void TGPEffects::DrawRelative(TGPStructure* /*Owner*/) {}

TPictureCollectionItem* TGPEffects::GetPicture() const {
  TGPKernel* K = EffectKernel();
  if (Effect == nullptr || K == nullptr || K->EffectsRegistry == nullptr) return nullptr;
  if (TPictureCollectionItem* P = PictureCache.Get(K->EffectsRegistry, Effect, Effect->IDClasse)) return P;
  TPictureCollectionItem* P = K->EffectsRegistry->GetEffectPicture(RegistryContextOf(K), Effect);
  PictureCache.Remember(K->EffectsRegistry, Effect, P);
  return P;
}
