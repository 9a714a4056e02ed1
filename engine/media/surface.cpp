/*
 * Keeps an off-screen RGB565 picture and copies, fills, loads and saves it. Draw clips a request
 * and passes it to BltFast, which checks it again and records the outcome in LastResult. The load
 * methods decode into a temporary bitmap, and TakeBitmap then sizes the surface and converts the
 * pixels. Pixels may be missing at any time, so the operations test for them first. After a loss,
 * RestoreIfLost clears the flag and lets the owner's handler refill the content.
 */
#include "engine/media/surface.h"

#include <algorithm>
#include <new>

#include "engine/media/directx_errors.h"
#include "engine/media/draw.h"
#include "engine/media/image_loader.h"
#include "platform/files.h"
#include "platform/stream.h"

std::string DDErrorText(int32_t result) {
  switch (result) {
    case DD_OK: return "No error";
    case E_POINTER: return "The surface does not exist";
    case DDERR_SURFACELOST: return "The surface was lost";
    case DDERR_INVALIDRECT: return "The rectangle lies outside the surface";
    case DDERR_INVALIDPARAMS: return "Invalid parameters";
    // An unlisted code keeps its number in the text: -9 gives "Unknown drawing error -9".
    default: return "Unknown drawing error " + std::to_string(result);
  }
}

TDirectDrawSurface::TDirectDrawSurface(TGPDraw* draw) : draw_(draw) {
  if (draw_ != nullptr) draw_->AddSurface(this);
}

TDirectDrawSurface::~TDirectDrawSurface() {
  // The display is used here once more, so a surface made with one must be destroyed before it.
  if (draw_ != nullptr) draw_->RemoveSurface(this);
}

bool TDirectDrawSurface::SetSize(int32_t width, int32_t height) {
  // The text context was made on the old pixels, so it goes before they do; a handle from an
  // earlier GetDC is invalid from here on.
  dc_.reset();
  HasDC = false;
  if (width <= 0 || height <= 0) {
    iSurface_.reset();
    BoundsRect = TRect{};
    return false;
  }
  BoundsRect = TRect{0, 0, width, height};
  try {
    // New pixels are made even when the size is unchanged, so the previous content is not carried
    // over.
    iSurface_ = std::make_unique<plat::Surface>(width, height);
  } catch (const std::bad_alloc&) {
    iSurface_.reset();
    throw EDirectDrawSurfaceError("Surface cannot be made");
  } catch (const plat::Exception&) {
    iSurface_.reset();
    throw EDirectDrawSurfaceError("Surface cannot be made");
  }
  lost_ = false;
  return true;
}

int32_t TDirectDrawSurface::BltFast(int32_t X, int32_t Y, TDirectDrawSurface* source,
                                    const TRect& srcRect, uint32_t flags) {
  if (!iSurface_) return LastResult = E_POINTER;
  if (source == nullptr || !source->iSurface_) return LastResult = DDERR_INVALIDPARAMS;
  if (lost_ || source->lost_) return LastResult = DDERR_SURFACELOST;
  const plat::Surface& src = *source->iSurface_;
  // Widened to 64 bits so that extreme coordinates cannot overflow the subtraction or the sums X +
  // w and Y + h below.
  const int64_t w = int64_t{srcRect.Right} - srcRect.Left;
  const int64_t h = int64_t{srcRect.Bottom} - srcRect.Top;
  if (w <= 0 || h <= 0 || srcRect.Left < 0 || srcRect.Top < 0 || srcRect.Right > src.Width() ||
      srcRect.Bottom > src.Height() || X < 0 || Y < 0 || X + w > iSurface_->Width() ||
      Y + h > iSurface_->Height())
    return LastResult = DDERR_INVALIDRECT;
  // The colour-key bit is the one flag read here; DDBLTFAST_WAIT has no effect. The key compared
  // is the source's, cut to 16 bits.
  plat::Blit(*iSurface_, X, Y, src, srcRect.Left, srcRect.Top, static_cast<int>(w),
             static_cast<int>(h), (flags & DDBLTFAST_SRCCOLORKEY) != 0,
             static_cast<uint16_t>(source->ColorKey));
  return LastResult = DD_OK;
}

