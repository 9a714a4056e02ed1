// Pictures of the menus that are not buttons: TGPImage draws one picture (from the picture
// archive, or with FromFile from a loose BMP in the resource folder, as the previews of level
// sets and save slots are) and reports clicks on it; TGPRollImage steps through the frames of
// its picture, one frame every RollTick + 1 draws; TGPSlideShow cycles through the numbered
// pictures Paint0, Paint1, ... every Interval draws, keeping only the current one loaded.
//
// Owns nothing; pictures belong to the forms registry. Units: screen pixels, draws (frames).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/interface/base_interface.h"

class TGPImage : public TGPBaseInterface {
 public:
  TGPImage(TGPStructure* Parent, int32_t IDClass) : TGPImage(Parent, IDClass, "TGPImage") {}

  std::string_view ClassName() const override { return "TGPImage"; }
  // Published: what TGPBaseInterface publishes, and Alignment, Paint, Transparent,
  // TransparentColor.
  const TPublishedClass& Published() const override { return Table(); }
  static const TPublishedClass& Table();

  // Visible, then joins the shown window.
  void Show(TGPStructure* ShowingOwner, int32_t Condition) override;
  // Images are never shown modally.
  void ShowModal(TGPStructure* ShowingOwner, int32_t Condition) override;
  void Draw(bool Flag) override;

  // The Paint picture (from the file Paint + ".BMP" in the resource folder with FromFile).
  TPictureCollectionItem* GetPicture(bool Load);
  // Frees the held picture, so that the next draw loads it again (a rewritten preview).
  void FreePicture();

  bool FromFile = false;

 protected:
  TGPImage(TGPStructure* Parent, int32_t IDClass, std::string_view ClassName);
  // Draws the picture's frame Index at (X, Y), then the children, and reports a click on
  // the image.
  void DrawPicture(TPictureCollectionItem* P, int32_t Index, int32_t X, int32_t Y);
};

class TGPRollImage : public TGPImage {
 public:
  TGPRollImage(TGPStructure* Parent, int32_t IDClass) : TGPImage(Parent, IDClass, "TGPRollImage") {}

  std::string_view ClassName() const override { return "TGPRollImage"; }
  // Published: what TGPImage publishes, and RollTick (the sprite's RollTicks).
  const TPublishedClass& Published() const override { return Table(); }
  static const TPublishedClass& Table();

  void Draw(bool Flag) override;
};

class TGPSlideShow : public TGPImage {
 public:
  TGPSlideShow(TGPStructure* Parent, int32_t IDClass);

  std::string_view ClassName() const override { return "TGPSlideShow"; }
  // Published: what TGPImage publishes, and Interval, CountSlide, CurrentSlide, Enabled.
  const TPublishedClass& Published() const override { return Table(); }
  static const TPublishedClass& Table();

  void Draw(bool Flag) override;

  // A slide picture by name (loaded on demand with Load). Loading errors pass on.
  TPictureCollectionItem* FindSlide(const std::string& SlideName, bool Load);
  // The name of slide N: Paint followed by N.
  std::string SlideName(int32_t N) const;

  int32_t CurrentSlide = 0;
  int32_t Interval = 1000;  // draws per slide
  int32_t CountSlide = 0;
  bool Enabled = false;
  int32_t FrameCounter = 0;  // draws since the last change of slide
};
