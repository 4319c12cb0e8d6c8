// The window manager's frame of a window not yet shown.
#pragma once

#include <QMargins>

class QWidget;

// The frame an X11 window manager will put around the window, which is not shown yet, asked of the manager
// (its frame extents request), waiting for the answer up to the given time; none without such a manager.
QMargins AskWindowFrameMargins(QWidget *window, int milliseconds = 200);
