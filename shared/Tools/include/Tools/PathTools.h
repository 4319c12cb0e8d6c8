// Path helpers on the program's texts: the program's own file and folder, the machine's settings folder,
// trailing delimiters, folder and name parts. The functions keep their product names; "backslash" in a
// name stands for the platform's path delimiter ("/" here), and the root is "/".
#pragma once

#include <QString>
#include <QtGlobal>

namespace PathTools {

constexpr QChar PathDelimiter = QLatin1Char('/');

// Replaces every "/./" by "/" until none is left.
QString CollapseCurrentFolderSegments(const QString &path);

// The module's file (0: the program): the whole path, or with fullPath false only the file name.
QString GetModulePath(quintptr module, bool fullPath);
QString GetModuleFolder(quintptr module, bool trailingBackslash);
// The machine-wide settings folder ("/etc" below the root prefix).
QString GetWindowsFolder(bool trailingBackslash);

QString AddTrailingBackslash(const QString &path);
QString RemoveTrailingBackslash(const QString &path);
QString SetTrailingBackslash(const QString &path, bool add);
bool IsRootPath(const QString &path);
bool IsDirectoryPath(const QString &path);
// The path without its last element ("/a/b" -> "/a", "/a" -> "/", "a" -> ""), delimiter set as asked.
QString GetFolderPart(const QString &path, bool trailingBackslash);
// The last element of the path; without keepExtension the text from its last "." on is cut off.
QString GetNamePart(const QString &path, bool keepExtension);

}  // namespace PathTools
