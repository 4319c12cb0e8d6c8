// Writing a whole file atomically (a temporary file in the same folder, then rename), so that a reader
// never sees half a file and a failed write leaves the old content in place.
#pragma once

#include <QByteArray>
#include <QString>

// Replaces (or creates) the file with the bytes. An existing file keeps its mode, access list and, when
// the caller is root, its owner; a new file gets `newFileMode` (after the umask) and the folder's default
// access list, unless the mode gives group and others nothing: such a private file keeps just its mode. False with the per-thread last error set on failure; the old file is then untouched.
bool WriteFileAtomically(const QString &path, const QByteArray &bytes, unsigned newFileMode = 0644);
