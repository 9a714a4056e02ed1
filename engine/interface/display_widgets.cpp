/*
 * Draws values of the game's data fields as sprites or text on the back surface. A data-bound
 * widget gets its field at construction; each Draw reads it, turns the value into a frame, a
 * number of copies, a class or a string, and places the result at the widget's screen position.
 * Sprite widgets reach their phantom through a handle that may resolve to null, so every draw
 * tests it. Count and text widgets keep a rendered surface and redo it after the value or text
 * changed or the surface was restored. Panels draw their own picture first and their children over
 * it.
 */
#include "engine/interface/display_widgets.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

#include "engine/core/kernel.h"
#include "engine/core/phantom.h"
#include "engine/media/directx_errors.h"
#include "engine/media/pictures.h"
#include "engine/media/surface.h"
#include "engine/resources/slides.h"
#include "platform/delphi.h"
#include "platform/format.h"
#include "platform/text.h"

namespace {

// A variable that already holds a field is reused as it is, and Kind is then ignored; this is how
// several widgets can share one field. Without a kernel the result is null, so a widget may end up
// with no field.
TGPField* BindField(TGPInterface* Widget, TGPField*& FieldVar, TGPFieldType Kind) {
  if (FieldVar != nullptr) return FieldVar;
  if (Widget->Kernel == nullptr) return nullptr;
  Widget->Kernel->Data.AddField(Widget, Kind, FieldVar);
  return FieldVar;
}

// Zero stands for no phantom or no effect as well as for no frames, so test the result before
// dividing by it.
int32_t FrameCount(const TGPPhantom* P) {
  return P != nullptr && P->Effect != nullptr ? P->Effect->LinesWidth : 0;
}

// Shifts 0, 8 and 16 pick red, green and blue in COLORREF order: 0x0000FF80 gives red 0x80 and
// green 0xFF.
uint8_t Channel(uint32_t Color, int Shift) { return static_cast<uint8_t>((Color >> Shift) & 0xFF); }

}  // namespace

// --- TGPGameInterface --------------------------------------------------------------------

TGPGameInterface::TGPGameInterface(TGPStructure* Parent, int32_t IDClass)
    : TGPInterface(Parent, IDClass) {
  if (Kernel == nullptr) return;
  // The first widget made on a kernel creates the list for those that follow.
  if (Kernel->GameInterfaces == nullptr) Kernel->GameInterfaces = new TListStructure();
  // The kernel has to be tested first: it is a TGPStructure too and would otherwise fall into the
  // branch for ordinary parents.
  if (dynamic_cast<TGPKernel*>(Parent) != nullptr)
    Kernel->GameInterfaces->AddUnique(this);
  else if (Parent != nullptr)
    Parent->InsertInterface(this);
}

TGPGameInterface::~TGPGameInterface() {
  // CurrentKernel is compared before Kernel is followed, so the list is touched only while this
  // widget's kernel is the current one. Remove is also called for widgets that went to a parent
  // and were never put on the list.
  if (Kernel != nullptr && CurrentKernel == Kernel && Kernel->GameInterfaces != nullptr)
    Kernel->GameInterfaces->Remove(this);
}

void TGPGameInterface::Draw(bool) {}

// --- TGPPhantomHolder --------------------------------------------------------------------

TGPPhantom* TGPPhantomHolder::GetPhantom() const { return ResolvePhantom(PhantomHandle); }

TPictureCollectionItem* TGPPhantomHolder::PhantomPicture() const {
  TGPPhantom* P = GetPhantom();
  return P != nullptr ? P->GetPicture() : nullptr;
}

void TGPPhantomHolder::TakePhantom(TGPInterface* Owner, int32_t IDClass) {
  PhantomHandle = 0;
  if (Owner->Kernel == nullptr) return;
  // Pool 1 is the pool GivePhantomBack returns to, and the two must agree. The cast gives null
  // when nothing fitting was allocated, and the handle then stays 0.
  auto* P = dynamic_cast<TGPPhantom*>(Owner->Kernel->AllocStructure(1, Owner, IDClass, true, nullptr));
  if (P != nullptr) PhantomHandle = P->Handle();
}

