/*
 * Tests forms as the kernel's windows: how they are named, shown, hidden, centred, timed and
 * hovered, and how they change the kernel's condition and the mouse. Showing a form makes it the
 * active one and sets a condition, and hiding it goes back to the game or to the form beneath.
 * Some tests call the form directly; others go through OpenForm and CloseForm, which only queue a
 * command that the kernel runs at the end of a tick. The last test joins these parts in one click
 * on a menu button.
 */
#include "engine/interface/form.h"

#include <gtest/gtest.h>

#include "engine/interface/button.h"
#include "engine/resources/utils.h"
#include "tests/engine/interface/support/widget_world.h"

using namespace widget_test;

namespace {

class Forms : public ::testing::Test {
 protected:
  TGPForm* Form(const std::string& Name, int32_t W = 200, int32_t H = 100) {
    // Left hidden: a new form is not visible until a test shows it.
    auto* F = new TGPForm(K, 200);
    F->Name = Name;
    F->SetPatternWidth(W);
    F->SetPatternHeight(H);
    return F;
  }
  // Comes before K, whose initial value is read from it.
  TWidgetWorld World;
  TGPKernel* K = World.K;
};

// The default name is the class name plus a number counted within the holder, so the form's first
// button is TGPButton0 however many forms the kernel has.
TEST_F(Forms, CreationNamesByClassAndChildCountAndRefusesADuplicateName) {
  auto* A = new TGPForm(K, 200);
  auto* B = new TGPForm(K, 200);
  EXPECT_EQ(A->Name, "TGPForm0");
  EXPECT_EQ(B->Name, "TGPForm1");
  auto* Child = new TGPButton(A, 200);
  EXPECT_EQ(Child->Name, "TGPButton0");
  EXPECT_EQ(Child->OwnerWidget, A);
  // Parent is the kernel even for a child; the form that holds it is OwnerWidget.
  EXPECT_EQ(Child->Parent, K);
  EXPECT_EQ(A->FindChild("TGPButton0"), Child);
  EXPECT_FALSE(A->Visible);
  EXPECT_TRUE(A->Transparent);
  EXPECT_TRUE(Child->Visible);
  // Renaming through the published Name goes through the holder's duplicate check.
  EXPECT_THROW(SetPropByPath(nullptr, *B, "Name", std::string("TGPForm0")), EComponentError);
  EXPECT_TRUE(SetPropByPath(nullptr, *B, "Name", std::string("Menu")));
  EXPECT_EQ(K->FindChild("Menu"), B);
  // A freed widget leaves its holder.
  delete Child;
  EXPECT_EQ(A->FindChild("TGPButton0"), nullptr);
}

TEST_F(Forms, ShowModalSetsTheInterfaceConditionAndHideRestoresTheSavedOne) {
  TGPForm* F = Form("Menu");
  int Shown = 0, Hidden = 0;
  F->OnGPShow = [&](TGPStructure*) { ++Shown; };
  F->OnGPHide = [&](TGPStructure*) { ++Hidden; };
  // Sets up the opposite of what ShowModal has to establish: a hidden cursor, a stale hover, a
  // pending press and a running game. Without this the checks below could pass with nothing done.
  World.Mouse->Hide();
  World.Mouse->SetHovered(F);
  World.Press();
  K->SetCondition(TConditionKernel::Playing);
  F->ShowModal(nullptr, 0);
  EXPECT_TRUE(F->Visible);
  EXPECT_EQ(K->GetCondition(), TConditionKernel::InterfaceOnly);
  EXPECT_EQ(K->ActiveForm, F);
  EXPECT_EQ(Shown, 1);
  // This bit of KindFlags is set while the mouse is hidden. Showing the form clears it, and hiding
  // the form sets it again.
  EXPECT_EQ(World.Mouse->KindFlags & 0x80000u, 0u);
  EXPECT_EQ(World.Mouse->GetHovered(), nullptr);
  EXPECT_FALSE(World.Mouse->ButtonDown);
  F->Hide();
  EXPECT_FALSE(F->Visible);
  EXPECT_EQ(K->GetCondition(), TConditionKernel::Playing);
  EXPECT_EQ(K->ActiveForm, nullptr);
  EXPECT_NE(World.Mouse->KindFlags & 0x80000u, 0u);
  EXPECT_EQ(Hidden, 1);
}

TEST_F(Forms, ShowOverTheGameUsesConditionThreeAndACursorOfMinusOneLeavesTheMouseAlone) {
  TGPForm* F = Form("Pause");
  F->Cursor = -1;
  World.Mouse->Hide();
  F->Show(nullptr, 0);
  EXPECT_EQ(K->GetCondition(), TConditionKernel::FormOverGame);
  // The cursor was hidden before Show and, with Cursor at -1, remains so.
  EXPECT_NE(World.Mouse->KindFlags & 0x80000u, 0u);
  F->Hide();
  EXPECT_EQ(K->GetCondition(), TConditionKernel::Playing);
}

TEST_F(Forms, HidingAModalFormShownOverAnotherShowsTheOtherAgain) {
  TGPForm* Main = Form("Main");
  TGPForm* Box = Form("Box");
  int MainShown = 0;
  Main->OnGPShow = [&](TGPStructure*) { ++MainShown; };
  Main->ShowModal(nullptr, 0);
  Box->ShowModal(nullptr, 4);
  EXPECT_EQ(Box->GetOwnerForm(), Main);
  EXPECT_EQ(Box->Depth, Main->Depth + 1);
  EXPECT_EQ(K->ActiveForm, Box);
  Box->Hide();
  // Once from its own ShowModal and once more when Box goes away.
  EXPECT_EQ(MainShown, 2);
  EXPECT_EQ(K->ActiveForm, Main);
  // The 4 passed when Box was shown ends up as the saved condition of the form that comes back.
  EXPECT_EQ(Main->SavedCondition, 4);
  // Show puts the form over the game.
  EXPECT_EQ(K->GetCondition(), TConditionKernel::FormOverGame);
  EXPECT_EQ(Box->GetOwnerForm(), nullptr);
}

TEST_F(Forms, ACentredFormTakesItsPlaceOnTheFirstDrawAndChildrenFollow) {
  TGPForm* F = Form("Menu", 200, 100);
  F->Alignment = gaCenter;
  F->Paint = "Menu";
  MakePicture(World.Forms, "Menu", 200, 100, 1);
  auto* B = new TGPButton(F, 200);
  B->Left = 10;
  B->Top = 20;
  B->SetPatternWidth(30);
  B->SetPatternHeight(10);
  B->Paint = "Btn";
  MakePicture(World.Forms, "Btn", 30, 10, 4);
  B->SetEnabled(true);
  F->ShowModal(nullptr, 0);
  World.MouseAt(0, 0);
  F->Draw(true);
  // Centred on the 800 x 600 screen: (800 - 200) / 2 = 300 and (600 - 100) / 2 = 250.
  EXPECT_EQ(F->Left, 300);
  EXPECT_EQ(F->Top, 250);
  EXPECT_EQ(World.PixelAt(300, 250), PatternPixel(0));
  EXPECT_EQ(World.PixelAt(299, 250), 0);
  // The normal state frame of the button, at the form's place plus its own.
  EXPECT_EQ(World.PixelAt(310, 270), PatternPixel(2));
}

TEST_F(Forms, BackgroundIsDrawnAtTheScreenOriginUnderThePicture) {
  TGPForm* F = Form("Menu", 10, 10);
  F->Left = 50;
  F->Top = 60;
  F->Paint = "Menu";
  F->Background = "Bg";
  MakePicture(World.Forms, "Menu", 10, 10, 1);
  MakePicture(World.Forms, "Bg", 800, 600, 2);
  F->ShowModal(nullptr, 0);
  F->Draw(true);
  EXPECT_EQ(World.PixelAt(0, 0), PatternPixel(0));
  EXPECT_EQ(World.PixelAt(55, 65), PatternPixel(0));
  // Confirms that the picture is there before hiding, so that its absence afterwards is the work
  // of Hide.
  ASSERT_NE(World.Forms.Find("Menu"), nullptr);
  // Hiding frees the form's picture in the registry.
  F->Hide();
  EXPECT_EQ(World.Forms.Find("Menu"), nullptr);
}

TEST_F(Forms, TimedFormQueuesItsHidingOnTheTickAfterItsTime) {
  TGPForm* F = Form("Logo");
  F->SetTimeShow(50);
  F->ShowModal(nullptr, 0);
  // With a time of 50, the first 50 steps queue nothing and the 51st queues the hide.
  for (int I = 1; I <= 50; ++I) {
    F->Move(0, TRect{}, nullptr);
    ASSERT_EQ(K->Commands.EndPos, 0) << "tick " << I;
  }
  F->Move(0, TRect{}, nullptr);
  EXPECT_GT(K->Commands.EndPos, 0);
  // Until the queue is run the form has not been hidden; Move only asks for it.
  K->ExecuteCommands();
  EXPECT_FALSE(F->Visible);
}

TEST_F(Forms, TheKernelOpensDrawsAndStepsAFormThroughItsQueue) {
  TGPForm* F = Form("Menu", 20, 20);
  F->Paint = "Menu";
  F->MIDIFile = "Theme.mid";
  MakePicture(World.Forms, "Menu", 20, 20, 1);
  EXPECT_EQ(World.Services.FormMusicFile(F), "Theme.mid");
  EXPECT_TRUE(World.Services.IsFormOrDescendant(F));
  K->OpenForm("Menu", nullptr, 4);
  // OpenForm has only queued the show so far.
  EXPECT_FALSE(F->Visible);
  K->Tick();  // the show runs at the end of the tick
  EXPECT_TRUE(F->Visible);
  EXPECT_EQ(K->ActiveForm, F);
  World.ClearBack();
  // With a time of 1, the next tick counts up to it and the one after passes it. The hide queued
  // there runs at the end of that same tick.
  F->SetTimeShow(1);
  K->Tick();
  EXPECT_EQ(World.PixelAt(5, 5), PatternPixel(0));
  K->Tick();  // the second step passes the time and queues the hide
  EXPECT_FALSE(F->Visible);
}

TEST_F(Forms, TheDeeperWidgetWinsTheHoverAndLeavingHandsItBackToTheForm) {
  TGPForm* F = Form("Menu", 100, 100);
  F->Paint = "Menu";
  MakePicture(World.Forms, "Menu", 100, 100, 1);
  auto* B = new TGPButton(F, 200);
  B->SetPatternWidth(20);
  B->SetPatternHeight(20);
  B->Left = 10;
  B->Top = 10;
  B->Paint = "Btn";
  MakePicture(World.Forms, "Btn", 20, 20, 4);
  int Entered = 0;
  B->OnGPEnter = [&](TGPStructure*) { ++Entered; };
  F->ShowModal(nullptr, 0);
  World.MouseAt(15, 15);
  // Drawing the form also draws the button, and both contain the mouse at (15, 15). The child has
  // to win, or it could not be reached on top of its form.
  F->Draw(true);
  EXPECT_EQ(World.Mouse->GetHovered(), B);
  EXPECT_EQ(Entered, 1);
  F->Draw(true);
  // The enter event belongs to the change of hover, so a second draw with the mouse at rest raises
  // none.
  EXPECT_EQ(Entered, 1);
  World.MouseAt(60, 60);
  F->Draw(true);
  EXPECT_EQ(World.Mouse->GetHovered(), F);
  // Hover switched off: nothing is hit.
  World.Mouse->HoverEnabled = false;
  World.MouseAt(15, 15);
  // The mouse lies inside the tested rectangle, so only the switch can make this fail. The hover
  // stays with the form that had it last.
  EXPECT_FALSE(B->HitTest(10, 10, 20, 20));
  EXPECT_EQ(World.Mouse->GetHovered(), F);
}

}  // namespace

