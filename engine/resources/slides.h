// Slide, cursor, effect and interface descriptions and their five caches. Each description
// is one component (engine/resources/component_stream.h) read on first use from the class
// archive (main archive for cursors) or from a loose file in the resource folder:
//   unit class      name.ss  "Classes_Unit"        six TOneSlide   (TListAnimateObject)
//   map element     name.se  "Classes_MapElement"  one TOneSlide   (TListAnimateElement)
//   cursor          name.cr  "Cursors" (main)      TOneCursor      (TListAnimateCursor)
//   effect          name.ef  "Classes_Effects"     TOneEffects     (TListAnimateEffects)
//   interface elem. name.si  "Classes_Interface"   TOneInterface   (TListAnimateInterface)
// The name is entry n of the class-name list of that kind (engine/resources/class_lists.h).
//
// Owns: every cached description; callers share them and must not free them. Caches are
// keyed by the number asked for, so a description whose own IDName differs is found again.
// Units: pixels for pattern sizes and offsets, ticks for the tick counts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/resources/binary_io.h"
#include "engine/resources/published.h"

class TGPResource;

enum TStyleWTicks : uint8_t { sw_No };
enum TStyleHTicks : uint8_t { sh_Satdart, sh_RandomAnimation };
enum TStyleAniSprite : uint8_t { swNo, swDirection, swSize, swAll, swOnce };
enum TStyleImposition : uint8_t { siNo, siScaling, siStandart, siOffset };

class TOneSlide : public TPublished {
 public:
  std::string IDSlide = "No";
  int32_t IDName = 1;
  int32_t IDCondition = 1;
  int32_t IDWav = -1;
  int32_t PatternWidth = 0, PatternHeight = 0, LinesWidth = 0, LinesHeight = 0;
  int32_t BaseLeft = 0, BaseTop = 0, BaseRight = 0, BaseBottom = 0;
  uint8_t WTicksPerChange = 0;
  uint8_t HTicksPerChange = 0;
  TStyleWTicks StyleWTicks = sw_No;
  TStyleHTicks StyleHTicks = sh_Satdart;
  int32_t Velocity = 0;
  int32_t Cursor = 0;
  int32_t Ord_Default = 0;
  int32_t Type_Ord_Default = 0;
  uint8_t AnimationSprite = 0;
  TStyleAniSprite StyleAniSprite = swNo;
  uint8_t IncSize = 0, IncSizeH = 0;
  uint8_t DefaultAniSprite = 0;
  int32_t fiInteger = 0;
  // Not published: set from placed-object records and order builders, read by behaviours.
  int32_t BehaviourParam = 0;

  // "No" or empty: no picture.
  bool HasPicture() const { return !IDSlide.empty() && IDSlide != "No"; }

  const TPublishedClass& Published() const override { return Table(); }
  static const TPublishedClass& Table();
};

class TOneCursor : public TPublished {
 public:
  std::string IDClasse = "No";
  int32_t IDName = 1;
  int32_t IDWav = -1;
  int32_t PatternWidth = 0, PatternHeight = 0, LinesWidth = 0, LinesHeight = 0;
  int32_t OffsetX = 0, OffsetY = 0;
  uint8_t WTicksPerChange = 0, HTicksPerChange = 0;
  uint8_t TimeLifes = 0;
  int32_t RetIDName = 0;
  int32_t fiInteger = 0;

  const TPublishedClass& Published() const override { return Table(); }
  static const TPublishedClass& Table();
};

class TOneEffects : public TPublished {
 public:
  std::string IDClasse = "No";
  int32_t IDName = 1;
  int32_t IDWav = -1;
  int32_t PatternWidth = 0, PatternHeight = 0, LinesWidth = 0, LinesHeight = 0;
  uint8_t WTicksPerChange = 0, HTicksPerChange = 0;
  uint8_t TimeLifes = 0;
  int32_t RetIDName = 0;
  double fiReal = 0;
  int32_t fiInteger = 0;
  uint8_t VisibleForCursor = 0;
  uint8_t SystemCoordinate = 0;
  TStyleImposition StyleImposition = siNo;
  int32_t OffX = 0, OffY = 0;
  int32_t Direction = 0;

