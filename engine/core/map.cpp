/*
 * Keeps a grid of cells that list the objects overlapping them, and draws the background with its
 * attached effects. PlaceObject, RemoveObject and GetNeighbours share one walk over the cells an
 * object covers, taken from its current CellX, CellY and spans. An object must therefore be
 * removed before those fields change and placed again afterwards; ForgetObject is the way out when
 * that order was not kept. Cells take their pictures from the map's tile registry, which Clear
 * replaces.
 */
#include "engine/core/map.h"

#include <algorithm>

#include "engine/core/kernel.h"
#include "engine/core/nation.h"
#include "engine/media/pictures.h"
#include "engine/media/surface.h"
#include "engine/core/object.h"
#include "engine/resources/slides.h"

// ---- TGPMapElement ----

TGPMapElement::TGPMapElement(TGPMap* Map, TGPKernel* Kernel, int32_t IDClass)
    : TGPSprite(Kernel, IDClass), OwnerMap(Map) {
  // Room for a crowded cell up front, so objects moving about do not grow the lists in play.
  Objects.Reserve(16);
  LookUpSlides();
  RollTicks = 250;
  // The cell is not in the map's vector yet, so the count of cells is its own index. With MapWidth
  // 10 and CellSize 64, the cell built when 23 exist is column 3, row 2, at pixel (192, 128).
  const int32_t N = Map->CellCount();
  const int32_t W = Map->MapWidth > 0 ? Map->MapWidth : 1;
  PixelY = (N / W) * Map->CellSize;
  PixelX = (N % W) * Map->CellSize;
}

TGPMapElement::~TGPMapElement() = default;

// A negative class has no slides and leaves SlideSet null. Slide itself is not reset here, so a
// caller that changes the class has to clear it first.
void TGPMapElement::LookUpSlides() {
  SlideSet = nullptr;
  if (IDClass < 0) return;
  TElementSlide* E = AnimateElements().GetSlides(Kernel != nullptr ? Kernel->ClassArchive : nullptr, IDClass);
  if (E != nullptr) {
    SlideSet = &E->Slides;
    SetSlideIndex(1);
  }
}

void TGPMapElement::SetIDClass(int32_t C) {
  if (C == IDClass) return;
  // The background tile of the old class is not drawn again: its picture goes.
  if (OwnerMap != nullptr && !OwnerMap->DrawCells && Slide != nullptr)
    if (TDXRegisterElement* R = OwnerMap->GetTileRegistry()) delete R->Find(Slide->IDSlide);
  IDClass = C;
  // Both are cleared before the lookup: if the new class has no slides, DrawTile then draws
  // nothing instead of the old tile.
  SlideSet = nullptr;
  Slide = nullptr;
  LookUpSlides();
}

void TGPMapElement::Clear() { Objects.Clear(); }

void TGPMapElement::DrawTile(int32_t VX, int32_t VY) {
  if (SlideSet == nullptr || Slide == nullptr || Kernel == nullptr || Kernel->BackSurface == nullptr) return;
  TDXRegisterElement* R = OwnerMap->GetTileRegistry();
  if (R == nullptr) return;
  // A slide whose IDName is -1 bypasses the cache and is asked of the registry at each draw.
  TPictureCollectionItem* Tile = Slide->IDName != -1 ? TileCache.Get(R, Slide, Slide->IDSlide) : nullptr;
  if (Tile == nullptr) {
    Tile = R->GetMapElementPicture(RegistryContextOf(Kernel), Slide);
    TileCache.Remember(R, Slide, Tile);
  }
  if (Tile == nullptr) return;
  Tile->Draw(Kernel->BackSurface, PixelX - VX, PixelY - VY, GetAnimationSprite());
}

// Called once per drawn tile, so the animation runs on draws, not on time. The counter rises by
// two per call: from zero, 50 calls bring it to 100 and the 51st resets it and advances Frame.
int32_t TGPMapElement::GetAnimationSprite() {
  if (Slide == nullptr) return 0;
  ++RollCounter;
  if (RollCounter < 100) {
    ++RollCounter;
  } else {
    RollCounter = 0;
    ++Frame;
    if (Frame > Slide->LinesHeight - 1) Frame = 0;
  }
  // Each animation step is a row of the picture, and the result is the first pattern of that row:
  // Frame 2 with LinesWidth 4 gives 8.
  return Frame * Slide->LinesWidth;
}

// ---- TGPMap ----

