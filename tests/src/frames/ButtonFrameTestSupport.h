// Fixtures of the button frame tests: a shown form, and mouse input that moves the real cursor (the
// frames ask where it is) before it reaches a frame's window.
#pragma once

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <memory>

#include <gtest/gtest.h>

#include "VclTestStartup.h"
#include "vcl/Forms.h"

class ButtonFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testsupport::StartVclForTest());
    Application->OnException = [this](TObject *, Exception &) { ++Escaped; };
  }
  void TearDown() override {
    Application->OnException = nullptr;
    QApplication::processEvents();
    EXPECT_EQ(Escaped, 0);
  }
  int Escaped = 0;
};

// A form built in code, finished and placed at the screen's corner.
class TButtonTestForm : public TForm {
 public:
  explicit TButtonTestForm(int width = 320, int height = 200) : TForm(nullptr) {
    AfterConstruction();
    SetBounds(0, 0, width, height);
  }
};

// Moves the cursor to a point of the control (client coordinates) and sends the mouse event to the
// window of the control (a graphic control's parent window); `held` are the buttons held during it.
inline void SendMouseAt(TControl *control, QEvent::Type type, const TPoint &client,
                        Qt::MouseButtons held = Qt::NoButton) {
  const TPoint screen = control->ClientToScreen(client);
  QCursor::setPos(screen.X, screen.Y);
  auto *windowed = dynamic_cast<TWinControl *>(control);
  TWinControl *window = windowed ? windowed : control->Parent();
  const TPoint local = window->ScreenToClient(screen);
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent e(type, QPointF(local.X, local.Y), QPointF(screen.X, screen.Y), button, held, Qt::NoModifier);
  QApplication::sendEvent(window->Handle(), &e);
}

inline void SendKeyEvent(QWidget *w, QEvent::Type type, int key, const QString &text = QString(),
                         Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent e(type, key, mods, text);
  QApplication::sendEvent(w, &e);
}

inline void PressKey(QWidget *w, int key, const QString &text = QString(),
                     Qt::KeyboardModifiers mods = Qt::NoModifier) {
  SendKeyEvent(w, QEvent::KeyPress, key, text, mods);
  SendKeyEvent(w, QEvent::KeyRelease, key, text, mods);
}

// A fixture with a form of 400 x 200 that the test fills and shows; Focus gives a control the focus and
// waits until it has it.
class FormFrameTest : public ButtonFrameTest {
 protected:
  void SetUp() override {
    ButtonFrameTest::SetUp();
    Form = std::make_unique<TButtonTestForm>(400, 200);
  }
  void TearDown() override {
    Form.reset();
    ButtonFrameTest::TearDown();
  }
  void Focus(TWinControl *control) {
    control->SetFocus();
    for (int i = 0; i < 500 && !control->Focused(); ++i)
      QApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(control->Focused());
  }
  std::unique_ptr<TButtonTestForm> Form;
};
