/*
 * Draws a menu grid, turns clicks into a selection or an in-place edit, and keeps the cells in
 * nested sparse maps that the row and column views read and write directly. Draw makes the
 * selection from a click; Move opens the editor only over a cell that is already selected, and
 * leaves clicks it has no use for pending so that Draw can select with them. Both find the cell
 * through CellAt. SelCol and SelRow hold the selection, EditCol and EditRow the cell under the
 * editor, whose text EndEdit writes back into the map.
 */
#include "engine/interface/grid.h"

#include "engine/core/kernel.h"
#include "engine/core/mouse.h"
#include "engine/interface/edit.h"
#include "engine/media/pictures.h"
#include "engine/media/surface.h"
#include "engine/resources/picture_registry.h"

// ---- line views ----

bool TStringGridStrings::CellOf(int32_t K, int32_t& Col, int32_t& Row) const {
  // The sign of Index tells the kind of line: row 3 is held as 4 and read back as 4 - 1, column 3
  // is held as ~3 = -4 and read back as ~-4 = 3. K is passed on without a range check.
  if (Index == 0) return false;
  if (Index > 0) {
    Col = K;
    Row = Index - 1;
  } else {
    Col = ~Index;
    Row = K;
  }
  return true;
}

int32_t TStringGridStrings::GetCount() const {
  if (Index == 0) return 0;
  return Index > 0 ? Grid->ColCount : Grid->RowCount;
}

std::string TStringGridStrings::Get(int32_t K) const {
  int32_t Col = 0, Row = 0;
  return CellOf(K, Col, Row) ? Grid->GetCell(Col, Row) : std::string();
}

void* TStringGridStrings::GetObject(int32_t K) const {
  int32_t Col = 0, Row = 0;
  return CellOf(K, Col, Row) ? Grid->GetCellObject(Col, Row) : nullptr;
}

void TStringGridStrings::Put(int32_t K, const std::string& S) {
  int32_t Col = 0, Row = 0;
  if (CellOf(K, Col, Row)) Grid->SetCell(Col, Row, S);
}

void TStringGridStrings::PutObject(int32_t K, void* Object) {
  int32_t Col = 0, Row = 0;
  if (CellOf(K, Col, Row)) Grid->SetCellObject(Col, Row, Object);
}

int32_t TStringGridStrings::Add(const std::string& S) {
  const int32_t N = GetCount();
  for (int32_t K = 0; K < N; ++K) {
    // An item is free by its text alone; an object already stored beside an empty text stays
    // attached to the new string.
    if (Get(K).empty()) {
      Put(K, S);
      return K;
    }
  }
  return -1;
}

void TStringGridStrings::Assign(const plat::TStringList& Source) {
  // Items past the shorter length keep their contents: 3 strings assigned to a line of 5 leave
  // items 3 and 4 as they were.
  const int32_t N = std::min(Source.Count(), GetCount());
  for (int32_t K = 0; K < N; ++K) {
    Put(K, Source[K]);
    PutObject(K, Source.Objects(K));
  }
}

void TStringGridStrings::Assign(const TStringGridStrings& Source) {
  if (&Source == this) return;
  const int32_t N = std::min(Source.GetCount(), GetCount());
  for (int32_t K = 0; K < N; ++K) {
    Put(K, Source.Get(K));
    PutObject(K, Source.GetObject(K));
  }
}

void TStringGridStrings::Clear() {
  const int32_t N = GetCount();
  for (int32_t K = 0; K < N; ++K) {
    Put(K, std::string());
    PutObject(K, nullptr);
  }
}

void TStringGridStrings::Insert(int32_t, const std::string&) {
  throw EInvalidGridOperation("Cannot insert or delete rows from grid");
}

void TStringGridStrings::Delete(int32_t) {
  throw EInvalidGridOperation("Cannot insert or delete rows from grid");
}

// ---- the grid ----

TGPCustomGrid::TGPCustomGrid(TGPStructure* Parent, int32_t IDClass)
    : TGPControls(Parent, IDClass, "TGPCustomGrid") {
  Pressed = false;
  Selectable = true;
  SelCol = SelRow = EditCol = EditRow = -1;
}

TGPCustomGrid::~TGPCustomGrid() {
  if (Kernel != nullptr && CurrentKernel == Kernel && Kernel->FocusedControl == this)
    Kernel->FocusedControl = nullptr;
}

const TPublishedClass& TGPCustomGrid::Table() {
  using G = TGPCustomGrid;
  static const TPublishedClass T = TPublishedTable<G>("TGPCustomGrid", &TGPControls::Table())
                                       .Ordinal("ColCount", &G::ColCount)
                                       .Ordinal("RowCount", &G::RowCount)
                                       .Ordinal("FixedCols", &G::FixedCols)
                                       .Ordinal("FixedRows", &G::FixedRows)
                                       .String("ColPaint", &G::ColPaint)
                                       .String("RowPaint", &G::RowPaint)
                                       .String("NameEdit", &G::NameEdit)
                                       .Event("OnSelect", &G::OnSelect)
                                       .Build();
  return T;
}

