// TGPInterface: the root of the engine-drawn widgets (menus, dialogs, the in-game display).
// Every widget is a sprite of the kernel, drawn by the engine itself once per frame onto the
// kernel's back surface. The base keeps what all of them share: the off-screen image that
// Rebuild renders into, the owner widget whose Left/Top positions are relative to, a bound
// data field, the screen placement, the hover cursor, the time of the last accepted click
// and the published-property table through which interface definitions and property paths
// reach widget properties by name.
//
// Owns Surface. Does not own OwnerWidget, Field (the kernel's data list owns fields) or the
// pictures (the kernel's registries own them).
// Units: screen pixels of the 800 x 600 display; click times in milliseconds of
// plat::TimeGetTime (the injectable clock).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/data_fields.h"
#include "engine/core/sprite.h"
#include "engine/media/pictures.h"
#include "engine/resources/published.h"

class TDirectDrawSurface;
class TPictureCollectionItem;
class TGPMouse;
class TOneInterface;

enum TGPAlignment : uint8_t { gaNo = 0, gaLeftJustify = 1, gaRightJustify = 2, gaCenter = 3 };

class TGPInterface : public TGPSprite, public TPublished, public IGPFieldBinding {
 public:
  // A widget parent becomes OwnerWidget and the structure parent is that widget's kernel.
  TGPInterface(TGPStructure* Parent, int32_t IDClass);
  ~TGPInterface() override;

  std::string_view ClassName() const override { return "TGPInterface"; }
  // Published: Left, Top, Cursor.
  const TPublishedClass& Published() const override { return Table(); }
  static const TPublishedClass& Table();

  void Draw(bool Flag) override;
  virtual void SetMaxValue(int32_t Value);
  virtual void Rebuild();
  void ClearFieldReference() override { Field = nullptr; }
  // Field while the kernel's data list still holds it; widgets that share a field with the
  // one it is bound to are not told when it goes, so they ask here before reading it.
  TGPField* LiveField();

  // Left, Top (from 0, 0 for a window widget placed by alignment) plus the owner's Left, Top;
  // one level only.
  void GetScreenPos(int32_t& X, int32_t& Y) const;
  // The picture of the widget's interface-element description (its slide) from the kernel's
  // panel registry; nil without one.
  TPictureCollectionItem* FindPanelPicture();

  // Alignment that GetScreenPos honours: window widgets answer their Alignment.
  virtual TGPAlignment PlacementAlignment() const { return gaNo; }
  // Keyboard focus of controls (edits and grids answer these); the kernel reaches them
  // through the widget services.
  virtual bool IsControl() const { return false; }
  // Runs the control's own key handler; false when it has none.
  virtual bool ControlKeyDown(uint16_t& /*Key*/) { return false; }
  // The text an edit types into, or nullptr.
  virtual std::string* EditText() { return nullptr; }
  virtual void EndEditing() {}
  // True for the widgets a form steps every tick before drawing (the grids).
  virtual bool MovesWithForm() const { return false; }

  // Name of the handler bound to an event property ("" when none), kept so that bindings can
  // be listed and written back.
  std::string BoundHandlerName(std::string_view EventName) const;
  void SetBoundHandlerName(std::string_view EventName, const std::string& HandlerName);

  // The kernel's mouse sprite, or nil.
  TGPMouse* MouseSprite() const;
  // The kernel's back surface, or nil.
  TDirectDrawSurface* BackSurface() const;
  // True when more than PauseMs have passed since the last accepted click.
  bool ClickPauseOver(uint32_t PauseMs) const;
  // Stores now as the time of the last accepted click.
  void AcceptClick();

  // Fields, in the order of the engine's data model.
  std::unique_ptr<TDirectDrawSurface> Surface;
  TGPInterface* OwnerWidget = nullptr;
  TGPField* Field = nullptr;
  int32_t Step = 0;
  int32_t RangeMin = 0;
  int32_t RangeMax = 0;
  bool Transparent = false;
  int32_t TransparentColor = 0;
  TPictureCollectionItem* BackgroundPicture = nullptr;
  TPictureCollectionItem* FontPicture = nullptr;
  bool NeedsRebuild = true;
  int32_t Top = 0;
  int32_t Left = 0;
  int32_t Depth = 0;
  int16_t Cursor = 0;
  uint32_t LastClickTime = 0;  // ms of the last accepted click
  bool ClickAccepted = false;  // no click accepted yet: the first one never waits
  // The interface-element description the widget's picture comes from (panels), not owned.
  TOneInterface* Element = nullptr;

