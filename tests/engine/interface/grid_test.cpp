/*
 * Drives an editable text grid with a simulated mouse and clock, and checks which cell is
 * selected, what its in-place editor shows and which pixels are drawn. The fixture builds a form,
 * an editor and the grid by hand, and the grid finds the editor by its name. A click is a press
 * and a release with one step and one drawing after each, so selecting, opening an edit and ending
 * it come out of the grid's own Move and Draw. The last test reads a similar form from a text
 * definition and lets that form pass the ticks on.
 */
#include "engine/interface/grid.h"

#include <gtest/gtest.h>

#include "engine/interface/edit.h"
#include "engine/interface/form.h"
#include "engine/interface/interfaces_stream.h"
#include "engine/resources/binary_io.h"
#include "tests/engine/interface/support/widget_world.h"

using namespace widget_test;

namespace {

// Red sits in the lowest byte of C, and each channel loses its low bits to fit 5, 6 and 5 bits:
// 0x00FF00 becomes 0x07E0 and 0xFFFFFF becomes 0xFFFF. The result can be compared directly with
// what PixelAt returns.
uint16_t Pixel565(uint32_t C) {
  const uint32_t R = C & 0xFF, G = (C >> 8) & 0xFF, B = (C >> 16) & 0xFF;
  return static_cast<uint16_t>((R >> 3) << 11 | (G >> 2) << 5 | (B >> 3));
}

// A 3 x 4 grid at (100, 100) of 100 x 20 cells with one header line each way, so cell
// (c, r) covers x 100 + 100 (c + 1) .. +100 and y 100 + 20 (r + 1) .. +20.
class Grids : public ::testing::Test {
 protected:
  // The editor's name has to equal the grid's NameEdit, since that string is the link between the
  // two. The editor starts hidden because the tests tell a selecting click from an editing click
  // by its Visible flag.
  Grids() {
    Panel = new TGPForm(K, 200);
    Panel->Name = "Panel";
    Panel->SetPatternWidth(800);
    Panel->SetPatternHeight(600);
    Panel->ShowModal(nullptr, 0);
    Editor = new TGPEdit(Panel, 200);
    Editor->Name = "Ed_Cell";
    Editor->Visible = false;
    G = new TGPCustomGrid(Panel, 200);
    G->Left = 100;
    G->Top = 100;
    G->SetPatternWidth(100);
    G->SetPatternHeight(20);
    G->ColCount = 3;
    G->RowCount = 4;
    G->FixedRows = 1;
    G->FixedCols = 1;
    G->NameEdit = "Ed_Cell";
    G->SetEnabled(true);
    G->Font->SetName("Liberation Sans");
    G->Font->SetSize(14);
    // White for normal text and green for the selected cell give different 16-bit values, which is
    // how the drawing test tells the two states apart.
    G->Font->ColorFront = 0xFFFFFF;
    G->Font->ColorBackground = 0x00FF00;
    G->Attach(Panel);
    Editor->Attach(Panel);
    G->OnGPClick = [this](TGPStructure*) { ++Clicks; };
    G->OnGPExit = [this](TGPStructure*) { ++Exits; };
  }
  // One tick of the form for the grid: its step, then its drawing.
  void Tick() {
    // The step comes before the drawing, so a change made by a press is already in the picture of
    // the same tick.
    G->Move(0, TRect{}, nullptr);
    G->Draw(true);
  }
  // Moves the clock 50 ms first, which is beyond the 10 ms pause in which the grid drops clicks.
  // The press and the release each get their own tick, so the next call starts with the button up.
  void ClickAt(int32_t X, int32_t Y) {
    World.Clock.Advance(50);
    World.MouseAt(X, Y);
    World.Press();
    Tick();
    World.Release();
    Tick();
  }
  // The rectangle is half-open: X1 and Y1 are not looked at. With Only at 0 a pixel of any colour
  // but 0 counts, so the back buffer must have been black there before the drawing.
  bool Lit(int32_t X0, int32_t Y0, int32_t X1, int32_t Y1, uint16_t Only = 0) const {
    for (int32_t Y = Y0; Y < Y1; ++Y)
      for (int32_t X = X0; X < X1; ++X) {
        const uint16_t P = World.PixelAt(X, Y);
        if (P != 0 && (Only == 0 || P == Only)) return true;
      }
    return false;
  }

