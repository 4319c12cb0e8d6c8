// Synthetic input for tests that drive windows as a person would: keys and mouse events sent straight to a
// widget (a control's window or its focus part), and waiting in the event loop for what they cause.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <functional>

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

// Sees every event the application delivers, to any object, while it lives (it never stops one).
class TEventSpy : public QObject {
 public:
  explicit TEventSpy(std::function<void(QObject *target, QEvent *event)> seen) : FSeen(std::move(seen)) {
    QCoreApplication::instance()->installEventFilter(this);
  }
  ~TEventSpy() override { QCoreApplication::instance()->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject *target, QEvent *event) override {
    FSeen(target, event);
    return false;
  }

 private:
  std::function<void(QObject *, QEvent *)> FSeen;
};