  const TPublishedClass& Published() const override { return Table(); }
  static const TPublishedClass& Table();
};

class TLineFont : public TOneEffects {
 public:
  int32_t IDCondition = 1;
  uint8_t FlagAnimation = 0;
  const TPublishedClass& Published() const override { return Table(); }
  static const TPublishedClass& Table();
};

class TOneInterface : public TOneEffects {
 public:
  int32_t Left = 0, Top = 0, Position = 0;
  const TPublishedClass& Published() const override { return Table(); }
  static const TPublishedClass& Table();
};

// Owns its slides. GetSlide raises plat::Exception "List index out of bounds (%d)".
class TListOneSlide {
 public:
  TOneSlide& GetSlide(int32_t index) const;
  int32_t Count() const { return static_cast<int32_t>(slides_.size()); }
  TOneSlide& Add() { return *slides_.emplace_back(std::make_unique<TOneSlide>()); }
  void Clear() { slides_.clear(); }

 private:
  std::vector<std::unique_ptr<TOneSlide>> slides_;
};

// The slide set of a unit class (six slides) or of a map element (one).
struct TStructureSlide {
  int32_t Loaded = 0;
  int32_t IDClass = 0;
  TListOneSlide Slides;
};
using TElementSlide = TStructureSlide;

// Unit classes: a missing entry or file gives nullptr (tried again next time); a component
// stream that breaks off raises plat::EReadError to the caller (the object's creation fails).
class TListAnimateObject {
 public:
  TStructureSlide* GetSlides(TGPResource* classArchive, int32_t idClass);
  // Puts a slide set made in code into the cache (found by its IDClass); the cache owns it.
  TStructureSlide& Add(std::unique_ptr<TStructureSlide> set) {
    return *items_.emplace_back(std::move(set));
  }
  void Clear() { items_.clear(); }
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }

 private:
  std::vector<std::unique_ptr<TStructureSlide>> items_;
};

// Map elements: anything that fails gives nullptr (tried again next time).
class TListAnimateElement {
 public:
  TElementSlide* GetSlides(TGPResource* classArchive, int32_t idClass);
  TElementSlide& Add(std::unique_ptr<TElementSlide> set) {
    return *items_.emplace_back(std::move(set));
  }
  void Clear() { items_.clear(); }
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }

 private:
  std::vector<std::unique_ptr<TElementSlide>> items_;
};

class TListAnimateCursor {
 public:
  TOneCursor* GetCursor(TGPResource* mainArchive, int32_t idName);
  void Clear() { items_.clear(); }
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }

 private:
  std::vector<std::pair<int32_t, std::unique_ptr<TOneCursor>>> items_;
};

class TListAnimateEffects {
 public:
  TOneEffects* GetEffects(TGPResource* classArchive, int32_t idName);
  void Clear() { items_.clear(); }
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }

 protected:
  std::vector<std::pair<int32_t, std::unique_ptr<TOneEffects>>> items_;
};

class TListAnimateInterface : public TListAnimateEffects {
 public:
  TOneInterface* GetInterface(TGPResource* classArchive, int32_t idName);
};

// The five global caches.
TListAnimateObject& AnimateObjects();
TListAnimateElement& AnimateElements();
TListAnimateCursor& AnimateCursors();
TListAnimateEffects& AnimateEffects();
TListAnimateInterface& AnimateInterfaces();
// Empties the unit, effect, interface and map-element caches (not the cursors).
void ClearAnimationLists();

// The stream to read a description from: the archive positioned at group/name when an
// archive is given (nullptr when the group or entry is missing), otherwise the loose file
// ResourceDir + name + extension opened into owned (nullptr when the name is not a plain
// file name or there is no such file). Weapons and class descriptions use it too.
plat::TStream* OpenDescription(TGPResource* archive, const std::string& group,
                               const std::string& name, const std::string& extension,
                               std::unique_ptr<plat::TStream>& owned);
