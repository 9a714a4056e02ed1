/*
 * Loads named pictures into surfaces, cuts each surface into a grid of equal rectangles and draws
 * these by index. A load creates the item's surface on first use; BuildPatterns has to follow it,
 * because it needs the surface's size and fills the list that Draw reads. DrawRect bypasses the
 * grid and works straight from the surface. The patterns point at the surface without owning it,
 * so they are valid only while the item keeps it.
 */
#include "engine/media/pictures.h"

#include "engine/media/directx_errors.h"
#include "engine/media/draw.h"

TPictureCollectionItem::TPictureCollectionItem(TPictureCollection* collection)
    : THashCollectionItem(collection), Draw_(collection != nullptr ? collection->Draw : nullptr) {}

TPictureCollectionItem::~TPictureCollectionItem() {
  Patterns.clear();
  Surface.reset();
}

// Reuses an existing surface, so a reload keeps the same object and pattern pointers into it stay
// valid.
TDirectDrawSurface* TPictureCollectionItem::MakeSurface() {
  if (!Surface) Surface = std::make_unique<TDirectDrawSurface>(Draw_);
  return Surface.get();
}

void TPictureCollectionItem::LoadFromStream(plat::TStream& stream) {
  MakeSurface();
  Surface->OnErrorText = OnErrorText;
  Surface->Name = Name;
  Surface->SystemMemory = SystemMemory;
  Surface->LoadFromStream(stream);
}

void TPictureCollectionItem::LoadFromFile(const std::string& fileName) {
  MakeSurface();
  Surface->OnErrorText = OnErrorText;
  Surface->Name = Name;
  Surface->LoadFromFile(fileName);
}

void TPictureCollectionItem::LoadFromMemory(const uint8_t* data, size_t size) {
  MakeSurface();
  Surface->OnErrorText = OnErrorText;
  Surface->Name = Name;
  Surface->SystemMemory = SystemMemory;
  Surface->LoadFromMemory(data, size);
}

void TPictureCollectionItem::SetRestoreHandler(std::unique_ptr<TSurfaceRestoreData> data,
                                               TSurfaceRestoreEvent onRestore,
                                               TSurfaceErrorTextEvent onErrorText) {
  MakeSurface();
  // Copied before the move below empties the parameter; later loads hand this copy to the surface
  // again.
  OnErrorText = onErrorText;
  Surface->SetRestoreHandler(std::move(data), std::move(onRestore), std::move(onErrorText));
}

void TPictureCollectionItem::BuildPatterns() {
  if (!Surface || Surface->GetISurface() == nullptr)
    throw EPictureCollectionItemError(Name + " cannot be made");
  const int32_t w = Surface->GetWidth(), h = Surface->GetHeight();
  // One zero dimension is enough to make the whole picture a single pattern, replacing the other
  // dimension too.
  if (PatternWidth == 0 || PatternHeight == 0) {
    PatternWidth = w;
    PatternHeight = h;
    PatternsAcross = 1;
    PatternsDown = 1;
  } else if (PatternWidth < 0 || PatternHeight < 0) {
    // A negative pattern size from content would make a grid of nonsense rectangles.
    PatternsAcross = 0;
    PatternsDown = 0;
  } else {
    // Whole cells only: a 100x64 picture with 32x32 patterns gives 3 across and 2 down, and the
    // last 4 columns of pixels belong to no pattern.
    PatternsAcross = w / PatternWidth;
    PatternsDown = h / PatternHeight;
  }
  // Catches a pattern larger than the picture, a negative size, and a surface of zero width or
  // height.
  if (PatternWidth == 0 || PatternHeight == 0 || PatternsAcross == 0 || PatternsDown == 0)
    throw EPictureCollectionItemError(Name + " cannot be made");
  // Row by row, so index = r * PatternsAcross + c; with 3 across, index 4 is row 1, column 1.
  for (int32_t r = 0; r < PatternsDown; ++r)
    for (int32_t c = 0; c < PatternsAcross; ++c)
      Patterns.push_back(TPicturePattern{Surface.get(),
                                         TRect{c * PatternWidth, r * PatternHeight, (c + 1) * PatternWidth,
                                               (r + 1) * PatternHeight}});
  if (Transparent) Surface->SetTransparentColor(TransparentColor);
  // Draw reads this flag from the surface while DrawRect reads the item's own, so a change of the
  // item's flag reaches Draw through here.
  Surface->Transparent = Transparent;
}

void TPictureCollectionItem::Draw(TDirectDrawSurface* dest, int32_t X, int32_t Y, int32_t index) {
  if (dest == nullptr || index < 0 || index >= GetPatternCount()) return;
  const TPicturePattern& p = Patterns[static_cast<size_t>(index)];
  dest->Draw(X, Y, p.Rect, p.Surface, p.Surface != nullptr && p.Surface->Transparent);
}

void TPictureCollectionItem::DrawRect(TDirectDrawSurface* dest, const TRect& srcRect, int32_t X,
                                      int32_t Y) {
  if (dest == nullptr || !Surface) return;
  dest->Draw(X, Y, srcRect, Surface.get(), Transparent);
}

TPictureCollection::~TPictureCollection() { Clear(); }

TPictureCollectionItem* TPictureCollection::Add() { return new TPictureCollectionItem(this); }

TPictureCollectionItem* TPictureCollection::Find(const std::string& name) const {
  return static_cast<TPictureCollectionItem*>(FindItem(name));
}

TPictureCollectionItem* TPictureCollection::Item(int32_t index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return static_cast<TPictureCollectionItem*>(Items[static_cast<size_t>(index)]);
}
