/*
 * Checks what widgets share through their base class: how a screen position is worked out, what
 * the kernel can ask about a widget through its services, which form becomes the active one, and
 * how a deleted form disappears from the kernel's references. Widgets are created with their
 * owner, and owner and kernel state is then read back directly.
 */
#include "engine/interface/interface.h"

#include <gtest/gtest.h>

#include "engine/interface/button.h"
#include "engine/interface/display_widgets.h"
#include "engine/interface/label.h"
#include "tests/engine/interface/support/widget_world.h"

using namespace widget_test;

namespace {

class WidgetBase : public ::testing::Test {
 protected:
  TWidgetWorld World;
  TGPKernel* K = World.K;
};

TEST_F(WidgetBase, ScreenPositionAddsTheOwnersPlaceOneLevelOnly) {
  auto* Outer = new TGPForm(K, 200);
  // A large offset that must not show up: the button adds the place of its direct owner, 100 + 10
  // = 110, and not the 1000 one level further up.
  Outer->Left = 1000;
  auto* F = new TGPForm(Outer, 200);
  F->Left = 100;
  F->Top = 50;
  auto* B = new TGPButton(F, 200);
  B->Left = 10;
  B->Top = 5;
  int32_t X = 0, Y = 0;
  B->GetScreenPos(X, Y);
  EXPECT_EQ(X, 110);
  EXPECT_EQ(Y, 55);
  // A window widget placed by alignment starts from the owner's origin.
  for (TGPAlignment A : {gaLeftJustify, gaRightJustify}) {
    // With these alignments the button's own 10 and 5 are ignored, leaving the form's (100, 50).
    B->Alignment = A;
    B->GetScreenPos(X, Y);
    EXPECT_EQ(X, 100);
    EXPECT_EQ(Y, 50);
  }
  // Display widgets have no alignment of placement.
  auto* T = new TGPText(K, 1);
  T->Left = 7;
  T->Alignment = gaCenter;
  T->GetScreenPos(X, Y);
  EXPECT_EQ(X, 7);
}

TEST_F(WidgetBase, TheKernelLearnsAboutWidgetsThroughItsServices) {
  auto* F = new TGPForm(K, 200);
  F->Left = 40;
  F->Top = 30;
  auto* B = new TGPButton(F, 200);
  B->Cursor = 5;
  B->Depth = 2;
  auto* L = new TGPLabel(F, 200);
  TServices& S = World.Services;
  EXPECT_TRUE(S.IsFormOrDescendant(F));
  EXPECT_TRUE(S.IsFormOrDescendant(B));
  // A label is a widget but does not descend from the form class, although a form owns it. The
  // question is about class, not ownership.
  EXPECT_FALSE(S.IsFormOrDescendant(L));
  EXPECT_TRUE(S.IsWidget(L));
  EXPECT_FALSE(S.IsWidget(K));
  EXPECT_EQ(S.WidgetPosition(F).X, 40);
  EXPECT_EQ(S.WidgetPosition(F).Y, 30);
  EXPECT_EQ(S.WidgetCursor(B), 5);
  EXPECT_EQ(S.WidgetDepth(B), 2);
  EXPECT_FALSE(S.IsControl(B));
  EXPECT_EQ(S.EditText(B), nullptr);
  uint16_t Key = 13;
  EXPECT_FALSE(S.ControlKeyDown(B, Key));
}

TEST_F(WidgetBase, AFormInsideAFormDoesNotBecomeTheActiveWindow) {
  auto* F = new TGPForm(K, 200);
  auto* Inner = new TGPForm(F, 200);
  F->ShowModal(nullptr, 0);
  EXPECT_EQ(K->ActiveForm, F);
  // The inner form's owner form is the outer one, and its depth counts one level below it.
  EXPECT_EQ(Inner->GetOwnerForm(), F);
  EXPECT_EQ(Inner->Depth, 1);
}

TEST_F(WidgetBase, FreedWindowsLeaveTheKernelsReferences) {
  auto* F = new TGPForm(K, 200);
  F->ShowModal(nullptr, 0);
  auto* B = new TGPButton(F, 200);
  K->FocusedControl = B;
  World.Mouse->SetHovered(B);
  // Deleting the form takes its button along, so the focus and the hovered widget, both pointing
  // at the button, must be cleared too or they would dangle.
  delete F;
  EXPECT_EQ(K->ActiveForm, nullptr);
  EXPECT_EQ(K->FocusedControl, nullptr);
  EXPECT_EQ(World.Mouse->GetHovered(), nullptr);
  EXPECT_EQ(K->GetChildCount(), 0);
}

}  // namespace
