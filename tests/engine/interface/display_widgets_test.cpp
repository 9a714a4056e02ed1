/*
 * Checks the display widgets that show a value or a text: counts, icons, progress pictures, sprite
 * arrays and texts. Most tests pass the variable Var to a constructor, which stores a field in it,
 * then set the field's value, call Draw(true) and read back pixels, text or the chosen class.
 * Widgets given the same variable can share one field, which matters when fields or widgets are
 * freed. Several tests check what is remembered between draws, since images and texts are rebuilt
 * only when something has changed. The last test renders text straight onto a surface, without a
 * kernel.
 */
#include "engine/interface/display_widgets.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/phantom.h"
#include "engine/resources/utils.h"
#include "tests/engine/interface/support/widget_world.h"

using namespace widget_test;

namespace {

class DisplayWidgets : public ::testing::Test {
 protected:
  TWidgetWorld World;
  TGPKernel* K = World.K;
  // Null at first: the constructor takes it by reference, creates a field and stores it here.
  // Another count or icon given the same variable then binds to that field instead of creating
  // one.
  TGPField* Var = nullptr;
};

TEST_F(DisplayWidgets, ACountDrawsOneCopyPerUnitClampedToItsRange) {
  World.DefineEffect(18, 16, 8, 1);
  auto* C = new TGPCount(K, Var, 18);
  ASSERT_NE(Var, nullptr);
  EXPECT_EQ(C->Field, Var);
  ASSERT_EQ(K->GameInterfaces->IndexOf(C), 0);
  C->Left = 20;
  C->Top = 30;
  C->MaxValue = 24;
  Var->SetValue(3);
  C->Draw(true);
  // Three copies of 16 x 8 side by side are 48 pixels wide. From 20 they reach column 67, so 68 is
  // the first empty one.
  EXPECT_EQ(C->PatternWidth, 48);
  EXPECT_EQ(C->PatternHeight, 8);
  EXPECT_EQ(World.PixelAt(20, 30), PatternPixel(0));
  EXPECT_EQ(World.PixelAt(67, 37), PatternPixel(0));
  EXPECT_EQ(World.PixelAt(68, 30), 0);
  // The same value is not rendered again: a mark on the image stays.
  C->Surface->GetISurface()->FillRect(0, 0, 1, 1, 0x0777);
  C->Draw(true);
  EXPECT_EQ(World.PixelAt(20, 30), 0x0777);
  // Dropping to 0 draws nothing.
  World.ClearBack();
  Var->SetValue(0);
  C->Draw(true);
  EXPECT_EQ(World.PixelAt(20, 30), 0);
  struct Case {
    int32_t Min, Max, Value, Copies;
  };
  // Max wins over a larger Min: with 7 and 4 the value 1 ends as 4. With both at 0 no copy is
  // left, whatever the value.
  for (const Case& T : {Case{0, 5, 9, 5}, Case{7, 4, 1, 4}, Case{2, 10, 0, 2}, Case{0, 0, 3, 0}}) {
    C->MinValue = T.Min;
    C->MaxValue = T.Max;
    Var->SetValue(T.Value);
    C->Draw(true);
    // LastValue holds the clamped number of copies, not the field's value: 9 in the range 0..5 is
    // remembered as 5.
    EXPECT_EQ(C->LastValue, T.Copies) << T.Min << " " << T.Max << " " << T.Value;
  }
}

TEST_F(DisplayWidgets, AWidgetOnAPanelIsPlacedFromThePanelAndDrawnByIt) {
  World.DefineElement(1, 100, 40, 200, 300);
  World.DefineEffect(5, 4, 4, 2);
  auto* P = new TGPPanel(K, 1);
  EXPECT_EQ(P->Left, 100);
  EXPECT_EQ(P->Top, 40);
  EXPECT_EQ(P->PatternWidth, 200);
  auto* I = new TGPIcon(P, Var, 5);
  I->Left = 10;
  I->Top = 5;
  // Owned by the panel, the icon is not in the kernel's own display list; it is drawn through the
  // panel.
  EXPECT_EQ(K->GameInterfaces->IndexOf(I), -1);
  EXPECT_EQ(I->OwnerWidget, P);
  // The icon's Left and Top count from the panel: 100 + 10 and 40 + 5.
  int32_t X = 0, Y = 0;
  I->GetScreenPos(X, Y);
  EXPECT_EQ(X, 110);
  EXPECT_EQ(Y, 45);
  // Playing, the kernel draws its display: the panel, then its widgets.
  World.MouseAt(700, 500);
  K->SetCondition(TConditionKernel::Playing);
  K->Draw(true);
  EXPECT_EQ(World.PixelAt(100, 40), PatternPixel(0));
  EXPECT_EQ(World.PixelAt(111, 46), PatternPixel(0));
}

TEST_F(DisplayWidgets, AnIconFollowsItsClassTableAndKeepsItsClassOutsideIt) {
  for (int32_t C : {2, 7, 9}) World.DefineEffect(C, 4, 4, 1);
  auto* I = new TGPIcon(K, Var, 2);
  auto* Second = new TGPIcon(K, Var, 2);
  EXPECT_EQ(Second->Field, I->Field);  // one field for both
  const int32_t Table[] = {7, 9};
  I->SetFrames(Table, 1);
  auto Shown = [&] { return I->GetPhantom()->IDClass; };
  struct Case {
    int32_t Value, Class;
  };
  // Value N picks entry N - 1, so 2 gives 9 and 1 gives 7. The order matters: 3 and 0 lie outside
  // the table and must keep the class chosen just before them.
  for (const Case& T : {Case{2, 9}, Case{3, 9}, Case{1, 7}, Case{0, 7}}) {
    Var->SetValue(T.Value);
    I->Draw(true);
    EXPECT_EQ(Shown(), T.Class) << T.Value;
  }
}

TEST_F(DisplayWidgets, ProgressChoosesAFrameByStepAndClampsToTheLast) {
  World.DefineEffect(17, 4, 4, 10);
  auto* P = new TGPProgress(K, Var, TGPFieldType::ftInteger, 17);
  ASSERT_NE(P->Field, nullptr);
  P->RangeMin = 0;
  P->SetMaxValue(100);
  // Ten frames share the range: (100 - 0) / 10 = 10 per frame. So 95 gives frame 9 and 42 gives
  // frame 4, while 250 would give 25 and is held at the last frame, 9.
  EXPECT_EQ(P->Step, 10);
  for (auto [Value, Frame] : {std::pair{95, 9}, std::pair{250, 9}, std::pair{42, 4}}) {
    Var->SetValue(Value);
    P->Draw(true);
    EXPECT_EQ(World.PixelAt(0, 0), PatternPixel(Frame)) << Value;
  }
  TGPField* None = nullptr;
  // With ftNo no field is created, and the caller's variable stays null.
  auto* Unbound = new TGPProgress(K, None, TGPFieldType::ftNo, 17);
  EXPECT_EQ(Unbound->Field, nullptr);
  EXPECT_EQ(None, nullptr);
}

TEST_F(DisplayWidgets, CountArrayDrawsOneSpritePerElement) {
  World.DefineEffect(19, 6, 6, 4);
  auto* A = new TGPCountArray(K, Var, TGPFieldType::ftArray, 19);
  A->Left = 30;
  A->Top = 40;
  // On an array field SetValue appends instead of replacing, so the two calls leave the elements 3
  // and 1.
  for (int32_t V : {3, 1}) Var->SetValue(V);
  ASSERT_EQ(Var->GetCount(), 2);
  A->Draw(true);
  // Each element picks the frame of its own sprite, and sprites follow each other every 6 pixels:
  // 30, 36, and nothing at 42.
  EXPECT_EQ(World.PixelAt(30, 40), PatternPixel(3));
  EXPECT_EQ(World.PixelAt(36, 40), PatternPixel(1));
  EXPECT_EQ(World.PixelAt(42, 40), 0);
}

TEST_F(DisplayWidgets, DataTextShowsTheFormattedValueAndDropsABadFormatOnce) {
  // Address 1 is no object, so the constructor has to overwrite the variable without reading
  // through it.
  Var = reinterpret_cast<TGPField*>(1);  // a field the variable held is not reused
  auto* T = new TGPDataText(K, Var, TGPFieldType::ftInteger, 1);
  ASSERT_NE(Var, reinterpret_cast<TGPField*>(1));
  EXPECT_EQ(T->Field, Var);
  EXPECT_TRUE(SetPropByPath(nullptr, *T, "TxtFormat", std::string("Level %D")));
  EXPECT_TRUE(SetPropByPath(nullptr, *T, "Offset", int64_t{1}));
  // A dotted path reaches into the widget's Font object.
  EXPECT_TRUE(SetPropByPath(nullptr, *T, "Font.Size", int64_t{18}));
  EXPECT_TRUE(SetPropByPath(nullptr, *T, "Font.Name", std::string("Liberation Sans")));
  EXPECT_TRUE(SetPropByPath(nullptr, *T, "Font.Color", int64_t{0xFFFFFF}));
  EXPECT_EQ(T->Font->GetSize(), 18);
  Var->SetValue(0);
  T->Draw(true);
  // The field holds 0 and Offset adds 1.
  EXPECT_EQ(T->GetText(), "Level 1");
  // Looks for any lit pixel, since the exact shapes depend on the font.
  bool Lit = false;
  for (int32_t Y = 0; Y < 40 && !Lit; ++Y)
    for (int32_t X = 0; X < 100 && !Lit; ++X) Lit = World.PixelAt(X, Y) != 0;
  EXPECT_TRUE(Lit);
  T->TxtFormat = "%S";  // a number cannot be shown as a string
  Var->SetValue(5);
  T->Draw(true);
  // The draw that meets the bad format clears it, so the next draw falls back to the plain value.
  // That is 5, not 6: Offset is not added without a format.
  EXPECT_TRUE(T->TxtFormat.empty());
  T->Draw(true);
  EXPECT_EQ(T->GetText(), "5");
}

// The shown text is remembered between frames; it must still follow every change of the
// value or the format, and a text put there by other means gives way to the value again.
TEST_F(DisplayWidgets, DataTextFollowsTheValueFromFrameToFrame) {
  auto* T = new TGPDataText(K, Var, TGPFieldType::ftInteger, 1);
  T->TxtFormat = "Score %D";
  // The second row repeats the first, the third, fourth and sixth change only the value, and the
  // fifth changes only the format, so each kind of change is met alone.
  const struct {
    int32_t Value;
    const char* Format;
    const char* Shown;
  } Frames[] = {{10, "Score %D", "Score 10"}, {10, "Score %D", "Score 10"}, {250, "Score %D", "Score 250"},
                {10, "Score %D", "Score 10"}, {10, "%D points", "10 points"}, {-3, "%D points", "-3 points"}};
  for (const auto& F : Frames) {
    Var->SetValue(F.Value);
    T->TxtFormat = F.Format;
    T->Draw(true);
    EXPECT_EQ(T->GetText(), F.Shown);
  }
  // Value and format stay as they were, so comparing just those two would leave "elsewhere"
  // standing.
  T->SetText("elsewhere");
  T->Draw(true);
  EXPECT_EQ(T->GetText(), "-3 points");
}

TEST_F(DisplayWidgets, TextIsRenderedOnlyWhenItChangesAndNothingShowsWhenEmpty) {
  auto* T = new TGPText(K, 1);
  EXPECT_EQ(T->PatternWidth, 100);
  EXPECT_EQ(T->PatternHeight, 40);
  EXPECT_EQ(T->Font->GetSize(), 12);
  T->Draw(true);
  // An empty text does not even get a surface.
  EXPECT_EQ(T->Surface, nullptr);
  T->Font->ColorFront = 0xFFFFFF;
  T->SetText("Hello");
  T->Draw(true);
  ASSERT_NE(T->Surface, nullptr);
  EXPECT_FALSE(T->NeedsRebuild);
  // The same text keeps the finished image; a different one only marks it, and the rendering waits
  // for the next Draw.
  T->SetText("Hello");
  EXPECT_FALSE(T->NeedsRebuild);
  T->SetText("World");
  EXPECT_TRUE(T->NeedsRebuild);
}

TEST_F(DisplayWidgets, AWidgetTooLargeForItsImageStaysUndrawnWithoutRaising) {
  // A display-script line with a huge PatternWidth: the image cannot be made at that size.
  World.DefineEffect(18, 16, 8, 1);
  auto* Text = new TGPText(K, 1);
  Text->SetPatternWidth(1 << 20);
  Text->Font->ColorFront = 0xFFFFFF;
  Text->SetText("Score");
  auto* Count = new TGPCount(K, Var, 18);
  Count->MaxValue = 1 << 20;
  // Below MaxValue, so the clamp does not help: 524288 copies of 16 pixels would need an image
  // 8388608 pixels wide.
  Var->SetValue(1 << 19);
  // Drawn twice, because the second frame starts from whatever the failed first one left behind.
  for (int32_t Frame = 0; Frame < 2; ++Frame) {
    EXPECT_NO_THROW(Text->Draw(true)) << Frame;
    EXPECT_NO_THROW(Count->Draw(true)) << Frame;
  }
  EXPECT_EQ(Text->Surface, nullptr);
  EXPECT_EQ(World.PixelAt(Count->Left, Count->Top), 0) << "nothing drawn";
  // Back to a size that fits, the count draws again.
  Var->SetValue(2);
  Count->Draw(true);
  EXPECT_EQ(World.PixelAt(Count->Left, Count->Top), PatternPixel(0));
}

TEST_F(DisplayWidgets, FreedWidgetsLeaveTheDisplayListAndGiveTheirPhantomBack) {
  World.DefineEffect(18, 16, 8, 1);
  auto* C = new TGPCount(K, Var, 18);
  TGPPhantom* P = C->GetPhantom();
  ASSERT_NE(P, nullptr);
  // Taken before the delete, as the widget cannot be asked for its phantom afterwards.
  const TGPHandle H = P->Handle();
  delete C;
  EXPECT_EQ(K->GameInterfaces->Count(), 0);
  EXPECT_EQ(ResolvePhantom(H), nullptr);
  // The object goes back to the pool, but the old handle no longer resolves to it.
  EXPECT_TRUE(PhantomPool().Contains(P));
  // A field that goes away is not read again, by the widget bound to it or by one sharing it.
  auto* D = new TGPCount(K, Var, 18);
  TGPField* Own = nullptr;
  auto* E = new TGPCount(K, Own, 18);
  K->Data.Clear();
  // E created its field and loses the pointer at once. D only shares one, and is checked after a
  // draw that has to get by without the field.
  EXPECT_EQ(E->Field, nullptr);
  D->Draw(true);
  EXPECT_EQ(D->Field, nullptr);
}

}  // namespace

