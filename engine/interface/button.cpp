/*
 * Draws a button from its state picture and a caption image pre-rendered from a bitmap font. Draw
 * does the per-frame work: it renders a stale caption, places the button, updates the hover, picks
 * the frame, draws, and only then reports a press. Rebuild composes the caption into Surface, and
 * CaptionWidth and CaptionHeight tell DrawCaption whether there is anything to show. Changing the
 * caption or the enabled state renders at once, while a new font name waits for the next Draw.
 */
#include "engine/interface/button.h"

#include <exception>

#include "engine/core/kernel.h"
#include "engine/core/mouse.h"
#include "engine/interface/display_widgets.h"
#include "engine/media/surface.h"
#include "platform/format.h"

namespace {
using TBt = TGPButton;

// The bitmap fonts are named after the character set: "RUSSIAN" for 204.
std::string CharsetSuffix() {
  for (size_t I = 0; I < CharsetValues.size(); ++I)
    if (CharsetValues[I] == GlobalCharset) return CharsetNames[I];
  // A character set that the table lacks is named by its decimal number.
  return plat::Format("%D", {static_cast<int>(GlobalCharset)});
}

// 16 columns by 14 rows make 224 cells, one for each character code from 32 to 255.
constexpr int32_t GlyphColumns = 16;
constexpr int32_t GlyphRows = 14;
}  // namespace

TGPButton::TGPButton(TGPStructure* Parent, int32_t IDClass, std::string_view AClassName)
    : TGPForm(Parent, IDClass, AClassName) {
  Visible = true;
}

TGPButton::~TGPButton() = default;

const TPublishedClass& TGPButton::Table() {
  static const TPublishedClass T("TGPButton", &TGPForm::Table(), [] {
    std::vector<TPropInfo> P;
    P.push_back(widget_props::Boolean<TBt>(
        "Enabled", [](const TBt& W) { return W.GetEnabled(); }, [](TBt& W, bool V) { W.SetEnabled(V); }));
    P.push_back(widget_props::String<TBt>(
        "FontName", [](const TBt& W) { return W.FontName; },
        [](TBt& W, const std::string& V) {
          W.FontName = V;
          W.NeedsRebuild = true;
        }));
    P.push_back(widget_props::String<TBt>(
        "Caption", [](const TBt& W) { return W.GetCaption(); },
        [](TBt& W, const std::string& V) { W.SetCaption(V); }));
    return P;
  }());
  return T;
}

void TGPButton::Show(TGPStructure* ShowingOwner, int32_t) {
  Attach(ShowingOwner);
  if (OnGPShow) OnGPShow(this);
  // Set after the handler, so a Hide of this button made inside OnGPShow does not last.
  Visible = true;
}

void TGPButton::ShowModal(TGPStructure*, int32_t) { Visible = true; }

void TGPButton::Hide() {
  TGPBaseInterface::Hide();
  // The base Hide freed only the button's own picture.
  for (TGPStructure* C : GetChildren())
    if (auto* W = dynamic_cast<TGPBaseInterface*>(C)) W->ReleasePictures();
  // A button hidden by a panel's show handler must leave the panel active: only the
  // button's own activity is given up.
  if (Kernel != nullptr && Kernel->ActiveForm == this) Kernel->ActiveForm = nullptr;
  Visible = false;
  if (IsHovered()) Kernel->UpdateMouseOver(nullptr);
  if (OnGPHide) OnGPHide(this);
}

void TGPButton::SetCaption(const std::string& V) {
  if (V == Caption) return;
  Caption = V;
  Rebuild();
}

void TGPButton::SetEnabled(bool V) {
  if (V == Enabled) return;
  // A disabled caption uses a different font picture, so the image has to be rendered again.
  Enabled = V;
  Rebuild();
}

void TGPButton::Draw(bool) {
  if (!Visible) return;
  TPictureCollectionItem* P = GetFormPicture(true);
  if (P == nullptr) return;
  // Definitions may name the font after the caption: the first draw renders what is set.
  if (NeedsRebuild) {
    Rebuild();
    // Cleared even when Rebuild gave up early, so a font that fails to load is not tried again
    // every frame.
    NeedsRebuild = false;
  }
  int32_t X = 0, Y = 0;
  Place(X, Y);
  HitTest(X, Y, PatternWidth, PatternHeight);
  int32_t State = 0;
  bool Pressed = false;
  if (Enabled) {
    if (IsHovered()) {
      State = 1;
      if (ClickPending()) {
        // Taking the click keeps the same press from firing again in the next frame.
        TakeClick();
        State = 3;
        Pressed = true;
      }
    } else {
      State = 2;
    }
  }
  Frame = State;
  // The picture lifts by one pixel under the mouse and sinks by one when pressed, and the caption
  // follows. HitTest has already used the unshifted position, so the shift cannot make the hover
  // flicker at the edges.
  if (State == 1) --Y;
  if (State == 3) ++Y;
  if (TDirectDrawSurface* Back = BackSurface()) {
    P->Draw(Back, X, Y, State);
    DrawCaption(X, Y);
  }
  if (Pressed) {
    // A button's press is its OnGPMouseDown alone: definitions bind their actions there.
    if (OnGPMouseDown) OnGPMouseDown(this);
  }
}

