// Tests of what a hidden window uncovers: the windows below show it as they are now before the caller goes
// on, without the event loop, whatever kind of window was hidden.
#include <QBackingStore>
#include <QImage>
#include <memory>

#include "VclTestSupport.h"
#include "vcl/ExtCtrls.h"

namespace {

using UncoveredRepaintTest = VclTest;

// The colour the window's backing store holds at the point of the window, as the screen is given it.
QRgb StoredPixel(QWidget *window, const QPoint &point) {
  QBackingStore *store = window->backingStore();
  auto *image = store ? dynamic_cast<QImage *>(store->paintDevice()) : nullptr;
  if (!image) return 0;
  const qreal ratio = image->devicePixelRatio();
  return image->pixel(int(point.x() * ratio), int(point.y() * ratio));
}

TEST_F(UncoveredRepaintTest, TheWindowBelowShowsWhatItHoldsNowWhereAHiddenWindowLay) {
  // A window with a painted box on a panel of its own (a window of the window system's own kind, which Qt
  // takes from its backing store unless asked).
  TTestForm below(300, 200);
  below.SetBorderStyle(bsNone);
  below.SetBounds(100, 100, 300, 200);
  auto *panel = new TPanel(&below);
  panel->SetParent(&below);
  panel->SetBounds(20, 20, 120, 100);
  auto *box = new TPaintBox(&below);
  box->SetParent(panel);
  box->SetBounds(10, 10, 100, 80);
  TColor colour = clRed;
  int paints = 0;
  box->OnPaint = [&](TObject *) {
    ++paints;
    box->Canvas()->Brush()->SetColor(colour);
    box->Canvas()->FillRect(box->ClientRect());
  };
  below.Show();
  ASSERT_TRUE(
      WaitFor([&] { return paints > 0 && StoredPixel(below.Handle(), QPoint(60, 60)) == qRgb(255, 0, 0); }));
  Application->ProcessMessages();

  const struct {
    const char *name;
    QRect place;    // on the screen, over the box
    bool qtWindow;  // a window of Qt's own (a message box, a dialog) rather than a form
    bool changed;   // whether the box changed while it was covered
  } cases[] = {
      {"a form", QRect(150, 150, 60, 40), false, true},
      // Nothing asks for a repaint then, but the screen has lost the box's picture where the form lay.
      {"a form over a box that did not change", QRect(150, 150, 60, 40), false, false},
      {"a form that covers only part of the box", QRect(190, 170, 100, 60), false, true},
      {"a window of Qt's own", QRect(150, 150, 60, 40), true, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TTestForm> form;
    std::unique_ptr<QWidget> qtWindow;
    QWidget *cover = nullptr;
    if (c.qtWindow) {
      qtWindow = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint);
      qtWindow->setGeometry(c.place);
      qtWindow->show();
      cover = qtWindow.get();
    } else {
      form = std::make_unique<TTestForm>(c.place.width(), c.place.height());
      form->SetBorderStyle(bsNone);
      form->SetBounds(c.place.x(), c.place.y(), c.place.width(), c.place.height());
      form->Show();
      cover = form->Handle();
    }
    ASSERT_TRUE(WaitFor([&] { return cover->windowHandle() && cover->windowHandle()->isExposed(); }));
    Application->ProcessMessages();
    // While covered the box gets a new colour; the repaint it asks for would wait for the event loop.
    if (c.changed) {
      colour = colour == clRed ? clBlue : clRed;
      box->Invalidate();
    }
    const QRgb now = colour == clRed ? qRgb(255, 0, 0) : qRgb(0, 0, 255);
    paints = 0;
    if (form) {
      form->Hide();
    } else {
      qtWindow->hide();
    }
    EXPECT_GT(paints, 0);
    // The middle of the part of the box that was covered, in the window below (at 100, 100; the box at
    // 30, 30 in it).
    const QPoint uncovered = (c.place & QRect(130, 130, 100, 80)).center() - QPoint(100, 100);
    EXPECT_EQ(StoredPixel(below.Handle(), uncovered), now);
  }
}

}  // namespace