void TGPPhantomHolder::GivePhantomBack(TGPInterface* Owner) {
  TGPPhantom* P = GetPhantom();
  // The handle is cleared before the release, so the holder no longer refers to the phantom while
  // it is being given back.
  PhantomHandle = 0;
  if (P == nullptr) return;
  // While the owner's kernel is current the kernel takes the phantom back. Otherwise the structure
  // pool recycles it, and it is deleted only when there is no such pool.
  if (Owner->Kernel != nullptr && CurrentKernel == Owner->Kernel)
    Owner->Kernel->ReleaseStructure(1, P);
  else if (TGPStructurePool* Pool = GetStructurePool(1))
    Pool->Recycle(P);
  else
    delete P;
}

// --- TGPProgress -------------------------------------------------------------------------

TGPProgress::TGPProgress(TGPStructure* Parent, TGPField*& FieldVar, TGPFieldType Kind, int32_t IDClass)
    : TGPGameInterface(Parent, IDClass) {
  // With ftNo, FieldVar is neither read nor written.
  Field = Kind == TGPFieldType::ftNo ? nullptr : BindField(this, FieldVar, Kind);
  TakePhantom(this, IDClass);
  Visible = true;
}

TGPProgress::~TGPProgress() { GivePhantomBack(this); }

// The division drops the remainder: RangeMin 0, Value 100 and 8 frames give Step 12. A range
// smaller than the frame count gives Step 0, and Draw then shows nothing. RangeMin is used as it
// stands at the call, so set it first.
void TGPProgress::SetMaxValue(int32_t Value) {
  RangeMax = Value;
  const int32_t Frames = FrameCount(GetPhantom());
  // Without frames there is nothing to choose from: the widget stays undrawn.
  Step = Frames > 0 ? (RangeMax - RangeMin) / Frames : 0;
}

void TGPProgress::Draw(bool) {
  if (Step == 0 || LiveField() == nullptr) return;
  TGPPhantom* P = GetPhantom();
  if (P == nullptr) return;
  const int32_t V = ValueToInteger(Field->GetValue());
  int32_t X = 0, Y = 0;
  GetScreenPos(X, Y);
  // Integer division picks the frame: value 50 with Step 12 gives frame 4.
  P->Frame = V / Step;
  const int32_t Last = FrameCount(P) - 1;
  // The remainder dropped from Step lets a full value overshoot: 100 / 12 is 8, while the last of
  // 8 frames is 7. Such a frame is brought back to the last one.
  if (P->NextFrame() > Last) P->Frame = Last;
  TPictureCollectionItem* Pic = P->GetPicture();
  if (Pic != nullptr && BackSurface() != nullptr) Pic->Draw(BackSurface(), X, Y, P->Frame);
}

// --- TGPCount ----------------------------------------------------------------------------

TGPCount::TGPCount(TGPStructure* Parent, int32_t IDClass) : TGPGameInterface(Parent, IDClass) {
  // TGPCountArray builds on this constructor and binds a field of its own kind afterwards.
  Field = nullptr;
  TakePhantom(this, IDClass);
  Visible = true;
  OwnerWidget = dynamic_cast<TGPInterface*>(Parent);
}

TGPCount::TGPCount(TGPStructure* Parent, TGPField*& FieldVar, int32_t IDClass)
    : TGPGameInterface(Parent, IDClass) {
  Field = BindField(this, FieldVar, TGPFieldType::ftInteger);
  TakePhantom(this, IDClass);
  Visible = true;
}

TGPCount::~TGPCount() { GivePhantomBack(this); }