namespace {

TEST(WidgetText, CopiesStepTheirColourAndOffsetTowardsTheBackground) {
  TDirectDrawSurface S(nullptr);
  S.SetSize(200, 60);
  S.SetTransparentColor(0);
  TGPFont F;
  F.SetName("Liberation Sans");
  F.SetSize(30);
  F.Copies = 2;
  F.CopiesDirection = cdUp;
  F.ColorFront = 0xFFFFFF;
  F.ColorBackground = 0x000000;
  F.DX = 3;
  ASSERT_TRUE(RenderWidgetText(S, F, "II", gaLeftJustify));
  const uint16_t Front = plat::ColorTo565(0xFFFFFF);
  // The way from 255 to 0 is divided by two copies: 127.5, taken as 128, leaves 127, which is
  // 0x7F.
  const uint16_t Mid = plat::ColorTo565(0x7F7F7F);  // 255 - 128: the step rounds half to even
  bool SawFront = false, SawMid = false;
  int32_t FirstLit = 200;
  for (int32_t Y = 0; Y < 60; ++Y)
    for (int32_t X = 0; X < 200; ++X) {
      const uint16_t P = S.GetISurface()->Pixel(X, Y);
      SawFront |= P == Front;
      SawMid |= P == Mid;
      // Keeps the leftmost lit column. It starts at 200, one past the last column, so any lit
      // pixel lowers it.
      if (P != 0) FirstLit = std::min(FirstLit, X);
    }
  EXPECT_TRUE(SawFront);
  EXPECT_TRUE(SawMid);
  // The first copy is moved by one step already.
  EXPECT_GE(FirstLit, 3);
  // Without alignment the copies are not moved.
  TDirectDrawSurface Plain(nullptr);
  Plain.SetSize(200, 60);
  Plain.SetTransparentColor(0);
  ASSERT_TRUE(RenderWidgetText(Plain, F, "II", gaNo));
  int32_t PlainFirst = 200;
  for (int32_t Y = 0; Y < 60; ++Y)
    for (int32_t X = 0; X < 200; ++X)
      if (Plain.GetISurface()->Pixel(X, Y) != 0) PlainFirst = std::min(PlainFirst, X);
  // Both surfaces hold the same letters, so the blank space a font leaves before a glyph cancels
  // out and exactly one DX remains.
  EXPECT_EQ(FirstLit - PlainFirst, 3);
}

}  // namespace
