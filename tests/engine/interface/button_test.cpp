/*
 * Drives buttons, check boxes and track bars with a simulated mouse and clock, and checks the
 * frame they choose, the pixels they leave on the back surface and the events they raise. The
 * fixture shows one 800 x 600 panel modally and places widgets on it, with pictures whose frames
 * can be told apart through PatternPixel. A test moves the mouse, presses and then calls
 * Draw(true), because a press takes effect when the widget is next drawn. A press that a widget
 * takes is cleared from the mouse, so ButtonDown tells afterwards whether it was taken or is still
 * pending.
 */
#include "engine/interface/button.h"

#include <gtest/gtest.h>

#include "engine/interface/check_box.h"
#include "engine/interface/track_bar.h"
#include "engine/resources/utils.h"
#include "tests/engine/interface/support/widget_world.h"

using namespace widget_test;

namespace {

class Controls : public ::testing::Test {
 protected:
  Controls() {
    Panel = new TGPForm(K, 200);
    Panel->Name = "Panel";
    Panel->SetPatternWidth(800);
    Panel->SetPatternHeight(600);
    Panel->ShowModal(nullptr, 0);
  }
  template <class W>
  W* Make(const std::string& Paint, int32_t PW, int32_t PH, int32_t Frames, int32_t X = 100,
          int32_t Y = 100) {
    auto* C = new W(Panel, 200);
    C->Left = X;
    C->Top = Y;
    C->SetPatternWidth(PW);
    C->SetPatternHeight(PH);
    C->Paint = Paint;
    // The picture is made only when no item of that name is registered. While one is there, a
    // further widget with the same Paint shares it and the Frames passed for it has no effect.
    if (World.Forms.Find(Paint) == nullptr) MakePicture(World.Forms, Paint, PW, PH, Frames);
    C->SetEnabled(true);
    C->Attach(Panel);
    return C;
  }
  // Must stay above K: members are initialised in declaration order and K is read from World.
  TWidgetWorld World;
  TGPKernel* K = World.K;
  TGPForm* Panel = nullptr;
};

TEST_F(Controls, ButtonFramesFollowHoverAndAPressFiresOnlyItsMouseDownOnce) {
  auto* B = Make<TGPButton>("Btn", 40, 20, 4);
  int Downs = 0, Clicks = 0;
  // Adds 1 only when the sender is the button itself, so the counts check the argument as well as
  // the number of calls.
  B->OnGPMouseDown = [&](TGPStructure* S) { Downs += S == B; };
  B->OnGPClick = [&](TGPStructure* S) { Clicks += S == B; };
  // Outside the button, which covers 100 to 139 by 100 to 119, so the normal frame 2 appears at
  // its unshifted place.
  World.MouseAt(0, 0);
  B->Draw(true);
  EXPECT_EQ(B->Frame, 2);
  EXPECT_EQ(World.PixelAt(100, 100), PatternPixel(2));
  // Hovered: frame 1, one pixel higher.
  World.ClearBack();
  World.MouseAt(110, 110);
  B->Draw(true);
  EXPECT_EQ(B->Frame, 1);
  EXPECT_EQ(World.PixelAt(100, 99), PatternPixel(1));
  // Drawn from row 99, the 20 rows end at 118. An empty row 119 shows that the picture was moved,
  // not stretched.
  EXPECT_EQ(World.PixelAt(100, 119), 0);
  // Pressed: frame 3, one pixel lower; the click is taken.
  World.ClearBack();
  World.Press();
  B->Draw(true);
  EXPECT_EQ(B->Frame, 3);
  EXPECT_EQ(World.PixelAt(100, 101), PatternPixel(3));
  EXPECT_EQ(World.PixelAt(100, 100), 0);
  EXPECT_FALSE(World.Mouse->ButtonDown);
  // No new press here: the click already taken must not fire a second time.
  B->Draw(true);
  EXPECT_EQ(Downs, 1);
  EXPECT_EQ(Clicks, 0) << "a definition binding both events must not act twice";
  // Disabled: frame 0 and deaf.
  B->SetEnabled(false);
  World.Press();
  B->Draw(true);
  EXPECT_EQ(B->Frame, 0);
  EXPECT_EQ(Downs, 1);
  // A disabled button does not take the press, so it stays pending.
  EXPECT_TRUE(World.Mouse->ButtonDown);
}

TEST_F(Controls, AButtonWithoutItsPictureDrawsAndHearsNothing) {
  auto* B = Make<TGPButton>("Btn", 40, 20, 4);
  // The picture made for "Btn" is still registered, but Paint now names one that does not exist.
  // The mouse is over the button and pressed, so only the lacking picture can keep the handler
  // from running.
  B->Paint = "Missing";
  int Clicks = 0;
  B->OnGPMouseDown = [&](TGPStructure*) { ++Clicks; };
  World.MouseAt(110, 110);
  World.Press();
  B->Draw(true);
  EXPECT_EQ(Clicks, 0);
  EXPECT_EQ(World.PixelAt(110, 110), 0);
}

// Hiding a form clears ActiveForm and changes the kernel's condition; hiding a child must do
// neither, or the panel around it would stop being the active form.
TEST_F(Controls, HidingAButtonLeavesItsPanelActive) {
  auto* B = Make<TGPButton>("Btn", 40, 20, 4);
  int Hidden = 0;
  B->OnGPHide = [&](TGPStructure*) { ++Hidden; };
  B->Hide();
  EXPECT_FALSE(B->Visible);
  EXPECT_EQ(K->ActiveForm, Panel);
  EXPECT_EQ(K->GetCondition(), TConditionKernel::InterfaceOnly);
  EXPECT_EQ(Hidden, 1);
  B->ShowModal(nullptr, 0);
  EXPECT_TRUE(B->Visible);
}

TEST_F(Controls, CaptionIsRenderedFromTheBitmapFontWithTheAccessKeyUnderlined) {
  auto* B = Make<TGPButton>("Btn", 100, 20, 4);
  // A 16 x 14 grid of 4 x 6 glyph cells: each cell a colour of its own.
  TPictureCollectionItem* Font = World.Forms.Add();
  Font->SetName("Menu_RUSSIAN");
  Font->Surface = std::make_unique<TDirectDrawSurface>(nullptr);
  Font->Surface->SetSize(64, 84);
  for (int32_t Row = 0; Row < 14; ++Row)
    for (int32_t Col = 0; Col < 16; ++Col)
      Font->Surface->GetISurface()->FillRect(Col * 4, Row * 6, Col * 4 + 4, Row * 6 + 6,
                                             static_cast<uint16_t>(0x2000 + Row * 16 + Col));
  Font->PatternWidth = 64;
  Font->PatternHeight = 84;
  Font->BuildPatterns();
  // Saves the charset before it is changed below and puts it back however the test ends, so later
  // tests do not inherit 204.
  struct TCharsetScope {
    uint8_t Saved = GlobalCharset;
    ~TCharsetScope() { GlobalCharset = Saved; }
  } Scope;
  GlobalCharset = 204;
  // Named after the caption, as a definition may: the first draw renders it.
  B->SetCaption("&AB");
  EXPECT_TRUE(SetPropByPath(nullptr, *B, "FontName", std::string("Menu")));
  // "_" and "A" share the first cell; "B" takes the second.
  World.MouseAt(0, 0);
  B->Draw(true);
  // Two glyphs make a caption of 8 x 6 pixels, centred in 100 x 20: X0 = 100 + 92 / 2 = 146 and Y0
  // = 100 + 14 / 2 = 107.
  const int32_t X0 = 100 + (100 - 8) / 2, Y0 = 100 + (20 - 6) / 2;
  // Cell 0 holds character 32, so "A" (65) is cell 33, in row 2 and column 1, coloured 0x2021. The
  // "_" (95) would give 0x203F here, so the letter has to end up on top.
  EXPECT_EQ(World.PixelAt(X0, Y0), 0x2000 + ('A' - 32));
  EXPECT_EQ(World.PixelAt(X0 + 4, Y0), 0x2000 + ('B' - 32));
  // The first column after the caption shows the button's normal frame again.
  EXPECT_EQ(World.PixelAt(X0 + 8, Y0), PatternPixel(2));
  // A disabled button looks for the "FALSE" font: without it no caption is shown.
  B->SetEnabled(false);
  World.ClearBack();
  B->Draw(true);
  EXPECT_EQ(World.PixelAt(X0, Y0), PatternPixel(0));
}

TEST_F(Controls, ButtonPropertiesAndEventsAreReachedByName) {
  auto* B = Make<TGPButton>("Btn", 40, 20, 4);
  THandlerRegistry Handlers;
  int Clicks = 0;
  Handlers.Register<void(TGPStructure*)>("On_Click", [&](TGPStructure*) { ++Clicks; });
  Handlers.Register<void(TGPKernel*)>("On_Wrong", [](TGPKernel*) {});
  EXPECT_TRUE(SetPropByPath(&Handlers, *B, "OnGPClick", std::string("On_Click")));
  EXPECT_EQ(B->BoundHandlerName("OnGPClick"), "On_Click");
  // The name is registered with another signature. The property exists, so the call still returns
  // true, but the event is left empty.
  EXPECT_TRUE(SetPropByPath(&Handlers, *B, "OnGPEnter", std::string("On_Wrong")));
  EXPECT_FALSE(B->OnGPEnter);
  EXPECT_TRUE(SetPropByPath(&Handlers, *B, "Caption", std::string("OK")));
  EXPECT_EQ(B->GetCaption(), "OK");
  EXPECT_TRUE(SetPropByPath(&Handlers, *B, "Enabled", int64_t{0}));
  EXPECT_FALSE(B->GetEnabled());
  EXPECT_TRUE(SetPropByPath(&Handlers, *B, "Alignment", std::string("gaCenter")));
  EXPECT_EQ(B->Alignment, gaCenter);
  EXPECT_TRUE(SetPropByPath(&Handlers, *B, "TimeShow", int64_t{7}));
  EXPECT_EQ(B->GetTimeShow(), 7);
  B->OnGPClick(B);
  EXPECT_EQ(Clicks, 1);
}

// A click is accepted only when more than 600 ms have passed since the last accepted one. A press
// that comes too early is left on the mouse, so it counts later if it is still held by then.
TEST_F(Controls, CheckBoxTogglesOncePerPauseAndTakesAHeldPressWhenThePauseIsOver) {
  auto* C = Make<TGPCheckBox>("Box", 20, 20, 5);
  int Clicks = 0;
  C->OnGPClick = [&](TGPStructure*) { ++Clicks; };
  World.MouseAt(105, 105);
  World.Press();
  C->Draw(true);
  EXPECT_TRUE(C->Checked);
  EXPECT_EQ(C->Frame, 3);  // hovered and checked
  EXPECT_FALSE(World.Mouse->ButtonDown);
  // A second short click 400 ms later is not taken, and stays pending.
  World.Clock.Advance(400);
  World.Press();
  C->Draw(true);
  EXPECT_TRUE(C->Checked);
  EXPECT_TRUE(World.Mouse->ButtonDown);
  // Released before the pause is over, the early press is lost and the count stays at 1.
  World.Release();
  C->Draw(true);
  EXPECT_EQ(Clicks, 1);
  // Held down: accepted once the 600 ms are over.
  World.Press();
  // 400 + 200 = 600 ms since the accepted click, which is still refused; the one millisecond added
  // below makes it 601.
  World.Clock.Advance(200);
  C->Draw(true);
  EXPECT_TRUE(C->Checked);
  World.Clock.Advance(1);
  C->Draw(true);
  EXPECT_FALSE(C->Checked);
  EXPECT_EQ(Clicks, 2);
  EXPECT_EQ(C->Frame, 1);
  World.MouseAt(0, 0);
  // Set directly, with the mouse away: frame 4 is checked without hover, where 3 was checked with
  // hover.
  C->Checked = true;
  C->Draw(true);
  EXPECT_EQ(C->Frame, 4);
  EXPECT_EQ(World.PixelAt(100, 100), PatternPixel(4));
  C->SetEnabled(false);
  C->Draw(true);
  // Disabled wins over checked: the frame is 0 although Checked is still set.
  EXPECT_EQ(C->Frame, 0);
}

class TrackBars : public Controls {
 protected:
  TGPTrackBar* Bar(int32_t Min, int32_t Max, int32_t Value, int32_t Width = 100) {
    // Twelve frames, because the bar is put together from pieces: the tests find the left end in
    // frame 4, or 8 when pressed, the right end in 5, the track in 10 and the thumb in 11.
    auto* T = Make<TGPTrackBar>("Track", 10, 10, 12);
    T->Min = Min;
    T->Max = Max;
    T->Value = Value;
    T->Width = Width;
    T->Height = 10;
    return T;
  }
  void ClickAt(TGPTrackBar* T, int32_t X) {
    // Lets the pause after an earlier click run out first; otherwise the bar would drop this one.
    World.Clock.Advance(301);
    World.MouseAt(X, 105);
    World.Press();
    T->Draw(true);
  }
};

// The bar covers 100 to 199, so 110 lies in its left half and 160 and 180 in its right. With Min
// equal to Max the value is not even clamped: 5 stays 5 in the range 0..0.
TEST_F(TrackBars, ClicksStepTheValueWithinItsRange) {
  struct Case {
    int32_t Min, Max, Value, MouseX, Expected;
    TGPTrackBar::TArrow Arrow;
  };
  const Case Cases[] = {
      {0, 0, 5, 110, 5, TGPTrackBar::TArrow::None},    // no range: never changes
      {3, 3, 3, 180, 3, TGPTrackBar::TArrow::None},    // empty range
      {0, 10, 5, 110, 4, TGPTrackBar::TArrow::Left},   // left half lowers
      {0, 10, 0, 110, 0, TGPTrackBar::TArrow::Left},   // not below Min
      {0, 10, 5, 160, 6, TGPTrackBar::TArrow::Right},  // right half raises
      {0, 10, 10, 180, 10, TGPTrackBar::TArrow::Right},
  };
  for (const Case& C : Cases) {
    TGPTrackBar* T = Bar(C.Min, C.Max, C.Value);
    ClickAt(T, C.MouseX);
    EXPECT_EQ(T->Value, C.Expected) << C.Min << ".." << C.Max << " at " << C.MouseX;
    EXPECT_EQ(T->Arrow, C.Arrow);
    // The press is taken in each case, also where the value cannot change.
    EXPECT_FALSE(World.Mouse->ButtonDown);
    // Each case puts its bar in the same place, so the finished one is hidden before the next is
    // made.
    T->Hide();
  }
}

TEST_F(TrackBars, APressedEndShowsItsFrameAndClicksWithinThePauseAreDropped) {
  TGPTrackBar* T = Bar(0, 10, 5);
  int Clicks = 0;
  T->OnGPClick = [&](TGPStructure*) { ++Clicks; };
  ClickAt(T, 110);
  EXPECT_EQ(World.PixelAt(100, 100), PatternPixel(8));
  // Frame is not the index of the piece drawn: it is 2 while the left end comes from frame 8.
  EXPECT_EQ(T->Frame, 2);
  World.Clock.Advance(100);
  World.Press();
  T->Draw(true);
  // The first click lowered 5 to 4 and the second, 100 ms later, changed nothing. Unlike a check
  // box, the bar does not leave an early press pending.
  EXPECT_EQ(T->Value, 4);
  EXPECT_FALSE(World.Mouse->ButtonDown);  // taken even inside the pause
  EXPECT_EQ(Clicks, 1);
  World.MouseAt(0, 0);
  T->Draw(true);
  EXPECT_EQ(World.PixelAt(100, 100), PatternPixel(4));
}

TEST_F(TrackBars, CellsTrackAndThumbArePlacedAlongTheBar) {
  TGPTrackBar* T = Bar(0, 10, 10, 100);  // 10 cells of 10 pixels
  World.MouseAt(0, 0);
  T->Draw(true);
  EXPECT_EQ(World.PixelAt(100, 100), PatternPixel(4));  // left end, normal
  EXPECT_EQ(World.PixelAt(110, 100), PatternPixel(10));
  EXPECT_EQ(World.PixelAt(170, 100), PatternPixel(10));
  EXPECT_EQ(World.PixelAt(186, 100), PatternPixel(5));  // right end at cell 8, under the thumb's edge
  // The thumb: T = X + Width - 2 x cell - K x (Max - Value), less half a cell.
  EXPECT_EQ(World.PixelAt(175, 100), PatternPixel(11));
  EXPECT_EQ(World.PixelAt(174, 100), PatternPixel(10));
  World.ClearBack();
  T->Value = 0;  // K = 70 / 10: the thumb at 180 - 70 - 5
  T->Draw(true);
  EXPECT_EQ(World.PixelAt(105, 100), PatternPixel(11));
  EXPECT_EQ(World.PixelAt(115, 100), PatternPixel(10));
  // A bar narrower than three cells is drawn as three.
  World.ClearBack();
  TGPTrackBar* N = Bar(0, 10, 0, 15);
  N->Top = 200;
  N->Draw(true);
  EXPECT_EQ(World.PixelAt(100, 200), PatternPixel(4));
  // Taken as 30 pixels wide, the bar has its right end at 110 to 119. The thumb has no room to
  // travel and stands at 100 + 30 - 20 - 5 = 105, ending at 114, so 116 shows the right end.
  EXPECT_EQ(World.PixelAt(116, 200), PatternPixel(5));
}

}  // namespace