const TPublishedClass& TGPCount::Table() {
  // The table is built on the first call and shared from then on. Naming the parent's table makes
  // the inherited properties part of this one.
  static const TPublishedClass T = TPublishedTable<TGPCount>("TGPCount", &TGPInterface::Table())
                                       .Ordinal("MinValue", &TGPCount::MinValue)
                                       .Ordinal("MaxValue", &TGPCount::MaxValue)
                                       .Build();
  return T;
}

void TGPCount::SetIDClass(int32_t Value) {
  // The phantom has to follow the widget's class, because Rebuild takes the picture and the size
  // of one copy from it.
  TGPGameInterface::SetIDClass(Value);
  if (TGPPhantom* P = GetPhantom()) P->SetIDClass(Value);
}

// Clamps the value and renders the row only when the result differs from LastValue. The upper
// limit is applied last and wins when the limits cross: MinValue 5 and MaxValue 3 give 3. MaxValue
// starts at 0, so no row appears until it is raised.
void TGPCount::Rebuild() {
  int32_t V = MinValue;
  // Without a live field the row shows MinValue copies. A field that is not an integer counts as 0
  // before clamping.
  if (LiveField() != nullptr) V = Field->Kind == TGPFieldType::ftInteger ? ValueToInteger(Field->GetValue()) : 0;
  V = std::max(V, MinValue);
  V = std::min(V, MaxValue);
  // LastValue starts at 0, so a widget whose value stays 0 returns here and never makes a surface.
  if (V == LastValue) return;
  LastValue = V;
  TGPPhantom* P = GetPhantom();
  if (Kernel == nullptr || P == nullptr) return;
  if (!Surface) {
    Surface = std::make_unique<TDirectDrawSurface>(Kernel->DrawDevice);
    Surface->Name = "TGPCount";
    // A restored surface is empty: the next draw renders the row again.
    Surface->OnRestore = [this](TDirectDrawSurface*, TSurfaceRestoreData*) { LastValue = INT_MIN; };
  }
  // The product is taken in 64 bits and capped, because 70000 copies of a 40000 pixel sprite would
  // overflow 32 bits. An absurd width then reaches SizeWidgetSurface as a large positive number.
  SetPatternWidth(static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(V) * P->PatternWidth, INT32_MAX)));
  SetPatternHeight(P->PatternHeight);
  // For a value of 0 or less the old image stays in the surface; Draw skips it by testing
  // LastValue.
  if (V <= 0 || !SizeWidgetSurface(*Surface, PatternWidth, PatternHeight)) return;
  // The former row is wiped first, or it would show through the transparent parts of the new
  // sprites.
  Surface->Fill(0);
  Surface->SetTransparentColor(static_cast<uint32_t>(Kernel->ColorKey));
  TPictureCollectionItem* Pic = P->GetPicture();
  if (Pic == nullptr) return;
  for (int32_t I = 0; I < V; ++I) Pic->Draw(Surface.get(), I * P->PatternWidth, 0, P->NextFrame());
}

void TGPCount::Draw(bool) {
  // Rebuild goes first because it may create the surface and sets the pattern size used as the
  // source rectangle below.
  Rebuild();
  TDirectDrawSurface* Back = BackSurface();
  if (!Surface || Back == nullptr || LastValue <= 0) return;
  int32_t X = 0, Y = 0;
  GetScreenPos(X, Y);
  Back->Draw(X, Y, TRect{0, 0, PatternWidth, PatternHeight}, Surface.get(), true);
}

// --- TGPIcon -----------------------------------------------------------------------------

void TGPIcon::SetFrames(const int32_t* Values, int32_t High) {
  // Clearing before the check means that null Values or a negative High leaves an empty table, and
  // the icon then keeps its current class.
  ClassTable.clear();
  if (Values == nullptr || High < 0) return;
  // High is the last index, not a count: High 2 copies three entries.
  ClassTable.assign(Values, Values + High + 1);
}

