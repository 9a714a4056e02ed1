/*
 * Tests the text edit as a user meets it: a click gives it the focus, keys reach it through the
 * kernel, and Enter or a later click ends the editing. The fixture puts one enabled edit on a
 * modal panel, with the mouse already over it. Clicks are handled while the edit is drawn, whereas
 * keys act at once through K->KeyDown. Time matters twice: for the pause between clicks and for
 * the blinking caret, both of which need more than 600 ms.
 */
#include "engine/interface/edit.h"

#include <gtest/gtest.h>

#include "engine/interface/form.h"
#include "tests/engine/interface/support/widget_world.h"

using namespace widget_test;

namespace {

// RGB565 of a TColor (0x00BBGGRR).
uint16_t Pixel565(uint32_t C) {
  const uint32_t R = C & 0xFF, G = (C >> 8) & 0xFF, B = (C >> 16) & 0xFF;
  // Keeps the top 5, 6 and 5 bits of red, green and blue: 0x0000FF is pure red and becomes 31 <<
  // 11 = 0xF800.
  return static_cast<uint16_t>((R >> 3) << 11 | (G >> 2) << 5 | (B >> 3));
}

class Edits : public ::testing::Test {
 protected:
  Edits() {
    Panel = new TGPForm(K, 200);
    Panel->Name = "Panel";
    Panel->SetPatternWidth(800);
    Panel->SetPatternHeight(600);
    Panel->ShowModal(nullptr, 0);
    E = new TGPEdit(Panel, 200);
    E->Left = 100;
    E->Top = 100;
    E->SetPatternWidth(200);
    E->SetPatternHeight(30);
    E->SetEnabled(true);
    E->Attach(Panel);
    E->Font->SetName("Liberation Sans");
    E->Font->SetSize(14);
    E->Font->ColorFront = 0xFFFFFF;
    // Differs from the front colour so that Count can tell which of the two the text was drawn in.
    E->Font->ColorBackground = 0x0000FF;
    E->OnGPClick = [this](TGPStructure* S) { Clicks += S == E; };
    E->OnGPExit = [this](TGPStructure* S) { Exits += S == E; };
    World.MouseAt(150, 110);
  }
  void Click() {
    World.Press();
    E->Draw(true);
  }
  void Key(uint16_t Code) { K->KeyDown(nullptr, Code, 0); }
  // Pixels of colour C inside the edit's rectangle.
  int32_t Count(uint32_t C) const {
    int32_t N = 0;
    for (int32_t Y = 100; Y < 130; ++Y)
      for (int32_t X = 100; X < 300; ++X) N += World.PixelAt(X, Y) == Pixel565(C);
    return N;
  }

