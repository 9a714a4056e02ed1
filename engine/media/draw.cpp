/*
 * Sets up and takes down the display and brings finished frames from Back to Primary and the
 * window. Each Init call clears the former display through Finalize, opens a window (or none
 * off-screen) and makes both surfaces in CreateDevice. When Flip finds the renderer reset, it
 * marks the listed surfaces lost and sets SurfacesLost, which stays set until RestoreSurfaces gets
 * through its whole pass. Flip and UpdateViewRect test for an open window, so the same calls also
 * serve an off-screen display.
 */
#include "engine/media/draw.h"

#include <algorithm>

#include "engine/media/directx_errors.h"
#include "platform/display_error.h"
#include "platform/present.h"

TDirectDrawPixelFormat::TDirectDrawPixelFormat(const TDirectDrawSurface*) : BitCount(16) {}

TGPDraw::TGPDraw() = default;

TGPDraw::~TGPDraw() {
  // Owners free their surfaces before the display goes; whatever is left still must not
  // point back at us.
  for (TDirectDrawSurface* s : std::vector<TDirectDrawSurface*>(surfaces_))
    if (s != Primary.get() && s != Back.get()) s->draw_ = nullptr;
  surfaces_.erase(std::remove_if(surfaces_.begin(), surfaces_.end(),
                                 [&](TDirectDrawSurface* s) { return s != Primary.get() && s != Back.get(); }),
                  surfaces_.end());
  // Must run here: left to the member destructors, surfaces_ would go before Back and Primary,
  // which leave that list as they are destroyed.
  Finalize();
}

void TGPDraw::AddSurface(TDirectDrawSurface* surface) { surfaces_.push_back(surface); }

// Removes every entry of this pointer; one that is not listed changes nothing.
void TGPDraw::RemoveSurface(TDirectDrawSurface* surface) {
  surfaces_.erase(std::remove(surfaces_.begin(), surfaces_.end(), surface), surfaces_.end());
}

void TGPDraw::Finalize() {
  // The window goes first: it may still hold the primary as its last picture.
  display_.Close();
  Back.reset();
  Primary.reset();
  PixelFormat.reset();
}

// Throws when a surface cannot get its size; the surfaces made so far stay in place until the next
// Finalize.
void TGPDraw::CreateDevice(int32_t width, int32_t height) {
  Back = std::make_unique<TDirectDrawSurface>(this);
  Primary = std::make_unique<TDirectDrawSurface>(this);
  Primary->Name = "Primary Surface";
  Back->Name = "Surface";
  if (!Primary->SetSize(width, height)) throw EDirectDrawSurfaceError("Primary Surface cannot be made");
  PixelFormat = std::make_unique<TDirectDrawPixelFormat>(Primary.get());
  if (!Back->SetSize(width, height)) throw EDirectDrawSurfaceError("Surface cannot be made");
}

void TGPDraw::OpenWindow(TDrawOwner* form, int32_t width, int32_t height, bool fullScreen) {
  plat::DisplayMode mode;
  mode.width = width;
  mode.height = height;
  mode.fullScreen = fullScreen;
  mode.title = form->DrawCaption();
  display_.Open(mode);
}

void TGPDraw::InitFullScreen(TDrawOwner* form, int32_t width, int32_t height, int32_t bitCount) {
  if (form == nullptr)
    throw EDirectDrawError("Only TLiteFrame class child may act as a TDirectDraw object owner.");
  OwnerForm = form;
  if (bitCount < 16) throw EDirectDrawError("Bitcount in invalid (" + std::to_string(bitCount) + ")");
  // Runs after the argument checks, so a bad bit count leaves the running display standing. If the
  // window then fails to open, there is no display at all until another Init call succeeds.
  Finalize();
  try {
    OpenWindow(form, width, height, true);
  } catch (const plat::DisplayError&) {
    throw EDirectDrawError("Display mode cannot be changed (" + std::to_string(width) + "x" +
                           std::to_string(height) + " " + std::to_string(bitCount) + "bit)");
  }
  CreateDevice(width, height);
  Windowed = false;
  UpdateViewRect();
}

void TGPDraw::InitWindowed(TDrawOwner* form, int32_t width, int32_t height) {
  if (form == nullptr)
    throw EDirectDrawError("Only TLiteFrame class child may act as a TDirectDraw object owner.");
  OwnerForm = form;
  Finalize();
  try {
    OpenWindow(form, width, height, false);
  } catch (const plat::DisplayError&) {
    throw EDirectDrawError("DirectDraw cannot be initialized");
  }
  CreateDevice(width, height);
  ViewRect = TRect{0, 0, width, height};
  FillBack(0);
  Windowed = true;
  UpdateViewRect();
}