// Draws straight from the phantom, without the cached row of TGPCount, so MinValue and MaxValue
// have no effect here.
void TGPIcon::Draw(bool) {
  TGPPhantom* P = GetPhantom();
  if (P == nullptr) return;
  if (LiveField() != nullptr && Field->Kind == TGPFieldType::ftInteger) {
    const int32_t V = ValueToInteger(Field->GetValue());
    // Field values count from 1: with the table {40, 41}, value 2 gives class 41, while 0 or 3
    // keeps the class the phantom has.
    const int32_t C = V >= 1 && V <= static_cast<int32_t>(ClassTable.size())
                          ? ClassTable[static_cast<size_t>(V - 1)]
                          : P->IDClass;
    // Only the phantom changes class; the widget's own SetIDClass is not involved. The test spares
    // the call while the value stays the same.
    if (C != P->IDClass) P->SetIDClass(C);
  }
  int32_t X = 0, Y = 0;
  GetScreenPos(X, Y);
  // The frame and picture are fetched after the class change, so they belong to the new class.
  const int32_t F = P->NextFrame();
  TPictureCollectionItem* Pic = P->GetPicture();
  if (Pic != nullptr && BackSurface() != nullptr) Pic->Draw(BackSurface(), X, Y, F);
}

// --- TGPCountArray -----------------------------------------------------------------------

TGPCountArray::TGPCountArray(TGPStructure* Parent, TGPField*& FieldVar, TGPFieldType Kind, int32_t IDClass)
    : TGPCount(Parent, IDClass) {
  Field = BindField(this, FieldVar, Kind);
}

void TGPCountArray::Draw(bool) {
  if (LiveField() == nullptr) return;
  const int32_t N = Field->GetCount();
  TGPPhantom* P = GetPhantom();
  if (N < 1 || P == nullptr) return;
  int32_t X = 0, Y = 0;
  GetScreenPos(X, Y);
  TPictureCollectionItem* Pic = P->GetPicture();
  TDirectDrawSurface* Back = BackSurface();
  if (Pic == nullptr || Back == nullptr) return;
  // An element's value is the frame to draw: {3, 0, 7} with 16 pixel sprites puts frames 3, 0 and
  // 7 at X, X + 16 and X + 32.
  for (int32_t I = 0; I < N; ++I)
    Pic->Draw(Back, X + I * P->PatternWidth, Y, ValueToInteger(Field->GetItem(I)));
}

// --- Text --------------------------------------------------------------------------------

bool SizeWidgetSurface(TDirectDrawSurface& Surface, int32_t Width, int32_t Height) {
  // Only the surface error becomes false; any other exception passes on to the caller.
  try {
    return Surface.SetSize(Width, Height);
  } catch (const EDirectDrawSurfaceError&) {
    return false;
  }
}

