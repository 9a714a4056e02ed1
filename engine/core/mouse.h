// TGPMouse: the in-game mouse cursor, a sprite animated from cursor descriptions (TOneCursor,
// engine/resources/slides.h) and drawn last in every frame at the kernel's mouse position
// with the cursor's hot spot. It is also where the engine keeps the hovered structure, the
// pending click and which button made it (0 left, 1 right, 2 middle).
//
// Owns its cursor registry (the cursor pictures). The hovered structure is not owned: it is
// kept as a handle, so a widget or phantom that went away since reads as nil.
// Units: the 800 x 600 logical screen (whatever the window's real size); frame clocks count
// drawn frames.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/kernel_services.h"
#include "engine/core/sprite.h"
#include "platform/rect.h"

class TDXRegisterCursor;
class TOneCursor;
class TPictureCollectionItem;

// The logical screen the mouse lives in.
constexpr int32_t LogicalScreenWidth = 800;
constexpr int32_t LogicalScreenHeight = 600;

class TGPMouse : public TGPSprite {
 public:
  // Without a kernel there is no cursor registry (nothing is drawn).
  TGPMouse(TGPKernel* Kernel, int32_t IDClass);
  ~TGPMouse() override;

  std::string_view ClassName() const override { return "TGPMouse"; }
  // Selects cursor C (the kernel's SetCursorKind); the same cursor only restarts its timer.
  void SetIDClass(int32_t C) override;
  using TGPSprite::SetSlide;
  void SetSlide(TOneSlide* S) override;
  virtual void SetSlide(TOneCursor* S);
  // Show clears the hidden kind flag, Hide sets it; both drop a pending click.
  void Show(TGPStructure* A, int32_t B) override;
  void Hide() override;
  void Draw(bool Flag) override;
  // Advances the cursor animation one drawn frame and returns the pattern to draw; a timed
  // cursor turns into its successor when its time is up.
  int32_t NextFrame();

  // The game's mouse handlers: a button went down (0 left, 1 right, 2 middle) or came up.
  void MouseDown(uint8_t AButton);
  void MouseUp();
  // A widget or menu handler takes the pending click.
  void TakeClick() { ButtonDown = false; }

  TGPStructure* GetHovered() const { return ResolveHandle(HoveredHandle); }
  void SetHovered(TGPStructure* S) { HoveredHandle = S != nullptr ? S->Handle() : 0; }

  // A point of a window WindowW x WindowH pixels as the 800 x 600 logical screen sees it: the
  // picture is letterboxed at the largest whole-number scale (at least 1) and centred, and
  // points on the borders are clamped to the nearest edge.
  static TPoint WindowToLogical(int32_t WX, int32_t WY, int32_t WindowW, int32_t WindowH);

  std::unique_ptr<TDXRegisterCursor> CursorRegistry;
  TOneCursor* Cursor = nullptr;  // the current cursor description (the "slide"), not owned
  uint8_t LifeCount = 0;
  bool ButtonDown = false;
  bool HoverEnabled = true;
  uint8_t Button = 0;

 private:
  TPictureCollectionItem* CursorPicture(TOneCursor* C);
  TGPHandle HoveredHandle = 0;
};

// Selects cursor Kind on the running kernel's mouse sprite and makes Sprite the hovered
// structure; nothing without a kernel or mouse sprite.
void SetCursorKind(int32_t Kind, TGPStructure* Sprite);

// The kernel's mouse-sprite services answered by a TGPMouse: hovered structure, pending click
// and hover switch. Wraps any kernel services class: TMouseKernelServices<TGPProgramServices>.
template <class Base>
class TMouseKernelServices : public Base {
 public:
  using Base::Base;
  TGPStructure* HoveredWidget(TGPStructure* Mouse) override {
    auto* M = dynamic_cast<TGPMouse*>(Mouse);
    return M != nullptr ? M->GetHovered() : nullptr;
  }
  void SetHoveredWidget(TGPStructure* Mouse, TGPStructure* W) override {
    if (auto* M = dynamic_cast<TGPMouse*>(Mouse)) M->SetHovered(W);
  }
  void DropPendingClick(TGPStructure* Mouse) override {
    if (auto* M = dynamic_cast<TGPMouse*>(Mouse)) M->TakeClick();
  }
  void SetHoverEnabled(TGPStructure* Mouse, bool B) override {
    if (auto* M = dynamic_cast<TGPMouse*>(Mouse)) M->HoverEnabled = B;
  }
};
