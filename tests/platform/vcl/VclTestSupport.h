// Fixtures of the window-layer tests: the start-up at 96 pixels per inch on one 1024 x 768 monitor, and
// synthetic input sent straight to a control's native window.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <functional>

#include <gtest/gtest.h>

#include "Forms.h"
#include "VclStartup.h"

class VclTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TVclStartupOptions options;
    options.PixelsPerInch = 96;
    options.Monitors = {{TRect(0, 0, 1024, 768), TRect(0, 0, 1024, 740), true}};
    ASSERT_TRUE(InitializeVcl(options));
    Application->OnException = nullptr;
  }
  void TearDown() override {
    Application->OnException = nullptr;
    Application->ProcessMessages();
  }
};

// A form built in code and finished, at the given client size.
class TTestForm : public TForm {
 public:
  explicit TTestForm(int width = 320, int height = 240) : TForm(nullptr) {
    AfterConstruction();
    SetBounds(0, 0, width, height);
  }
};

// Sends a key press and release to a widget (the control's window or its focus part).
inline void SendKey(QWidget *w, int key, const QString &text = QString(),
                    Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, mods, text);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, mods, text);
  QApplication::sendEvent(w, &release);
}

inline void SendMouse(QWidget *w, QEvent::Type type, const QPoint &pos,
                      Qt::MouseButton button = Qt::LeftButton) {
  const Qt::MouseButtons buttons =
      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
  QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)),
                type == QEvent::MouseMove ? Qt::NoButton : button, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// Runs the event loop until the condition holds or a generous limit passes; returns the condition.
inline bool WaitFor(const std::function<bool()> &condition, int limitMs = 5000) {
  QElapsedTimer t;
  t.start();
  while (!condition()) {
    if (t.elapsed() > limitMs) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}
