// TDirectDrawSurface: one off-screen picture of the display. It owns its pixels (a
// platform RGB565 surface, which may be missing), draws clipped rectangles of other
// surfaces onto itself with or without the source's colour key, takes its content from BMP
// and JPEG pictures, hands out a text device context, and saves itself as a BMP file.
//
// A surface is "lost" only after a renderer reset; the display then restores every surface
// in one pass and each calls its `OnRestore` handler to refill its content. The restore data
// block handed over with the handlers is owned by the surface.
//
// Units: pixels; colours are TColor values 0x00BBGGRR; pixel values are RGB565.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/display.h"
#include "platform/rect.h"
#include "platform/text.h"

class TGPDraw;
class TGPBitmap;
namespace plat { class TStream; }

// The text device context of a surface (valid between GetDC and ReleaseDC).
using HDC = plat::DeviceContext*;

// Results of drawing operations, in the spirit of the DirectDraw results the callers test.
constexpr int32_t DD_OK = 0;
constexpr int32_t E_POINTER = -1;           // the surface has no pixels
constexpr int32_t DDERR_SURFACELOST = -2;
constexpr int32_t DDERR_INVALIDRECT = -3;
constexpr int32_t DDERR_INVALIDPARAMS = -4;
// Our wording of a result, for drawing error messages.
std::string DDErrorText(int32_t result);

// BltFast flags.
constexpr uint32_t DDBLTFAST_NOCOLORKEY = 0x0;
constexpr uint32_t DDBLTFAST_SRCCOLORKEY = 0x1;
constexpr uint32_t DDBLTFAST_WAIT = 0x10;

// Base of the blocks a surface owner hands over with its restore handlers.
struct TSurfaceRestoreData {
  virtual ~TSurfaceRestoreData() = default;
};

class TDirectDrawSurface;
using TSurfaceRestoreEvent = std::function<void(TDirectDrawSurface* sender, TSurfaceRestoreData* data)>;
using TSurfaceErrorTextEvent = std::function<void(TSurfaceRestoreData* data, std::string& text)>;

class TDirectDrawSurface {
public:
  explicit TDirectDrawSurface(TGPDraw* draw);
  ~TDirectDrawSurface();
  TDirectDrawSurface(const TDirectDrawSurface&) = delete;
  TDirectDrawSurface& operator=(const TDirectDrawSurface&) = delete;

  // (Re)makes the pixels at the size; a zero (or negative) side releases them and gives
  // false. Raises EDirectDrawSurfaceError "%s cannot be made" when memory cannot be had.
  bool SetSize(int32_t width, int32_t height);

  // Copies `srcRect` of `source` to (X, Y), clipped against both surfaces. `transparent`
  // skips the source's colour key. Nothing happens without a source.
  void Draw(int32_t X, int32_t Y, TRect srcRect, TDirectDrawSurface* source, bool transparent);
  // One unclipped copy: DDERR_INVALIDRECT when the rectangle leaves either surface.
  int32_t BltFast(int32_t X, int32_t Y, TDirectDrawSurface* source, const TRect& srcRect,
                  uint32_t flags);

  void SetTransparentColor(uint32_t color);
  // The pixel value of a colour; -1 gives the pixel at (0, 0); 0 without pixels.
  uint32_t ColorMatch(int64_t color);
  // Fills the whole surface (pixel value); E_POINTER without pixels.
  int32_t Fill(uint32_t pixel);
  // Fills a rectangle, clipped (pixel value).
  int32_t FillRect(const TRect& rect, uint32_t pixel);

  bool GetDC(HDC& dc);
  bool ReleaseDC(HDC dc);

  bool Restore();
  void RestoreIfLost();
  bool IsLost() const { return lost_; }
  // Set by the display when the renderer was reset.
  void MarkLost() { lost_ = true; }
  void SetRestoreHandler(std::unique_ptr<TSurfaceRestoreData> data, TSurfaceRestoreEvent onRestore,
                         TSurfaceErrorTextEvent onErrorText);

  // Raises EDirectDrawSurfaceError "Image '%s' not found" for a picture that cannot be decoded.
  void LoadFromFile(const std::string& fileName);
  void LoadFromStream(plat::TStream& stream);
  // Loads from bytes in memory (a decoded-or-not picture, as LoadFromStream reads it).
  void LoadFromMemory(const uint8_t* data, size_t size);
  // Copies the bitmap's pixels at (0, 0), as much as fits.
  void CopyFromBitmap(const TGPBitmap& bitmap);
  // Writes a 16-bit BMP; raises EDirectDrawSurfaceError when the file cannot be written.
  void SaveToFile(const std::string& fileName);

  int32_t GetWidth() const;
  int32_t GetHeight() const;
  plat::Surface* GetISurface() { return iSurface_.get(); }
  const plat::Surface* GetISurface() const { return iSurface_.get(); }
  void SetISurface(std::unique_ptr<plat::Surface> surface);

  // Fields the owners use directly.
  bool HasDC = false;
  TRect BoundsRect{};
  bool Transparent = false;
  bool SystemMemory = false;          // kept for the owners; every surface is in system memory
  int32_t LastResult = DD_OK;
  TSurfaceRestoreEvent OnRestore;
  TSurfaceErrorTextEvent OnErrorText;
  uint32_t ColorKey = 0;
  std::string Name;

  TSurfaceRestoreData* RestoreData() const { return restoreData_.get(); }
  TGPDraw* GetDraw() const { return draw_; }  // the display (not owned)

private:
  friend class TGPDraw;
  void TakeBitmap(const TGPBitmap& bitmap);

  TGPDraw* draw_ = nullptr;
  std::unique_ptr<plat::Surface> iSurface_;
  std::unique_ptr<plat::DeviceContext> dc_;
  std::unique_ptr<TSurfaceRestoreData> restoreData_;
  bool lost_ = false;
};

// TextOut of the text on the DC at (X, Y); false without doing anything when the surface has
// no pixels, the text is empty or the DC is missing.
bool SurfaceTextOut(TDirectDrawSurface* surface, HDC dc, const std::string& text, int32_t X,
                    int32_t Y);
