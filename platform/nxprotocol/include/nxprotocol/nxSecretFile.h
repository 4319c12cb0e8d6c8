// Files that hold secrets (passwords, keys) of the database client and server, written so that no one but
// their owner can access them (ReadKeyValueFile reads them only when that still holds).
#pragma once

#include <QByteArray>
#include <QString>

namespace nx {

// Replaces the file with the content, private to its owner (WritePrivateFileAtomically: mode 0600, a
// temporary file beside it renamed over it, a link in the file's place refused), so the old content stays
// whole when writing fails. False with `error` set on failure.
bool WriteSecretFile(const QString &path, const QByteArray &content, QString &error);

}  // namespace nx