TGPCustomGrid::TCellData* TGPCustomGrid::CellData(int32_t Col, int32_t Row) {
  // Searching with find instead of operator[] keeps a read from creating the cell; null means it
  // was never written.
  auto R = CellRows.find(Row);
  if (R == CellRows.end()) return nullptr;
  auto C = R->second.find(Col);
  return C == R->second.end() ? nullptr : &C->second;
}

const TGPCustomGrid::TCellData* TGPCustomGrid::CellData(int32_t Col, int32_t Row) const {
  return const_cast<TGPCustomGrid*>(this)->CellData(Col, Row);
}

void TGPCustomGrid::MakeViews(int32_t Col, int32_t Row) {
  GetLineView(Col, true);
  GetLineView(Row, false);
}

std::string TGPCustomGrid::GetCell(int32_t Col, int32_t Row) const {
  const TCellData* D = CellData(Col, Row);
  return D != nullptr ? D->Text : std::string();
}

void TGPCustomGrid::SetCell(int32_t Col, int32_t Row, const std::string& Text) {
  // The first write creates the row and the cell. Positions are not checked against ColCount and
  // RowCount: text outside them is kept, and DrawTexts skips it.
  CellRows[Row][Col].Text = Text;
  MakeViews(Col, Row);
}

void* TGPCustomGrid::GetCellObject(int32_t Col, int32_t Row) const {
  const TCellData* D = CellData(Col, Row);
  return D != nullptr ? D->Object : nullptr;
}

void TGPCustomGrid::SetCellObject(int32_t Col, int32_t Row, void* Object) {
  CellRows[Row][Col].Object = Object;
  MakeViews(Col, Row);
}

TStringGridStrings& TGPCustomGrid::GetLineView(int32_t Index, bool IsColumn) {
  auto& Views = IsColumn ? ColumnViews : RowViews;
  auto& Slot = Views[Index];
  if (!Slot) Slot = std::make_unique<TStringGridStrings>(*this, IsColumn ? ~Index : Index + 1);
  return *Slot;
}

TGridCell TGPCustomGrid::CellAt(int32_t X, int32_t Y) const {
  if (Kernel == nullptr || PatternWidth <= 0 || PatternHeight <= 0 || ColCount <= 0 ||
      RowCount <= 0)
    return {};
  // One axis at a time: a point on the line between two cells belongs to the first of them.
  const auto Axis = [](int64_t Offset, int64_t Pitch, int64_t Count) -> int32_t {
    // Both outer edges count as inside. With Pitch 50 and Count 3, offsets 0 to 50 give cell 0, 51
    // to 100 cell 1, 101 to 150 cell 2, and 151 gives -1; the step back below keeps 150 from
    // becoming cell 3.
    if (Offset < 0 || Offset > Pitch * Count) return -1;
    int64_t I = Offset / Pitch;
    if (I > 0 && Offset % Pitch == 0) --I;
    return static_cast<int32_t>(I);
  };
  const int32_t Col = Axis(
      static_cast<int64_t>(Kernel->MouseX) - X - static_cast<int64_t>(PatternWidth) * FixedRows,
      PatternWidth, ColCount);
  const int32_t Row = Axis(
      static_cast<int64_t>(Kernel->MouseY) - Y - static_cast<int64_t>(PatternHeight) * FixedCols,
      PatternHeight, RowCount);
  if (Col < 0 || Row < 0) return {};
  return {Col, Row};
}

TGPEdit* TGPCustomGrid::GetEditor() const {
  return dynamic_cast<TGPEdit*>(ResolveHandle(EditorHandle));
}

void TGPCustomGrid::SetEditor(TGPEdit* E) { EditorHandle = E != nullptr ? E->Handle() : 0; }

void TGPCustomGrid::EndEdit(bool Commit) {
  TGPEdit* Editor = GetEditor();
  // An enabled editor is the sign of an open edit, so a second call stores nothing more and only
  // fires OnGPExit.
  if (Editor != nullptr && Editor->GetEnabled()) {
    if (Kernel != nullptr) Kernel->SetFocusedControl(nullptr);
    // The text has to be stored before the lines below reset EditCol and EditRow and clear the
    // editor. An editor left empty blanks the cell.
    if (Commit && Editor->Text != "?") SetCell(EditCol, EditRow, Editor->Text);
    Editor->Visible = false;
    Editor->SetEnabled(false);
    EditCol = EditRow = -1;
    Editor->Text.clear();
    SetEditor(nullptr);
    Pressed = false;
  }
  if (OnGPExit) OnGPExit(this);
}

