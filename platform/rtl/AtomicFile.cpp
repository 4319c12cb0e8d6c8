// Linux implementation of the atomic file write: O_EXCL temporary file, fsync, rename, fsync of the folder.
// Access lists are copied as the file system stores them (the extended attributes of the POSIX access and
// default lists), so this layer needs no access-list library.
#include "AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QtEndian>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "WinError.h"

namespace {

constexpr char kAccessList[] = "system.posix_acl_access";
constexpr char kDefaultList[] = "system.posix_acl_default";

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

// The stored access list of the kind at the path (never through a link at its end); empty when it has none
// or the file system keeps none.
QByteArray ReadList(const QByteArray &path, const char *kind) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t size = ::lgetxattr(path.constData(), kind, nullptr, 0);
    if (size <= 0) return {};
    QByteArray list(static_cast<qsizetype>(size), Qt::Uninitialized);
    const ssize_t n = ::lgetxattr(path.constData(), kind, list.data(), static_cast<size_t>(size));
    if (n >= 0) return list.left(n);
    if (errno != ERANGE) return {};  // ERANGE: it grew meanwhile, ask again
  }
  return {};
}

// Gives the new file the mode, access list and owner of the file it replaces.
bool CopyAttributes(int fd, const QByteArray &oldPath, const struct stat &old) {
  if (::fchmod(fd, old.st_mode & 07777) != 0) return false;
  const QByteArray list = ReadList(oldPath, kAccessList);
  if (!list.isEmpty() &&
      ::fsetxattr(fd, kAccessList, list.constData(), static_cast<size_t>(list.size()), 0) != 0 &&
      errno != ENOTSUP)
    return false;
  if (::geteuid() == 0 && ::fchown(fd, old.st_uid, old.st_gid) != 0) return false;
  return true;
}

// Gives a new file the folder's default access list in full, without execute rights, whatever mode it was
// made with. The stored list is little-endian: a 32-bit version (2), then 8-byte entries of tag (16 bits),
// permissions (16 bits, execute in bit 0) and id (32 bits).
void InheritFolderList(int fd, const QByteArray &folder) {
  QByteArray list = ReadList(folder, kDefaultList);
  constexpr qsizetype kHeader = 4, kEntry = 8;
  if (list.size() < kHeader + kEntry || (list.size() - kHeader) % kEntry != 0 ||
      qFromLittleEndian<uint32_t>(list.constData()) != 2)
    return;
  for (qsizetype at = kHeader; at < list.size(); at += kEntry) {
    char *perms = list.data() + at + 2;
    qToLittleEndian<uint16_t>(static_cast<uint16_t>(qFromLittleEndian<uint16_t>(perms) & ~1u), perms);
  }
  ::fsetxattr(fd, kAccessList, list.constData(), static_cast<size_t>(list.size()), 0);
}

// The batch of folder syncs that lives on this thread, if any (TFolderSyncBatch).
thread_local TFolderSyncBatch *tCurrentBatch = nullptr;

// Makes the folder's entries durable; false with errno set when the folder cannot be synced. A folder this
// process may not open for reading, or whose file system cannot sync a folder, has no sync to offer: the
// rename is then as durable as it can be made, and that is not a failure. Any other error (the disk's, no
// descriptor left) is.
bool SyncFolder(const QByteArray &folder) {
  const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return errno == EACCES || errno == EPERM;
  const bool synced = ::fsync(dirFd) == 0 || errno == EINVAL || errno == ENOTSUP;
  const int saved = errno;
  ::close(dirFd);
  errno = saved;
  return synced;
}

enum class TNewAttributes { OfTheOldFile, Private };

bool Write(const QString &path, const QByteArray &bytes, unsigned newFileMode, TNewAttributes attributes) {
  const QByteArray target = QFile::encodeName(path);
  const QFileInfo info(path);
  const QByteArray folder = QFile::encodeName(info.absolutePath());
  struct stat old {};
  const bool replacing = ::lstat(target.constData(), &old) == 0;
  if (replacing && !S_ISREG(old.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  const bool keepOld = replacing && attributes == TNewAttributes::OfTheOldFile;
  QByteArray temp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = folder + "/." + QFile::encodeName(info.fileName()) + ".tmp-" +
           QByteArray::number(QRandomGenerator::global()->generate64(), 36);
    fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                keepOld ? 0600 : newFileMode);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    SetLastErrorFromErrno();
    return false;
  }
  // A new file takes the folder's default access list, except a private one (no rights for group and
  // others asked), which keeps exactly its mode.
  if (!keepOld && (newFileMode & 077) != 0) InheritFolderList(fd, folder);
  bool ok = (!keepOld || CopyAttributes(fd, target, old)) && WriteAll(fd, bytes) && ::fsync(fd) == 0;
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
  if (TFolderSyncBatch *batch = TFolderSyncBatch::Current()) {
    batch->Add(folder);
  } else if (!SyncFolder(folder)) {
    // The new content has its name, but it may not be on the disk: the write is not done.
    SetLastErrorFromErrno();
    return false;
  }
  SetLastError(ERROR_SUCCESS);
  return true;
}

}  // namespace

bool WriteFileAtomically(const QString &path, const QByteArray &bytes, unsigned newFileMode) {
  return Write(path, bytes, newFileMode, TNewAttributes::OfTheOldFile);
}

bool WritePrivateFileAtomically(const QString &path, const QByteArray &bytes) {
  return Write(path, bytes, 0600, TNewAttributes::Private);
}

TFolderSyncBatch::TFolderSyncBatch() : FOuter(tCurrentBatch) {
  tCurrentBatch = this;
}

TFolderSyncBatch::~TFolderSyncBatch() {
  Finish();
  tCurrentBatch = FOuter;
}

TFolderSyncBatch *TFolderSyncBatch::Current() {
  return tCurrentBatch;
}

bool TFolderSyncBatch::Finish() {
  bool synced = true;
  int error = 0;
  for (const QByteArray &folder : std::exchange(FFolders, {}))
    if (!SyncFolder(folder)) {
      synced = false;
      error = errno;
    }
  if (!synced) {
    errno = error;
    SetLastErrorFromErrno();
  }
  return synced;
}
