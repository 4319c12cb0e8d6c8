// The window manager's frames of the program's windows: asked for before a window is shown, and waited
// for to go when a window is hidden, so that what the window covered is painted again at once.
#pragma once

#include <QMargins>
#include <QObject>
#include <QRect>

class QWidget;

// The frame an X11 window manager will put around the window, which is not shown yet, asked of the manager
// (its frame extents request), waiting for the answer up to the given time; none without such a manager. In
// the window's own pixels (those of its geometry), which Qt scales on a screen of more than 96 DPI.
QMargins AskWindowFrameMargins(QWidget *window, int milliseconds = 200);

// Tells an X11 window manager that the window, not shown yet, may be moved but neither closed, resized,
// maximised nor minimised, so that its frame shows its title and none of those boxes. Nothing without X11.
void OfferMovingOnly(QWidget *window);

// Waits, up to the given time, until an X11 window manager has taken the frame of the window, hidden just
// now, off the screen (it hands the window back to the screen's root as it lets it go). At once for a window
// without a frame, or without X11. Whether the frame is gone.
bool WaitUntilUnframed(QWidget *window, int milliseconds = 300);

// Paints the screen area (in screen coordinates) again in every shown top-level window of the program but
// the one given, from what each window holds now; nothing is taken from a picture painted before.
void RepaintUncovered(const QRect &area, const QWidget *hidden);

// The program's watch over its windows being hidden: whatever hides a window (a form, a message box, the
// busy window, Qt's own dialogs), the windows below it are painted again where it lay before the caller
// goes on, so that a program that works on without its event loop does not leave the hidden window's
// picture on the screen. The window system's exposure of that area would only arrive with the event loop.
class TUncoveredRepaint : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
};
