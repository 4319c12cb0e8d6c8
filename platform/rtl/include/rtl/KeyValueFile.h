// The one reader of the program's own small settings files of "key=value" lines (the transports'
// configuration, the secret settings, the secured transports' keys, the server's configuration), with the
// one check of whether such a file may be trusted. Written by AtomicFile.h.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// One "key=value" line: its number (from 1), the section it stands in (empty before the first "[section]"
// line), the key with the blanks around it removed, and the value's bytes as they stand after the first "="
// (only a carriage return at its end removed: how to trim or decode it is the caller's format).
struct TKeyValueLine {
  int Number = 0;
  QString Section;
  QString Key;
  QByteArray Value;
};
using TKeyValueLines = QList<TKeyValueLine>;

enum class TKeyValueRead { Read, Missing, Refused, Damaged };

// Reads the file, if it may be trusted, into its lines. The file is opened once (following a link, and
// without waiting on a pipe or device, which is refused by its name) and what was opened is checked:
//  - it is a regular file of at most maxSize bytes, which only its owner may access (mode 0600 or less);
//  - it and the folder it lies in belong to this process's account or to root, and no other account may
//    write that folder.
// Lines: a UTF-8 byte-order mark at the file's start is skipped; a carriage return before a line feed is
// dropped; a blank line and a line whose first character other than a blank is "#" or ";" is a comment;
// "[name]" begins a section (the name without the blanks around it); every other line must be "key=value"
// with a key that is not blank. A blank is white space, a byte-order mark included, the same around a name
// as before a line's first character. Missing: there is no such file (`error` stays empty). With `error` set
// and `lines` untouched: Refused, the file is not trusted or cannot be read; Damaged, it is no regular file
// (a folder, pipe, socket or device stands at its name), is too large or holds a line that is none of these
// (named by its number; a value is never quoted, it may be a secret).
TKeyValueRead ReadKeyValueFile(const QString &path, qint64 maxSize, TKeyValueLines &lines, QString &error);

// The bytes without the blanks (and other white space) at their end.
QByteArray TrimmedEnd(const QByteArray &text);
