// TGPDraw: the display. It owns the platform window (or none, for an off-screen display),
// the primary surface (the picture last shown), the back surface every frame is drawn on,
// and keeps the list of every surface made on it so that all of them can be restored in
// one pass after a renderer reset.
//
// Full screen is the desktop mode with the picture scaled to fit and letterboxed;
// windowed is a window of the picture's size. Units: pixels; pixel values are RGB565.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/media/surface.h"
#include "platform/display.h"
#include "platform/present.h"
#include "platform/rect.h"

// The form a display belongs to (the main form's base window derives from it). The display
// makes the window itself; the form gives its caption.
class TDrawOwner {
public:
  virtual ~TDrawOwner() = default;
  virtual std::string DrawCaption() const { return {}; }  // Windows-1251
};

// Cooperative levels: normal shares the desktop; full screen with exclusive owns it.
constexpr uint32_t DDSCL_NORMAL = 0x08;
constexpr uint32_t DDSCL_FULLSCREEN = 0x01;
constexpr uint32_t DDSCL_EXCLUSIVE = 0x10;

class TDirectDrawPixelFormat {
public:
  explicit TDirectDrawPixelFormat(const TDirectDrawSurface* surface);
  int32_t BitCount = 16;
};

class TGPDraw {
public:
  TGPDraw();
  virtual ~TGPDraw();
  TGPDraw(const TGPDraw&) = delete;
  TGPDraw& operator=(const TGPDraw&) = delete;

  // Raises EDirectDrawError "Only TLiteFrame class child may act as a TDirectDraw object
  // owner." without an owner, "Bitcount in invalid (%d)" below 16 bits, "Display mode cannot
  // be changed (%dx%d %dbit)" when no full-screen window can be made.
  void InitFullScreen(TDrawOwner* form, int32_t width, int32_t height, int32_t bitCount);
  void InitWindowed(TDrawOwner* form, int32_t width, int32_t height);
  // A display without a window: tools, the simulator and tests draw and "flip" into the
  // primary surface only.
  void InitOffscreen(int32_t width, int32_t height);
  virtual void Finalize();

  // Shows the back surface; DD_OK, E_POINTER without surfaces, DDERR_SURFACELOST after a
  // renderer reset (the frame is not shown and every surface is marked lost).
  int32_t Flip();
  // True when the surfaces are usable (nothing lost, or everything restored).
  bool RestoreSurfaces();
  void FillBack(uint32_t pixel);

  void SetPlacement(uint8_t value);
  void UpdateViewRect();
  int32_t GetViewLeft() const { return ViewRect.Left; }
  int32_t GetViewTop() const { return ViewRect.Top; }
  int32_t GetViewWidth() const { return ViewRect.Right - ViewRect.Left; }
  int32_t GetViewHeight() const { return ViewRect.Bottom - ViewRect.Top; }

  // False: back to the desktop (a full-screen display becomes a window), returns DD_OK.
  // True: full screen again at the primary's size; "%s cannot be made" with
  // "SetDisplayMode" without a primary surface.
  int32_t ApplyDisplayMode(bool flag);
  // DDSCL_NORMAL gives the desktop back (a full-screen display becomes a window); the
  // full-screen levels are taken by InitFullScreen and ApplyDisplayMode(true). DD_OK.
  int32_t SetCooperativeLevel(uint32_t flags);
  // The window was exposed: show the last frame again (windowed only).
  void FormPaint();
  // Shows a fatal error box, leaving full screen first (texts Windows-1251).
  void ShowFatalError(const std::string& title, const std::string& message);

  // Surface bookkeeping (every TDirectDrawSurface joins and leaves on its own).
  void AddSurface(TDirectDrawSurface* surface);
  void RemoveSurface(TDirectDrawSurface* surface);
  const std::vector<TDirectDrawSurface*>& Surfaces() const { return surfaces_; }

  plat::Display& Window() { return display_; }
  bool HasWindow() const { return display_.IsOpen(); }

  uint8_t Placement = 1;
  std::unique_ptr<TDirectDrawSurface> Primary;
  std::unique_ptr<TDirectDrawSurface> Back;
  std::unique_ptr<TDirectDrawPixelFormat> PixelFormat;
  bool Windowed = false;
  TRect ViewRect{};
  bool SurfacesLost = false;
  TDrawOwner* OwnerForm = nullptr;

private:
  void CreateDevice(int32_t width, int32_t height);
  void OpenWindow(TDrawOwner* form, int32_t width, int32_t height, bool fullScreen);

  std::vector<TDirectDrawSurface*> surfaces_;
  plat::Display display_;
  std::vector<plat::PixelRect> changed_;
};