 private:
  std::vector<std::pair<std::string, std::string>> BoundHandlers;
  TPictureLookupCache PanelPictureCache;
};

// Builders of published entries the table builder has no form for: events held in
// TNotifyEvent members (of the structure or of a widget class) and accessor properties.
namespace widget_props {

// An event property bound to handlers of signature void(TGPStructure* Sender).
template <class C>
TPropInfo NotifyEvent(std::string Name, TNotifyEvent C::*Field) {
  TPropInfo P;
  P.Name = Name;
  P.Kind = TPropKind::Method;
  P.HandlerType = std::type_index(typeid(TNotifyEvent));
  P.SetMethod = [Field, Name](TPublished& O, const THandler* H) {
    auto& W = static_cast<TGPInterface&>(O);
    auto& E = static_cast<C&>(W).*Field;
    if (H == nullptr) {
      E = nullptr;
      W.SetBoundHandlerName(Name, std::string());
      return true;
    }
    if (H->Type != std::type_index(typeid(TNotifyEvent))) return false;
    E = std::any_cast<const TNotifyEvent&>(H->Function);
    W.SetBoundHandlerName(Name, H->Name);
    return true;
  };
  P.GetMethodName = [Name](const TPublished& O) {
    return static_cast<const TGPInterface&>(O).BoundHandlerName(Name);
  };
  return P;
}

template <class C>
TPropInfo Ordinal(std::string Name, TOrdSize Size, std::function<int64_t(const C&)> Get,
                  std::function<void(C&, int64_t)> Set) {
  TPropInfo P;
  P.Name = std::move(Name);
  P.Kind = TPropKind::Integer;
  P.OrdSize = Size;
  P.GetOrd = [Get = std::move(Get)](const TPublished& O) {
    return Get(static_cast<const C&>(static_cast<const TGPInterface&>(O)));
  };
  P.SetOrd = [Set = std::move(Set)](TPublished& O, int64_t V) {
    Set(static_cast<C&>(static_cast<TGPInterface&>(O)), V);
  };
  return P;
}

template <class C>
TPropInfo Boolean(std::string Name, std::function<bool(const C&)> Get,
                  std::function<void(C&, bool)> Set) {
  TPropInfo P;
  P.Name = std::move(Name);
  P.Kind = TPropKind::Boolean;
  P.OrdSize = TOrdSize::U8;
  P.EnumNames = {"False", "True"};
  P.GetOrd = [Get = std::move(Get)](const TPublished& O) -> int64_t {
    return Get(static_cast<const C&>(static_cast<const TGPInterface&>(O))) ? 1 : 0;
  };
  // Any ordinal other than 0 (an unknown name stores -1) reads as true.
  P.SetOrd = [Set = std::move(Set)](TPublished& O, int64_t V) {
    Set(static_cast<C&>(static_cast<TGPInterface&>(O)), V != 0);
  };
  return P;
}

template <class C>
TPropInfo Enumeration(std::string Name, std::vector<std::string> Names,
                      std::function<int64_t(const C&)> Get, std::function<void(C&, int64_t)> Set) {
  TPropInfo P = Ordinal<C>(std::move(Name), TOrdSize::U8, std::move(Get), std::move(Set));
  P.Kind = TPropKind::Enumeration;
  P.EnumNames = std::move(Names);
  return P;
}

template <class C>
TPropInfo Float(std::string Name, std::function<double(const C&)> Get,
                std::function<void(C&, double)> Set) {
  TPropInfo P;
  P.Name = std::move(Name);
  P.Kind = TPropKind::Float;
  P.GetFloat = [Get = std::move(Get)](const TPublished& O) {
    return Get(static_cast<const C&>(static_cast<const TGPInterface&>(O)));
  };
  P.SetFloat = [Set = std::move(Set)](TPublished& O, double V) {
    Set(static_cast<C&>(static_cast<TGPInterface&>(O)), V);
  };
  return P;
}

template <class C>
TPropInfo String(std::string Name, std::function<std::string(const C&)> Get,
                 std::function<void(C&, const std::string&)> Set) {
  TPropInfo P;
  P.Name = std::move(Name);
  P.Kind = TPropKind::String;
  P.GetString = [Get = std::move(Get)](const TPublished& O) {
    return Get(static_cast<const C&>(static_cast<const TGPInterface&>(O)));
  };
  P.SetString = [Set = std::move(Set)](TPublished& O, const std::string& V) {
    Set(static_cast<C&>(static_cast<TGPInterface&>(O)), V);
  };
  return P;
}

// The names of TGPAlignment and TCopiesDirection.
const std::vector<std::string>& AlignmentNames();

}  // namespace widget_props
