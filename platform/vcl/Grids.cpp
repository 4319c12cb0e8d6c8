// The string grid.
#include "vcl/Grids.h"

#include <QScrollBar>

#include "vcl/Forms.h"

namespace {

// Whether cells of the given sizes, with a line after each but the last, fit into the room.
bool Fits(const std::function<int(int)> &size, int first, int end, int lineWidth, int room) {
  int total = 0;
  for (int i = first; i < end; ++i) {
    total += size(i) + lineWidth;
    if (total - lineWidth > room) return false;
  }
  return true;
}

// The first scrolling cell from which the cells up to the end still fit beside the fixed ones.
int LastScrollStart(const std::function<int(int)> &size, int fixed, int count, int lineWidth, int room) {
  for (int i = 0; i < fixed; ++i) room -= size(i) + lineWidth;
  int first = std::max(fixed, count - 1);
  while (first - 1 >= fixed && Fits(size, first - 1, count, lineWidth, room)) --first;
  return first;
}

}  // namespace

TStringGrid::TStringGrid(TComponent *AOwner) : TCustomControl(AOwner) {
  SetBounds(0, 0, 320, 120);
  SetColor(clWindow);
  SetTabStop(true);
  FControlStyle |= csCaptureMouse | csClickEvents | csDoubleClicks;
}

void TStringGrid::DropCellsOutside() {
  // Cells of removed rows and columns are gone; growing the grid again shows them empty.
  for (auto it = FCells.begin(); it != FCells.end();) {
    it = (it->first.first >= FColCount || it->first.second >= FRowCount) ? FCells.erase(it) : std::next(it);
  }
  for (auto it = FObjects.begin(); it != FObjects.end();) {
    it = (it->first.first >= FColCount || it->first.second >= FRowCount) ? FObjects.erase(it) : std::next(it);
  }
}

void TStringGrid::ClampCurrent() {
  FFixedCols = std::clamp(FFixedCols, 0, std::max(0, FColCount - 1));
  FFixedRows = std::clamp(FFixedRows, 0, std::max(0, FRowCount - 1));
  FCol = std::clamp(FCol, FFixedCols, std::max(FFixedCols, FColCount - 1));
  FRow = std::clamp(FRow, FFixedRows, std::max(FFixedRows, FRowCount - 1));
  FTopRow = std::clamp(FTopRow, FFixedRows, std::max(FFixedRows, FRowCount - 1));
  FLeftCol = std::clamp(FLeftCol, FFixedCols, std::max(FFixedCols, FColCount - 1));
  Invalidate();
}

void TStringGrid::SetColCount(int value) {
  FColCount = std::max(1, value);
  DropCellsOutside();
  ClampCurrent();
}

void TStringGrid::SetRowCount(int value) {
  FRowCount = std::max(1, value);
  DropCellsOutside();
  ClampCurrent();
}

void TStringGrid::SetFixedCols(int value) {
  if (value < 0 || value >= FColCount)
    throw EInvalidOperation(QStringLiteral("Fixed column count must be less than column count"));
  FFixedCols = value;
  ClampCurrent();
}

void TStringGrid::SetFixedRows(int value) {
  if (value < 0 || value >= FRowCount)
    throw EInvalidOperation(QStringLiteral("Fixed row count must be less than row count"));
  FFixedRows = value;
  ClampCurrent();
}

void TStringGrid::SetDefaultColWidth(int value) {
  FDefaultColWidth = std::max(0, value);
  FColWidths.clear();
  Invalidate();
}

void TStringGrid::SetDefaultRowHeight(int value) {
  FDefaultRowHeight = std::max(0, value);
  FRowHeights.clear();
  Invalidate();
}

int TStringGrid::ColWidths(int col) const {
  auto it = FColWidths.find(col);
  return it == FColWidths.end() ? FDefaultColWidth : it->second;
}

void TStringGrid::SetColWidths(int col, int width) {
  if (col < 0 || col >= FColCount) return;
  FColWidths[col] = std::max(0, width);
  Invalidate();
}

int TStringGrid::RowHeights(int row) const {
  auto it = FRowHeights.find(row);
  return it == FRowHeights.end() ? FDefaultRowHeight : it->second;
}

void TStringGrid::SetRowHeights(int row, int height) {
  if (row < 0 || row >= FRowCount) return;
  FRowHeights[row] = std::max(0, height);
  Invalidate();
}

