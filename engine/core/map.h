// TGPMap: the play field, a grid of square cells (TGPMapElement) that each know the game
// objects overlapping them. It is the engine's spatial hash for collisions, holds the
// scrolling view (ScrollX/Y plus the shake offset), draws the background tile and the map
// effects, and owns the tile-picture registry and its cells.
// Units: pixels of the play field; cell (col, row) is at index row * MapWidth + col.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/object_list.h"
#include "engine/core/sprite.h"
#include "engine/resources/picture_registry.h"

class TGPKernel;
class TGPObject;

// The map's kind flag that keeps the balls from falling out (the safety floor prize).
constexpr uint32_t SafetyFloorFlag = 0x1000;

class TGPMapElement : public TGPSprite {
 public:
  TGPMapElement(TGPMap* Map, TGPKernel* Kernel, int32_t IDClass);
  ~TGPMapElement() override;

  std::string_view ClassName() const override { return "TGPMapElement"; }
  void SetIDClass(int32_t C) override;
  void Clear() override;

  // Nil when Obj is already listed; otherwise the cell's object list. Both run for every
  // cell a moving object leaves or enters, each tick: defined here.
  TListGPObject* AddObject(TGPObject* Obj) {
    if (Objects.Contains(Obj)) return nullptr;
    Objects.Add(Obj);
    LandLocked = true;
    return &Objects;
  }
  void RemoveObject(TGPObject* Obj) {
    Objects.Remove(Obj);
    if (Objects.IsEmpty()) LandLocked = false;
  }
  void DrawTile(int32_t VX, int32_t VY);
  int32_t GetAnimationSprite();

  bool Discovered = false;
  bool Fogged = false;
  TListGPObject Objects;
  bool AirLocked = false;
  bool WaterLocked = false;
  bool LandLocked = false;
  uint8_t Area = 0;
  int32_t PixelX = 0;
  int32_t PixelY = 0;

 private:
  void LookUpSlides();
  TGPMap* OwnerMap;
  TPictureLookupCache TileCache;
};

class TGPMap : public TGPStructure {
 public:
  TGPMap(TGPKernel* Kernel, bool DrawCells, int32_t OriginX, int32_t OriginY, int32_t ViewCols, int32_t ViewRows,
         int32_t MapWidth, int32_t MapHeight, int32_t CellSize);
  ~TGPMap() override;

  void Rebuild(bool DrawCells, int32_t OriginX, int32_t OriginY, int32_t ViewCols, int32_t ViewRows,
               int32_t MapWidth, int32_t MapHeight, int32_t CellSize);

  std::string_view ClassName() const override { return "TGPMap"; }
  // Draws one attached effect relative to a structure (the effects unit installs it).
  static void (*DrawEffect)(TGPStructure* Effect, TGPStructure* Relative);

  void Move(int32_t Pass, const TRect& Rect, TListGPObject* List) override;
  void Clear() override;
  void Draw(bool Flag) override;

  int32_t GetViewX() const { return ScrollX + Vibration.VibrationOffsetX; }
  int32_t GetViewY() const { return ScrollY + Vibration.VibrationOffsetY; }
  TRect GetViewRect() const;
  void SetBkColor(uint32_t C);
  void SortEffects();

  TListGPObject* PlaceObject(TListGPObject* List, TGPObject* Obj);
  void RemoveObject(TGPObject* Obj);
  // Removes Obj from every cell that lists it, also from cells it left without being taken
  // out of them (an object moved after it was placed).
  void ForgetObject(TGPObject* Obj);
  TListGPObject* GetNeighbours(TListGPObject* List, TGPObject* Obj);

  int32_t CellCount() const { return static_cast<int32_t>(Cells.size()); }
  TGPMapElement* GetCell(int32_t Index) const;  // the list error outside the grid
  TDXRegisterElement* GetTileRegistry() const { return TileRegistry.get(); }

  int32_t ViewCols = 0;
  int32_t ViewRows = 0;
  int32_t MapWidth = 0;
  int32_t MapHeight = 0;
  int32_t PixelHeight = 0;
  int32_t PixelWidth = 0;
  int32_t CellSize = 64;
  int32_t HomeX = 0;
  int32_t HomeY = 0;
  bool DrawCells = false;
  uint32_t BkColor = 0;
  int32_t ScrollX = 0;
  int32_t ScrollY = 0;

 private:
  void StoreSizes(bool DrawCells, int32_t OriginX, int32_t OriginY, int32_t ViewCols, int32_t ViewRows,
                  int32_t MapWidth, int32_t MapHeight, int32_t CellSize);
  void CreateCells();
  // Calls F(cell) for each cell Obj covers; Wrap folds columns and rows past the edge back.
  template <typename F>
  void ForCoveredCells(const TGPObject* Obj, bool Wrap, F&& Fn);

  void CreateTileRegistry();
  std::unique_ptr<TDXRegisterElement> TileRegistry;
  std::vector<std::unique_ptr<TGPMapElement>> Cells;
};
