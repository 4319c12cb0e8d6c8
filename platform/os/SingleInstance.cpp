// Linux implementation of the single-instance lock with flock(2).
#include "SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "rtl/RootPaths.h"
#include "rtl/WinError.h"

QString TSingleInstanceLock::LockFilePath(const QString &name) {
  QString safe;
  for (const QChar c : name)
    safe +=
        (c.isLetterOrNumber() && c.unicode() < 128) || c == u'{' || c == u'}' || c == u'-' ? c : QChar(u'_');
  return RuntimeFolder() + QStringLiteral("/") + (safe.isEmpty() ? QStringLiteral("_") : safe) +
         QStringLiteral(".lock");
}

TSingleInstanceLock::TSingleInstanceLock(const QString &name) {
  const QString path = LockFilePath(name);
  QDir().mkpath(QFileInfo(path).absolutePath());
  const int fd =
      ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    FError = SetLastErrorFromErrno();
    return;
  }
  int rc;
  while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (rc != 0) {
    FError = errno == EWOULDBLOCK ? ERROR_ALREADY_EXISTS : ErrnoToWinError(errno);
    SetLastError(FError);
    ::close(fd);
    return;
  }
  FFd = fd;
  SetLastError(ERROR_SUCCESS);
}

TSingleInstanceLock::~TSingleInstanceLock() {
  if (FFd >= 0) ::close(FFd);
}
