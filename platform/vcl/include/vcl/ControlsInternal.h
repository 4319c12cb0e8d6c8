// What the implementation files of Controls.h share with each other; not for use outside this layer.
#pragma once

#include <QEvent>
#include <QWidget>

#include "vcl/Controls.h"

// The native window of a control that paints itself: its paint events become WM_ERASEBKGND and WM_PAINT.
class TVclWidget : public QWidget {
 public:
  TVclWidget(TWinControl *control, QWidget *parent);
  void Detach() { FControl = nullptr; }

 protected:
  void paintEvent(QPaintEvent *) override;

 private:
  TWinControl *FControl;
};

namespace ControlsInternal {

// A message posted to a control's window (PostMessage), delivered from the event loop.
extern const QEvent::Type kPostedMessageEvent;

class TPostedMessage : public QEvent {
 public:
  explicit TPostedMessage(const TMessage &m) : QEvent(kPostedMessageEvent), Message(m) {}
  TMessage Message;
};

// Notes a key's press or release for IsVirtualKeyDown.
void NoteKeyState(WORD key, bool down);

// The control a widget belongs to: the widget's own or its nearest ancestor's; null for none.
TControl *ControlOfWidget(const QWidget *w);

// While it lives, KeyboardStateToShiftState() answers the shift state of the input message being
// dispatched; nested scopes answer the innermost.
class TInputShiftScope {
 public:
  explicit TInputShiftScope(TShiftState shift);
  ~TInputShiftScope();
  TInputShiftScope(const TInputShiftScope &) = delete;
  TInputShiftScope &operator=(const TInputShiftScope &) = delete;

 private:
  TShiftState FShift;
  const TShiftState *FOuter;
};

}  // namespace ControlsInternal
