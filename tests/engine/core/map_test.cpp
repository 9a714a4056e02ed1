// The map grid: registration with wrap, neighbourhoods without wrap, negative cells, the list
// of objects of newly entered cells, and clearing.
#include "engine/core/map.h"

#include <gtest/gtest.h>

#include "engine/resources/picture_registry.h"
#include "engine/resources/slides.h"
#include "tests/engine/core/support/test_world.h"

namespace {

// The standard world has a map of 9 by 9 cells of 64 pixels, so a cell's index is row * 9 + column
// and runs from 0 to 80.
class MapTest : public ::testing::Test {
 protected:
  void SetUp() override { W.DefineStandardClasses(); }
  // Turns column and row straight into an index without a range check: column -1 of row 1 would
  // read cell 8, the end of row 0.
  bool InCell(int32_t Col, int32_t Row, TGPObject* O) {
    return W.Map->GetCell(Row * W.Map->MapWidth + Col)->Objects.Contains(O);
  }
  test_world::TTestWorld W;
};

// A is registered in column 0 through the wrap, so B finds it there. The search around A stops at
// the right edge and misses B, which makes the relation one-sided.
TEST_F(MapTest, RegistrationWrapsButNeighbourhoodDoesNot) {
  TGPObject* A = W.Spawn(0, 12, 8 * 64 + 10, 10);  // column 8, covering columns 8 and 9 -> 0
  ASSERT_NE(A, nullptr);
  EXPECT_TRUE(InCell(8, 0, A));
  EXPECT_TRUE(InCell(0, 0, A));
  TGPObject* B = W.Spawn(0, 12, 10, 10);  // column 0
  TListGPObject L;
  W.Map->GetNeighbours(&L, A);
  EXPECT_FALSE(L.Contains(B));
  W.Map->GetNeighbours(&L, B);
  EXPECT_TRUE(L.Contains(A));
}

TEST_F(MapTest, NegativeColumnIsNotRegisteredInThePreviousRow) {
  TGPObject* A = W.Spawn(0, 12, -70, 70);  // column -1, row 1
  ASSERT_NE(A, nullptr);
  EXPECT_EQ(A->CellX, -1);
  EXPECT_TRUE(InCell(0, 1, A));   // column offset 1 reaches column 0 of row 1
  EXPECT_FALSE(InCell(8, 0, A));  // index row * 9 - 1 would be the end of row 0
  // Goes through all the cells, since a wrongly computed index could land anywhere. An index below
  // 9 would mean row 0.
  for (int32_t I = 0; I < W.Map->CellCount(); ++I) {
    if (W.Map->GetCell(I)->Objects.Contains(A)) {
      EXPECT_GE(I / 9, 1) << I;
    }
  }
}

// An object that already stands in its cells enters none, so the list stays empty. After
// RemoveObject the same cells count as new, and B is listed but never A itself.
TEST_F(MapTest, PlaceObjectListsOnlyObjectsOfNewlyEnteredCells) {
  TGPObject* A = W.Spawn(0, 12, 10, 10);
  TGPObject* B = W.Spawn(0, 12, 20, 20);
  TListGPObject L;
  W.Map->PlaceObject(&L, A);  // A is already in its cells
  EXPECT_TRUE(L.IsEmpty());
  W.Map->RemoveObject(A);
  W.Map->PlaceObject(&L, A);
  EXPECT_TRUE(L.Contains(B));
  EXPECT_FALSE(L.Contains(A));
}

// The first object stands in column 8, row 8, which is cell 80, the last one. Index 81 is already
// out of range and throws.
TEST_F(MapTest, ClearEmptiesEveryCellIncludingTheLastRowAndColumn) {
  W.Spawn(0, 12, 8 * 64, 8 * 64);
  W.Spawn(0, 12, 0, 0);
  W.Map->Clear();
  for (int32_t I = 0; I < W.Map->CellCount(); ++I) EXPECT_TRUE(W.Map->GetCell(I)->Objects.IsEmpty()) << I;
  EXPECT_THROW(W.Map->GetCell(81), EListError);
}

// The shake offset is added to the resting view position: -34 + 3 = -31.
TEST_F(MapTest, ViewFollowsTheShake) {
  EXPECT_EQ(W.Map->GetViewX(), -34);
  EXPECT_EQ(W.Map->GetViewY(), -48);
  W.Map->Vibration.VibrationOffsetX = 3;
  EXPECT_EQ(W.Map->GetViewX(), -31);
}

// The first 50 calls return 0 and the next returns 5, which is LinesWidth, so the tile moves on by
// a whole line of patterns.
TEST_F(MapTest, TileAdvancesEveryFiftyOneCalls) {
  TOneSlide Tile;
  Tile.LinesWidth = 5;
  Tile.LinesHeight = 2;
  TGPMapElement* Cell = W.Map->GetCell(0);
  Cell->Slide = &Tile;
  for (int I = 0; I < 50; ++I) ASSERT_EQ(Cell->GetAnimationSprite(), 0) << I;
  EXPECT_EQ(Cell->GetAnimationSprite(), 5);
  // Tile is a local that dies before the world does, so the cell must not keep pointing at it.
  Cell->Slide = nullptr;
}

}  // namespace