void TDirectDrawSurface::Draw(int32_t X, int32_t Y, TRect srcRect, TDirectDrawSurface* source,
                              bool transparent) {
  if (source == nullptr || !source->iSurface_ || !iSurface_) return;
  // The source rectangle is clipped to the source first, so a rectangle reaching past a
  // picture's edge draws what is there instead of reading outside it.
  const plat::Surface& src = *source->iSurface_;
  int64_t x = X, y = Y;
  int64_t left = srcRect.Left, top = srcRect.Top, right = srcRect.Right, bottom = srcRect.Bottom;
  // Cutting the source's left edge moves the target by the same amount, so the remaining pixels
  // stay in place: left -5 at X 10 becomes left 0 at x 15.
  if (left < 0) { x -= left; left = 0; }
  if (top < 0) { y -= top; top = 0; }
  right = std::min<int64_t>(right, src.Width());
  bottom = std::min<int64_t>(bottom, src.Height());
  const int64_t W = iSurface_->Width(), H = iSurface_->Height();
  if (x > W || y > H || x + (right - left) < 0 || y + (bottom - top) < 0) return;
  // The right and bottom are trimmed while x and y may still be negative, then the left and top. A
  // 100-wide source at x -30 on a 50-wide target ends at 70, so right drops to 80; left then
  // becomes 30 and x 0, which copies exactly 50 columns.
  if (x + (right - left) > W) right -= x + (right - left) - W;
  if (y + (bottom - top) > H) bottom -= y + (bottom - top) - H;
  if (x < 0) { left -= x; x = 0; }
  if (y < 0) { top -= y; y = 0; }
  // Catches what the test above lets through, such as a picture that just touches an edge, since
  // BltFast rejects empty rectangles.
  if (left >= right || top >= bottom) return;
  const TRect clipped{static_cast<int32_t>(left), static_cast<int32_t>(top),
                      static_cast<int32_t>(right), static_cast<int32_t>(bottom)};
  const int32_t result = BltFast(static_cast<int32_t>(x), static_cast<int32_t>(y), source, clipped,
                                 DDBLTFAST_WAIT | (transparent ? DDBLTFAST_SRCCOLORKEY : 0));
  if (result == DD_OK) return;
  if (result == DDERR_SURFACELOST) {
    // The copy is dropped, not retried; the content has to come from a later draw or the restore
    // handler.
    Restore();
    return;
  }
  if (source->OnErrorText) {
    std::string text;
    // The source's owner describes the picture from its restore data, and that text goes in front
    // of the error.
    source->OnErrorText(source->RestoreData(), text);
    throw EDirectDrawSurfaceError("<" + text + "> " + DDErrorText(result));
  }
  throw EDirectDrawSurfaceError(DDErrorText(result));
}

void TDirectDrawSurface::SetTransparentColor(uint32_t color) {
  if (!iSurface_) return;
  Transparent = true;
  // Kept as an RGB565 value because the blit compares it with stored pixels: 0x00FF00FF becomes
  // 0xF81F. Without pixels the call changes nothing, so the surface must be sized or loaded first.
  ColorKey = ColorMatch(color);
}

// The 64-bit parameter keeps -1 apart from every 32-bit colour: an unsigned 0xFFFFFFFF arrives as
// 4294967295 and is converted like any other.
uint32_t TDirectDrawSurface::ColorMatch(int64_t color) {
  if (!iSurface_ || iSurface_->Empty()) return 0;
  // -1 asks what the first pixel holds.
  if (color == -1) return iSurface_->Pixel(0, 0);
  return plat::ColorTo565(static_cast<uint32_t>(color));
}

// Takes an RGB565 value, not a TColor; the upper 16 bits are dropped. Unlike BltFast, it leaves
// LastResult alone.
int32_t TDirectDrawSurface::Fill(uint32_t pixel) {
  if (!iSurface_) return E_POINTER;
  iSurface_->Fill(static_cast<uint16_t>(pixel));
  return DD_OK;
}

int32_t TDirectDrawSurface::FillRect(const TRect& rect, uint32_t pixel) {
  if (!iSurface_) return E_POINTER;
  iSurface_->FillRect(rect.Left, rect.Top, rect.Right, rect.Bottom, static_cast<uint16_t>(pixel));
  return DD_OK;
}

bool TDirectDrawSurface::GetDC(HDC& dc) {
  dc = nullptr;
  // One context at a time: a second request fails, with dc null, until the first is released.
  if (HasDC || !iSurface_) return false;
  if (lost_ && !Restore()) return false;
  // Colour-keyed pictures get hard-edged text: a blended edge pixel would not match the key.
  dc_ = std::make_unique<plat::DeviceContext>(*iSurface_, !Transparent);
  dc = dc_.get();
  HasDC = true;
  return true;
}

bool TDirectDrawSurface::ReleaseDC(HDC dc) {
  // A handle other than the open one is refused and leaves the open context in place.
  if (!HasDC || dc != dc_.get()) return false;
  dc_.reset();
  HasDC = false;
  return true;
}

bool TDirectDrawSurface::Restore() {
  // Tells the display that surfaces were lost, even when this one has no pixels to restore.
  // Refilling the content is left to RestoreIfLost.
  if (draw_ != nullptr) draw_->SurfacesLost = true;
  if (!iSurface_) return false;
  lost_ = false;
  return true;
}

