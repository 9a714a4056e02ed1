/*
 * Draws the mouse cursor at the kernel's mouse position and animates it, replacing a timed cursor
 * by its successor when its life runs out. Changing the class looks up a TOneCursor and restarts
 * the animation; Draw fetches its picture and advances the frame, so both animation and expiry
 * depend on drawing. WindowToLogical maps window points to the logical screen.
 */
#include "engine/core/mouse.h"

#include <algorithm>

#include "engine/core/effects.h"
#include "engine/core/kernel.h"
#include "engine/core/nation.h"
#include "engine/core/object.h"
#include "engine/resources/picture_registry.h"
#include "engine/resources/slides.h"

namespace {
// Show and Hide pass this bit to SetKind with opposite signs; Draw tests it in KindFlags.
constexpr uint32_t HiddenFlag = 0x80000;
}

TGPMouse::TGPMouse(TGPKernel* AKernel, int32_t AIDClass) : TGPSprite(AKernel, AIDClass) {
  if (AKernel != nullptr) CursorRegistry = std::make_unique<TDXRegisterCursor>(AKernel->DrawDevice);
  SetSlide(
      AnimateCursors().GetCursor(AKernel != nullptr ? AKernel->MainArchive : nullptr, AIDClass));
  LifeCount = 0;
}

TGPMouse::~TGPMouse() { CursorRegistry.reset(); }

// Setting the current class again only restarts its life count; the frame goes on. If no cursor is
// found for a new class, IDClass changes but the previous cursor stays in use.
void TGPMouse::SetIDClass(int32_t C) {
  if (C == IDClass) {
    LifeCount = 0;
    return;
  }
  IDClass = C;
  SlideSet = nullptr;
  SetSlide(AnimateCursors().GetCursor(Kernel != nullptr ? Kernel->MainArchive : nullptr, C));
}

// Sprite slides are ignored: the picture comes from Cursor, set by the other overload.
void TGPMouse::SetSlide(TOneSlide* /*S*/) {}

void TGPMouse::SetSlide(TOneCursor* S) {
  if (S == nullptr || S == Cursor) return;
  Cursor = S;
  // Only the low eight bits are kept: HTicksPerChange 100 gives 200, but 130 gives 4.
  RollTicks = static_cast<uint8_t>(2 * S->HTicksPerChange);
  SetPatternWidth(S->PatternWidth);
  SetPatternHeight(S->PatternHeight);
  LifeCount = 0;
  Frame = 0;
}

void TGPMouse::Show(TGPStructure* /*A*/, int32_t /*B*/) {
  SetKind(-static_cast<int32_t>(HiddenFlag));
  ButtonDown = false;
}

void TGPMouse::Hide() {
  SetKind(static_cast<int32_t>(HiddenFlag));
  ButtonDown = false;
}

void TGPMouse::MouseDown(uint8_t AButton) {
  ButtonDown = true;
  Button = AButton;
}

void TGPMouse::MouseUp() { ButtonDown = false; }

// Life is counted in frame changes, not calls. With TimeLifes 3, three changes raise LifeCount to
// 3 and the fourth switches to RetIDName; TimeLifes 0 never expires.
int32_t TGPMouse::NextFrame() {
  if (!RollFrameClock(RollCounter, RollTicks)) return Frame;
  if (Cursor != nullptr && Cursor->TimeLifes != 0) {
    if (LifeCount < Cursor->TimeLifes)
      ++LifeCount;
    else
      SetIDClass(Cursor->RetIDName);
  }
  // Read after the possible switch, so the wrap uses the new cursor's pattern count.
  const int32_t Lines = Cursor != nullptr ? Cursor->LinesWidth : 0;
  Frame = Frame < Lines - 1 ? Frame + 1 : 0;
  return Frame;
}

TPictureCollectionItem* TGPMouse::CursorPicture(TOneCursor* C) {
  if (C == nullptr || !CursorRegistry || Kernel == nullptr) return nullptr;
  try {
    return CursorRegistry->GetCursorPicture(RegistryContextOf(Kernel), C);
  } catch (const plat::Exception& E) {
    // The registry marks a cursor whose picture fails as missing, so this is logged once and
    // the cursor draws nothing from then on instead of failing every frame.
    Kernel->EventLog("TGPMouse", E.Message());
    return nullptr;
  }
}

void TGPMouse::Draw(bool /*Flag*/) {
  if ((KindFlags & HiddenFlag) != 0 || Cursor == nullptr) return;
  TPictureCollectionItem* P = CursorPicture(Cursor);
  if (P == nullptr) return;
  TOneCursor* S = Cursor;
  // Hidden cursors and those without a picture return earlier, so they neither animate nor expire.
  const int32_t F = NextFrame();
  if (Cursor != S) {
    // A timed cursor just turned into its successor: the pattern belongs to the new cursor,
    // so it is drawn from that cursor's picture and with its hot spot.
    S = Cursor;
    P = CursorPicture(S);
    if (S == nullptr || P == nullptr) return;
  }
  if (Kernel == nullptr || Kernel->BackSurface == nullptr) return;
  P->Draw(Kernel->BackSurface, Kernel->MouseX - S->OffsetX, Kernel->MouseY - S->OffsetY, F);
}

// Uses the largest whole scale that fits, at least 1, and centres the picture. A window 2.5 times
// the logical size gets scale 2 and margins of a quarter logical screen; points in the margins
// clamp to the nearest edge.
TPoint TGPMouse::WindowToLogical(int32_t WX, int32_t WY, int32_t WindowW, int32_t WindowH) {
  const int32_t Scale =
      std::max(1, std::min(WindowW / LogicalScreenWidth, WindowH / LogicalScreenHeight));
  const int32_t Left = (WindowW - LogicalScreenWidth * Scale) / 2;
  const int32_t Top = (WindowH - LogicalScreenHeight * Scale) / 2;
  // Rounds down for negatives too: -1 at scale 2 gives -1, where plain division gives 0.
  auto Floor = [](int32_t A, int32_t B) { return A >= 0 ? A / B : -((-A + B - 1) / B); };
  const int32_t X = Floor(WX - Left, Scale);
  const int32_t Y = Floor(WY - Top, Scale);
  return TPoint{std::clamp(X, 0, LogicalScreenWidth - 1),
                std::clamp(Y, 0, LogicalScreenHeight - 1)};
}

// Does nothing without a current kernel and mouse. The hovered sprite is recorded only when that
// mouse is a TGPMouse.
void SetCursorKind(int32_t Kind, TGPStructure* Sprite) {
  TGPKernel* K = CurrentKernel;
  if (K == nullptr || K->Mouse == nullptr) return;
  K->SetCursorKind(Kind);
  if (auto* M = dynamic_cast<TGPMouse*>(K->Mouse)) M->SetHovered(Sprite);
}
