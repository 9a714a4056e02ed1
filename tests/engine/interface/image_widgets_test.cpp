/*
 * Checks the picture widgets by drawing them into a simulated back buffer and reading single
 * pixels back. For these widgets Draw does the whole job: it loads or finds the picture by its
 * Paint name, moves an animation on, paints and takes a pending click. The tests therefore count
 * draws, not time. Pictures live in a registry shared by name, and hiding a widget or changing a
 * slide gives them back to it.
 */
#include "engine/interface/image_widgets.h"

#include <gtest/gtest.h>

#include "engine/interface/form.h"
#include "tests/engine/interface/support/widget_world.h"

using namespace widget_test;

namespace {

class Images : public ::testing::Test {
 protected:
  Images() {
    Panel = new TGPForm(K, 200);
    Panel->Name = "Panel";
    Panel->SetPatternWidth(800);
    Panel->SetPatternHeight(600);
    Panel->ShowModal(nullptr, 0);
  }
  // With Frames at 0 no picture is registered under Paint. Tests use that for a missing picture,
  // or to register numbered slides themselves.
  template <class W>
  W* Make(const std::string& Paint, int32_t Frames) {
    auto* I = new W(Panel, 200);
    I->Left = 100;
    I->Top = 100;
    I->SetPatternWidth(50);
    I->SetPatternHeight(40);
    I->Paint = Paint;
    if (Frames > 0) MakePicture(World.Forms, Paint, 50, 40, Frames);
    I->Attach(Panel);
    I->OnGPClick = [this](TGPStructure*) { ++Clicks; };
    return I;
  }
  TWidgetWorld World;
  // Initialised from World, which therefore has to be declared before it.
  TGPKernel* K = World.K;
  TGPForm* Panel = nullptr;
  int Clicks = 0;
};

TEST_F(Images, AnImageDrawsItsFirstFrameAndReportsEveryClickWithoutAPause) {
  auto* I = Make<TGPImage>("Logo", 3);
  EXPECT_EQ(I->Name, "TGPImage0");
  EXPECT_TRUE(I->Visible);
  EXPECT_FALSE(I->Transparent);
  World.MouseAt(120, 120);
  I->Draw(true);
  EXPECT_EQ(World.PixelAt(100, 100), PatternPixel(0));
  EXPECT_EQ(World.PixelAt(149, 139), PatternPixel(0));
  // The clock is not advanced between the presses, so any pause between clicks would make the
  // count fall behind N.
  for (int N = 1; N <= 3; ++N) {
    World.Press();
    I->Draw(true);
    EXPECT_EQ(Clicks, N);
    // The click is consumed by the draw; otherwise the next draw would report it again.
    EXPECT_FALSE(World.Mouse->ButtonDown);
  }
  // Hidden, it draws and hears nothing, and its picture goes back to the registry.
  I->Hide();
  EXPECT_EQ(World.Forms.Find("Logo"), nullptr);
  World.ClearBack();
  World.Press();
  I->Draw(true);
  EXPECT_EQ(Clicks, 3);
  EXPECT_EQ(World.PixelAt(100, 100), 0);
  // Showing makes it visible again.
  I->Show(Panel, 0);
  EXPECT_TRUE(I->Visible);
  I->ShowModal(Panel, 0);
}

TEST_F(Images, AnImageWithoutItsPictureDrawsNothingAndTakesNoClick) {
  auto* I = Make<TGPImage>("Missing", 0);
  World.MouseAt(120, 120);
  World.Press();
  I->Draw(true);
  EXPECT_EQ(Clicks, 0);
  // Without a picture the press is left pending, so another widget can still take it.
  EXPECT_TRUE(World.Mouse->ButtonDown);
  EXPECT_EQ(World.PixelAt(100, 100), 0);
}

TEST_F(Images, ACentredImageIsPlacedOnTheMiddleOfTheScreen) {
  auto* I = Make<TGPImage>("Logo", 1);
  I->Alignment = gaCenter;
  I->Draw(true);
  // The middle of an 800 x 600 screen less half of the 50 x 40 picture gives (375, 280), and Left
  // and Top no longer count.
  EXPECT_EQ(World.PixelAt(400 - 25, 300 - 20), PatternPixel(0));
  EXPECT_EQ(World.PixelAt(100, 100), 0);
}

TEST_F(Images, FreePictureLetsTheNextDrawLoadTheFileAgain) {
  auto* I = Make<TGPImage>("Preview", 1);
  I->FromFile = true;
  I->Draw(true);
  EXPECT_NE(World.Forms.Find("Preview"), nullptr);
  I->FreePicture();
  EXPECT_EQ(World.Forms.Find("Preview"), nullptr);
  // The widget's own pointer is cleared along with the registry entry; otherwise the next draw
  // would use a picture that is gone.
  EXPECT_EQ(I->Picture, nullptr);
  // No such file: nothing is drawn and Paint is given up.
  World.ClearBack();
  I->Draw(true);
  EXPECT_EQ(World.PixelAt(100, 100), 0);
}

// The frame moves on before it is painted, so with RollTick 0 the first draw already shows frame
// 1. With RollTick 3 draws 1 to 3 show frame 0, draw 4 moves to frame 1, and draw 8 to frame 2.
TEST_F(Images, ARollImageAdvancesOneFrameEveryRollTickPlusOneDraws) {
  struct Case {
    uint8_t RollTick;
    std::vector<int32_t> Frames;  // frame drawn by draws 1, 2, ...
  };
  const Case Cases[] = {
      {0, {1, 2, 0, 1, 2}},
      {3, {0, 0, 0, 1, 1, 1, 1, 2, 2}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(static_cast<int>(C.RollTick));
    auto* R = Make<TGPRollImage>("Roll" + std::to_string(C.RollTick), 3);
    R->RollTicks = C.RollTick;
    for (size_t D = 0; D < C.Frames.size(); ++D) {
      R->Draw(true);
      EXPECT_EQ(R->Frame, C.Frames[D]) << "draw " << D + 1;
      EXPECT_EQ(World.PixelAt(110, 110), PatternPixel(C.Frames[D]));
    }
  }
}

// A slide changes on draw Interval + 1: with 2 the show moves on draws 3, 6 and 9, and the last of
// these wraps from slide 2 to 0.
TEST_F(Images, ASlideShowChangesSlideEveryIntervalDrawsKeepingOnlyTheCurrentOneLoaded) {
  auto* S = Make<TGPSlideShow>("Slide", 0);
  S->CountSlide = 3;
  S->Interval = 2;
  S->Enabled = true;
  EXPECT_EQ(S->SlideName(1), "Slide1");
  std::vector<int32_t> Seen;
  for (int D = 1; D <= 9; ++D) {
    // The archive would load a freed slide again; here the test puts it back.
    for (int N = 0; N < 3; ++N)
      if (World.Forms.Find(S->SlideName(N)) == nullptr)
        MakePicture(World.Forms, S->SlideName(N), 50, 40, 1);
    // Kept from before the draw, since the slide being left is the one whose picture must be gone
    // afterwards.
    const int32_t Before = S->CurrentSlide;
    S->Draw(true);
    Seen.push_back(S->CurrentSlide);
    if (S->CurrentSlide != Before) {
      EXPECT_EQ(World.Forms.Find(S->SlideName(Before)), nullptr) << "draw " << D;
    }
    EXPECT_NE(World.Forms.Find(S->SlideName(S->CurrentSlide)), nullptr);
  }
  EXPECT_EQ(Seen, (std::vector<int32_t>{0, 0, 1, 1, 1, 2, 2, 2, 0}));
}

TEST_F(Images, ASlideShowOfOneSlideStaysAndOneThatCannotLoadSwitchesItselfOff) {
  // A count of 0 behaves like a count of 1: the next slide is slide 0 again, even with an interval
  // of 0 that asks for a change on each draw.
  for (int32_t Count : {0, 1}) {
    auto* S = Make<TGPSlideShow>("One" + std::to_string(Count), 0);
    MakePicture(World.Forms, S->SlideName(0), 50, 40, 1);
    S->CountSlide = Count;
    S->Interval = 0;
    S->Enabled = true;
    for (int D = 0; D < 4; ++D) {
      if (World.Forms.Find(S->SlideName(0)) == nullptr)
        MakePicture(World.Forms, S->SlideName(0), 50, 40, 1);
      S->Draw(true);
      EXPECT_EQ(S->CurrentSlide, 0);
    }
    EXPECT_TRUE(S->Visible);
  }
  // Slide 1 has neither a picture nor a file: the show stops without a message.
  auto* S = Make<TGPSlideShow>("Gone", 0);
  MakePicture(World.Forms, "Gone0", 50, 40, 1);
  S->CountSlide = 2;
  S->Interval = 0;
  S->Enabled = true;
  // Interval 0 asks for slide 1 at once. It cannot be loaded, so the widget hides itself and stays
  // on slide 0.
  S->Draw(true);
  EXPECT_FALSE(S->Visible);
  EXPECT_EQ(S->CurrentSlide, 0);
  // A slide show that is not enabled keeps its slide; one without Paint draws nothing.
  auto* Still = Make<TGPSlideShow>("Still", 0);
  MakePicture(World.Forms, "Still0", 50, 40, 1);
  Still->Interval = 0;
  Still->CountSlide = 3;
  World.MouseAt(110, 110);
  World.Press();
  Still->Draw(true);
  // The first draw consumed the press, so this one adds no click.
  Still->Draw(true);
  EXPECT_EQ(Still->CurrentSlide, 0);
  EXPECT_EQ(Clicks, 1);
  EXPECT_EQ(World.PixelAt(110, 110), PatternPixel(0));
}

}  // namespace
