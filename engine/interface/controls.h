// TGPControls: the base of the widgets that take the keyboard focus (the text edit and the
// cell grid). It adds the font the control draws its text with and the key event that the
// kernel calls for its focused control while an interface form is open.
//
// Owns Font.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/core/kernel.h"
#include "engine/interface/button.h"
#include "engine/media/font.h"

class TGPControls : public TGPButton {
 public:
  TGPControls(TGPStructure* Parent, int32_t IDClass)
      : TGPControls(Parent, IDClass, "TGPControls") {}
  ~TGPControls() override;

  std::string_view ClassName() const override { return "TGPControls"; }
  // Published: what TGPButton publishes, and FontName, FontSize, FontColorFront,
  // FontColorBackground (they read and write Font), OnGPKeyDown.
  const TPublishedClass& Published() const override { return Table(); }
  static const TPublishedClass& Table();

  // The form step (grids are stepped by their form through it).
  void Move(int32_t Pass, const TRect& Rect, TListGPObject* List) override;
  // Joins the shown window, fires OnGPShow and becomes visible.
  void Show(TGPStructure* ShowingOwner, int32_t Condition) override;

  bool IsControl() const override { return true; }
  // Runs OnGPKeyDown (Shift empty); false when it is not assigned.
  bool ControlKeyDown(uint16_t& Key) override;

  std::unique_ptr<TGPFont> Font;
  TKeyEvent OnGPKeyDown;

 protected:
  // Creates Font with the global character set.
  TGPControls(TGPStructure* Parent, int32_t IDClass, std::string_view ClassName);
};

// An event property of a widget class bound to handlers of signature Sig (the event member
// is a std::function<Sig> of C or of a base of C).
namespace widget_props {
template <class Sig, class C>
TPropInfo TypedEvent(std::string Name, std::function<Sig> C::*Field) {
  TPropInfo P;
  P.Name = Name;
  P.Kind = TPropKind::Method;
  P.HandlerType = std::type_index(typeid(std::function<Sig>));
  P.SetMethod = [Field, Name](TPublished& O, const THandler* H) {
    auto& W = static_cast<TGPInterface&>(O);
    auto& E = static_cast<C&>(W).*Field;
    if (H == nullptr) {
      E = nullptr;
      W.SetBoundHandlerName(Name, std::string());
      return true;
    }
    if (H->Type != std::type_index(typeid(std::function<Sig>))) return false;
    E = std::any_cast<const std::function<Sig>&>(H->Function);
    W.SetBoundHandlerName(Name, H->Name);
    return true;
  };
  P.GetMethodName = [Name](const TPublished& O) {
    return static_cast<const TGPInterface&>(O).BoundHandlerName(Name);
  };
  return P;
}
}  // namespace widget_props