void TStringGrid::SetGridLineWidth(int value) {
  FGridLineWidth = std::max(0, value);
  Invalidate();
}

void TStringGrid::SetOptions(TGridOptions options) {
  FOptions = options;
  Invalidate();
}

void TStringGrid::SetFixedColor(TColor color) {
  FFixedColor = color;
  Invalidate();
}

QString TStringGrid::Cells(int col, int row) const {
  auto it = FCells.find({col, row});
  return it == FCells.end() ? QString() : it->second;
}

void TStringGrid::SetCells(int col, int row, const QString &text) {
  if (col < 0 || row < 0 || col >= FColCount || row >= FRowCount) return;
  if (text.isEmpty()) {
    FCells.erase({col, row});
  } else {
    FCells[{col, row}] = text;
  }
  Invalidate();
}

void *TStringGrid::Objects(int col, int row) const {
  auto it = FObjects.find({col, row});
  return it == FObjects.end() ? nullptr : it->second;
}

void TStringGrid::SetObjects(int col, int row, void *object) {
  FObjects[{col, row}] = object;
}

// Fixed columns stand at the left; the scrolling ones follow from LeftCol on. -1: not in view.
int TStringGrid::ColLeft(int col) const {
  int x = 0;
  for (int c = 0; c < FFixedCols; ++c) {
    if (c == col) return x;
    x += ColWidths(c) + FGridLineWidth;
  }
  if (col < FLeftCol) return -1;
  for (int c = FLeftCol; c < col; ++c) x += ColWidths(c) + FGridLineWidth;
  return x;
}

int TStringGrid::RowTop(int row) const {
  int y = 0;
  for (int r = 0; r < FFixedRows; ++r) {
    if (r == row) return y;
    y += RowHeights(r) + FGridLineWidth;
  }
  if (row < FTopRow) return -1;
  for (int r = FTopRow; r < row; ++r) y += RowHeights(r) + FGridLineWidth;
  return y;
}

TRect TStringGrid::CellRect(int col, int row) const {
  if (col < 0 || row < 0 || col >= FColCount || row >= FRowCount) return TRect();
  const int x = ColLeft(col), y = RowTop(row);
  if (x < 0 || y < 0 || x >= ClientWidth() || y >= ClientHeight()) return TRect();
  return Bounds(x, y, ColWidths(col), RowHeights(row));
}

bool TStringGrid::MouseToCell(int x, int y, int &col, int &row) const {
  col = row = -1;
  if (x < 0 || y < 0 || x >= ClientWidth() || y >= ClientHeight()) return false;
  for (int c = 0; c < FColCount; ++c) {
    const int left = ColLeft(c);
    if (left >= 0 && x >= left && x < left + ColWidths(c) + FGridLineWidth) {
      col = c;
      break;
    }
  }
  for (int r = 0; r < FRowCount; ++r) {
    const int top = RowTop(r);
    if (top >= 0 && y >= top && y < top + RowHeights(r) + FGridLineWidth) {
      row = r;
      break;
    }
  }
  if (col < 0 || row < 0) {
    col = row = -1;
    return false;
  }
  return true;
}

int TStringGrid::VisibleRowCount() const {
  int y = RowTop(FTopRow), count = 0;
  for (int r = FTopRow; r < FRowCount && y + RowHeights(r) <= ClientHeight(); ++r) {
    y += RowHeights(r) + FGridLineWidth;
    ++count;
  }
  return count;
}

int TStringGrid::VisibleColCount() const {
  int x = ColLeft(FLeftCol), count = 0;
  for (int c = FLeftCol; c < FColCount && x + ColWidths(c) <= ClientWidth(); ++c) {
    x += ColWidths(c) + FGridLineWidth;
    ++count;
  }
  return count;
}

int TStringGrid::ScrollBarSize() {
  return MulDiv(16, Screen ? Screen->PixelsPerInch() : 96, 96);
}

void TStringGrid::SetScrollBars(TScrollStyle style) {
  FScrollBars = style;
  Invalidate();
}

TRect TStringGrid::ClientRect() const {
  const int bar = ScrollBarSize();
  return TRect(0, 0, std::max(0, Width() - (FShowVert ? bar : 0)),
               std::max(0, Height() - (FShowHorz ? bar : 0)));
}