namespace {

// The view is 4 by 3 cells and the grid 5 by 6, each cell 32 pixels: 30 cells, 160 by 192 pixels,
// with a view of 128 by 96. Cell 7 is 1 * 5 + 2, so row 1 and column 2.
TEST_F(MapTest, RebuildMakesTheNewGridAndViewAndPlacesCellsInRows) {
  W.Spawn(0, 12, 10, 10);
  W.Map->Rebuild(true, 10, 20, 4, 3, 5, 6, 32);
  EXPECT_EQ(W.Map->CellCount(), 30);
  EXPECT_EQ(W.Map->PixelWidth, 160);
  EXPECT_EQ(W.Map->PixelHeight, 192);
  EXPECT_EQ(W.Map->ViewWidth, 128);
  EXPECT_EQ(W.Map->ViewHeight, 96);
  EXPECT_EQ(W.Map->GetViewX(), -10);
  EXPECT_EQ(W.Map->GetViewY(), -20);
  EXPECT_EQ(W.Map->GetCell(7)->PixelX, 2 * 32);
  EXPECT_EQ(W.Map->GetCell(7)->PixelY, 1 * 32);
  for (int32_t I = 0; I < W.Map->CellCount(); ++I) EXPECT_TRUE(W.Map->GetCell(I)->Objects.IsEmpty());
}

TEST_F(MapTest, CellClassTakesItsElementSlide) {
  auto Set = std::make_unique<TElementSlide>();
  Set->IDClass = 3;
  Set->Slides.Add().IDCondition = 1;
  // Add takes over the set, so its address is taken from the result; the cell later points into
  // that same object.
  TElementSlide* Made = &AnimateElements().Add(std::move(Set));
  TGPMapElement* Cell = W.Map->GetCell(0);
  Cell->SetIDClass(3);
  EXPECT_EQ(Cell->SlideSet, &Made->Slides);
  EXPECT_EQ(Cell->Slide, &Made->Slides.GetSlide(0));
  Cell->SetIDClass(-1);
  EXPECT_EQ(Cell->Slide, nullptr);
}

// Cell 0 carries the background. Leaving its class must remove the picture named by the old slide
// from the tile registry, or old backgrounds would pile up there.
TEST_F(MapTest, AnotherClassForTheBackgroundCellFreesTheOldTilePicture) {
  auto Set = std::make_unique<TElementSlide>();
  Set->IDClass = 5;
  TOneSlide& Slide = Set->Slides.Add();
  Slide.IDCondition = 1;
  Slide.IDSlide = "OldSky";
  AnimateElements().Add(std::move(Set));
  TGPMapElement* Cell = W.Map->GetCell(0);
  Cell->SetIDClass(5);
  ASSERT_NE(Cell->Slide, nullptr);
  TDXRegisterElement* Tiles = W.Map->GetTileRegistry();
  ASSERT_NE(Tiles, nullptr);
  // The tile as drawing would have loaded it.
  Tiles->Add()->SetName("OldSky");
  ASSERT_NE(Tiles->Find("OldSky"), nullptr);
  Cell->SetIDClass(-1);
  EXPECT_EQ(Tiles->Find("OldSky"), nullptr) << "the old background's picture is freed";
}

}  // namespace
