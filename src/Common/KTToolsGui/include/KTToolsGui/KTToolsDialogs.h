// The two folder dialogs of the shared helper library, drawn by the window layer's exchangeable backend.
#pragma once

#include <QString>

class QObject;

namespace KTTools {

// The window layer's folder dialog (SelectFolderDialog, behind its scripted interface for tests) opened at
// the start folder; the empty text when the user cancels (also without a display: it prints and cancels).
QString BrowseForFolder(const QString &title, QObject *owner, const QString &startFolder);
// The same, at a start folder that may not exist yet: the missing folders are created for the dialog and
// afterwards removed again, each only when it is still empty (so nothing the user put there is lost).
QString BrowseForFolderAt(const QString &title, QObject *owner, const QString &startFolder);

}  // namespace KTTools
