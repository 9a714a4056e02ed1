// TGPBaseInterface: the base of the window widgets (forms, labels, buttons, check boxes, track
// bars, edits, grids, images). It adds hit testing against the mouse sprite, the chain of
// shown windows (OwnerForm: the window to show again when this one closes), the frame count
// since the last Reset, the widget's picture by name (Paint, from the kernel's forms
// registry) and the common placing step (screen position, centred for gaCenter).
//
// Window widgets are named children of their owner widget, or of the kernel when they have
// none; the name at creation is the class name followed by the owner's child count.
// Owns nothing beyond TGPInterface; OwnerForm is kept as a handle, so a window freed since
// reads as nil.
// Units: screen pixels.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/interface/interface.h"
#include "engine/resources/picture_registry.h"

class TGPBaseInterface : public TGPInterface {
 public:
  TGPBaseInterface(TGPStructure* Parent, int32_t IDClass) : TGPInterface(Parent, IDClass) {}

  std::string_view ClassName() const override { return "TGPBaseInterface"; }
  // Published: Left, Top, PatternWidth, PatternHeight, Name, OnGPClick, OnGPExit, OnGPEnter,
  // OnGPMouseDown.
  const TPublishedClass& Published() const override { return Table(); }
  static const TPublishedClass& Table();

  // Visible := False and the Paint picture is freed in the registry.
  void Hide() override;
  void Draw(bool Flag) override;
  // DrawCount := 0, then Reset of every named child.
  void Reset() override;
  TGPAlignment PlacementAlignment() const override { return Alignment; }

  // False without a mouse sprite or while hovering is switched off; otherwise the widget
  // becomes the hovered one when the mouse lies in (X, Y) .. (X + Width, Y + Height), edges
  // included, and a hovered widget the mouse left hands the hover to OwnerForm. True then.
  bool HitTest(int32_t X, int32_t Y, int32_t Width, int32_t Height);
  // Joins the chain of shown windows (a window being shown, and each of its children).
  void Attach(TGPStructure* ShowingOwner);
  // Frees the Paint pictures of every named child (recursively), then the own one.
  void ReleasePictures();
  // The placing step: screen position, centred on the screen for gaCenter.
  void Place(int32_t& X, int32_t& Y) const;

  // The Paint picture from the kernel's forms registry (loaded on demand when Load), nil when
  // missing; a picture that fails to load clears Paint and draws nothing.
  TPictureCollectionItem* GetFormPicture(bool Load);
  // A picture by name with this widget's look (backgrounds, grid headers, slides).
  TPictureCollectionItem* FindFormPicture(std::string& PictureName, bool Load);
  // Frees the Paint picture in the registry (and forgets the cached one).
  void FreeFormPicture();
  TPictureLook Look() const;

  // True when the mouse sprite hovers this widget.
  bool IsHovered() const;
  // True when the mouse sprite holds a pending click.
  bool ClickPending() const;
  // Clears the mouse sprite's pending click.
  void TakeClick();

  TGPBaseInterface* GetOwnerForm() const;
  void SetOwnerForm(TGPBaseInterface* F);

  // Fields, in the order of the engine's data model (OwnerForm through its accessors).
  std::string Paint;
  TGPAlignment Alignment = gaNo;
  int32_t DrawCount = 0;
  TNotifyEvent OnGPClick;

 protected:
  // Names the widget ClassName + the owner's child count ("%S%D") and makes it a named child
  // of OwnerWidget, or of the kernel without one. Constructors pass their own class name,
  // since a base constructor cannot see the class being made.
  void InsertNamed(std::string_view ClassName);
  // Renames through the holder of the named child, which refuses a duplicate.
  void Rename(const std::string& NewName);

 private:
  TGPHandle OwnerFormHandle = 0;
};