void TGPCustomGrid::DropEdit() {
  // With the handle cleared, a later EndEdit finds no editor and so stores nothing.
  EditCol = EditRow = -1;
  SetEditor(nullptr);
  Pressed = false;
}

void TGPCustomGrid::Move(int32_t Pass, const TRect& Rect, TListGPObject* List) {
  TGPControls::Move(Pass, Rect, List);
  TGPMouse* M = MouseSprite();
  if (M == nullptr || !ClickPending()) return;
  TGPStructure* Hovered = M->GetHovered();
  if (Hovered != nullptr && Hovered != this) {
    // The selection of an editing grid is the cell the next click edits, so a click elsewhere
    // drops it, and one off the editor ends an edit left open (the cell keeps its text unless
    // the editor has a new one); a list's selection is what was chosen from it and stays.
    if (!NameEdit.empty()) {
      // A click on the editor itself also clears the selection but leaves the edit open; EditRow
      // still names the row, and GetCurrentRow falls back to it.
      SelCol = SelRow = -1;
      TGPEdit* Editor = GetEditor();
      if (Editor != nullptr && Editor != Hovered && Editor->GetEnabled()) EndEdit(true);
    }
    return;
  }
  if (Hovered != this || SelCol < 0 || SelRow < 0) return;
  int32_t X = 0, Y = 0;
  GetScreenPos(X, Y);
  const TGridCell C = CellAt(X, Y);
  if (NameEdit.empty()) {
    // A grid without an editor reports the click but does not take it, so Draw can still move the
    // selection.
    Kernel->SetFocusedControl(nullptr);
    if (OnGPClick) OnGPClick(this);
    return;
  }
  TGPEdit* Editor = GetEditor();
  if (Editor == nullptr) {
    if (auto* Form = dynamic_cast<TGPForm*>(GetOwnerForm()))
      Editor = dynamic_cast<TGPEdit*>(Form->FindChild(NameEdit));
    if (Editor == nullptr) return;
    Editor->Editable = false;  // it only shows the text the key handler writes
    SetEditor(Editor);
  }
  // While the editor is visible, a click in any cell ends the edit. Otherwise a click off the
  // selected cell is left for Draw to select with.
  if (Editor->Visible || !(C == TGridCell{SelCol, SelRow})) {
    EndEdit(true);
    // EndEdit touches only an enabled editor, so one that is visible but disabled is put away
    // here. The local pointer still serves after the handle is cleared.
    Editor->Visible = false;
    Editor->SetEnabled(false);
    SetEditor(nullptr);
    return;
  }
  // The second click on the selected cell opens the editor over it.
  TakeClick();
  EditCol = SelCol;
  EditRow = SelRow;
  // The editor is placed relative to its own owner, so the owner's corner is taken off the
  // screen position of the cell.
  int32_t OwnerX = 0, OwnerY = 0;
  if (Editor->OwnerWidget != nullptr) {
    OwnerX = Editor->OwnerWidget->Left;
    OwnerY = Editor->OwnerWidget->Top;
  }
  // With X 100, cells 50 wide, FixedRows 1, EditCol 2 and the owner at 20, Left becomes 100 + 50 *
  // 3 - 20 = 230.
  Editor->Left = X + PatternWidth * (FixedRows + EditCol) - OwnerX;
  Editor->Top = Y + PatternHeight * (FixedCols + EditRow) - OwnerY;
  Editor->Text = "?";
  Kernel->SetFocusedControl(this);
  // Without this, EndEdit would not see an open edit and would drop the text.
  Editor->SetEnabled(true);
  Editor->Visible = true;
  if (OnGPClick) OnGPClick(this);
}

void TGPCustomGrid::Hide() {
  // Ending the edit first lets text entered so far reach its cell even when the window closes
  // under it.
  EndEdit(true);
  Visible = false;
  if (Kernel != nullptr && Kernel->FormsRegistry != nullptr) {
    // When both strips share one name, the first delete has already freed the picture, so the
    // second is skipped.
    if (!ColPaint.empty()) delete Kernel->FormsRegistry->Find(ColPaint);
    if (!RowPaint.empty() && RowPaint != ColPaint) delete Kernel->FormsRegistry->Find(RowPaint);
  }
  ColPicture = RowPicture = nullptr;
  ColMissing = RowMissing = false;
}