  // Must stay the first member: K is initialised from it, and members are built in the order of
  // their declaration.
  TWidgetWorld World;
  TGPKernel* K = World.K;
  TGPForm* Panel = nullptr;
  TGPEdit* Editor = nullptr;
  TGPCustomGrid* G = nullptr;
  int Clicks = 0, Exits = 0;
};

// An edge shared by two cells goes to the one on the left or above. X 300 ends column 0 and starts
// column 1, and the answer is 0; Y 160 likewise gives row 1, not 2. The outer edges 200, 120, 500
// and 200 still hit, while one pixel further out gives the default cell, which means no cell.
TEST_F(Grids, TheCellUnderTheMouseIsFoundWithEdgesBelongingToTheFirstCell) {
  struct Case {
    int32_t X, Y;
    TGridCell Cell;
  };
  const Case Cases[] = {
      {350, 170, {1, 2}}, {200, 120, {0, 0}}, {300, 170, {0, 2}},
      {301, 160, {1, 1}}, {500, 200, {2, 3}}, {199, 170, {}},
      {501, 170, {}},     {350, 119, {}},     {350, 201, {}},
  };
  for (const auto& C : Cases) {
    World.MouseAt(C.X, C.Y);
    EXPECT_EQ(G->CellAt(100, 100), C.Cell) << C.X << "," << C.Y;
  }
  // A cell width of 0 leaves nothing to hit and nothing to divide by, so the answer has to be the
  // no-cell value even at a point that was inside cell (1, 2).
  G->SetPatternWidth(0);
  World.MouseAt(350, 170);
  EXPECT_EQ(G->CellAt(100, 100), TGridCell{});
}

TEST_F(Grids,
       AClickSelectsASecondOpensTheEditorAndAnotherCellStoresNothingWhileItShowsAQuestionMark) {
  // X 350 lies in 300..400 and Y 170 in 160..180, so this is cell (1, 2). The first click moves
  // the selection there and leaves the editor closed.
  ClickAt(350, 170);
  EXPECT_EQ(G->SelCol, 1);
  EXPECT_EQ(G->SelRow, 2);
  EXPECT_EQ(Clicks, 2) << "before and after the selection moves";
  EXPECT_FALSE(Editor->Visible);
  ClickAt(350, 170);
  EXPECT_TRUE(Editor->Visible);
  EXPECT_TRUE(Editor->GetEnabled());
  // The editor is enabled but not editable, and the focus asserted below belongs to the grid: the
  // editor merely displays a text, and keys reach the grid.
  EXPECT_FALSE(Editor->Editable);
  EXPECT_EQ(Editor->Text, "?");
  // The editor covers the cell: 100 + 100 * (1 + 1) = 300 across and 100 + 20 * (2 + 1) = 160
  // down.
  EXPECT_EQ(Editor->Left, 300);
  EXPECT_EQ(Editor->Top, 160);
  EXPECT_EQ(G->EditCol, 1);
  EXPECT_EQ(G->EditRow, 2);
  EXPECT_EQ(K->FocusedControl, G);
  // One more than before, not two: a click on the cell already selected moves no selection, so the
  // handler runs once.
  EXPECT_EQ(Clicks, 3);
  // Another cell: the edit ends without storing "?", then the click selects that cell.
  ClickAt(250, 130);
  EXPECT_FALSE(Editor->Visible);
  EXPECT_FALSE(Editor->GetEnabled());
  EXPECT_EQ(G->GetCell(1, 2), "");
  // An EditCol of -1 stands for no open edit.
  EXPECT_EQ(G->EditCol, -1);
  EXPECT_EQ(Exits, 1);
  EXPECT_EQ(K->FocusedControl, nullptr);
  // The click that closed the edit is not used up by that: the same press selects (0, 0).
  EXPECT_EQ(G->SelCol, 0);
  EXPECT_EQ(G->SelRow, 0);
  // A text written into the editor goes into the cell when the edit ends.
  ClickAt(250, 130);
  // Cell (0, 0) was selected by the previous click, so a single further click is enough to open
  // the editor.
  ASSERT_TRUE(Editor->Visible);
  Editor->Text = "F5";
  ClickAt(350, 190);
  EXPECT_EQ(G->GetCell(0, 0), "F5");
  // Y 190 falls in 180..200, which is row 3.
  EXPECT_EQ(G->GetCurrentRow(), 3);
}

TEST_F(Grids, TheEditorSitsOnTheCellWhenItsFormIsNotAtTheCorner) {
  // With the form at (50, 30), cell (1, 2) starts at (350, 190), so the point (400, 200) clicked
  // below lies inside it.
  Panel->Left = 50;
  Panel->Top = 30;
  ClickAt(400, 200);
  ClickAt(400, 200);
  ASSERT_TRUE(Editor->Visible);
  int32_t X = 0, Y = 0;
  // The screen position includes the form's own place, so the editor's Left and Top must be kept
  // relative to the form. Storing screen coordinates there would count the 50 and 30 twice.
  Editor->GetScreenPos(X, Y);
  EXPECT_EQ(X, 50 + 100 + 100 * (1 + 1));
  EXPECT_EQ(Y, 30 + 100 + 20 * (1 + 2));
}

TEST_F(Grids, AClickElsewhereEndsAnOpenEditAndStoresNothingForAQuestionMark) {
  ClickAt(350, 170);
  ClickAt(350, 170);
  ASSERT_TRUE(Editor->Visible);
  ASSERT_EQ(K->FocusedControl, G);
  // The cells end at (500, 200), so this point is off the grid, and the hovered widget is set by
  // hand to the form.
  World.MouseAt(700, 500);
  World.Mouse->SetHovered(Panel);
  World.Press();
  // Just the step runs, without a drawing, which shows that Move alone ends the edit.
  G->Move(0, TRect{}, nullptr);
  World.Release();
  EXPECT_FALSE(Editor->Visible);
  EXPECT_FALSE(Editor->GetEnabled());
  EXPECT_EQ(G->EditRow, -1);
  EXPECT_EQ(G->GetCell(1, 2), "");
  EXPECT_EQ(Exits, 1);
  EXPECT_EQ(K->FocusedControl, nullptr) << "the keys are no longer the grid's";
}

TEST_F(Grids, ClicksCloserThan10MsAreDroppedAndAClickElsewhereDropsTheSelection) {
  // Without an editor name the grid acts as a plain list to choose from, so a second click cannot
  // open an edit here.
  G->NameEdit.clear();
  ClickAt(350, 170);
  ASSERT_EQ(G->SelRow, 2);
  // The clock has stood still since the press inside ClickAt, so the next press comes 5 ms after
  // it.
  World.Clock.Advance(5);
  World.MouseAt(250, 130);
  World.Press();
  Tick();
  EXPECT_EQ(G->SelRow, 2) << "inside the pause";
  // The dropped press is still consumed. Left pending, it would select the cell on a later tick,
  // once the pause is over.
  EXPECT_FALSE(World.Mouse->ButtonDown);
  World.Release();
  Tick();
  ClickAt(250, 130);
  EXPECT_EQ(G->SelRow, 0);
  // A pending click on another widget leaves a list's choice selected...
  World.MouseAt(700, 500);
  World.Mouse->SetHovered(Panel);
  World.Press();
  G->Move(0, TRect{}, nullptr);
  EXPECT_EQ(G->SelCol, 0);
  EXPECT_EQ(G->SelRow, 0);
  // ...and drops the selection of a grid that edits its cells.
  G->NameEdit = "Ed_Cell";
  // No new press is made, so this step sees the same pending click as the one before and differs
  // just in NameEdit.
  G->Move(0, TRect{}, nullptr);
  EXPECT_EQ(G->SelCol, -1);
  EXPECT_EQ(G->SelRow, -1);
  // A read-only grid takes no clicks.
  G->NameEdit.clear();
  World.Release();
  G->Selectable = false;
  ClickAt(250, 130);
  EXPECT_EQ(G->SelRow, -1);
}

TEST_F(Grids, CellTextsStartAfterTheHeaderAndTextColumnsLie20PixelsFurtherApart) {
  // With FixedCols at 0 row 0 moves up to the grid's own Y of 100, while FixedRows, still 1, keeps
  // the texts one cell to the right, at X 200.
  G->FixedCols = 0;
  for (int32_t C = 0; C < 3; ++C) G->SetCell(C, 0, "W");
  World.MouseAt(0, 0);
  G->Draw(true);
  // Columns 0, 1, 2 at X + 100, X + 220, X + 340.
  EXPECT_TRUE(Lit(200, 100, 215, 120));
  // The text pitch is 100 + 20 = 120, so the columns start at 200, 320 and 440. The strip from 300
  // to 320 would be lit if the pitch were the plain cell width.
  EXPECT_FALSE(Lit(300, 100, 320, 120));
  EXPECT_TRUE(Lit(320, 100, 335, 120));
  EXPECT_FALSE(Lit(400, 100, 440, 120));
  EXPECT_TRUE(Lit(440, 100, 455, 120));
  EXPECT_FALSE(Lit(100, 100, 200, 120)) << "the header strip has no picture";
  // The selected cell in the background colour; the cell being edited is left to the editor.
  World.ClearBack();
  // Selection and edit are set as plain fields, so the drawing is tested without any click.
  G->SelCol = 1;
  G->SelRow = 0;
  G->EditCol = 2;
  G->EditRow = 0;
  G->Draw(true);
  EXPECT_TRUE(Lit(320, 100, 335, 120, Pixel565(0x00FF00)));
  EXPECT_FALSE(Lit(320, 100, 335, 120, Pixel565(0xFFFFFF)));
  EXPECT_TRUE(Lit(200, 100, 215, 120, Pixel565(0xFFFFFF)));
  // Cell (2, 0) holds "W" but stays blank, since it is the one marked as being edited.
  EXPECT_FALSE(Lit(440, 100, 455, 120));
}

TEST_F(Grids, HeaderStripsShowTheStateOfEachLine) {
  // Four states for each line: 4 rows need 16 frames and 3 columns need 12. The two strips order
  // them differently, by line first for rows and by state first for columns.
  MakePicture(World.Forms, "RowStrip", 100, 20, 16);
  MakePicture(World.Forms, "ColStrip", 100, 20, 12);
  // ColPaint names the strip drawn down the side, one header for each row, and RowPaint the one
  // along the top.
  G->ColPaint = "RowStrip";
  G->RowPaint = "ColStrip";
  G->SelCol = 1;
  G->SelRow = 1;
  World.MouseAt(0, 0);
  G->Draw(true);
  // Row i at (X, Y + 20 (i + 1)) with frame 4i + s; column i at (X + 100 (i + 1), Y) with
  // frame s * ColCount + i; s is 2 normally and 1 for the selected line.
  EXPECT_EQ(World.PixelAt(105, 125), PatternPixel(2));
  EXPECT_EQ(World.PixelAt(105, 145), PatternPixel(4 + 1));
  EXPECT_EQ(World.PixelAt(105, 165), PatternPixel(8 + 2));
  EXPECT_EQ(World.PixelAt(205, 105), PatternPixel(2 * 3 + 0));
  // Column 1 is selected, so its state is 1 and the frame is 1 * 3 + 1 = 4; the unselected column
  // 0 above uses frame 6.
  EXPECT_EQ(World.PixelAt(305, 105), PatternPixel(1 * 3 + 1));
  // The frame of a click shows the selected line pressed (3).
  World.MouseAt(350, 150);
  // The point is in the selected cell (1, 1), and the press must still be pending when Draw runs,
  // so no step is made in between.
  World.Press();
  G->Draw(true);
  EXPECT_EQ(World.PixelAt(105, 145), PatternPixel(4 + 3));
  // A disabled grid draws its other lines in state 0.
  G->SetEnabled(false);
  G->Draw(true);
  EXPECT_EQ(World.PixelAt(105, 125), PatternPixel(0));
  EXPECT_EQ(World.PixelAt(205, 105), PatternPixel(0));
  // Hiding ends the edit and gives the strip pictures back to the registry.
  G->Hide();
  EXPECT_FALSE(G->Visible);
  EXPECT_EQ(World.Forms.Find("RowStrip"), nullptr);
  EXPECT_EQ(World.Forms.Find("ColStrip"), nullptr);
  EXPECT_GE(Exits, 1);
}

// Hiding ends an edit the same way as a click on another cell: the text goes into the cell. The
// editor's text is emptied as well, so nothing of this cell is left in it.
TEST_F(Grids, HidingStoresTheEditedText) {
  ClickAt(250, 130);
  ClickAt(250, 130);
  ASSERT_TRUE(Editor->Visible);
  Editor->Text = "SPACE";
  G->Hide();
  EXPECT_EQ(G->GetCell(0, 0), "SPACE");
  EXPECT_FALSE(Editor->Visible);
  EXPECT_EQ(Editor->Text, "");
}

TEST_F(Grids, LineViewsReadAndWriteOneRowOrColumn) {
  TStringGridStrings& Row = G->Rows(1);
  EXPECT_EQ(Row.GetCount(), 3);
  EXPECT_EQ(G->Cols(2).GetCount(), 4);
  EXPECT_EQ(&G->Rows(1), &Row) << "views are made once";
  int Marker = 0;
  // Item 2 of row 1 is cell (2, 1), the same cell as item 1 of column 2. Views hold no copy, so a
  // write through one is seen through the other.
  Row.Put(2, "c");
  Row.PutObject(2, &Marker);
  EXPECT_EQ(G->GetCell(2, 1), "c");
  EXPECT_EQ(G->GetCellObject(2, 1), &Marker);
  EXPECT_EQ(G->Cols(2).Get(1), "c");
  // Add fills the first empty item and returns its index. Items 0 and 1 are free and 2 holds "c",
  // so the third Add finds no place and gives -1.
  EXPECT_EQ(Row.Add("a"), 0);
  EXPECT_EQ(Row.Add("b"), 1);
  EXPECT_EQ(Row.Add("d"), -1) << "no empty item left";
  plat::TStringList Five;
  for (const char* S : {"1", "2", "3", "4", "5"}) Five.Add(S);
  G->Rows(3).Assign(Five);
  EXPECT_EQ(G->GetCell(2, 3), "3");
  EXPECT_EQ(G->GetCell(3, 3), "") << "only three items copied";
  // The column has four items and the source row three, so the shorter length decides: "1", "2"
  // and "3" are the items copied, and "3" ends up in row 2.
  G->Cols(0).Assign(G->Rows(3));
  EXPECT_EQ(G->GetCell(0, 2), "3");
  Row.Clear();
  EXPECT_EQ(G->GetCell(2, 1), "");
  EXPECT_EQ(G->GetCellObject(2, 1), nullptr);
  try {
    // Inserting or deleting would change the length of a line, which the grid's size fixes, so
    // both are refused with an exception.
    Row.Insert(0, "x");
    FAIL();
  } catch (const EInvalidGridOperation& E) {
    EXPECT_STREQ(E.what(), "Cannot insert or delete rows from grid");
  }
  EXPECT_THROW(Row.Delete(0), EInvalidGridOperation);
  // Index 0 stands for no line at all: the view is empty, and reading it gives an empty string
  // instead of an error.
  TStringGridStrings None(*G, 0);
  EXPECT_EQ(None.GetCount(), 0);
  EXPECT_EQ(None.Get(0), "");
  EXPECT_EQ(G->GetCell(7, 99), "");
}

TEST_F(Grids, KeysGoToTheGridsOwnHandlerAndNeverTypeIntoItsEditor) {
  std::vector<uint16_t> Keys;
  G->OnGPKeyDown = [&](TGPStructure* S, uint16_t& Key, TShiftState) {
    EXPECT_EQ(S, G);
    Keys.push_back(Key);
    // GetEditor can return null, so the handler tests it before writing.
    if (auto* E = G->GetEditor()) E->Text = "KEY" + std::to_string(Key);
  };
  ClickAt(250, 130);
  ClickAt(250, 130);
  ASSERT_EQ(K->FocusedControl, G);
  uint16_t Key = 65;
  // The kernel hands the key to the focused control, which is the grid and not the editor it
  // shows.
  K->KeyDown(nullptr, Key, 0);
  EXPECT_EQ(Keys, std::vector<uint16_t>{65});
  EXPECT_EQ(Editor->Text, "KEY65") << "the handler wrote it; the kernel typed nothing";
  // Any other cell would do: ending the edit is what moves the handler's text into (0, 0).
  ClickAt(450, 190);
  EXPECT_EQ(G->GetCell(0, 0), "KEY65");
}

// A form read from its definition and run the way the kernel runs it: the form's step moves
// the grid, the form's drawing draws it.
TEST(GridInAForm, AGridReadFromADefinitionEditsInPlaceThroughItsFormsTicks) {
  TWidgetWorld World;
  THandlerRegistry Handlers;
  int Selected = 0;
  // The name must match the OnGPClick line of the definition below, because that is how the event
  // finds its handler.
  Handlers.Register<void(TGPStructure*)>("On_Link_OptionGrid_Click",
                                         [&](TGPStructure*) { ++Selected; });
  std::string Body;
  for (const char* L : {"object OptionPanel:TGPForm",
                        "Name=OptionPanel",
                        "PatternWidth=800",
                        "PatternHeight=600",
                        "object Ed:TGPEdit",
                        "Name=Ed_Key",
                        "end",
                        "object G:TGPCustomGrid",
                        "Name=CG_Keys",
                        "Left=100",
                        "Top=100",
                        "PatternWidth=100",
                        "PatternHeight=20",
                        "ColCount=2",
                        "RowCount=6",
                        "NameEdit=Ed_Key",
                        "Enabled=True",
                        "OnGPClick=On_Link_OptionGrid_Click",
                        "end",
                        "end"})
    Body += std::string(L) + "\r\n";
  TLevelStreamHeader H;
  H.Version = 1;
  uint8_t Raw[TLevelStreamHeader::kSize];
  H.Serialize(Raw);
  plat::TMemoryStream M;
  M.WriteBuffer(Raw, sizeof Raw);
  le::WriteInt32(M, 1);
  le::WriteBytes(M, Body);
  // Writing leaves the position at the end of the stream, so it is rewound before the reader
  // starts.
  M.SetPosition(0);
  TLevelStreamHeader Template;
  Template.Version = 1;
  TBaseInterfacesStream::CreateFromText("", &M, &Handlers, World.K, Template, 2);
  auto* Panel = dynamic_cast<TGPForm*>(World.K->FindChild("OptionPanel"));
  ASSERT_NE(Panel, nullptr);
  auto* Grid = dynamic_cast<TGPCustomGrid*>(Panel->FindChild("CG_Keys"));
  auto* Edit = dynamic_cast<TGPEdit*>(Panel->FindChild("Ed_Key"));
  ASSERT_NE(Grid, nullptr);
  ASSERT_NE(Edit, nullptr);
  // Hidden by hand, as in the fixture, so that Visible turns true when the grid opens the edit.
  Edit->Visible = false;
  Panel->ShowModal(nullptr, 0);
  const auto Tick = [&] {
    // The grid is not touched directly: the form has to pass its step and its drawing on to its
    // children.
    Panel->Move(0, TRect{}, nullptr);
    Panel->Draw(true);
  };
  const auto Click = [&](int32_t X, int32_t Y) {
    World.Clock.Advance(50);
    World.MouseAt(X, Y);
    World.Press();
    Tick();
    World.Release();
    Tick();
  };
  Click(150, 170);  // cell (0, 3)
  EXPECT_EQ(Grid->SelRow, 3);
  // Two calls for one click, before and after the selection moves, as in the hand-built grid. No
  // header lines are set here, so cells start at the grid's corner and Y 170 is row 3.
  EXPECT_EQ(Selected, 2);
  Click(150, 170);
  ASSERT_TRUE(Edit->Visible);
  EXPECT_EQ(Edit->Text, "?");
  EXPECT_EQ(World.K->FocusedControl, Grid);
  Edit->Text = "ENTER";
  Click(250, 110);  // cell (1, 0)
  EXPECT_EQ(Grid->GetCell(0, 3), "ENTER");
  EXPECT_FALSE(Edit->Visible);
  EXPECT_EQ(Grid->SelCol, 1);
  EXPECT_EQ(Grid->SelRow, 0);
}

}  // namespace
