// The display widgets of the in-game display: values of the game's data fields shown as one
// sprite frame (TGPProgress), a row of copies of a sprite (TGPCount), a sprite whose class
// follows the value (TGPIcon), one sprite per element of an array field (TGPCountArray), text
// (TGPText, TGPDataText with a format) and the panels that hold them (TGPPanel, picture and
// place from the interface-element description of its class).
//
// A display widget made on the kernel joins the kernel's GameInterfaces list (drawn every
// frame while playing); one made on another widget is a named child of it and drawn by it.
// The sprite widgets draw through one pooled phantom taken at creation and given back to the
// kernel's phantom pool when the widget goes; the phantom is kept as a handle.
// Owns: the phantom (while in use), the font of the text widgets, the rendered image.
// Units: screen pixels; Step in value units per frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/interface/interface.h"
#include "engine/media/font.h"

class TGPPhantom;

class TGPGameInterface : public TGPInterface {
 public:
  TGPGameInterface(TGPStructure* Parent, int32_t IDClass);
  ~TGPGameInterface() override;
  std::string_view ClassName() const override { return "TGPGameInterface"; }
  void Draw(bool Flag) override;
};

// The sprite widgets' phantom, taken from the kernel's pool at creation. The widgets draw
// its picture at their own screen place (not through the phantom's placement, which follows
// the play field and would mirror with it).
class TGPPhantomHolder {
 public:
  TGPPhantom* GetPhantom() const;
  // The phantom's current picture, or nil.
  TPictureCollectionItem* PhantomPicture() const;

 protected:
  void TakePhantom(TGPInterface* Owner, int32_t IDClass);
  void GivePhantomBack(TGPInterface* Owner);
  TGPHandle PhantomHandle = 0;
};

class TGPProgress : public TGPGameInterface, public TGPPhantomHolder {
 public:
  // Kind ftNo binds no field; otherwise FieldVar is used when set, else a new field of Kind
  // is made and stored into it.
  TGPProgress(TGPStructure* Parent, TGPField*& FieldVar, TGPFieldType Kind, int32_t IDClass);
  ~TGPProgress() override;
  std::string_view ClassName() const override { return "TGPProgress"; }
  void Draw(bool Flag) override;
  // RangeMax := Value; Step := (RangeMax - RangeMin) div the phantom's frame count.
  void SetMaxValue(int32_t Value) override;
};

class TGPCount : public TGPGameInterface, public TGPPhantomHolder {
 public:
  TGPCount(TGPStructure* Parent, int32_t IDClass);
  // FieldVar when set, else a new ftInteger field stored into it.
  TGPCount(TGPStructure* Parent, TGPField*& FieldVar, int32_t IDClass);
  ~TGPCount() override;
  std::string_view ClassName() const override { return "TGPCount"; }
  // Published: Left, Top, Cursor, Field (read-only), MinValue, MaxValue.
  const TPublishedClass& Published() const override { return Table(); }
  static const TPublishedClass& Table();

  void SetIDClass(int32_t Value) override;
  void Draw(bool Flag) override;
  // Renders the row of copies when the clamped value changed.
  void Rebuild() override;

  int32_t MaxValue = 0;
  int32_t MinValue = 0;
  int32_t LastValue = 0;
};

class TGPIcon : public TGPCount {
 public:
  TGPIcon(TGPStructure* Parent, TGPField*& FieldVar, int32_t IDClass)
      : TGPCount(Parent, FieldVar, IDClass) {}
  std::string_view ClassName() const override { return "TGPIcon"; }
  void Draw(bool Flag) override;
  // ClassTable := Values[0 .. High]; entry 0 serves field value 1.
  void SetFrames(const int32_t* Values, int32_t High);

  std::vector<int32_t> ClassTable;
};

class TGPCountArray : public TGPCount {
 public:
  TGPCountArray(TGPStructure* Parent, TGPField*& FieldVar, TGPFieldType Kind, int32_t IDClass);
  std::string_view ClassName() const override { return "TGPCountArray"; }
  void Draw(bool Flag) override;
};

// The font of a text widget as a published object, so that property paths reach
// "Font.Size", "Font.Name" and "Font.Color" (the colour of the text: ColorFront).
class TGPFontProperties : public TPublished {
 public:
  explicit TGPFontProperties(TGPFont* F) : Font(F) {}
  const TPublishedClass& Published() const override { return Table(); }
  static const TPublishedClass& Table();
  TGPFont* Font;
};

class TGPText : public TGPGameInterface {
 public:
  TGPText(TGPStructure* Parent, int32_t IDClass);
  ~TGPText() override;
  std::string_view ClassName() const override { return "TGPText"; }
  // Published: Left, Top, Cursor, Font, Alignment, PatternWidth, PatternHeight.
  const TPublishedClass& Published() const override { return Table(); }
  static const TPublishedClass& Table();

  void Draw(bool Flag) override;
  void Rebuild() override;
  const std::string& GetText() const { return Text; }
  // Marks the widget for rendering when S differs from the text.
  void SetText(const std::string& S);

  std::unique_ptr<TGPFont> Font;
  TGPAlignment Alignment = gaNo;
  TGPFontProperties FontProperties{nullptr};

 private:
  std::string Text;
};

class TGPDataText : public TGPText {
 public:
  // Always makes a new field of Kind and stores it into FieldVar.
  TGPDataText(TGPStructure* Parent, TGPField*& FieldVar, TGPFieldType Kind, int32_t IDClass);
  std::string_view ClassName() const override { return "TGPDataText"; }
  // Published: what TGPText publishes, and TxtFormat, Offset.
  const TPublishedClass& Published() const override { return Table(); }
  static const TPublishedClass& Table();
  void Draw(bool Flag) override;

  std::string TxtFormat;
  int32_t Offset = 0;

 private:
  // The last formatting: the same value in the same format gives the same text, so it is
  // formatted again only when one of them changed.
  bool Formatted_ = false;
  long long FormattedValue_ = 0;
  std::string FormattedFormat_;
  std::string FormattedText_;
};

class TGPPanel : public TGPGameInterface {
 public:
  TGPPanel(TGPStructure* Parent, int32_t IDClass);
  ~TGPPanel() override;
  std::string_view ClassName() const override { return "TGPPanel"; }
  // Slide N - 1 of the slide set becomes the current slide.
  void SetSlideIndex(int32_t N) override;
  void Draw(bool Flag) override;
};

// Gives a widget's cached image its size. False when it cannot be made at that size (an
// oversized widget of a display script): the widget then stays undrawn.
bool SizeWidgetSurface(TDirectDrawSurface& Surface, int32_t Width, int32_t Height);

// Renders Text with Font into the whole of Surface (sized and colour-keyed by the caller),
// after clearing it to colour 0: the font's copies with their colour steps and offsets, word
// broken, aligned. False when no device context could be had (try again next frame).
bool RenderWidgetText(TDirectDrawSurface& Surface, TGPFont& Font, const std::string& Text,
                      TGPAlignment Alignment);
