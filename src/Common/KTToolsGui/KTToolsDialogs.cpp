#include "KTToolsGui/KTToolsDialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include "vcl/Dialogs.h"

namespace KTTools {

QString BrowseForFolder(const QString &title, QObject *owner, const QString &startFolder) {
  return SelectFolderDialog(title, owner, startFolder).value_or(QString());
}

QString BrowseForFolderAt(const QString &title, QObject *owner, const QString &startFolder) {
  QString start = startFolder;
  if (start.size() > 1 && start.endsWith(u'/')) start.chop(1);
  const QStringList pieces = start.split(u'/');
  if (pieces.size() < 2 || !QFileInfo(start).isAbsolute()) return BrowseForFolder(title, owner, start);
  // The folders from the first missing one down to the start folder, top first.
  QStringList created;
  QString prefix;
  for (int i = 1; i < pieces.size(); ++i) {
    prefix += u'/' + pieces[i];
    if (!created.isEmpty() || !QFileInfo(prefix).exists()) created.append(prefix);
  }
  QStringList made;
  for (const QString &folder : created) {
    if (!QDir().mkdir(folder)) break;
    made.append(folder);
  }
  const QString chosen = BrowseForFolder(title, owner, start);
  // Only the folders made here, and only while still empty: whatever the user put there stays.
  for (auto it = made.crbegin(); it != made.crend(); ++it) QDir().rmdir(*it);
  return chosen;
}

}  // namespace KTTools