// Draws the text Copies times, later copies over earlier ones, with the colour moving from
// ColorFront towards ColorBackground. With Copies 0 the surface is just cleared, and the result is
// still true.
bool RenderWidgetText(TDirectDrawSurface& Surface, TGPFont& Font, const std::string& Text,
                      TGPAlignment Alignment) {
  Surface.Fill(0);
  const TRect Whole{0, 0, Surface.GetWidth(), Surface.GetHeight()};
  const int32_t Copies = Font.Copies;
  int32_t DR = 0, DG = 0, DB = 0;
  if (Copies > 0) {
    const uint32_t F = Font.ColorFront, B = Font.ColorBackground;
    // The steps are signed: front red 200, background red 100 and 4 copies give -25. The channels
    // are promoted to int before the subtraction, so a falling channel does not wrap.
    DR = static_cast<int32_t>(plat::Round((Channel(B, 0) - Channel(F, 0)) / static_cast<double>(Copies)));
    DG = static_cast<int32_t>(plat::Round((Channel(B, 8) - Channel(F, 8)) / static_cast<double>(Copies)));
    DB = static_cast<int32_t>(plat::Round((Channel(B, 16) - Channel(F, 16)) / static_cast<double>(Copies)));
  }
  HDC DC = nullptr;
  // The font has not been given the context yet, so this return has nothing to undo.
  if (!Surface.GetDC(DC) || DC == nullptr) return false;
  Font.DC = DC;
  DC->SelectFont(Font.GetHandle());
  DC->SetBkMode(plat::BkMode::Transparent);
  uint32_t Format = plat::DT_WORDBREAK | plat::DT_EXPANDTABS;
  if (Alignment == gaRightJustify) Format |= plat::DT_RIGHT;
  if (Alignment == gaCenter) Format |= plat::DT_CENTER;
  TRect R = Whole;
  const uint32_t Front = Font.ColorFront;
  for (int32_t K = 1; K <= Copies; ++K) {
    const int32_t A = Font.CopiesDirection == cdUp ? K : Copies - K;
    const int32_t I = Font.CopiesDirection == cdUp ? K - 1 : A;
    const uint32_t Red = static_cast<uint8_t>(Channel(Front, 0) + I * DR);
    const uint32_t Green = static_cast<uint8_t>(Channel(Front, 8) + I * DG);
    const uint32_t Blue = static_cast<uint8_t>(Channel(Front, 16) + I * DB);
    DC->SetTextColor(Red | (Green << 8) | (Blue << 16));
    // R keeps its shift from copy to copy, so the offsets add up: with DX 1, cdUp and 3 copies the
    // text sits at 1, 3 and 6 pixels. With gaNo all copies share one place.
    if (Alignment != gaNo) {
      OffsetRect(R, static_cast<int32_t>(plat::Round(A * static_cast<double>(Font.DX))),
                 static_cast<int32_t>(plat::Round(A * static_cast<double>(Font.DY))));
    }
    // DrawText gets a copy of the rectangle, so it cannot disturb the running shift in R.
    TRect Target = R;
    plat::DrawText(*DC, Text, Target, Format);
  }
  // The font must forget the context before it is released, or it would keep a handle that is no
  // longer valid.
  Font.DC = nullptr;
  Surface.ReleaseDC(DC);
  return true;
}

// The values live in the TGPFont behind Font, so accessors are used instead of member pointers,
// and Font must be set before a property is read or written. Color and ColorFront reach the same
// value.
const TPublishedClass& TGPFontProperties::Table() {
  using F = TGPFontProperties;
  static const TPublishedClass T =
      TPublishedTable<F>("TGPFont")
          .StringAccessors("Name", [](const F& P) { return P.Font->GetName(); },
                           [](F& P, const std::string& V) { P.Font->SetName(V); })
          .OrdinalAccessors("Size", TOrdSize::S32, [](const F& P) -> int64_t { return P.Font->GetSize(); },
                            [](F& P, int64_t V) { P.Font->SetSize(static_cast<int32_t>(V)); })
          // The colour of the text itself.
          .OrdinalAccessors("Color", TOrdSize::S32,
                            [](const F& P) -> int64_t { return static_cast<int32_t>(P.Font->ColorFront); },
                            [](F& P, int64_t V) { P.Font->ColorFront = static_cast<uint32_t>(V); })
          .OrdinalAccessors("ColorFront", TOrdSize::S32,
                            [](const F& P) -> int64_t { return static_cast<int32_t>(P.Font->ColorFront); },
                            [](F& P, int64_t V) { P.Font->ColorFront = static_cast<uint32_t>(V); })
          .OrdinalAccessors("ColorBackground", TOrdSize::S32,
                            [](const F& P) -> int64_t { return static_cast<int32_t>(P.Font->ColorBackground); },
                            [](F& P, int64_t V) { P.Font->ColorBackground = static_cast<uint32_t>(V); })
          .OrdinalAccessors("Copies", TOrdSize::U8, [](const F& P) -> int64_t { return P.Font->Copies; },
                            [](F& P, int64_t V) { P.Font->Copies = static_cast<uint8_t>(V); })
          .Build();
  return T;
}

