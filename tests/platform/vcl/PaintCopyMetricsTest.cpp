// Tests of painting a copy (csPaintCopy is set only while PaintTo paints) and of the window system's
// part sizes (screen, scroll bars) as the layer's controls have them.
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>

#include "VclTestSupport.h"
#include "vcl/StdCtrls.h"

namespace {

using PaintCopyMetricsTest = VclTest;

// Remembers for each paint whether it painted a copy.
class TCopyAwareControl : public TCustomControl {
 public:
  using TCustomControl::TCustomControl;
  std::vector<bool> Copies;

 protected:
  void Paint() override {
    Copies.push_back((ControlState() & csPaintCopy) != 0);
    Canvas()->Brush()->SetColor(clRed);
    Canvas()->FillRect(ClientRect());
  }
};

TEST_F(PaintCopyMetricsTest, PaintToMarksThePaintAsACopyOnlyWhileItLasts) {
  TTestForm form;
  auto *control = new TCopyAwareControl(&form);
  control->SetParent(&form);
  control->SetBounds(10, 10, 40, 30);
  form.Show();
  control->Invalidate();
  ASSERT_TRUE(WaitFor([&] { return !control->Copies.empty(); }));
  EXPECT_FALSE(control->Copies.back());

  QImage image(100, 100, QImage::Format_RGB32);
  image.fill(Qt::black);
  {
    QPainter painter(&image);
    control->PaintTo(&painter, 5, 5);
  }
  EXPECT_TRUE(control->Copies.back());
  EXPECT_EQ(control->ControlState() & csPaintCopy, 0u);
  EXPECT_EQ(image.pixelColor(6, 6), QColor(Qt::red));
  EXPECT_EQ(image.pixelColor(46, 36), QColor(Qt::black));  // clipped to the control's size
  const size_t paints = control->Copies.size();
  control->Invalidate();
  ASSERT_TRUE(WaitFor([&] { return control->Copies.size() > paints; }));
  EXPECT_FALSE(control->Copies.back());
}

TEST_F(PaintCopyMetricsTest, SystemMetricsAreTheScreenAndTheScrollBarsTheControlsShow) {
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
  EXPECT_EQ(GetSystemMetrics(99), 0);

  TTestForm form;
  auto *memo = new TMemo(&form);
  memo->SetParent(&form);
  memo->SetScrollBars(ssBoth);
  form.Show();
  Application->ProcessMessages();
  auto *editor = static_cast<QPlainTextEdit *>(memo->Handle());
  ASSERT_TRUE(editor->verticalScrollBar()->isVisible());
  EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), editor->verticalScrollBar()->width());
  EXPECT_EQ(GetSystemMetrics(SM_CYHSCROLL), editor->horizontalScrollBar()->height());
  EXPECT_GT(GetSystemMetrics(SM_CXVSCROLL), 0);
}

}  // namespace