void TDirectDrawSurface::RestoreIfLost() {
  if (!lost_) return;
  // The lost flag is already cleared when the handler runs, so BltFast accepts its drawing onto
  // this surface.
  if (Restore() && OnRestore) OnRestore(this, restoreData_.get());
}

void TDirectDrawSurface::SetRestoreHandler(std::unique_ptr<TSurfaceRestoreData> data,
                                           TSurfaceRestoreEvent onRestore,
                                           TSurfaceErrorTextEvent onErrorText) {
  // Any earlier block is freed here, so pointers got from RestoreData before this call become
  // invalid.
  restoreData_ = std::move(data);
  OnRestore = std::move(onRestore);
  OnErrorText = std::move(onErrorText);
}

void TDirectDrawSurface::TakeBitmap(const TGPBitmap& bitmap) {
  if (bitmap.LoadFailed || bitmap.Empty()) {
    iSurface_.reset();
    // The message uses Name, so an owner has to set it before loading for the error to tell which
    // picture failed.
    throw EDirectDrawSurfaceError("Image '" + Name + "' not found");
  }
  if (!SetSize(bitmap.Width(), bitmap.Height()))
    throw EDirectDrawSurfaceError("Image '" + Name + "' not found");
  CopyFromBitmap(bitmap);
}

void TDirectDrawSurface::LoadFromFile(const std::string& fileName) {
  // A missing file raises the file stream's own error, as opening it does.
  plat::TFileStream file(fileName, plat::fmOpenRead | plat::fmShareDenyWrite);
  LoadFromStream(file);
}

void TDirectDrawSurface::LoadFromStream(plat::TStream& stream) {
  // Released before decoding: a failed load leaves the surface without pixels instead of showing
  // the previous picture.
  iSurface_.reset();
  TGPBitmap bitmap;
  bitmap.LoadFromStream(stream);
  TakeBitmap(bitmap);
}

void TDirectDrawSurface::LoadFromMemory(const uint8_t* data, size_t size) {
  iSurface_.reset();
  TGPBitmap bitmap;
  bitmap.LoadFromMemory(data, size);
  TakeBitmap(bitmap);
}

void TDirectDrawSurface::CopyFromBitmap(const TGPBitmap& bitmap) {
  if (!iSurface_) return;
  // The smaller of the two sizes bounds the copy, and pixels of a larger surface beyond the bitmap
  // keep their values.
  const int w = std::min(iSurface_->Width(), bitmap.Width());
  const int h = std::min(iSurface_->Height(), bitmap.Height());
  const uint32_t* p = bitmap.Pixels().data();
  for (int y = 0; y < h; ++y) {
    uint16_t* row = iSurface_->Row(y);
    const uint32_t* in = p + static_cast<size_t>(y) * bitmap.Width();
    // plat::ColorTo565, written out here: a call per pixel is most of a picture's load.
    for (int x = 0; x < w; ++x) {
      const uint32_t c = in[x];
      // Red sits in the low byte of the input and moves to the top five bits: 0x000000FF gives
      // 0xF800, 0x0000FF00 gives 0x07E0 and 0x00FF0000 gives 0x001F.
      row[x] = static_cast<uint16_t>(((c & 0xF8) << 8) | ((c >> 5) & 0x07E0) | ((c >> 19) & 0x1F));
    }
  }
}

void TDirectDrawSurface::SaveToFile(const std::string& fileName) {
  if (!iSurface_) throw EDirectDrawSurfaceError("Surface cannot be made");
  if (!plat::SaveBmp(*iSurface_, fileName))
    throw EDirectDrawSurfaceError("File " + plat::QuotedPath(fileName) + " cannot be written");
}

int32_t TDirectDrawSurface::GetWidth() const { return iSurface_ ? iSurface_->Width() : 0; }
int32_t TDirectDrawSurface::GetHeight() const { return iSurface_ ? iSurface_->Height() : 0; }

// Takes ownership of the pixels. A null pointer is accepted and leaves an empty surface with zero
// bounds.
void TDirectDrawSurface::SetISurface(std::unique_ptr<plat::Surface> surface) {
  dc_.reset();
  HasDC = false;
  iSurface_ = std::move(surface);
  BoundsRect = iSurface_ ? TRect{0, 0, iSurface_->Width(), iSurface_->Height()} : TRect{};
  lost_ = false;
}

bool SurfaceTextOut(TDirectDrawSurface* surface, HDC dc, const std::string& text, int32_t X,
                    int32_t Y) {
  if (surface == nullptr || surface->GetISurface() == nullptr || text.empty() || dc == nullptr)
    return false;
  // The text goes to whatever pixels dc was made on; the surface is merely tested, so the caller
  // must pass a context obtained from that surface.
  return plat::TextOut(*dc, X, Y, text);
}