int TStringGrid::MaxTopRow() const {
  return LastScrollStart([this](int r) { return RowHeights(r); }, FFixedRows, FRowCount, FGridLineWidth,
                         ClientHeight());
}

int TStringGrid::MaxLeftCol() const {
  return LastScrollStart([this](int c) { return ColWidths(c); }, FFixedCols, FColCount, FGridLineWidth,
                         ClientWidth());
}

void TStringGrid::SetBounds(int left, int top, int width, int height) {
  TCustomControl::SetBounds(left, top, width, height);
  UpdateScrollBars();
}

void TStringGrid::Invalidate() {
  UpdateScrollBars();
  TCustomControl::Invalidate();
}

void TStringGrid::InitializeHandle() {
  TCustomControl::InitializeHandle();
  UpdateScrollBars();
}

void TStringGrid::UpdateScrollBars() {
  auto height = [this](int r) { return RowHeights(r); };
  auto width = [this](int c) { return ColWidths(c); };
  const bool allowVert = FScrollBars == ssVertical || FScrollBars == ssBoth;
  const bool allowHorz = FScrollBars == ssHorizontal || FScrollBars == ssBoth;
  const int bar = ScrollBarSize();
  // Each bar takes room from the other direction, so a horizontal bar may call for a vertical one.
  FShowVert = allowVert && !Fits(height, 0, FRowCount, FGridLineWidth, Height());
  FShowHorz = allowHorz && !Fits(width, 0, FColCount, FGridLineWidth, Width() - (FShowVert ? bar : 0));
  if (FShowHorz && allowVert && !FShowVert) {
    FShowVert = !Fits(height, 0, FRowCount, FGridLineWidth, Height() - bar);
  }
  FTopRow = std::min(FTopRow, MaxTopRow());
  FLeftCol = std::min(FLeftCol, MaxLeftCol());
  if (!HandleAllocated()) return;
  if (!FVertBar && FShowVert) {
    FVertBar = new QScrollBar(Qt::Vertical, Handle());
    QObject::connect(FVertBar, &QScrollBar::valueChanged, this, [this](int value) {
      if (!FSyncingBars) SafeCall([&] { SetTopRow(value); });
    });
  }
  if (!FHorzBar && FShowHorz) {
    FHorzBar = new QScrollBar(Qt::Horizontal, Handle());
    QObject::connect(FHorzBar, &QScrollBar::valueChanged, this, [this](int value) {
      if (!FSyncingBars) SafeCall([&] { SetLeftCol(value); });
    });
  }
  const TRect client = ClientRect();
  if (FVertBar) FVertBar->setGeometry(client.Right, 0, bar, client.Height());
  if (FHorzBar) FHorzBar->setGeometry(0, client.Bottom, client.Width(), bar);
  SyncScrollBar(FVertBar, FShowVert, FFixedRows, MaxTopRow(), VisibleRowCount(), FTopRow);
  SyncScrollBar(FHorzBar, FShowHorz, FFixedCols, MaxLeftCol(), VisibleColCount(), FLeftCol);
}

void TStringGrid::SyncScrollBar(QScrollBar *bar, bool shown, int min, int max, int page, int value) {
  if (!bar) return;
  FSyncingBars = true;
  bar->setFocusPolicy(Qt::NoFocus);
  bar->setRange(min, std::max(min, max));
  bar->setPageStep(std::max(1, page));
  bar->setSingleStep(1);
  bar->setValue(value);
  bar->setVisible(shown);
  FSyncingBars = false;
}

void TStringGrid::SetTopRow(int row) {
  FTopRow = std::clamp(row, FFixedRows, MaxTopRow());
  Invalidate();
}

void TStringGrid::SetLeftCol(int col) {
  FLeftCol = std::clamp(col, FFixedCols, MaxLeftCol());
  Invalidate();
}

void TStringGrid::ScrollIntoView() {
  if (FRow < FTopRow) FTopRow = FRow;
  while (FRow >= FTopRow + std::max(1, VisibleRowCount()) && FTopRow < FRow) ++FTopRow;
  if (FCol < FLeftCol) FLeftCol = FCol;
  while (FCol >= FLeftCol + std::max(1, VisibleColCount()) && FLeftCol < FCol) ++FLeftCol;
}

