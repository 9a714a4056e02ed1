// Picture collections: named pictures (`TPictureCollectionItem`), each one off-screen
// surface cut into a grid of equal patterns (the frames of an animation, the cells of a
// bitmap font) that are drawn by index. `TPictureCollection` finds them by name through the
// name-hashed collection; `TDXImageList` adds nothing and is the base of the registries.
//
// A collection owns its items; an item owns its surface and its pattern records. Units:
// pixels; colours are TColor values 0x00BBGGRR.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/media/hash_collection.h"
#include "engine/media/surface.h"
#include "platform/rect.h"

class TGPDraw;
namespace plat { class TStream; }

struct TPicturePattern {
  TDirectDrawSurface* Surface = nullptr;  // not owned
  TRect Rect{};
};

class TPictureCollection;

class TPictureCollectionItem : public THashCollectionItem {
public:
  explicit TPictureCollectionItem(TPictureCollection* collection);
  ~TPictureCollectionItem() override;

  void LoadFromStream(plat::TStream& stream);
  void LoadFromFile(const std::string& fileName);
  void LoadFromMemory(const uint8_t* data, size_t size);
  void SetRestoreHandler(std::unique_ptr<TSurfaceRestoreData> data, TSurfaceRestoreEvent onRestore,
                         TSurfaceErrorTextEvent onErrorText);
  // Cuts the loaded picture into patterns; EPictureCollectionItemError "%s cannot be made"
  // (the item's name) without a picture or when not even one pattern fits.
  void BuildPatterns();
  // Draws pattern `index` at (X, Y); an index outside the patterns draws nothing.
  void Draw(TDirectDrawSurface* dest, int32_t X, int32_t Y, int32_t index);
  void DrawRect(TDirectDrawSurface* dest, const TRect& srcRect, int32_t X, int32_t Y);
  int32_t GetPatternCount() const { return static_cast<int32_t>(Patterns.size()); }
  // Makes the surface when it is missing.
  TDirectDrawSurface* MakeSurface();

  std::vector<TPicturePattern> Patterns;
  TGPDraw* Draw_ = nullptr;
  int32_t PatternHeight = 0;
  int32_t PatternWidth = 0;
  bool Transparent = false;
  uint32_t TransparentColor = 0;
  std::unique_ptr<TDirectDrawSurface> Surface;
  int32_t PatternsAcross = 0;
  int32_t PatternsDown = 0;
  TSurfaceErrorTextEvent OnErrorText;
  bool SystemMemory = false;
};

class TPictureCollection : public THashCollection {
public:
  explicit TPictureCollection(TGPDraw* draw) : Draw(draw) {}
  ~TPictureCollection() override;

  // A new, unnamed item of this collection.
  TPictureCollectionItem* Add();
  TPictureCollectionItem* Find(const std::string& name) const;
  TPictureCollectionItem* Item(int32_t index) const;

  TGPDraw* Draw;
};

// A picture found by name in a collection, remembered for the description that asked: the
// per-frame drawing then need not build the lookup again. It answers only while the collection
// is the same one, unchanged since (no picture added, renamed or removed), and the
// description still names that picture; otherwise the caller looks it up and remembers anew.
class TPictureLookupCache {
public:
  TPictureCollectionItem* Get(const TPictureCollection* collection, const void* description,
                              const std::string& name) const {
    if (collection == nullptr || collection != collection_ || collection->Stamp() != stamp_ ||
        description != description_ || picture_ == nullptr || picture_->Name != name)
      return nullptr;
    return picture_;
  }
  // After the lookup: it may have added the picture to the collection.
  void Remember(const TPictureCollection* collection, const void* description, TPictureCollectionItem* picture) {
    collection_ = collection;
    stamp_ = collection != nullptr ? collection->Stamp() : 0;
    description_ = description;
    picture_ = picture;
  }

private:
  const TPictureCollection* collection_ = nullptr;
  uint64_t stamp_ = 0;
  const void* description_ = nullptr;
  TPictureCollectionItem* picture_ = nullptr;
};

class TDXImageList : public TPictureCollection {
public:
  using TPictureCollection::TPictureCollection;
};
