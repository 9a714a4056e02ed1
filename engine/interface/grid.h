// TGPCustomGrid: the cell grid of the menus (key assignments, help pages, credits, the list of
// level sets). It draws a row-header strip (ColPaint, one picture per row), a column-header
// strip (RowPaint, one picture per column) and the cell texts; a click selects the cell under
// the mouse (at most once per 10 ms), a second click on the selected cell opens the named
// TGPEdit of the same form over it as an in-place editor (showing "?" until a key handler
// writes the new text), and ending the edit stores the editor's text in the cell.
// TStringGridStrings is a string-list view of one row or one column.
//
// Cells are kept sparsely (only written cells cost memory). Owns its cells and line views;
// the editor is a sibling widget found by name and kept as a handle; pictures belong to the
// forms registry. Units: screen pixels; FixedRows shifts the cells right by that many cell
// widths and FixedCols shifts them down by that many cell heights.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/interface/controls.h"
#include "platform/exception.h"
#include "platform/string_list.h"

class TGPCustomGrid;
class TGPEdit;

ZV_DECLARE_EXCEPTION(EInvalidGridOperation, plat::Exception);

// The cell of a grid: column and row, -1 for none.
struct TGridCell {
  int32_t Col = -1;
  int32_t Row = -1;
  bool operator==(const TGridCell&) const = default;
  bool IsCell() const { return Col >= 0 && Row >= 0; }
};

// A string list over one line of a grid: item k is cell (k, row) of a row view or
// (column, k) of a column view. Index: 0 no line, n > 0 row n - 1, n < 0 column ~n.
class TStringGridStrings {
 public:
  TStringGridStrings(TGPCustomGrid& Grid, int32_t Index) : Grid(&Grid), Index(Index) {}

  // ColCount for a row view, RowCount for a column view, 0 for no line.
  int32_t GetCount() const;
  std::string Get(int32_t K) const;
  void* GetObject(int32_t K) const;
  void Put(int32_t K, const std::string& S);
  void PutObject(int32_t K, void* Object);
  // Stores S in the first empty item; its index, or -1 when no item is empty.
  int32_t Add(const std::string& S);
  // Copies the strings and objects of the first min(source count, own count) items.
  void Assign(const plat::TStringList& Source);
  void Assign(const TStringGridStrings& Source);
  // Blanks every item of the line (text empty, object nil).
  void Clear();
  // A grid line cannot grow or shrink: EInvalidGridOperation.
  [[noreturn]] void Insert(int32_t K, const std::string& S);
  [[noreturn]] void Delete(int32_t K);

  TGPCustomGrid* Grid;
  int32_t Index;

 private:
  bool CellOf(int32_t K, int32_t& Col, int32_t& Row) const;
};

class TGPCustomGrid : public TGPControls {
 public:
  static constexpr uint32_t ClickPauseMs = 600 / 60;
  // Extra pixels between the text columns beyond the cell pitch.
  static constexpr int32_t TextColumnGap = 20;

  TGPCustomGrid(TGPStructure* Parent, int32_t IDClass);
  ~TGPCustomGrid() override;

  std::string_view ClassName() const override { return "TGPCustomGrid"; }
  // Published: what TGPControls publishes, and ColCount, RowCount, FixedCols, FixedRows,
  // ColPaint, RowPaint, NameEdit, OnSelect.
  const TPublishedClass& Published() const override { return Table(); }
  static const TPublishedClass& Table();

  // Once per tick through the form: a click elsewhere drops the selection of a grid with an
  // editor and ends its edit; a click on the grid opens or closes the in-place editor.
  void Move(int32_t Pass, const TRect& Rect, TListGPObject* List) override;
  void Hide() override;
  void Draw(bool Flag) override;
  bool MovesWithForm() const override { return true; }

  std::string GetCell(int32_t Col, int32_t Row) const;
  void SetCell(int32_t Col, int32_t Row, const std::string& Text);
  void* GetCellObject(int32_t Col, int32_t Row) const;
  void SetCellObject(int32_t Col, int32_t Row, void* Object);
  // The view of row or column Index, made on first use.
  TStringGridStrings& GetLineView(int32_t Index, bool IsColumn);
  TStringGridStrings& Rows(int32_t Row) { return GetLineView(Row, false); }
  TStringGridStrings& Cols(int32_t Col) { return GetLineView(Col, true); }
  // SelRow, or EditRow without a selection.
  int32_t GetCurrentRow() const { return SelRow != -1 ? SelRow : EditRow; }
  // The cell under the mouse for a grid whose corner is at Pos (edges belong to the cell
  // before them); none when the mouse is outside the cells.
  TGridCell CellAt(int32_t X, int32_t Y) const;
  // Ends the in-place edit; with Commit the editor's text goes into the cell unless it is
  // still "?". OnGPExit fires in every case.
  void EndEdit(bool Commit);
  // Forgets the editor and the cell being edited without storing or firing anything; the
  // editor widget itself is left as it is (menu code hides it).
  void DropEdit();
  TGPEdit* GetEditor() const;

  // Fields, in the order of the engine's data model.
  bool Pressed = false;
  bool Selectable = true;
  int32_t EditCol = -1;
  int32_t EditRow = -1;
  int32_t SelCol = -1;
  int32_t SelRow = -1;
  int32_t ColCount = 0;
  int32_t RowCount = 0;
  int32_t FixedCols = 0;
  int32_t FixedRows = 0;
  std::string ColPaint;
  std::string RowPaint;
  std::string NameEdit;
  TPublishedEvent<void(TGPStructure*)> OnSelect;  // stored, not fired
  // The strip pictures of the current draw (looked up again every draw).
  TPictureCollectionItem* ColPicture = nullptr;
  TPictureCollectionItem* RowPicture = nullptr;

 private:
  struct TCellData {
    std::string Text;
    void* Object = nullptr;
  };
  TCellData* CellData(int32_t Col, int32_t Row);
  const TCellData* CellData(int32_t Col, int32_t Row) const;
  void SetEditor(TGPEdit* E);
  void MakeViews(int32_t Col, int32_t Row);
  TPictureCollectionItem* StripPicture(std::string& PictureName, bool& Missing);
  void DrawStrips(int32_t X, int32_t Y, int32_t S);
  void DrawTexts(int32_t X, int32_t Y);

  std::map<int32_t, std::map<int32_t, TCellData>> CellRows;  // row -> column -> cell
  std::map<int32_t, std::unique_ptr<TStringGridStrings>> RowViews;
  std::map<int32_t, std::unique_ptr<TStringGridStrings>> ColumnViews;
  TGPHandle EditorHandle = 0;
  bool ColMissing = false;
  bool RowMissing = false;
};
