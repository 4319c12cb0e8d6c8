// The string grid: a grid of text cells painted by the layer, with fixed rows and columns, a current cell,
// owner drawing, cell selection from mouse and keys, and scroll bars.
#pragma once

#include <QPointer>
#include <map>

#include "vcl/Controls.h"
#include "vcl/StdCtrls.h"  // TScrollStyle

using TGridDrawState = unsigned;
constexpr TGridDrawState gdSelected = 1, gdFocused = 2, gdFixed = 4;
using TGridOptions = unsigned;
constexpr TGridOptions goFixedVertLine = 0x1, goFixedHorzLine = 0x2, goVertLine = 0x4, goHorzLine = 0x8,
                       goRangeSelect = 0x10, goDrawFocusSelected = 0x20, goRowSizing = 0x40,
                       goColSizing = 0x80, goRowMoving = 0x100, goColMoving = 0x200, goEditing = 0x400,
                       goTabs = 0x800, goRowSelect = 0x1000, goAlwaysShowEditor = 0x2000,
                       goThumbTracking = 0x4000;

class QScrollBar;

using TDrawCellEvent =
    std::function<void(TObject *Sender, int ACol, int ARow, TRect Rect, TGridDrawState State)>;
using TSelectCellEvent = std::function<void(TObject *Sender, int ACol, int ARow, bool &CanSelect)>;

class TStringGrid : public TCustomControl {
  Q_OBJECT
 public:
  explicit TStringGrid(TComponent *AOwner);
  int ColCount() const { return FColCount; }
  void SetColCount(int value);
  int RowCount() const { return FRowCount; }
  void SetRowCount(int value);
  int FixedCols() const { return FFixedCols; }
  void SetFixedCols(int value);
  int FixedRows() const { return FFixedRows; }
  void SetFixedRows(int value);
  int DefaultColWidth() const { return FDefaultColWidth; }
  void SetDefaultColWidth(int value);
  int DefaultRowHeight() const { return FDefaultRowHeight; }
  void SetDefaultRowHeight(int value);
  int ColWidths(int col) const;
  void SetColWidths(int col, int width);
  int RowHeights(int row) const;
  void SetRowHeights(int row, int height);
  int GridLineWidth() const { return FGridLineWidth; }
  void SetGridLineWidth(int value);
  TGridOptions Options() const { return FOptions; }
  void SetOptions(TGridOptions options);
  bool DefaultDrawing() const { return FDefaultDrawing; }
  void SetDefaultDrawing(bool value) { FDefaultDrawing = value; }
  TColor FixedColor() const { return FFixedColor; }
  void SetFixedColor(TColor color);

  // The current cell; moving there asks OnSelectCell first.
  int Col() const { return FCol; }
  int Row() const { return FRow; }
  void SetCol(int col) { FocusCell(col, FRow); }
  void SetRow(int row) { FocusCell(FCol, row); }
  bool FocusCell(int col, int row);
  int TopRow() const { return FTopRow; }
  void SetTopRow(int row);
  int LeftCol() const { return FLeftCol; }
  void SetLeftCol(int col);
  int VisibleRowCount() const;
  int VisibleColCount() const;

  // A scroll bar shows where the style allows one and the rows (columns) do not all fit; it takes its room
  // from the client area, and moving it scrolls TopRow (LeftCol) without changing the current cell.
  TScrollStyle ScrollBars() const { return FScrollBars; }
  void SetScrollBars(TScrollStyle style);
  bool VertScrollBarShown() const { return FShowVert; }
  bool HorzScrollBarShown() const { return FShowHorz; }
  // Width of a vertical bar (height of a horizontal one) at the screen's pixels per inch.
  static int ScrollBarSize();
  TRect ClientRect() const override;
  void SetBounds(int left, int top, int width, int height) override;
  void Invalidate() override;

  QString Cells(int col, int row) const;
  void SetCells(int col, int row, const QString &text);
  void *Objects(int col, int row) const;
  void SetObjects(int col, int row, void *object);
  // The rectangle of a visible cell in client coordinates; empty for a cell scrolled out of view.
  TRect CellRect(int col, int row) const;
  // The cell under a client point; false (and -1, -1) outside every cell.
  bool MouseToCell(int x, int y, int &col, int &row) const;

  TDrawCellEvent OnDrawCell;
  TSelectCellEvent OnSelectCell;

 protected:
  void Paint() override;
  virtual void DrawCell(int col, int row, const TRect &rect, TGridDrawState state);
  virtual bool SelectCell(int col, int row);
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void KeyDown(WORD &Key, TShiftState Shift) override;
  // The wheel moves the current cell a row down or up.
  bool DoMouseWheelDown(TShiftState Shift, const TPoint &MousePos) override;
  bool DoMouseWheelUp(TShiftState Shift, const TPoint &MousePos) override;
  LRESULT DefaultDlgCode() const override { return DLGC_WANTARROWS; }
  void InitializeHandle() override;

 private:
  void ClampCurrent();
  void DropCellsOutside();
  int ColLeft(int col) const;
  int RowTop(int row) const;
  void ScrollIntoView();
  // The last rows (columns) that still fit below the fixed ones decide how far the grid scrolls.
  int MaxTopRow() const;
  int MaxLeftCol() const;
  void UpdateScrollBars();
  void SyncScrollBar(QScrollBar *bar, bool shown, int min, int max, int page, int value);

  int FColCount = 5, FRowCount = 5, FFixedCols = 1, FFixedRows = 1;
  int FDefaultColWidth = 64, FDefaultRowHeight = 24, FGridLineWidth = 1;
  std::map<int, int> FColWidths, FRowHeights;
  TGridOptions FOptions = goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect;
  bool FDefaultDrawing = true;
  TColor FFixedColor = clBtnFace;
  int FCol = 1, FRow = 1, FTopRow = 1, FLeftCol = 1;
  std::map<std::pair<int, int>, QString> FCells;
  std::map<std::pair<int, int>, void *> FObjects;
  TScrollStyle FScrollBars = ssBoth;
  bool FShowVert = false, FShowHorz = false, FSyncingBars = false;
  QPointer<QScrollBar> FVertBar, FHorzBar;
};
