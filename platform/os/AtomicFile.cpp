// Linux implementation of the atomic file write: O_EXCL temporary file, fsync, rename, fsync of the folder.
#include "AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <acl/libacl.h>
#include <fcntl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "PosixAcl.h"
#include "WinError.h"

namespace {

bool WriteAll(int fd, const QByteArray &bytes) {
  const char *p = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= n;
  }
  return true;
}

// Gives the new file the mode, access list and owner of the file it replaces.
bool CopyAttributes(int fd, const QByteArray &oldPath, const struct stat &old) {
  if (::fchmod(fd, old.st_mode & 07777) != 0) return false;
  acl_t acl = ::acl_get_file(oldPath.constData(), ACL_TYPE_ACCESS);
  if (acl) {
    const int rc = ::acl_set_fd(fd, acl);
    const int saved = errno;
    ::acl_free(acl);
    if (rc != 0 && saved != ENOTSUP) {
      errno = saved;
      return false;
    }
  }
  if (::geteuid() == 0 && ::fchown(fd, old.st_uid, old.st_gid) != 0) return false;
  return true;
}

}  // namespace

bool WriteFileAtomically(const QString &path, const QByteArray &bytes, unsigned newFileMode) {
  const QByteArray target = QFile::encodeName(path);
  const QFileInfo info(path);
  const QByteArray folder = QFile::encodeName(info.absolutePath());
  struct stat old {};
  const bool replacing = ::lstat(target.constData(), &old) == 0;
  if (replacing && !S_ISREG(old.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  QByteArray temp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = folder + "/." + QFile::encodeName(info.fileName()) + ".tmp-" +
           QByteArray::number(QRandomGenerator::global()->generate64(), 36);
    fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                replacing ? 0600 : static_cast<mode_t>(newFileMode));
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    SetLastErrorFromErrno();
    return false;
  }
  // A new file takes the folder's default access list, except a private one (no rights for group and
  // others asked), which keeps exactly its mode.
  if (!replacing && (newFileMode & 077) != 0) InheritFolderAcl(QFile::decodeName(temp));
  bool ok = (!replacing || CopyAttributes(fd, target, old)) && WriteAll(fd, bytes) && ::fsync(fd) == 0;
  int saved = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (ok && ::rename(temp.constData(), target.constData()) != 0) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    ::unlink(temp.constData());
    errno = saved;
    SetLastErrorFromErrno();
    return false;
  }
  const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  SetLastError(ERROR_SUCCESS);
  return true;
}