namespace {

TEST_F(Forms, AClickOnAMenuButtonRunsItsHandlerWhichClosesTheMenuAtTheEndOfTheTick) {
  TGPForm* Menu = Form("Menu", 800, 600);
  Menu->Paint = "Menu";
  MakePicture(World.Forms, "Menu", 800, 600, 1);
  auto* Ok = new TGPButton(Menu, 200);
  Ok->Name = "Ok";
  Ok->Left = 300;
  Ok->Top = 200;
  Ok->SetPatternWidth(100);
  Ok->SetPatternHeight(30);
  Ok->Paint = "Btn";
  Ok->SetEnabled(true);
  MakePicture(World.Forms, "Btn", 100, 30, 4);
  int Clicks = 0;
  // Runs while the menu is being drawn. CloseForm only queues the hide, so the form is not hidden
  // in the middle of its own drawing.
  Ok->OnGPMouseDown = [&](TGPStructure* S) {
    ++Clicks;
    EXPECT_EQ(S, Ok);
    K->CloseForm("Menu");
  };
  // Set before the menu opens, as this is the condition that closing it has to bring back.
  K->SetCondition(TConditionKernel::Playing);
  K->OpenForm("Menu", nullptr, 0);
  // One tick for each stage: this one shows the menu, the next finds the hovered button, and the
  // third takes the press, runs the handler and hides the menu at its end.
  K->Tick();
  ASSERT_TRUE(Menu->Visible);
  World.MouseAt(350, 215);
  K->Tick();
  EXPECT_EQ(World.Mouse->GetHovered(), Ok);
  EXPECT_EQ(World.PixelAt(300, 199), PatternPixel(1));  // hovered, one pixel up
  World.Press();
  K->Tick();
  EXPECT_EQ(Clicks, 1);
  EXPECT_FALSE(Menu->Visible);
  EXPECT_EQ(K->GetCondition(), TConditionKernel::Playing);
}

}  // namespace
