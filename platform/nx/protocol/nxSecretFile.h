// Files that hold secrets (passwords, keys) of the database client and server: read only when no one but
// their owner may access them, and written so that no one else ever can.
#pragma once

#include <QByteArray>
#include <QString>

namespace nx {

enum class TSecretFileRead { Read, Missing, Refused };

// Reads the whole file. Missing: there is no such file (`error` stays empty). Refused, with `error` set:
// the group or others may access it, it cannot be read, or it is larger than maxSize bytes. The mode is
// checked on the opened file, so a file swapped in between cannot slip through.
TSecretFileRead ReadSecretFile(const QString &path, qint64 maxSize, QByteArray &content, QString &error);

// Replaces the file with the content, private to its owner (WritePrivateFileAtomically: mode 0600, a
// temporary file beside it renamed over it, a link in the file's place refused), so the old content stays
// whole when writing fails. False with `error` set on failure.
bool WriteSecretFile(const QString &path, const QByteArray &content, QString &error);

}  // namespace nx