TGPText::TGPText(TGPStructure* Parent, int32_t IDClass) : TGPGameInterface(Parent, IDClass) {
  Font = std::make_unique<TGPFont>();
  Font->SetCharSet(GlobalCharset);
  Font->SetSize(12);
  // FontProperties starts with a null pointer and does not own the font. Code that replaces Font
  // must set this pointer again.
  FontProperties.Font = Font.get();
  // Other sizes must be set before the first rendering, since Rebuild reads them only when it
  // makes the surface.
  SetPatternWidth(100);
  SetPatternHeight(40);
}

TGPText::~TGPText() = default;

const TPublishedClass& TGPText::Table() {
  using C = TGPText;
  static const TPublishedClass T("TGPText", &TGPInterface::Table(), [] {
    std::vector<TPropInfo> P;
    TPropInfo FontProp;
    FontProp.Name = "Font";
    FontProp.Kind = TPropKind::Object;
    // The object returned is a member of the widget and lives only as long as the widget does.
    FontProp.GetObject = [](TPublished& O) -> TPublished* {
      return &static_cast<C&>(static_cast<TGPInterface&>(O)).FontProperties;
    };
    P.push_back(std::move(FontProp));
    P.push_back(widget_props::Enumeration<C>(
        "Alignment", widget_props::AlignmentNames(), [](const C& W) -> int64_t { return W.Alignment; },
        [](C& W, int64_t V) { W.Alignment = static_cast<TGPAlignment>(V); }));
    P.push_back(widget_props::Ordinal<C>(
        "PatternWidth", TOrdSize::S32, [](const C& W) -> int64_t { return W.PatternWidth; },
        [](C& W, int64_t V) { W.SetPatternWidth(static_cast<int32_t>(V)); }));
    P.push_back(widget_props::Ordinal<C>(
        "PatternHeight", TOrdSize::S32, [](const C& W) -> int64_t { return W.PatternHeight; },
        [](C& W, int64_t V) { W.SetPatternHeight(static_cast<int32_t>(V)); }));
    return P;
  }());
  return T;
}

void TGPText::SetText(const std::string& S) {
  // Data texts come through here on each draw; the early return for an equal text is what keeps
  // the rendered image in use.
  if (S == Text) return;
  Text = S;
  NeedsRebuild = true;
}

// NeedsRebuild stays set when any step fails, so the next Draw tries again.
void TGPText::Rebuild() {
  if (Kernel == nullptr) return;
  if (!Surface) {
    // The surface stays in a local until it has its size. If sizing fails it is destroyed here and
    // Surface remains null, which Draw takes as nothing to show.
    auto S = std::make_unique<TDirectDrawSurface>(Kernel->DrawDevice);
    S->Name = "TGPText";
    S->OnRestore = [this](TDirectDrawSurface*, TSurfaceRestoreData*) { NeedsRebuild = true; };
    // The size is fixed from the first rendering on.
    if (!SizeWidgetSurface(*S, PatternWidth, PatternHeight)) return;
    S->Fill(0);
    S->SetTransparentColor(static_cast<uint32_t>(Kernel->ColorKey));
    Surface = std::move(S);
  }
  if (RenderWidgetText(*Surface, *Font, Text, Alignment)) NeedsRebuild = false;
}

void TGPText::Draw(bool) {
  // An empty text returns before rendering, so an image of the previous text is not shown either.
  if (Text.empty()) return;
  if (NeedsRebuild) Rebuild();
  TDirectDrawSurface* Back = BackSurface();
  if (!Surface || Back == nullptr) return;
  int32_t X = 0, Y = 0;
  GetScreenPos(X, Y);
  // The surface's own size is used, because PatternWidth and PatternHeight may have changed since
  // it was made.
  Back->Draw(X, Y, TRect{0, 0, Surface->GetWidth(), Surface->GetHeight()}, Surface.get(), true);
}

TGPDataText::TGPDataText(TGPStructure* Parent, TGPField*& FieldVar, TGPFieldType Kind, int32_t IDClass)
    : TGPText(Parent, IDClass) {
  // Always a field of its own, even when the variable held one.
  FieldVar = nullptr;
  Field = BindField(this, FieldVar, Kind);
}