bool TStringGrid::SelectCell(int col, int row) {
  bool canSelect = true;
  if (OnSelectCell) OnSelectCell(this, col, row, canSelect);
  return canSelect;
}

bool TStringGrid::FocusCell(int col, int row) {
  if (col < FFixedCols || row < FFixedRows || col >= FColCount || row >= FRowCount) return false;
  if (!SelectCell(col, row)) return false;
  FCol = col;
  FRow = row;
  ScrollIntoView();
  Invalidate();
  return true;
}

void TStringGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == mbLeft && CanFocus() && !Focused()) SafeCall([this] { SetFocus(); });
  int col, row;
  if (button == mbLeft && MouseToCell(x, y, col, row)) FocusCell(col, row);
  TCustomControl::MouseDown(button, shift, x, y);
}

void TStringGrid::KeyDown(WORD &key, TShiftState shift) {
  TCustomControl::KeyDown(key, shift);
  switch (key) {
    case VK_LEFT:
      FocusCell(FCol - 1, FRow);
      break;
    case VK_RIGHT:
      FocusCell(FCol + 1, FRow);
      break;
    case VK_UP:
      FocusCell(FCol, FRow - 1);
      break;
    case VK_DOWN:
      FocusCell(FCol, FRow + 1);
      break;
    case VK_HOME:
      FocusCell(FCol, FFixedRows);
      break;
    case VK_END:
      FocusCell(FCol, FRowCount - 1);
      break;
    default:
      return;
  }
}

bool TStringGrid::DoMouseWheelDown(TShiftState, const TPoint &) {
  FocusCell(FCol, FRow + 1);
  return true;
}

bool TStringGrid::DoMouseWheelUp(TShiftState, const TPoint &) {
  FocusCell(FCol, FRow - 1);
  return true;
}

void TStringGrid::Paint() {
  TCanvas *c = Canvas();
  c->Brush()->SetColor(Color());
  c->FillRect(TRect(0, 0, Width(), Height()));  // the corner between two scroll bars as well
  const bool focused = Focused();
  for (int row = 0; row < FRowCount; ++row) {
    if (row >= FFixedRows && row < FTopRow) continue;
    const int top = RowTop(row);
    if (top < 0 || top >= ClientHeight()) continue;
    for (int col = 0; col < FColCount; ++col) {
      if (col >= FFixedCols && col < FLeftCol) continue;
      const int left = ColLeft(col);
      if (left < 0 || left >= ClientWidth()) continue;
      const TRect rect = Bounds(left, top, ColWidths(col), RowHeights(row));
      const bool fixed = col < FFixedCols || row < FFixedRows;
      TGridDrawState state = fixed ? gdFixed : 0;
      const bool current = (FOptions & goRowSelect) ? row == FRow : (col == FCol && row == FRow);
      if (!fixed && current) state |= gdSelected | (focused ? gdFocused : 0);
      // Lines run in the gap right of and below each cell.
      if (FGridLineWidth > 0) {
        const bool vert = fixed ? (FOptions & goFixedVertLine) : (FOptions & goVertLine);
        const bool horz = fixed ? (FOptions & goFixedHorzLine) : (FOptions & goHorzLine);
        c->Brush()->SetColor(fixed ? clBtnShadow : clSilver);
        if (vert)
          c->FillRect(TRect(rect.Right, rect.Top, rect.Right + FGridLineWidth, rect.Bottom + FGridLineWidth));
        if (horz)
          c->FillRect(
              TRect(rect.Left, rect.Bottom, rect.Right + FGridLineWidth, rect.Bottom + FGridLineWidth));
      }
      c->Font()->Assign(*Font());
      if (FDefaultDrawing) {
        const bool highlight = (state & gdSelected) && (focused || (FOptions & goDrawFocusSelected));
        c->Brush()->SetColor(fixed ? FFixedColor : highlight ? clHighlight : Color());
        if (highlight) c->Font()->SetColor(clHighlightText);
        c->FillRect(rect);
      }
      DrawCell(col, row, rect, state);
    }
  }
}

void TStringGrid::DrawCell(int col, int row, const TRect &rect, TGridDrawState state) {
  TCanvas *c = Canvas();
  if (FDefaultDrawing) c->TextRect(rect, rect.Left + 2, rect.Top + 2, Cells(col, row));
  if (OnDrawCell) OnDrawCell(this, col, row, rect, state);
}
