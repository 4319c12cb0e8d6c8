// Document file types on the freedesktop side: a shared-mime-info package with the extension's glob for
// each type, and a hidden desktop entry per program whose MimeType= lists the types it opens. The registry
// side (HKEY_CLASSES_ROOT) is written by the caller through the registry store.
#pragma once

#include <QList>
#include <QString>

// The MIME type a registered class gets ("application/x-bramlind-" + the class name in lower case).
QString MimeTypeOfClass(const QString &className);
// The MIME package file of a class and the handler entry of a program.
QString MimePackagePath(const QString &className);
QString MimeHandlerEntryPath(const QString &program);

// Writes the package and adds the type to the program's handler entry. The extension (".xyz") and the
// class name may hold letters, digits, "_", "-" and "." only; anything else is refused (false,
// ERROR_INVALID_NAME), so that no name can become a glob pattern or a path. A program or description the
// handler entry or package cannot hold is refused (ERROR_INVALID_PARAMETER) before anything is written,
// and a handler entry that is not written leaves the package as it was.
bool RegisterMimeFileType(const QString &extension, const QString &className, const QString &description,
                          const QString &program);
// The package names the extension for the class and the program's handler entry lists the type.
bool IsMimeFileTypeRegistered(const QString &extension, const QString &className, const QString &program);

// Starts rebuilding the MIME and desktop databases below the root with update-mime-database and
// update-desktop-database when they are installed, and returns without waiting for them (the shell is told
// that file associations changed and goes on with its own work); the tools run one after the other on a
// thread of their own.
void NotifyFileTypesChanged();
// A tool of the rebuild that did not end with 0: it did not start or did not end within its minute
// (Finished false), or ended with its exit code.
struct TFileTypesToolFailure {
  QString Tool;
  bool Finished = false;
  int ExitCode = 0;
};
// Waits for the rebuild started last and tells which of its tools failed (none: every tool that was
// there ended with 0, or nothing was started).
QList<TFileTypesToolFailure> WaitFileTypesNotified();