void TGPButton::DrawCaption(int32_t X, int32_t Y) {
  TDirectDrawSurface* Back = BackSurface();
  if (Back == nullptr || !Surface || CaptionWidth <= 0 || CaptionHeight <= 0) return;
  // A caption 60 wide on a button 100 wide starts 20 pixels in; a wider caption gets a negative
  // offset and sticks out on both sides.
  Back->Draw(X + (PatternWidth - CaptionWidth) / 2, Y + (PatternHeight - CaptionHeight) / 2,
             TRect{0, 0, CaptionWidth, CaptionHeight}, Surface.get(), true);
}

void TGPButton::Rebuild() {
  // Zeroed first, so that every early return below leaves DrawCaption with nothing to draw.
  CaptionWidth = CaptionHeight = 0;
  if (FontName.empty() || Caption.empty() || Kernel == nullptr || Kernel->FormsRegistry == nullptr)
    return;
  // FontName "Menu" with character set 204 gives "Menu_RUSSIAN", or "Menu_RUSSIAN_FALSE" when
  // disabled.
  std::string FontPictureName =
      Enabled ? plat::Format("%S_%S", {FontName, CharsetSuffix()})
              : plat::Format("%S_%S_%S", {FontName, CharsetSuffix(), std::string("FALSE")});
  try {
    FontPicture = Kernel->FormsRegistry->GetFontPicture(
        FontPictureName, static_cast<uint32_t>(TransparentColor), Kernel->MainArchive);
  } catch (const std::exception& E) {
    FontPicture = nullptr;
    Kernel->EventLog("Interface", E.what());
  }
  if (FontPicture == nullptr || !FontPicture->Surface) return;
  // A font bitmap of 256 by 224 pixels gives cells of 16 by 16; one smaller than the grid gives 0
  // and is rejected below.
  const int32_t CellW = FontPicture->Surface->GetWidth() / GlyphColumns;
  const int32_t CellH = FontPicture->Surface->GetHeight() / GlyphRows;
  if (CellW <= 0 || CellH <= 0) return;
  if (!Surface) {
    Surface = std::make_unique<TDirectDrawSurface>(Kernel->DrawDevice);
    Surface->Name = "TGPButton";
    // The handler renders the caption anew when the surface asks for its contents to be restored.
    Surface->OnRestore = [this](TDirectDrawSurface*, TSurfaceRestoreData*) { Rebuild(); };
  }
  if (!SizeWidgetSurface(*Surface, static_cast<int32_t>(Caption.size()) * CellW, CellH)) return;
  Surface->Fill(0);
  Surface->SetTransparentColor(static_cast<uint32_t>(Kernel->ColorKey));
  int32_t X = 0;
  bool AccessKeySeen = false;
  for (size_t I = 0; I < Caption.size(); ++I) {
    // Without the unsigned cast, codes from 128 up could turn negative and fail the test for 32
    // below.
    auto C = static_cast<unsigned char>(Caption[I]);
    bool Advance = true;
    if (C == '&' && !AccessKeySeen) {
      // The access key is underlined: the next character is drawn over the underscore.
      AccessKeySeen = true;
      C = '_';
      Advance = false;
    }
    // Control characters lie outside the glyph grid: they show as a blank cell.
    if (C >= 32) {
      // 'A' is 65, so Index is 33, which is column 1 of row 2.
      const int32_t Index = C - 32;
      const int32_t Col = Index % GlyphColumns;
      const int32_t Row = Index / GlyphColumns;
      FontPicture->DrawRect(Surface.get(), TRect{Col * CellW, Row * CellH, (Col + 1) * CellW, (Row + 1) * CellH},
                            X, 0);
    }
    if (Advance) X += CellW;
  }
  // The width drawn, not the width allocated: "&Play" reserves five cells but advances over four,
  // and centring uses the four.
  CaptionWidth = X;
  CaptionHeight = CellH;
  NeedsRebuild = false;
}
