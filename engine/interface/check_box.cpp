/*
 * Draws a check box and flips Checked on an accepted click, reusing the button's placing, hover
 * and caption steps. The toggle comes before the frame is chosen, so the new state shows in the
 * same frame, and OnGPClick runs last and sees the new value.
 */
#include "engine/interface/check_box.h"

#include "engine/media/surface.h"

namespace {
using TCb = TGPCheckBox;
}  // namespace

const TPublishedClass& TGPCheckBox::Table() {
  static const TPublishedClass T("TGPCheckBox", &TGPButton::Table(), [] {
    std::vector<TPropInfo> P;
    P.push_back(widget_props::Boolean<TCb>(
        "Checked", [](const TCb& W) { return W.Checked; }, [](TCb& W, bool V) { W.Checked = V; }));
    return P;
  }());
  return T;
}

void TGPCheckBox::Draw(bool) {
  if (!Visible) return;
  TPictureCollectionItem* P = GetFormPicture(true);
  if (P == nullptr) return;
  int32_t X = 0, Y = 0;
  Place(X, Y);
  HitTest(X, Y, PatternWidth, PatternHeight);
  int32_t State = 0;
  bool Toggled = false;
  if (Enabled) {
    const bool Hovered = IsHovered();
    // B is the unchecked frame; checked adds 2, so hovered gives 1 + 2 = 3 and not hovered 2 + 2 =
    // 4.
    const int32_t B = Hovered ? 1 : 2;
    // A press inside the pause stays pending: it is taken once the pause is over.
    if (Hovered && ClickPending() && ClickPauseOver(ClickPauseMs)) {
      AcceptClick();
      Checked = !Checked;
      TakeClick();
      Toggled = true;
    }
    State = Checked ? B + 2 : B;
  }
  Frame = State;
  if (TDirectDrawSurface* Back = BackSurface()) {
    P->Draw(Back, X, Y, State);
    DrawCaption(X, Y);
  }
  if (Toggled && OnGPClick) OnGPClick(this);
}
