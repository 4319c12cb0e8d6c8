#include "Tools/PathTools.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include "rtl/RootPaths.h"

namespace PathTools {

namespace {

// Position of the delimiter that ends the folder part, ignoring one trailing delimiter; -1 when none.
qsizetype LastElementDelimiter(const QString &path) {
  const qsizetype searchFrom = path.endsWith(PathDelimiter) ? path.size() - 2 : path.size() - 1;
  return searchFrom < 0 ? -1 : path.lastIndexOf(PathDelimiter, searchFrom);
}

}  // namespace

QString CollapseCurrentFolderSegments(const QString &path) {
  QString result = path;
  const QString dotSegment = QStringLiteral("/./");
  while (result.contains(dotSegment)) result.replace(dotSegment, QStringLiteral("/"));
  return result;
}

QString GetModulePath(quintptr module, bool fullPath) {
  Q_UNUSED(module);  // the program is the only module
  const QString path = CollapseCurrentFolderSegments(QCoreApplication::applicationFilePath());
  return fullPath ? path : GetNamePart(path, true);
}

QString GetModuleFolder(quintptr module, bool trailingBackslash) {
  return GetFolderPart(GetModulePath(module, true), trailingBackslash);
}

QString GetWindowsFolder(bool trailingBackslash) {
  return SetTrailingBackslash(MachinePath(QStringLiteral("/etc")), trailingBackslash);
}

QString AddTrailingBackslash(const QString &path) {
  if (path.isEmpty() || path.endsWith(PathDelimiter)) return path;
  return path + PathDelimiter;
}

QString RemoveTrailingBackslash(const QString &path) {
  if (!path.endsWith(PathDelimiter) || IsRootPath(path)) return path;
  return path.left(path.size() - 1);
}

QString SetTrailingBackslash(const QString &path, bool add) {
  return add ? AddTrailingBackslash(path) : RemoveTrailingBackslash(path);
}

bool IsRootPath(const QString &path) {
  return path == QStringLiteral("/");
}

bool IsDirectoryPath(const QString &path) {
  return !path.isEmpty() && QFileInfo(path).isDir();
}

QString GetFolderPart(const QString &path, bool trailingBackslash) {
  if (path.isEmpty() || IsRootPath(path)) return path;
  QString folder;
  if (path.endsWith(PathDelimiter)) {
    folder = path.left(path.size() - 1);  // "/a/b/" names the folder b: its folder part is "/a/b"
  } else {
    const qsizetype delimiter = path.lastIndexOf(PathDelimiter);
    if (delimiter == 0)
      folder = QStringLiteral("/");
    else if (delimiter > 0)
      folder = path.left(delimiter);
  }
  return SetTrailingBackslash(folder, trailingBackslash);
}

QString GetNamePart(const QString &path, bool keepExtension) {
  QString name = path.mid(LastElementDelimiter(path) + 1);
  if (keepExtension || name.endsWith(PathDelimiter)) return name;
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? name : name.left(dot);
}

}  // namespace PathTools