  // Has to be declared before K, which is initialised from it.
  TWidgetWorld World;
  TGPKernel* K = World.K;
  TGPForm* Panel = nullptr;
  TGPEdit* E = nullptr;
  int Clicks = 0, Exits = 0;
};

TEST_F(Edits, AClickStartsEditingAndAClickAfterThePauseEndsIt) {
  EXPECT_EQ(E->Text, "Text");
  EXPECT_TRUE(E->Editable);
  Click();
  EXPECT_TRUE(E->Editing);
  EXPECT_EQ(K->FocusedControl, E);
  EXPECT_EQ(Clicks, 1);
  EXPECT_FALSE(World.Mouse->ButtonDown) << "the click is taken";
  // Inside the pause the click is taken and dropped.
  World.Clock.Advance(600);
  Click();
  EXPECT_FALSE(World.Mouse->ButtonDown);
  EXPECT_TRUE(E->Editing);
  // 601 ms after the accepted click. The click dropped at 600 did not start the pause anew, or
  // this one would be dropped too.
  World.Clock.Advance(1);
  Click();
  EXPECT_FALSE(E->Editing);
  EXPECT_EQ(K->FocusedControl, nullptr);
  EXPECT_EQ(Exits, 1);
  // Ending raises the exit event only, not a second click event.
  EXPECT_EQ(Clicks, 1);
}

TEST_F(Edits, KeysTypeUpperCaseLettersAndDigitsAndEnterEndsWithoutAnExitEvent) {
  Click();
  E->Text.clear();
  // 65, 49 and 90 are "A", "1" and "Z"; the space (32) and 0xBA are ignored.
  for (uint16_t Code : {65, 49, 32, 0xBA, 90}) Key(Code);
  EXPECT_EQ(E->Text, "A1Z");
  // Five Backspaces for three characters, so the last two meet an empty text.
  for (int I = 0; I < 5; ++I) Key(8);
  EXPECT_EQ(E->Text, "") << "Backspace on an empty text does nothing";
  // The edit's own key handler sees the key first and may swallow it.
  E->OnGPKeyDown = [](TGPStructure*, uint16_t& Code, TShiftState) {
    // Code is a reference, so the edit goes on with the replaced value. 266 types nothing, which
    // is why "Q" (81) is lost and only "W" (87) arrives.
    if (Code == 81) Code = 266;
  };
  Key(81);
  Key(87);
  EXPECT_EQ(E->Text, "W");
  Key(13);
  EXPECT_FALSE(E->Editing);
  EXPECT_EQ(K->FocusedControl, nullptr);
  EXPECT_EQ(Exits, 0);
  Key(65);
  EXPECT_EQ(E->Text, "W") << "nothing types into an edit without the focus";
}

TEST_F(Edits, TheCaretBlinksEvery600MsWhileEditing) {
  EXPECT_EQ(E->ShownText(), "Text");
  Click();
  // The test does not assume whether the caret starts visible; it only compares later states with
  // this one.
  const std::string First = E->ShownText();
  World.Clock.Advance(600);
  E->Draw(true);
  EXPECT_EQ(E->ShownText(), First);
  World.Clock.Advance(1);
  E->Draw(true);
  EXPECT_NE(E->ShownText(), First);
  World.Clock.Advance(601);
  E->Draw(true);
  EXPECT_EQ(E->ShownText(), First);
  EXPECT_TRUE(E->ShownText() == "Text" || E->ShownText() == "Text|");
  E->Editing = false;
  // Without editing there is no caret, whichever phase the blinking was in.
  EXPECT_EQ(E->ShownText(), "Text");
}

TEST_F(Edits, TheTextIsDrawnInTheBackgroundColourAndWhileEditingInTheFrontColour) {
  World.MouseAt(0, 0);
  E->Draw(true);
  EXPECT_GT(Count(0x0000FF), 0);
  EXPECT_EQ(Count(0xFFFFFF), 0);
  World.ClearBack();
  World.MouseAt(150, 110);
  Click();
  EXPECT_GT(Count(0xFFFFFF), 0);
  EXPECT_EQ(Count(0x0000FF), 0);
  // Nothing at all when hidden.
  World.ClearBack();
  E->Visible = false;
  E->Draw(true);
  EXPECT_EQ(Count(0xFFFFFF), 0);
}

TEST_F(Edits, ADisabledOrReadOnlyEditTakesClicksWithoutEditing) {
  E->SetEnabled(false);
  Click();
  EXPECT_FALSE(E->Editing);
  EXPECT_FALSE(World.Mouse->ButtonDown);
  // The click was accepted: the next one waits for the pause even now that it is enabled.
  E->SetEnabled(true);
  World.Clock.Advance(300);
  Click();
  EXPECT_FALSE(E->Editing);
  // 300 + 301 = 601 ms since the accepted click, so the pause is over and only Editable keeps the
  // edit from starting.
  World.Clock.Advance(301);
  E->Editable = false;
  Click();
  EXPECT_FALSE(E->Editing);
  EXPECT_EQ(Clicks, 0);
  EXPECT_EQ(K->FocusedControl, nullptr);
  // A click elsewhere is not this edit's.
  E->Editable = true;
  World.Clock.Advance(700);
  World.MouseAt(400, 400);
  // The edit was hovered until now, so the hover is handed to the panel; the press then stays
  // pending for whatever is under the mouse.
  World.Mouse->SetHovered(Panel);
  Click();
  EXPECT_FALSE(E->Editing);
  EXPECT_TRUE(World.Mouse->ButtonDown);
}

}  // namespace