const TPublishedClass& TGPDataText::Table() {
  static const TPublishedClass T = TPublishedTable<TGPDataText>("TGPDataText", &TGPText::Table())
                                       .String("TxtFormat", &TGPDataText::TxtFormat)
                                       .Ordinal("Offset", &TGPDataText::Offset)
                                       .Build();
  return T;
}

void TGPDataText::Draw(bool) {
  if (LiveField() == nullptr) return;
  if (TxtFormat.empty()) {
    SetText(Field->GetText());
  } else if (Field->Kind == TGPFieldType::ftInteger) {
    try {
      // The sum is formed in 64 bits because 2147483647 with Offset 1 would overflow 32 bits.
      const int64_t V = static_cast<int64_t>(ValueToInteger(Field->GetValue())) + Offset;
      const long long Shown = plat::Wrap32(V);
      if (!Formatted_ || Shown != FormattedValue_ || TxtFormat != FormattedFormat_) {
        // The mark is cleared before formatting, so an exception leaves no half-updated cache that
        // looks valid.
        Formatted_ = false;
        FormattedText_ = plat::Format(TxtFormat, {Shown});
        Formatted_ = true;
        FormattedValue_ = Shown;
        FormattedFormat_ = TxtFormat;
      }
      SetText(FormattedText_);
    } catch (const plat::Exception&) {
      // A format the formatter refuses is dropped once; the plain value shows from now on.
      TxtFormat.clear();
    }
  }
  // After a refused format this still draws the text of the previous draw; the plain value follows
  // with the next one.
  TGPText::Draw(true);
}

// --- TGPPanel ----------------------------------------------------------------------------

TGPPanel::TGPPanel(TGPStructure* Parent, int32_t IDClass) : TGPGameInterface(Parent, IDClass) {
  Element = AnimateInterfaces().GetInterface(Kernel != nullptr ? Kernel->ClassArchive : nullptr, IDClass);
  // The description gives place and size only when its Position is 0; otherwise the panel keeps
  // what it has.
  if (Element != nullptr && Element->Position == 0) {
    Left = Element->Left;
    Top = Element->Top;
    SetPatternHeight(Element->PatternHeight);
    SetPatternWidth(Element->PatternWidth);
  }
}

TGPPanel::~TGPPanel() = default;

void TGPPanel::SetSlideIndex(int32_t N) {
  // Slides count from 1. A number out of range, or a missing slide set, leaves the current slide
  // as it is. Slide points into the set, which must outlive that use.
  if (SlideSet != nullptr && N >= 1 && N <= SlideSet->Count()) Slide = &SlideSet->GetSlide(N - 1);
}

void TGPPanel::Draw(bool) {
  TPictureCollectionItem* P = FindPanelPicture();
  // A panel without a picture does not draw its children either.
  if (P == nullptr) return;
  int32_t X = 0, Y = 0;
  GetScreenPos(X, Y);
  if (TDirectDrawSurface* Back = BackSurface()) P->Draw(Back, X, Y, 0);
  // The children as they are now, even if drawing one changes the list; a panel's few fit
  // on the stack.
  const std::vector<TGPStructure*>& Children = GetChildren();
  constexpr size_t Few = 32;
  if (Children.size() <= Few) {
    // The array is not initialised: only the first N entries are filled, and the loop must stop
    // there.
    std::array<TGPStructure*, Few> Now;
    const size_t N = Children.size();
    std::copy(Children.begin(), Children.end(), Now.begin());
    for (size_t I = 0; I < N; ++I)
      if (Now[I] != nullptr) Now[I]->Draw(true);
    return;
  }
  // The copy protects the walk, not the children themselves: they must stay alive until the loop
  // ends.
  for (TGPStructure* C : std::vector<TGPStructure*>(Children))
    if (C != nullptr) C->Draw(true);
}
