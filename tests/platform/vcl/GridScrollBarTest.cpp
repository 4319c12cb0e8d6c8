// Tests of the string grid's scroll bars: when they show, the room they take from the client area, how far
// they scroll, and that they and the current cell keep TopRow in step.
#include <QScrollBar>

#include "VclTestSupport.h"
#include "vcl/Grids.h"

using GridScrollBarTest = VclTest;

namespace {

QScrollBar *ShownBar(TStringGrid &grid, Qt::Orientation orientation) {
  for (QScrollBar *bar : grid.Handle()->findChildren<QScrollBar *>()) {
    if (bar->orientation() == orientation && bar->isVisibleTo(grid.Handle())) return bar;
  }
  return nullptr;
}

}  // namespace

TEST_F(GridScrollBarTest, BarsShowWhereCellsDoNotFitAndTakeTheirRoom) {
  struct Case {
    const char *name;
    int cols, rows, rowHeight;
    TScrollStyle style;
    bool vert, horz;
    TRect client;
  };
  // A 200 x 100 grid with columns 64 wide and lines of one pixel.
  const Case cases[] = {
      {"everything fits", 2, 4, 20, ssBoth, false, false, TRect(0, 0, 200, 100)},
      {"rows too many", 2, 10, 20, ssBoth, true, false, TRect(0, 0, 184, 100)},
      {"columns too many", 4, 3, 20, ssBoth, false, true, TRect(0, 0, 200, 84)},
      {"the horizontal bar leaves too little height", 4, 4, 22, ssBoth, true, true, TRect(0, 0, 184, 84)},
      {"a vertical bar makes the columns too wide", 3, 10, 20, ssBoth, true, true, TRect(0, 0, 184, 84)},
      {"style without vertical bars", 4, 10, 20, ssHorizontal, false, true, TRect(0, 0, 200, 84)},
      {"style without bars", 4, 10, 20, ssNone, false, false, TRect(0, 0, 200, 100)},
  };
  for (const Case &c : cases) {
    TTestForm form;
    auto *grid = new TStringGrid(&form);
    grid->SetParent(&form);
    grid->SetBounds(0, 0, 200, 100);
    grid->SetScrollBars(c.style);
    grid->SetColCount(c.cols);
    grid->SetRowCount(c.rows);
    grid->SetDefaultColWidth(c.cols == 3 ? 62 : 64);  // 3 x 63 - 1 = 188: fits 200, not 184
    grid->SetDefaultRowHeight(c.rowHeight);
    EXPECT_EQ(grid->VertScrollBarShown(), c.vert) << c.name;
    EXPECT_EQ(grid->HorzScrollBarShown(), c.horz) << c.name;
    EXPECT_EQ(grid->ClientRect(), c.client) << c.name;
    form.Show();
    QScrollBar *vert = ShownBar(*grid, Qt::Vertical), *horz = ShownBar(*grid, Qt::Horizontal);
    EXPECT_EQ(vert != nullptr, c.vert) << c.name;
    EXPECT_EQ(horz != nullptr, c.horz) << c.name;
    if (vert) {
      EXPECT_EQ(vert->geometry(), QRect(c.client.Right, 0, 16, c.client.Height())) << c.name;
    }
    if (horz) {
      EXPECT_EQ(horz->geometry(), QRect(0, c.client.Bottom, c.client.Width(), 16)) << c.name;
    }
    // No cell is drawn or hit under a bar.
    std::vector<TRect> drawn;
    grid->OnDrawCell = [&](TObject *, int, int, TRect rect, TGridDrawState) { drawn.push_back(rect); };
    grid->PaintToImage();
    for (const TRect &r : drawn) {
      EXPECT_LT(r.Left, c.client.Right) << c.name;
      EXPECT_LT(r.Top, c.client.Bottom) << c.name;
    }
    int col = 0, row = 0;
    EXPECT_TRUE(grid->MouseToCell(10, 10, col, row)) << c.name;
    EXPECT_FALSE(grid->MouseToCell(c.client.Right + 2, 10, col, row)) << c.name;
    EXPECT_FALSE(grid->MouseToCell(10, c.client.Bottom + 2, col, row)) << c.name;
    form.Hide();
  }
}

TEST_F(GridScrollBarTest, TheBarAndTheCurrentCellMoveTopRow) {
  TTestForm form;
  auto *grid = new TStringGrid(&form);
  grid->SetParent(&form);
  grid->SetBounds(0, 0, 200, 100);
  grid->SetColCount(2);
  grid->SetRowCount(10);
  grid->SetDefaultRowHeight(20);
  form.Show();
  QScrollBar *bar = ShownBar(*grid, Qt::Vertical);
  ASSERT_NE(bar, nullptr);
  // Below the fixed row 79 pixels are left: three rows of 20 with their lines.
  EXPECT_EQ(grid->VisibleRowCount(), 3);
  EXPECT_EQ(bar->minimum(), 1);
  EXPECT_EQ(bar->maximum(), 7);
  EXPECT_EQ(bar->pageStep(), 3);

  bar->setValue(5);  // as a drag of the bar does
  EXPECT_EQ(grid->TopRow(), 5);
  EXPECT_EQ(grid->Row(), 1);  // scrolling leaves the current cell
  grid->SetTopRow(100);
  EXPECT_EQ(grid->TopRow(), 7);  // no further than the last row at the bottom
  EXPECT_EQ(bar->value(), 7);
  grid->SetTopRow(1);
  WORD key = VK_END;
  grid->Perform(WM_KEYDOWN, key, 0);
  EXPECT_EQ(grid->Row(), 9);
  EXPECT_EQ(grid->TopRow(), 7);
  EXPECT_EQ(bar->value(), 7);
  key = VK_HOME;
  grid->Perform(WM_KEYDOWN, key, 0);
  EXPECT_EQ(grid->TopRow(), 1);
  EXPECT_EQ(bar->value(), 1);

  // Fewer rows: everything fits, the bar goes and the grid is back at the top.
  grid->SetTopRow(6);
  grid->SetRowCount(3);
  EXPECT_EQ(grid->TopRow(), 1);
  EXPECT_FALSE(grid->VertScrollBarShown());
  EXPECT_EQ(ShownBar(*grid, Qt::Vertical), nullptr);
  EXPECT_EQ(grid->ClientWidth(), 200);

  // The bar is as wide as the screen's pixels per inch make it.
  TVclStartupOptions options;
  options.PixelsPerInch = 120;
  options.Monitors = {{TRect(0, 0, 1024, 768), TRect(0, 0, 1024, 740), true}};
  ASSERT_TRUE(InitializeVcl(options));
  EXPECT_EQ(TStringGrid::ScrollBarSize(), 20);
  grid->SetRowCount(10);
  EXPECT_EQ(grid->ClientWidth(), 180);
  options.PixelsPerInch = 96;
  InitializeVcl(options);
  form.Hide();
}