void (*TGPMap::DrawEffect)(TGPStructure*, TGPStructure*) = nullptr;

TGPMap::TGPMap(TGPKernel* Kernel, bool DrawCells, int32_t OriginX, int32_t OriginY, int32_t ViewCols,
               int32_t ViewRows, int32_t MapWidth, int32_t MapHeight, int32_t CellSize)
    : TGPStructure(Kernel, 0) {
  if (Kernel != nullptr) Kernel->SetMap(this);
  // Sizes come before the cells, because each cell reads MapWidth and CellSize in its constructor.
  StoreSizes(DrawCells, OriginX, OriginY, ViewCols, ViewRows, MapWidth, MapHeight, CellSize);
  CreateTileRegistry();
  CreateCells();
  AttachedEffects = new TListStructure();
  ScrollX = HomeX;
  ScrollY = HomeY;
  BkColor = 0;
  CurrentMap = this;
}

void TGPMap::CreateTileRegistry() {
  TileRegistry = std::make_unique<TDXRegisterElement>(Kernel != nullptr ? Kernel->DrawDevice : nullptr);
}

TGPMap::~TGPMap() {
  delete AttachedEffects;
  AttachedEffects = nullptr;
  Cells.clear();
  TileRegistry.reset();
  // A map created later may already have taken over CurrentMap; it is then left alone.
  if (CurrentMap == this) CurrentMap = nullptr;
}

void TGPMap::StoreSizes(bool DrawCells, int32_t OriginX, int32_t OriginY, int32_t ViewCols, int32_t ViewRows,
                        int32_t MapWidth, int32_t MapHeight, int32_t CellSize) {
  this->ViewCols = ViewCols;
  this->ViewRows = ViewRows;
  // A negative map size becomes an empty grid, which keeps the cell count from going negative.
  this->MapWidth = std::max(MapWidth, 0);
  this->MapHeight = std::max(MapHeight, 0);
  this->CellSize = CellSize;
  PixelWidth = this->MapWidth * CellSize;
  PixelHeight = this->MapHeight * CellSize;
  ViewWidth = ViewCols * CellSize;
  ViewHeight = ViewRows * CellSize;
  this->DrawCells = DrawCells;
  // The view offset is subtracted when drawing, so the origin is stored negated: OriginX 32 gives
  // HomeX -32, and the first cell lands at x = 32 while nothing shakes.
  HomeX = -OriginX;
  HomeY = -OriginY;
}

// The old cells must go first, since each new cell derives its position from the number already
// stored. Cells start with class -1, without a picture.
void TGPMap::CreateCells() {
  Cells.clear();
  const int32_t N = MapWidth * MapHeight;
  Cells.reserve(static_cast<size_t>(N));
  for (int32_t I = 0; I < N; ++I) Cells.push_back(std::make_unique<TGPMapElement>(this, Kernel, -1));
}

// The new cells start empty: objects that stay in play have to be placed again.
void TGPMap::Rebuild(bool DrawCells, int32_t OriginX, int32_t OriginY, int32_t ViewCols, int32_t ViewRows,
                     int32_t MapWidth, int32_t MapHeight, int32_t CellSize) {
  Clear();
  StoreSizes(DrawCells, OriginX, OriginY, ViewCols, ViewRows, MapWidth, MapHeight, CellSize);
  ScrollX = HomeX;
  ScrollY = HomeY;
  CreateCells();
}

TRect TGPMap::GetViewRect() const { return Rect(0, 0, ViewWidth, ViewHeight); }

void TGPMap::SetBkColor(uint32_t C) {
  BkColor = (Kernel != nullptr && Kernel->BackSurface != nullptr) ? Kernel->BackSurface->ColorMatch(C) : C;
}

// Sorts by ascending Z, counting anything that is not a sprite as 0. Draw follows the list order,
// so a higher Z ends up on top.
void TGPMap::SortEffects() {
  if (AttachedEffects == nullptr) return;
  AttachedEffects->Sort([](TGPStructure* A, TGPStructure* B) {
    const auto* SA = dynamic_cast<TGPSprite*>(A);
    const auto* SB = dynamic_cast<TGPSprite*>(B);
    return (SA ? SA->GetZ() : 0) < (SB ? SB->GetZ() : 0);
  });
}

TGPMapElement* TGPMap::GetCell(int32_t Index) const {
  if (Index < 0 || Index >= CellCount()) RaiseListIndexError(Index);
  return Cells[static_cast<size_t>(Index)].get();
}