void TGPCustomGrid::Draw(bool) {
  if (!Visible || PatternWidth == 0 || PatternHeight == 0 || ColCount == 0 || RowCount == 0) return;
  // Looked up each draw (a form's Hide frees shared pictures); a name that found nothing is
  // not looked for again until the grid is hidden.
  ColPicture = StripPicture(ColPaint, ColMissing);
  RowPicture = StripPicture(RowPaint, RowMissing);
  int32_t X = 0, Y = 0;
  GetScreenPos(X, Y);
  // The area includes the headers: 4 columns 50 wide with FixedRows 1 make 250 pixels. CellAt
  // finds no cell over a header.
  HitTest(X, Y, (ColCount + FixedRows) * PatternWidth, (RowCount + FixedCols) * PatternHeight);
  TGridCell Hot;
  int32_t S = 0;
  if (GetEnabled() && Selectable) {
    S = 2;
    if (IsHovered()) {
      Hot = CellAt(X, Y);
      if (ClickPending()) {
        // The click is taken before the pause is checked, so one that comes too soon is dropped
        // rather than kept for the next draw.
        TakeClick();
        if (ClickPauseOver(ClickPauseMs)) {
          AcceptClick();
          Pressed = !Pressed;
          if (OnGPClick) OnGPClick(this);
        }
      } else {
        Pressed = false;
      }
    }
  }
  // A hovered draw without a click clears Pressed, so merely pointing at a cell does not select
  // it. For a selecting click OnGPClick has already run above with the old selection; this call
  // sees the new one.
  if (Hot.IsCell() && Pressed) {
    SelCol = Hot.Col;
    SelRow = Hot.Row;
    if (OnGPClick) OnGPClick(this);
  }
  DrawStrips(X, Y, S);
  DrawTexts(X, Y);
}

TPictureCollectionItem* TGPCustomGrid::StripPicture(std::string& PictureName, bool& Missing) {
  if (PictureName.empty() || Missing) return nullptr;
  TPictureCollectionItem* P = FindFormPicture(PictureName, true);
  Missing = P == nullptr;
  return P;
}

void TGPCustomGrid::DrawStrips(int32_t X, int32_t Y, int32_t S) {
  TDirectDrawSurface* Back = BackSurface();
  if (Back == nullptr) return;
  // There are four looks: 0 for a grid that is disabled or not selectable, 2 for a usable one, 1
  // for the selected line, and 3 for that line while pressed.
  const auto State = [&](bool Selected) { return Selected ? (Pressed ? 3 : 1) : S; };
  // The strips are drawn once: drawing the same frames again at the same place (once per
  // fixed line) shows nothing more.
  // Frames past the picture's patterns draw nothing, which bounds the loops.
  if (ColPicture != nullptr && FixedRows > 0) {
    const int32_t Frames = ColPicture->GetPatternCount();
    // Frames are grouped by row, four to each: row 2, selected but not pressed, uses frame 4 * 2 +
    // 1 = 9.
    for (int32_t I = 0; I < RowCount && 4 * static_cast<int64_t>(I) < Frames; ++I)
      ColPicture->Draw(Back, X, Y + PatternHeight * (I + FixedCols), 4 * I + State(I == SelRow));
  }
  if (RowPicture != nullptr && FixedCols > 0) {
    const int32_t Frames = RowPicture->GetPatternCount();
    // Here frames are grouped by look, ColCount to each: column 2 of 5, selected and pressed, uses
    // frame 3 * 5 + 2 = 17.
    for (int32_t I = 0; I < ColCount && I < Frames; ++I)
      RowPicture->Draw(Back, X + PatternWidth * (I + FixedRows), Y,
                       State(I == SelCol) * ColCount + I);
  }
}

void TGPCustomGrid::DrawTexts(int32_t X, int32_t Y) {
  TDirectDrawSurface* Back = BackSurface();
  if (Back == nullptr) return;
  HDC DC = nullptr;
  if (!Back->GetDC(DC) || DC == nullptr) return;
  Font->DC = DC;
  DC->SelectFont(Font->GetHandle());
  DC->SetBkMode(plat::BkMode::Transparent);
  // Only written cells have text: the sparse rows are walked instead of every cell. Text
  // columns are TextColumnGap pixels further apart than the cells.
  const int32_t TX = X + FixedRows * PatternWidth;
  const int32_t TY = Y + FixedCols * PatternHeight;
  for (const auto& [J, Cells] : CellRows) {
    if (J < 0 || J >= RowCount) continue;
    for (const auto& [I, D] : Cells) {
      if (I < 0 || I >= ColCount || D.Text.empty() || (I == EditCol && J == EditRow)) continue;
      DC->SetTextColor(I == SelCol && J == SelRow ? Font->ColorBackground : Font->ColorFront);
      // With cells 100 wide, the text of column 2 starts at TX + 240, 40 pixels right of its
      // cell's edge; rows have no such gap.
      SurfaceTextOut(Back, DC, D.Text, TX + I * (PatternWidth + TextColumnGap),
                     TY + J * PatternHeight);
    }
  }
  Font->DC = nullptr;
  Back->ReleaseDC(DC);
}
