/*
 * Gives a dialog window the shape and look of its background picture. LoadBackground reads the
 * picture and, for a JPEG, a stored shape; ApplyRegion must come after it, and builds the shape
 * from the picture if none was read. ApplyLayout then moves the controls by their tags. Painting
 * converts the picture to the display format once and reuses that surface until another picture is
 * loaded.
 */
#include "game/form_rgn.h"

#include <algorithm>
#include <exception>

#include "engine/core/data_fields.h"
#include "engine/resources/archive.h"
#include "engine/resources/binary_io.h"
#include "engine/resources/utils.h"

namespace {

// Rectangles per partial region.
constexpr size_t kRectsPerPart = 2000;

}  // namespace

TWindowRegion BitmapToRegion(const TGPBitmap& bitmap, uint32_t keyColor, bool inverse) {
  TWindowRegion region;
  const uint32_t key = keyColor & 0xFFFFFF;
  size_t inPart = 0;
  // Has to run before the rectangle is added, since an empty list is how it recognises the first
  // one and starts the bounds from it.
  auto widen = [&region](const plat::RegionRect& r) {
    if (region.Rects.empty()) {
      region.Bounds = {r.left, r.top, r.right, r.bottom};
      return;
    }
    region.Bounds.Left = std::min(region.Bounds.Left, r.left);
    region.Bounds.Top = std::min(region.Bounds.Top, r.top);
    region.Bounds.Right = std::max(region.Bounds.Right, r.right);
    region.Bounds.Bottom = std::max(region.Bounds.Bottom, r.bottom);
  };
  for (int32_t y = 0; y < bitmap.Height(); ++y) {
    int32_t x = 0;
    while (x < bitmap.Width()) {
      // With inverse false a pixel belongs to a run when it differs from the key; with inverse
      // true, when it equals it.
      auto inRun = [&](int32_t px) { return ((bitmap.Pixel(px, y) & 0xFFFFFF) == key) == inverse; };
      while (x < bitmap.Width() && !inRun(x)) ++x;
      // Right and bottom edges are exclusive. In a row of key, key, A, A, A, key, A the first run
      // gives 2 to 5, pixel 5 is skipped as the one that ended it, and the second run gives 6 to
      // 7.
      const int32_t x0 = x;
      while (x < bitmap.Width() && inRun(x)) ++x;
      if (x > x0) {
        const plat::RegionRect r{x0, y, x, y + 1};
        widen(r);
        region.Rects.push_back(r);
        // Counts full groups; the remainder adds one more at the end. So 4500 rectangles make 3
        // parts, exactly 2000 make 2, and none make 1.
        if (++inPart == kRectsPerPart) {
          ++region.Parts;
          inPart = 0;
        }
      }
      // The pixel that ended the run is not looked at again.
      ++x;
    }
  }
  // The rest, or an empty region when there was nothing at all, is the last part.
  ++region.Parts;
  return region;
}

plat::Surface SurfaceOfBitmap(const TGPBitmap& bitmap) {
  plat::Surface s(bitmap.Width(), bitmap.Height());
  for (int32_t y = 0; y < bitmap.Height(); ++y) {
    uint16_t* row = s.Row(y);
    for (int32_t x = 0; x < bitmap.Width(); ++x) row[x] = plat::ColorTo565(bitmap.Pixel(x, y));
  }
  return s;
}

TDlg_FormRgn::TDlg_FormRgn() {
  ClientWidth = 640;
  ClientHeight = 352;
  MorvasteUrlLabel.Name = "MorvasteUrlLabel";
  MorvasteUrlLabel.Tag = kLinkTag;
  MorvasteUrlLabel.SetBounds(264, 218, 179, 20);
  MorvasteUrlLabel.Cursor = plat::DlgCursor::Hand;
  MorvasteUrlLabel.SetURLColStd(0x00FF00);  // lime
  MorvasteUrlLabel.SetURLColPre(0x00FFFF);  // yellow
  MorvasteUrlLabel.SetEffect98(true);
  MorvasteUrlLabel.Alignment = plat::DlgAlign::Centre;
  MorvasteUrlLabel.TextFont.face = "Arial";
  MorvasteUrlLabel.TextFont.height = -16;
  MorvasteUrlLabel.TextFont.bold = true;
  MorvasteUrlLabel.Transparent = true;
  // While hidden, the label is passed over by ApplyLayout and keeps these bounds, which HitTest
  // goes on using.
  MorvasteUrlLabel.SetVisible(false);
  MorvasteUrlLabel.ShowHint = true;
  MorvasteUrlLabel.Caption = kDefaultMakerWebAddress;
  MorvasteUrlLabel.URL = kDefaultMakerWebAddress;
  MorvasteUrlLabel.Hint = kDefaultMakerWebAddress;
  AddControl(MorvasteUrlLabel);
  PaintFailed = false;  // FormCreate
}

