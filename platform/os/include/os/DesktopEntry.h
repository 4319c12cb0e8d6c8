// Freedesktop desktop entries and the shell links written as them: a link "X.lnk" becomes the entry
// "X.desktop" (Exec, Path, Icon, Comment = description); a URL target becomes a Link entry.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The keys of the [Desktop Entry] group in file order, values unescaped.
using TDesktopKeys = QList<QPair<QString, QString>>;

QString DesktopValue(const TDesktopKeys &keys, const QString &key);
void SetDesktopValue(TDesktopKeys &keys, const QString &key, const QString &value);

// Whether an entry can hold the value so that it reads back the same: whole UTF-16 text without control
// characters other than line feed, carriage return and tab (which are escaped, as are backslashes and the
// blanks at either end).
bool IsDesktopEntryValue(const QString &value);

// Writes the entry atomically (mode 0755, so that file managers launch it from a desktop folder);
// a file in the invoking user's home then belongs to that user. A key outside the format's letters,
// digits, "-" and bracketed locale, a value that is not an entry value, or an entry larger than
// ReadDesktopEntry accepts writes nothing (ERROR_INVALID_PARAMETER). False with the last error set.
bool WriteDesktopEntry(const QString &path, const TDesktopKeys &keys);
// Reads the [Desktop Entry] group; false for a missing file or one that is not a desktop entry (a pipe,
// device or folder at the name is one, and is not waited on).
bool ReadDesktopEntry(const QString &path, TDesktopKeys *keys);

// The Exec value for a program and its arguments (quoted by the entry's own rules, "%" doubled), and the
// reverse; ParseExec is false for an unbalanced quote.
QString FormatExec(const QStringList &commandLine);
bool ParseExec(const QString &exec, QStringList *commandLine);

// Splits a Windows command-line text into arguments (blanks separate, double quotes group, backslashes
// escape a quote).
QStringList SplitCommandLine(const QString &text);

struct TShellLink {
  QString Target;  // a program path or a URL
  QStringList Arguments;
  QString Description;
  QString WorkingFolder;
  QString IconFile;
  int IconIndex = 0;  // kept for the caller; an entry names its icon by file only
};

// "X.lnk" -> "X.desktop" (any other name gets ".desktop" appended).
QString ShellLinkEntryPath(const QString &linkFileName);
// Writes the link's entry; a name, target, argument, description or folder that an entry cannot hold
// (IsDesktopEntryValue) writes nothing and is ERROR_INVALID_PARAMETER.
bool WriteShellLink(const QString &linkFileName, const TShellLink &link);
bool ReadShellLink(const QString &linkFileName, TShellLink *link);
