// TDlg_FormRgn: the skinned dialog base. The window takes the shape of its background
// picture (a region made from the picture's key colour, or read from the archive after a
// JPEG), has no caption bar and is dragged by its body; a layout record of the archive can
// override the position and size of every control by its Tag. The message box and the
// options dialog derive from it.
//
// Owns: the background picture and the region. Units: client pixels; colours 0x00BBGGRR.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/media/image_loader.h"
#include "game/url_label.h"
#include "platform/dialogs.h"
#include "platform/rect.h"

class TGPResource;

// A window region: its rectangles, how many partial regions were joined to make it, and the
// bounds of the rectangles.
struct TWindowRegion {
  std::vector<plat::RegionRect> Rects;
  int32_t Parts = 0;
  TRect Bounds;
};

// The region of the pixels that differ from the key colour (inverse: that equal it), one
// rectangle per run of a row; every 2000 rectangles make one partial region.
TWindowRegion BitmapToRegion(const TGPBitmap& bitmap, uint32_t keyColor, bool inverse);
// A picture as a surface of the display's pixel format.
plat::Surface SurfaceOfBitmap(const TGPBitmap& bitmap);
// The layout records: 13 entries, one per Tag 0 to 12, of left, top, width, height.
constexpr size_t kLayoutRecordSize = 208;
constexpr int32_t kLayoutTags = 13;

class TDlg_FormRgn : public plat::DlgForm {
 public:
  // The hidden link label's Tag, position and the maker's web address it carries.
  static constexpr int32_t kLinkTag = 5;
  static constexpr const char* kMakerWebAddressItem = "MakerWebAddress";
  static constexpr const char* kDefaultMakerWebAddress = "www.lunaris-interactive.example";

  TDlg_FormRgn();

  TQvUrlLabel MorvasteUrlLabel;
  // Unset until made or read.
  std::optional<TWindowRegion> Region;
  std::unique_ptr<TGPBitmap> Background;
  // Painting the background failed once: it is painted no more.
  bool PaintFailed = false;

  // Reads the background "BMP"/name; for a JPEG the region stored right after it. False when
  // there is no usable picture.
  bool LoadBackground(TGPResource& archive, std::string_view name);
  // Sizes the form to the background and gives the window its region (made from the colour
  // of the picture's pixel (1, 1) when none was read).
  void ApplyRegion();
  // The layout record "Cfg"/entry: every visible control with a Tag 0 to 12 takes the
  // entry's bounds. False when the archive has no whole record.
  bool ApplyLayout(TGPResource& archive, std::string_view entry);
  // The link label's caption and address from the archive's setting.
  void ReadMakerWebAddress(TGPResource& archive);
  // Sets "Font.Charset" of every component that has a font.
  void SetFontCharset(uint8_t charset);

  // The body drags the dialog, except over the link label's rectangle.
  HitArea HitTest(int32_t x, int32_t y) const override;

 protected:
  void FormShow() override;
  void FormActivate() override;
  void FormPaint(plat::Surface& canvas) override;

 private:
  plat::Surface backgroundSurface_;
  const TGPBitmap* converted_ = nullptr;
};
