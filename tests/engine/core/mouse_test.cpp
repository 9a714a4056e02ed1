/*
 * Exercises the cursor sprite: how it steps through its frames and changes into a successor, where
 * it draws, and how it treats hiding, clicks and hovering. A cursor is defined first where a test
 * needs one, then Make creates the sprite and hands it to the kernel, through which the mouse
 * position and cursor kind are set. Drawing is checked by reading pixels of the back surface. The
 * conversion from window to logical coordinates is static and needs no sprite.
 */
#include "engine/core/mouse.h"

#include <gtest/gtest.h>

#include "engine/resources/picture_registry.h"
#include "tests/engine/core/effects_fixture.h"

using namespace effects_test;

namespace {

// Describes a cursor sheet of one line with Lines patterns of 4 by 4 pixels. Next is the cursor
// that takes over when TimeLifes has run out, and the offsets are the hot spot within the picture.
TOneCursor Cursor(const std::string& Picture, int32_t Lines, uint8_t TimeLifes = 0,
                  int32_t Next = 0, int32_t OffsetX = 0, int32_t OffsetY = 0) {
  TOneCursor C;
  C.IDClasse = Picture;
  C.PatternWidth = 4;
  C.PatternHeight = 4;
  C.LinesWidth = Lines;
  C.LinesHeight = 1;
  C.TimeLifes = TimeLifes;
  C.RetIDName = Next;
  C.OffsetX = OffsetX;
  C.OffsetY = OffsetY;
  return C;
}

class MouseSprite : public ::testing::Test {
 protected:
  // The sprite is made with new and given to the kernel; tests use the pointer and do not delete
  // it.
  TGPMouse* Make(int32_t IDClass) {
    auto* M = new TGPMouse(W.K, IDClass);
    W.K->SetMouse(M);
    return M;
  }
  EffectsWorld W;
};

// Arrow has a time of 2 and cursor 2 as successor. Two steps give patterns 1 and 2, and the third
// exceeds the time and switches, with LifeCount starting again from 0.
TEST_F(MouseSprite, TimedCursorTurnsIntoItsSuccessorOnTheThirdStep) {
  W.DefineCursor(1, Cursor("Arrow", 3, 2, 2));
  W.DefineCursor(2, Cursor("Busy", 4));
  TGPMouse* M = Make(1);
  ASSERT_NE(M->Cursor, nullptr);
  EXPECT_EQ(M->NextFrame(), 1);
  EXPECT_EQ(M->NextFrame(), 2);
  EXPECT_EQ(M->IDClass, 1);
  // The switching step already gives the new cursor's pattern 1.
  EXPECT_EQ(M->NextFrame(), 1);
  EXPECT_EQ(M->IDClass, 2);
  EXPECT_EQ(M->LifeCount, 0);
  // Re-selecting the current cursor only restarts its time.
  W.K->SetCursorKind(1);
  M->NextFrame();
  EXPECT_EQ(M->LifeCount, 1);
  // Choosing the same kind again sets LifeCount from 1 back to 0 but leaves Frame at 1, so the
  // animation does not jump.
  W.K->SetCursorKind(1);
  EXPECT_EQ(M->LifeCount, 0);
  EXPECT_EQ(M->Frame, 1);
}

// The hot spot is subtracted from the mouse position: 100 - 2 = 98 and 100 - 3 = 97 give the top
// left pixel of the arrow. Busy has no offset and therefore starts at 100,100.
TEST_F(MouseSprite, DrawsAtTheHotSpotAndASuccessorFromItsOwnPicture) {
  W.DefineCursor(1, Cursor("Arrow", 1, 1, 2, 2, 3));
  W.DefineCursor(2, Cursor("Busy", 2));
  TGPMouse* M = Make(1);
  MakePicture(*M->CursorRegistry, "Arrow", 4, 4, 1);
  MakePicture(*M->CursorRegistry, "Busy", 4, 4, 2);
  W.K->SetMouseX(100);
  W.K->SetMouseY(100);
  M->Draw(true);
  EXPECT_EQ(W.PixelAt(98, 97), PatternPixel(0));
  EXPECT_EQ(W.PixelAt(97, 97), 0);
  // Wiped so that pixels left by the arrow cannot be mistaken for part of the second drawing.
  W.ClearBack();
  M->Draw(true);  // the arrow's time is up: the busy cursor's pattern 1, at its own hot spot
  EXPECT_EQ(M->IDClass, 2);
  EXPECT_EQ(W.PixelAt(100, 100), PatternPixel(1));
  EXPECT_EQ(W.PixelAt(98, 97), 0);
}

TEST_F(MouseSprite, HiddenDrawsNothingAndShowOrHideDropAPendingClick) {
  W.DefineCursor(1, Cursor("Arrow", 1));
  TGPMouse* M = Make(1);
  MakePicture(*M->CursorRegistry, "Arrow", 4, 4, 1);
  M->Hide();
  // Hiding works through this bit of KindFlags. Visible stays true throughout, so it does not tell
  // whether the cursor is hidden.
  EXPECT_EQ(M->KindFlags & 0x80000u, 0x80000u);
  M->Draw(true);
  EXPECT_EQ(W.PixelAt(0, 0), 0);
  // A press is accepted even while the sprite is hidden; the following Show is what drops it.
  M->MouseDown(2);
  EXPECT_TRUE(M->ButtonDown);
  EXPECT_EQ(M->Button, 2);
  M->Show(nullptr, 0);
  EXPECT_FALSE(M->ButtonDown);
  EXPECT_EQ(M->KindFlags & 0x80000u, 0u);
  EXPECT_TRUE(M->Visible);
  M->Draw(true);
  EXPECT_EQ(W.PixelAt(0, 0), PatternPixel(0));
  M->MouseDown(0);
  M->Hide();
  EXPECT_FALSE(M->ButtonDown);
  EXPECT_TRUE(M->Visible);
  M->MouseDown(1);
  M->MouseUp();
  EXPECT_FALSE(M->ButtonDown);
  // Releasing clears ButtonDown alone, so the last button can still be read afterwards.
  EXPECT_EQ(M->Button, 1);
}

// The cursor names a picture that was never added to the registry. Three draws must neither throw
// nor report more than once.
TEST_F(MouseSprite, AMissingCursorPictureIsLoggedOnceAndDrawsNothing) {
  int32_t Logs = 0;
  W.K->OnEventLog = [&](TGPKernel*, const std::string&, const std::string&) { ++Logs; };
  W.DefineCursor(1, Cursor("Nowhere", 1));
  TGPMouse* M = Make(1);
  for (int32_t I = 0; I < 3; ++I) EXPECT_NO_THROW(M->Draw(true));
  EXPECT_EQ(Logs, 1);
  EXPECT_EQ(W.PixelAt(0, 0), 0);
}

// The logical screen is 800 by 600, enlarged by the largest whole factor that fits, at least 1,
// and centred. In 2000 by 1300 the factor is 2 and the borders are 200 and 50, so 203,53 becomes 3
// / 2 = 1 on both axes. A 640 by 480 window has borders of -80 and -60, so 100,100 becomes
// 180,160.
TEST_F(MouseSprite, WindowPointsInTheLogicalScreen) {
  struct Case {
    int32_t WX, WY, WW, WH, X, Y;
  } const Cases[] = {
      {10, 20, 800, 600, 10, 20},    // the window itself
      {560, 240, 1920, 1080, 0, 0},  // scale 1, centred
      {1359, 839, 1920, 1080, 799, 599},
      {1601, 1201, 1600, 1200, 799, 599},  // beyond the edge: clamped
      {800, 600, 1600, 1200, 400, 300},    // scale 2
      {199, 49, 2000, 1300, 0, 0},         // on the border: the nearest edge
      {201, 51, 2000, 1300, 0, 0},
      {203, 53, 2000, 1300, 1, 1},
      {100, 100, 640, 480, 180, 160},  // a smaller window shows the middle at scale 1
  };
  for (const Case& C : Cases) {
    const TPoint P = TGPMouse::WindowToLogical(C.WX, C.WY, C.WW, C.WH);
    EXPECT_EQ(P.X, C.X) << C.WX << "," << C.WY << " in " << C.WW << "x" << C.WH;
    EXPECT_EQ(P.Y, C.Y) << C.WX << "," << C.WY << " in " << C.WW << "x" << C.WH;
  }
}

TEST_F(MouseSprite, KernelServicesAnswerFromTheSprite) {
  TGPMouse* M = Make(1);
  TMouseKernelServices<TGPKernelServices> S;
  // Made without a parent, so the test owns it and can delete it below while it is still hovered.
  auto* Widget = new TGPStructure(nullptr, 200);
  S.SetHoveredWidget(M, Widget);
  EXPECT_EQ(S.HoveredWidget(M), Widget);
  M->MouseDown(0);
  S.DropPendingClick(M);
  EXPECT_FALSE(M->ButtonDown);
  S.SetHoverEnabled(M, false);
  EXPECT_FALSE(M->HoverEnabled);
  // A hovered structure that is freed is not left behind as a dangling reference.
  delete Widget;
  EXPECT_EQ(M->GetHovered(), nullptr);
  EXPECT_EQ(S.HoveredWidget(nullptr), nullptr);
  // The utility selects the cursor and the hovered structure together.
  TGPStructure Sprite(nullptr, 0);
  // Takes no sprite argument: it reaches the current mouse by itself, which is why M changes here.
  SetCursorKind(3, &Sprite);
  EXPECT_EQ(M->IDClass, 3);
  EXPECT_EQ(M->GetHovered(), &Sprite);
}

}  // namespace
