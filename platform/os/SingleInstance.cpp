// Linux implementation of the single-instance lock with flock(2) in a private folder.
#include "os/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "rtl/RootPaths.h"
#include "rtl/WinError.h"

namespace {

// A folder that belongs to this process's account and that no other account may open.
bool IsPrivateFolder(const struct stat &st) {
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

bool IsPrivateFolderPath(const QString &path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && IsPrivateFolder(st);
}

// The lock's folder, opened (made with mode 0700 when missing) and checked; -1 with the error code left in
// `error` otherwise.
int OpenLockFolder(const QString &folder, int32_t &error) {
  const QByteArray path = QFile::encodeName(folder);
  QDir().mkpath(QFileInfo(folder).absolutePath());
  if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
    error = ErrnoToWinError(errno);
    return -1;
  }
  const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    error = errno == ENOTDIR || errno == ELOOP ? ERROR_ACCESS_DENIED : ErrnoToWinError(errno);
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !IsPrivateFolder(st)) {
    ::close(fd);
    error = ERROR_ACCESS_DENIED;
    return -1;
  }
  return fd;
}

}  // namespace

QString TSingleInstanceLock::LockFolder(TLockScope scope) {
  if (scope == TLockScope::Machine) return MachinePath(QStringLiteral("/run/bramlind"));
  const QString uid = QString::number(::geteuid());
  if (!BramlindRoot().isEmpty()) return BramlindRoot() + QStringLiteral("/run/user/") + uid;
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (runtime.startsWith(u'/') && IsPrivateFolderPath(runtime)) return QDir::cleanPath(runtime);
  const QString session = QStringLiteral("/run/user/") + uid;
  if (IsPrivateFolderPath(session)) return session;
  return TempFolder() + QStringLiteral("/bramlind-") + uid;
}

QString TSingleInstanceLock::LockFilePath(const QString &name, TLockScope scope) {
  QString safe;
  for (const QChar c : name)
    safe +=
        (c.isLetterOrNumber() && c.unicode() < 128) || c == u'{' || c == u'}' || c == u'-' ? c : QChar(u'_');
  return LockFolder(scope) + QStringLiteral("/") + (safe.isEmpty() ? QStringLiteral("_") : safe) +
         QStringLiteral(".lock");
}

TSingleInstanceLock::TSingleInstanceLock(const QString &name, TLockScope scope) {
  const QString path = LockFilePath(name, scope);
  const int folder = OpenLockFolder(QFileInfo(path).absolutePath(), FError);
  if (folder < 0) {
    SetLastError(FError);
    return;
  }
  // Nothing but a regular file of the account's own is locked: no link is followed and no pipe waited on.
  const int fd = ::openat(folder, QFile::encodeName(QFileInfo(path).fileName()).constData(),
                          O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  const int openError = errno;
  ::close(folder);
  if (fd < 0) {
    FError = openError == ELOOP ? ERROR_ACCESS_DENIED : ErrnoToWinError(openError);
    SetLastError(FError);
    return;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    FError = ERROR_ACCESS_DENIED;
    SetLastError(FError);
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