// Spans are inclusive: a span of 0 covers one cell. With MapWidth 10, an object at column 9 with
// span 1 covers columns 9 and 0 when wrapping, and only 9 otherwise. Wrapping folds back once and
// only past the far edge; negative columns and rows are skipped.
template <typename F>
void TGPMap::ForCoveredCells(const TGPObject* Obj, bool Wrap, F&& Fn) {
  // Each axis is checked on its own: a negative column must not land in the previous row.
  for (int32_t DC = 0; DC <= Obj->CellSpanX; ++DC) {
    int32_t Col = Obj->CellX + DC;
    if (Wrap && Col >= MapWidth) Col -= MapWidth;
    if (Col < 0 || Col >= MapWidth) continue;
    for (int32_t DR = 0; DR <= Obj->CellSpanY; ++DR) {
      int32_t Row = Obj->CellY + DR;
      if (Wrap && Row >= MapHeight) Row -= MapHeight;
      if (Row < 0 || Row >= MapHeight) continue;
      Fn(Cells[static_cast<size_t>(Row * MapWidth + Col)].get());
    }
  }
}

// Enters Obj in its cells and adds the other objects found there to List, without duplicates and
// without clearing it first. A cell that already listed Obj contributes nothing. List may be null
// when only the placing matters.
TListGPObject* TGPMap::PlaceObject(TListGPObject* List, TGPObject* Obj) {
  if (Obj == nullptr) return List;
  ForCoveredCells(Obj, true, [&](TGPMapElement* Cell) {
    TListGPObject* Entered = Cell->AddObject(Obj);
    if (List != nullptr && Entered != nullptr) {
      for (TGPObject* Other : *Entered) {
        if (Other != Obj && !List->Contains(Other)) List->Add(Other);
      }
    }
  });
  return List;
}

// Walks with the same wrapping as PlaceObject, so it reaches the same cells as long as position,
// spans and map size are unchanged.
void TGPMap::RemoveObject(TGPObject* Obj) {
  if (Obj == nullptr) return;
  ForCoveredCells(Obj, true, [&](TGPMapElement* Cell) { Cell->RemoveObject(Obj); });
}

// Scans the whole grid, so it costs far more than RemoveObject but does not depend on the object's
// position.
void TGPMap::ForgetObject(TGPObject* Obj) {
  if (Obj == nullptr) return;
  for (const auto& Cell : Cells) Cell->RemoveObject(Obj);
}

// Unlike PlaceObject, this empties List first and does not wrap: objects in cells across the far
// edge are not reported.
TListGPObject* TGPMap::GetNeighbours(TListGPObject* List, TGPObject* Obj) {
  if (List == nullptr) return nullptr;
  List->Clear();
  if (Obj == nullptr) return List;
  ForCoveredCells(Obj, false, [&](TGPMapElement* Cell) {
    for (TGPObject* Other : Cell->Objects) {
      if (Other != Obj && !List->Contains(Other)) List->Add(Other);
    }
  });
  return List;
}

void TGPMap::Move(int32_t Pass, const TRect& Rect, TListGPObject* List) { TGPStructure::Move(Pass, Rect, List); }

// The cells themselves stay; only their object lists are emptied.
void TGPMap::Clear() {
  for (auto& Cell : Cells) Cell->Clear();
  CreateTileRegistry();
  if (AttachedEffects != nullptr) AttachedEffects->ReleaseAll();
  TGPStructure::Clear();
}

void TGPMap::Draw(bool /*Flag*/) {
  if (!DrawCells) {
    // The background first: the map's effects (bursts, the safety floor) lie on it, and an
    // opaque background drawn after them would hide every one.
    if (!Cells.empty()) Cells.front()->DrawTile(GetViewX(), GetViewY());
    if (AttachedEffects != nullptr && DrawEffect != nullptr) {
      // An effect may recycle itself (leave the list) while it is drawn.
      for (int32_t I = 0; I < AttachedEffects->Count(); ++I) {
        TGPStructure* E = (*AttachedEffects)[I];
        E->UpdateScreenPos();
        DrawEffect(E, this);
        // If E left the list, the next effect has moved into slot I, so the index steps back to
        // keep it from being skipped.
        if (I < AttachedEffects->Count() && (*AttachedEffects)[I] != E) --I;
      }
    }
  } else {
    for (auto& Cell : Cells) Cell->DrawTile(Cell->GetX(), Cell->GetY());
  }
}
