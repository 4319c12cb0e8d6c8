// The one-message peek of the system tools: it paints a window, but runs no timer.
#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include "Tools/SystemTools.h"

namespace {

class TPaintCounter : public QWidget {
 public:
  int Paints = 0;

 protected:
  void paintEvent(QPaintEvent *) override { ++Paints; }
};

TEST(SystemTools, PeekOneMessageRepaintsWithoutRunningTimers) {
  TPaintCounter widget;
  widget.resize(50, 50);
  widget.show();
  QCoreApplication::processEvents();
  bool timerRan = false;
  QTimer::singleShot(0, [&] { timerRan = true; });
  const int before = widget.Paints;
  widget.update();
  SystemTools::PeekOneMessage(true);
  EXPECT_GT(widget.Paints, before);
  EXPECT_FALSE(timerRan) << "no timer or input event is dispatched";
  QCoreApplication::processEvents();
  EXPECT_TRUE(timerRan);
}

}  // namespace
