// Tests of the progress bar: the range and position rules, stepping, and the painted bar.
#include "VclTestSupport.h"
#include "vcl/ComCtrls.h"

using ProgressBarTest = VclTest;

TEST_F(ProgressBarTest, RangeAndPositionStayConsistent) {
  enum Op { SetMin, SetMax, SetPos, StepIt, StepBy };
  struct Case {
    const char *name;
    std::vector<std::pair<Op, int>> ops;
    int min, max, position;
  };
  const Case cases[] = {
      {"defaults", {}, 0, 100, 0},
      {"position clamped above", {{SetPos, 150}}, 0, 100, 100},
      {"position clamped below", {{SetPos, -5}}, 0, 100, 0},
      {"lower maximum pulls the position", {{SetPos, 80}, {SetMax, 50}}, 0, 50, 50},
      {"maximum below minimum pulls the minimum", {{SetMin, 20}, {SetMax, 10}}, 10, 10, 10},
      {"minimum above maximum pulls the maximum", {{SetMin, 120}}, 120, 120, 120},
      {"raised minimum pushes the position", {{SetPos, 5}, {SetMin, 30}}, 30, 100, 30},
      {"record count as maximum", {{SetMax, 1}, {SetPos, 0}}, 0, 1, 0},
      {"steps of ten", {{StepIt, 0}, {StepIt, 0}, {StepIt, 0}}, 0, 100, 30},
      {"a step past the end starts over", {{SetPos, 95}, {StepIt, 0}}, 0, 100, 0},
      {"a step to the end stays", {{SetPos, 90}, {StepIt, 0}}, 0, 100, 100},
      {"step by stops at the ends", {{StepBy, 70}, {StepBy, 70}}, 0, 100, 100},
      {"step by backwards", {{SetPos, 10}, {StepBy, -30}}, 0, 100, 0},
      {"no overflow near the limits",
       {{SetMax, INT_MAX}, {SetPos, INT_MAX - 1}, {StepBy, INT_MAX}},
       0,
       INT_MAX,
       INT_MAX},
  };
  for (const Case &c : cases) {
    TProgressBar bar(nullptr);
    for (const auto &[op, value] : c.ops) {
      switch (op) {
        case SetMin:
          bar.SetMin(value);
          break;
        case SetMax:
          bar.SetMax(value);
          break;
        case SetPos:
          bar.SetPosition(value);
          break;
        case StepIt:
          bar.StepIt();
          break;
        case StepBy:
          bar.StepBy(value);
          break;
      }
    }
    EXPECT_EQ(bar.Min(), c.min) << c.name;
    EXPECT_EQ(bar.Max(), c.max) << c.name;
    EXPECT_EQ(bar.Position(), c.position) << c.name;
  }
}

TEST_F(ProgressBarTest, PaintsTheDonePartOnly) {
  TTestForm form(300, 100);
  auto *bar = new TProgressBar(&form);
  bar->SetParent(&form);
  bar->SetBounds(0, 0, 202, 17);  // 200 pixels inside the edge
  bar->SetMax(8);
  bar->SetPosition(3);
  EXPECT_EQ(bar->BarRect(), TRect(1, 1, 76, 16));  // 3/8 of 200, truncated

  const QColor fill = ColorToQColor(clHighlight), back = ColorToQColor(bar->Color());
  struct Case {
    bool smooth;
    std::vector<int> filledColumns, emptyColumns;
  };
  // Blocks: 10 pixels wide (two thirds of 15) with two-pixel gaps: 1..10, gap 11..12, 13..22, ...
  const Case cases[] = {{true, {1, 11, 12, 75}, {76, 150, 200}},
                        {false, {1, 10, 13, 22, 73, 75}, {11, 12, 23, 24, 76, 150}}};
  for (const Case &c : cases) {
    bar->SetSmooth(c.smooth);
    const QImage picture = bar->PaintToImage();
    ASSERT_EQ(picture.size(), QSize(202, 17));
    for (int x : c.filledColumns) EXPECT_EQ(QColor(picture.pixel(x, 8)), fill) << c.smooth << " x " << x;
    for (int x : c.emptyColumns) EXPECT_EQ(QColor(picture.pixel(x, 8)), back) << c.smooth << " x " << x;
    EXPECT_NE(QColor(picture.pixel(0, 8)), fill);  // the edge stays
  }

  // An empty range paints no bar.
  bar->SetMin(5);
  bar->SetMax(5);
  EXPECT_EQ(bar->BarRect().Width(), 0);
  const QImage empty = bar->PaintToImage();
  for (int x = 1; x < 201; x += 20) EXPECT_EQ(QColor(empty.pixel(x, 8)), back) << x;
}