void TGPDraw::InitOffscreen(int32_t width, int32_t height) {
  Finalize();
  CreateDevice(width, height);
  // Without a window UpdateViewRect changes nothing, so the view is set here to the whole picture.
  ViewRect = TRect{0, 0, width, height};
  FillBack(0);
  Windowed = true;
}

int32_t TGPDraw::Flip() {
  if (!Primary || !Back || Primary->GetISurface() == nullptr || Back->GetISurface() == nullptr)
    return E_POINTER;
  // The primary keeps the picture last shown (screenshots of the visible frame, tests); only
  // what changed since then is copied to it and sent to the window.
  plat::Surface& shown = *Primary->GetISurface();
  if (!display_.IsOpen()) {
    plat::UpdateShown(*Back->GetISurface(), shown, changed_);
    return DD_OK;
  }
  if (display_.Present(*Back->GetISurface(), shown) == plat::PresentResult::Lost) {
    // A reset: every surface counts as lost until the restore pass has run.
    for (TDirectDrawSurface* s : surfaces_) s->MarkLost();
    SurfacesLost = true;
    return DDERR_SURFACELOST;
  }
  return DD_OK;
}

bool TGPDraw::RestoreSurfaces() {
  if (!SurfacesLost) return true;
  // A failure here keeps SurfacesLost set, so the next call starts the whole pass again.
  if (!Primary || !Back || !Primary->Restore() || !Back->Restore()) return false;
  // A restore handler may make or free surfaces: walk a copy, and skip any that left.
  const std::vector<TDirectDrawSurface*> snapshot = surfaces_;
  // The search compares addresses only, so a surface freed by an earlier handler is not
  // dereferenced. One created during the pass is not in the copy and is not visited.
  for (TDirectDrawSurface* s : snapshot)
    if (std::find(surfaces_.begin(), surfaces_.end(), s) != surfaces_.end()) s->RestoreIfLost();
  SurfacesLost = false;
  return true;
}

void TGPDraw::FillBack(uint32_t pixel) {
  if (Back) Back->Fill(pixel);
}

void TGPDraw::SetPlacement(uint8_t value) {
  Placement = value;
  UpdateViewRect();
}

void TGPDraw::UpdateViewRect() {
  if (!display_.IsOpen()) return;
  int l = 0, t = 0, r = 0, b = 0;
  display_.ViewRect(l, t, r, b);
  ViewRect = TRect{l, t, r, b};
}

int32_t TGPDraw::ApplyDisplayMode(bool flag) {
  if (!flag) {
    display_.LeaveFullScreen();
    return DD_OK;
  }
  if (!Primary || Primary->GetISurface() == nullptr)
    throw EDirectDrawError("SetDisplayMode cannot be made");
  // Without a window, or in full screen already, there is nothing to switch.
  if (!display_.IsOpen() || display_.FullScreen()) return DD_OK;
  const int32_t w = Primary->GetWidth(), h = Primary->GetHeight();
  try {
    plat::DisplayMode mode;
    mode.width = w;
    mode.height = h;
    mode.fullScreen = true;
    mode.title = OwnerForm != nullptr ? OwnerForm->DrawCaption() : std::string();
    // Opens the display again without Finalize, so the surface objects are kept and not made anew.
    display_.Open(mode);
  } catch (const plat::DisplayError&) {
    throw EDirectDrawError("Display mode cannot be changed (" + std::to_string(w) + "x" +
                           std::to_string(h) + " 16bit)");
  }
  Windowed = false;
  UpdateViewRect();
  return DD_OK;
}

int32_t TGPDraw::SetCooperativeLevel(uint32_t flags) {
  // Only the normal bit acts here: 0x11, full screen with exclusive, passes through with no
  // effect.
  if ((flags & DDSCL_NORMAL) != 0) display_.LeaveFullScreen();
  return DD_OK;
}

void TGPDraw::FormPaint() {
  if (Windowed && display_.IsOpen()) display_.Repaint();
}

void TGPDraw::ShowFatalError(const std::string& title, const std::string& message) {
  // Without an open window the box is given a null display.
  plat::ShowFatalError(display_.IsOpen() ? &display_ : nullptr, title, message);
}