bool TDlg_FormRgn::LoadBackground(TGPResource& archive, std::string_view name) {
  backgroundSurface_ = plat::Surface();
  // The cache is recognised by the bitmap's address alone, and a new bitmap may be allocated where
  // the old one was, so it has to be reset with every load.
  converted_ = nullptr;
  const uint8_t kind = archive.ReadBitmap("BMP", name, Background);
  if (!Background || Background->Empty()) {
    Background.reset();
    return false;
  }
  if (kind == static_cast<uint8_t>(TImageKind::ikJPEG)) {
    // A JPEG has no key colour to cut by: its shape is stored behind it.
    try {
      // Continues from where reading the picture left the archive, so no other read may come
      // between the two.
      std::vector<TRegionRect> rects = ReadRegionFromStream(archive);
      if (!rects.empty()) {
        TWindowRegion region;
        region.Parts = 1;
        for (const TRegionRect& r : rects) region.Rects.push_back({r.Left, r.Top, r.Right, r.Bottom});
        region.Bounds = {rects[0].Left, rects[0].Top, rects[0].Right, rects[0].Bottom};
        for (const plat::RegionRect& r : region.Rects) {
          region.Bounds.Left = std::min(region.Bounds.Left, r.left);
          region.Bounds.Top = std::min(region.Bounds.Top, r.top);
          region.Bounds.Right = std::max(region.Bounds.Right, r.right);
          region.Bounds.Bottom = std::max(region.Bounds.Bottom, r.bottom);
        }
        // Assigned only once complete, so an exception while reading cannot leave half a shape
        // behind.
        Region = std::move(region);
      }
    } catch (const std::exception&) {
      // A shape that cannot be read is made from the picture instead.
    }
  }
  return true;
}

void TDlg_FormRgn::ApplyRegion() {
  if (!Background) return;
  ClientWidth = Background->Width();
  ClientHeight = Background->Height();
  if (!Region) {
    // Pixel (1, 1) exists only when both sides are at least 2.
    if (Background->Width() > 1 && Background->Height() > 1) {
      Region = BitmapToRegion(*Background, Background->Pixel(1, 1), false);
    } else {
      // Too small to have a key pixel: the whole picture.
      TWindowRegion whole;
      whole.Rects.push_back({0, 0, Background->Width(), Background->Height()});
      whole.Parts = 1;
      whole.Bounds = {0, 0, Background->Width(), Background->Height()};
      Region = std::move(whole);
    }
  }
  SetShape(Region->Rects);
  Invalidate();
}

bool TDlg_FormRgn::ApplyLayout(TGPResource& archive, std::string_view entry) {
  std::unique_ptr<plat::TStream> stream = archive.OpenEntry("Cfg", entry);
  if (!stream) return false;
  std::string record(kLayoutRecordSize, '\0');
  // A short record is refused before a control has been moved, so a layout is applied whole or not
  // at all.
  if (stream->Read(record.data(), static_cast<int64_t>(record.size())) != static_cast<int64_t>(kLayoutRecordSize))
    return false;
  const auto* p = reinterpret_cast<const uint8_t*>(record.data());
  for (plat::DlgControl* c : Controls()) {
    if (!c->Visible() || c->Tag < 0 || c->Tag >= kLayoutTags) continue;
    // Four 32-bit values per tag: tag 3 starts at byte 48, with top at 52, width at 56 and height
    // at 60. Tag 12 ends exactly at byte 208, so the range test above also keeps the reads inside
    // the record.
    const uint8_t* e = p + 16 * c->Tag;
    c->SetBounds(le::GetInt32(e), le::GetInt32(e + 4), le::GetInt32(e + 8), le::GetInt32(e + 12));
  }
  return true;
}

void TDlg_FormRgn::ReadMakerWebAddress(TGPResource& archive) {
  const std::string address = archive.ReadString("Strings", kMakerWebAddressItem);
  // An empty entry keeps the default address set by the constructor.
  if (address.empty()) return;
  MorvasteUrlLabel.Caption = address;
  MorvasteUrlLabel.URL = address;
  MorvasteUrlLabel.Hint = address;
}

void TDlg_FormRgn::SetFontCharset(uint8_t charset) {
  for (plat::DlgControl* c : Controls()) {
    // Controls that publish properties are reached by path; the others have their font set
    // directly, and those without a font are passed over.
    if (auto* published = dynamic_cast<TPublished*>(c)) {
      SetPropByPath(nullptr, *published, "Font.Charset", TPropValue{int64_t{charset}});
    } else if (plat::DlgFont* font = c->Font()) {
      font->charset = charset;
    }
  }
}

TDlg_FormRgn::HitArea TDlg_FormRgn::HitTest(int32_t x, int32_t y) const {
  // Hidden or not, the link's rectangle is kept free for it.
  if (MorvasteUrlLabel.Contains(x, y)) return HitArea::Client;
  return HitArea::Caption;
}

void TDlg_FormRgn::FormShow() {
  MorvasteUrlLabel.TextFont.height = -16;
  // Done on showing rather than in the constructor, so that it also reaches the controls a derived
  // class adds.
  SetFontCharset(GlobalCharset);
}

void TDlg_FormRgn::FormActivate() { SetCursorPos(Left + ClientWidth / 2, Top + ClientHeight / 2); }

void TDlg_FormRgn::FormPaint(plat::Surface& canvas) {
  // Painted first so that the brush colour remains wherever the picture does not reach or cannot
  // be drawn.
  canvas.Fill(plat::ColorTo565(Color));
  if (PaintFailed || !Background) return;
  try {
    // The conversion visits every pixel, so it is repeated only when the bitmap has changed or no
    // surface exists yet.
    if (converted_ != Background.get() || backgroundSurface_.Empty()) {
      backgroundSurface_ = SurfaceOfBitmap(*Background);
      converted_ = Background.get();
    }
    plat::Blit(canvas, 0, 0, backgroundSurface_, 0, 0, backgroundSurface_.Width(), backgroundSurface_.Height(), false, 0);
  } catch (const std::exception&) {
    // Remembered so that a failing conversion is not tried again at each repaint; the dialog goes
    // on with its plain fill.
    PaintFailed = true;
  }
}
