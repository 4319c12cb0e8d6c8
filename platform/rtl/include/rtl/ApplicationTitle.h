// The application title as the window layer's application object holds it, readable by units that show
// texts without a window (the message box's caption, the error report).
#pragma once

#include <QString>

// Stores the title; the application object calls it whenever its title changes and clears it when it goes.
void PublishApplicationTitle(const QString &title);
// The last title stored; empty when none is.
QString PublishedApplicationTitle();
