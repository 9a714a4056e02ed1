/*
 * Renders a text into an image of its own and copies that image to the back surface when the label
 * is drawn. Changing the text only marks the label; the next Draw that gets past the hidden, delay
 * and twinkle checks calls Rebuild. Rebuild creates the image on first use and clears NeedsRebuild
 * only once the text is rendered or wiped, so a failed rendering is tried again on the next
 * painted frame. The published accessors use Font without a test and rely on the constructor
 * having made it.
 */
#include "engine/interface/label.h"

#include "engine/core/kernel.h"
#include "engine/interface/display_widgets.h"
#include "engine/media/surface.h"

namespace {
using TL = TGPLabel;

// The frame after a window's Reset from which its labels are painted.
constexpr int32_t PaintDelayFrames = 2;

TPropInfo FontFloat(const char* Name, float TGPFont::*Field) {
  return widget_props::Float<TL>(
      Name, [Field](const TL& W) { return static_cast<double>((*W.Font).*Field); },
      [Field](TL& W, double V) { (*W.Font).*Field = static_cast<float>(V); });
}

// The colour travels as a signed 32-bit number: 0xFFFFFFFF reads as -1, and writing -1 stores the
// same bits again.
TPropInfo FontColor(const char* Name, uint32_t TGPFont::*Field) {
  return widget_props::Ordinal<TL>(
      Name, TOrdSize::S32, [Field](const TL& W) -> int64_t { return static_cast<int32_t>((*W.Font).*Field); },
      [Field](TL& W, int64_t V) { (*W.Font).*Field = static_cast<uint32_t>(V); });
}
}  // namespace

TGPLabel::TGPLabel(TGPStructure* Parent, int32_t IDClass) : TGPBaseInterface(Parent, IDClass) {
  InsertNamed("TGPLabel");
  Font = std::make_unique<TGPFont>();
  Font->SetCharSet(GlobalCharset);
  DrawCount = 0;
  TwinkleStep = 0;
}

TGPLabel::~TGPLabel() = default;

const TPublishedClass& TGPLabel::Table() {
  static const TPublishedClass T("TGPLabel", &TGPBaseInterface::Table(), [] {
    std::vector<TPropInfo> P;
    P.push_back(widget_props::Enumeration<TL>(
        "Alignment", widget_props::AlignmentNames(), [](const TL& W) -> int64_t { return W.Alignment; },
        [](TL& W, int64_t V) { W.Alignment = static_cast<TGPAlignment>(V); }));
    P.push_back(widget_props::String<TL>(
        "Text", [](const TL& W) { return W.GetText(); }, [](TL& W, const std::string& V) { W.SetText(V); }));
    P.push_back(widget_props::Boolean<TL>(
        "PaintAlways", [](const TL& W) { return W.PaintAlways; }, [](TL& W, bool V) { W.PaintAlways = V; }));
    P.push_back(widget_props::Ordinal<TL>(
        "Twinkle", TOrdSize::U16, [](const TL& W) -> int64_t { return W.Twinkle; },
        [](TL& W, int64_t V) { W.Twinkle = static_cast<uint16_t>(V); }));
    P.push_back(widget_props::String<TL>(
        "FontName", [](const TL& W) { return W.Font->GetName(); },
        [](TL& W, const std::string& V) { W.Font->SetName(V); }));
    // Goes through SetSize and not a plain field, so that the font's cache key follows and the
    // handle held for the old size is dropped.
    P.push_back(widget_props::Ordinal<TL>(
        "FontSize", TOrdSize::U8, [](const TL& W) -> int64_t { return W.Font->GetSize(); },
        [](TL& W, int64_t V) { W.Font->SetSize(static_cast<uint8_t>(V)); }));
    P.push_back(widget_props::Ordinal<TL>(
        "FontCopies", TOrdSize::U8, [](const TL& W) -> int64_t { return W.Font->Copies; },
        [](TL& W, int64_t V) { W.Font->Copies = static_cast<uint8_t>(V); }));
    P.push_back(widget_props::Enumeration<TL>(
        "FontCopiesDirection", {"cdDown", "cdUp"},
        [](const TL& W) -> int64_t { return W.Font->CopiesDirection; },
        [](TL& W, int64_t V) { W.Font->CopiesDirection = V == 1 ? cdUp : cdDown; }));
    P.push_back(FontFloat("FontDX", &TGPFont::DX));
    P.push_back(FontFloat("FontDY", &TGPFont::DY));
    P.push_back(FontFloat("FontRotated", &TGPFont::Rotated));
    P.push_back(FontColor("FontColorFront", &TGPFont::ColorFront));
    P.push_back(FontColor("FontColorBackground", &TGPFont::ColorBackground));
    P.push_back(FontFloat("FontDirection", &TGPFont::Direction));
    return P;
  }());
  return T;
}

void TGPLabel::SetText(const std::string& S) {
  Text = S;
  NeedsRebuild = true;
}

void TGPLabel::Draw(bool) {
  if (!Visible) return;
  if (!PaintAlways && dynamic_cast<TGPBaseInterface*>(OwnerWidget) != nullptr) {
    // Painted from the third frame after its window was reset: the window has settled its
    // place by then.
    if (DrawCount < PaintDelayFrames) {
      ++DrawCount;
      return;
    }
  }
  // The phase climbs by 1 on painted frames and falls by 2 on hidden ones. With Twinkle 4 it goes
  // 1, 2, 3, 4 painted, then 2, 0 hidden, then 1 again. An odd value overshoots, 5 falling to 3,
  // 1, -1, which is why the lower test is <= 0 and sets the phase back to 0.
  if (PaintAlways && Twinkle > 0) {
    if (TwinklePhase >= static_cast<int32_t>(Twinkle)) {
      TwinkleStep = -2;
      TwinklePhase = static_cast<int16_t>(Twinkle);
    }
    if (TwinklePhase <= 0) {
      TwinkleStep = 1;
      TwinklePhase = 0;
    }
    TwinklePhase = static_cast<int16_t>(TwinklePhase + TwinkleStep);
    if (TwinkleStep < 0) return;
  }
  int32_t X = Left, Y = Top;
  if (OwnerWidget != nullptr) {
    X += OwnerWidget->Left;
    Y += OwnerWidget->Top;
  }
  if (NeedsRebuild) Rebuild();
  TDirectDrawSurface* Back = BackSurface();
  if (Back != nullptr && Surface) Back->Draw(X, Y, TRect{0, 0, PatternWidth, PatternHeight}, Surface.get(), true);
}

void TGPLabel::Rebuild() {
  // Leaves NeedsRebuild set, so the label tries again once it has a kernel and a size.
  if (Kernel == nullptr || PatternWidth <= 0 || PatternHeight <= 0) return;
  if (!Surface) {
    Surface = std::make_unique<TDirectDrawSurface>(Kernel->DrawDevice);
    Surface->Name = "TGPText";
    // A restore only asks for a new rendering; the next painted frame does the work.
    Surface->OnRestore = [this](TDirectDrawSurface*, TSurfaceRestoreData*) { NeedsRebuild = true; };
    if (!SizeWidgetSurface(*Surface, PatternWidth, PatternHeight)) return;
    Surface->Fill(0);
    Surface->SetTransparentColor(static_cast<uint32_t>(Kernel->ColorKey));
  }
  // No text is a finished state: the old image is wiped and the mark cleared, so an empty label is
  // not wiped anew on every frame.
  if (Text.empty()) {
    Surface->Fill(0);
    NeedsRebuild = false;
    return;
  }
  if (RenderWidgetText(*Surface, *Font, Text, Alignment)) NeedsRebuild = false;
}
