// Linux implementation of the atomic file write: O_EXCL temporary file, fsync, rename, fsync of the folder.
// Access lists are copied as the file system stores them (the extended attributes of the POSIX access and
// default lists), so this layer needs no access-list library.
#include "rtl/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRandomGenerator>
#include <QtEndian>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "rtl/WinError.h"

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

// A stored access list of the kind, read by get(name, buffer, size) (an xattr call on the object); empty
// when it has none or the file system keeps none.
template <typename TGet>
QByteArray ReadList(const char *kind, TGet get) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t size = get(kind, nullptr, 0);
    if (size <= 0) return {};
    QByteArray list(static_cast<qsizetype>(size), Qt::Uninitialized);
    const ssize_t n = get(kind, list.data(), static_cast<size_t>(size));
    if (n >= 0) return list.left(n);
    if (errno != ERANGE) return {};  // ERANGE: it grew meanwhile, ask again
  }
  return {};
}

// The stored access list of the kind of the name in the open folder (never through a link at the name).
QByteArray ReadListAt(int dirFd, const QByteArray &name, const char *kind) {
  const int fd = ::openat(dirFd, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat st {};
  QByteArray list;
  // An object opened with O_PATH is read through its /proc name, which stands for the object itself.
  if (::fstat(fd, &st) == 0 && !S_ISLNK(st.st_mode)) {
    const QByteArray proc = "/proc/self/fd/" + QByteArray::number(fd);
    list = ReadList(kind, [&](const char *k, void *buffer, size_t size) {
      return ::getxattr(proc.constData(), k, buffer, size);
    });
  }
  ::close(fd);
  return list;
}

// Gives the new file the mode, access list and owner of the file it replaces (the name in the folder).
bool CopyAttributes(int fd, int dirFd, const QByteArray &oldName, const struct stat &old) {
  if (::fchmod(fd, old.st_mode & 07777) != 0) return false;
  const QByteArray list = ReadListAt(dirFd, oldName, kAccessList);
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
void InheritFolderList(int fd, int dirFd) {
  QByteArray list = ReadList(kDefaultList, [dirFd](const char *kind, void *buffer, size_t size) {
    return ::fgetxattr(dirFd, kind, buffer, size);
  });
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

// The folder is opened once, and the file, its temporary file, the rename and the sync are all reached
// from it by their names alone: a folder that another account may write, swapped for a link while the
// write runs, cannot send one of them elsewhere.
bool Write(const QString &path, const QByteArray &bytes, unsigned newFileMode, TNewAttributes attributes) {
  const QFileInfo info(path);
  const QByteArray folder = QFile::encodeName(info.absolutePath());
  const QByteArray leaf = QFile::encodeName(info.fileName());
  const int dirFd = OpenFolderByParts(info.absolutePath());
  if (dirFd < 0) {
    SetLastErrorFromErrno();
    return false;
  }
  struct stat old {};
  const bool replacing = ::fstatat(dirFd, leaf.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (replacing && !S_ISREG(old.st_mode)) {
    ::close(dirFd);
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  const bool keepOld = replacing && attributes == TNewAttributes::OfTheOldFile;
  QByteArray temp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = "." + leaf + ".tmp-" + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
    fd = ::openat(dirFd, temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                  keepOld ? 0600 : newFileMode);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    SetLastErrorFromErrno();
    ::close(dirFd);
    return false;
  }
  // A new file takes the folder's default access list, except a private one (no rights for group and
  // others asked), which keeps exactly its mode.
  if (!keepOld && (newFileMode & 077) != 0) InheritFolderList(fd, dirFd);
  bool ok = (!keepOld || CopyAttributes(fd, dirFd, leaf, old)) && WriteAll(fd, bytes) && ::fsync(fd) == 0;
  int saved = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (ok && ::renameat(dirFd, temp.constData(), dirFd, leaf.constData()) != 0) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    ::unlinkat(dirFd, temp.constData(), 0);
    ::close(dirFd);
    errno = saved;
    SetLastErrorFromErrno();
    return false;
  }
  if (TFolderSyncBatch *batch = TFolderSyncBatch::Current()) {
    batch->Add(folder);
  } else if (::fsync(dirFd) != 0 && errno != EINVAL && errno != ENOTSUP && errno != EBADF) {
    // The new content has its name, but it may not be on the disk: the write is not done.
    SetLastErrorFromErrno();
    ::close(dirFd);
    return false;
  }
  ::close(dirFd);
  SetLastError(ERROR_SUCCESS);
  return true;
}

}  // namespace

int OpenFolderByParts(const QString &path, bool create, unsigned mode, QString *blockingLink) {
  if (blockingLink) blockingLink->clear();
  const QByteArray native = QFile::encodeName(path);
  if (!native.startsWith('/')) {
    errno = EINVAL;
    return -1;
  }
  // The parts still to walk, the next one last; a followed link puts the parts of its target in its place.
  QList<QByteArray> parts = native.split('/');
  std::reverse(parts.begin(), parts.end());
  int current = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  QByteArray reached;  // the way walked so far, for the name of a link that stops it
  int followed = 0;
  const auto fail = [&current](int code) {
    ::close(current);
    errno = code;
    return -1;
  };
  if (current < 0) return -1;
  while (!parts.isEmpty()) {
    const QByteArray name = parts.takeLast();
    if (name.isEmpty() || name == ".") continue;
    int next = ::openat(current, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOENT && create && name != "..") {
      if (::mkdirat(current, name.constData(), mode) != 0 && errno != EEXIST) return fail(errno);
      next = ::openat(current, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    }
    if (next < 0) return fail(errno);
    reached += '/' + name;
    struct stat st {};
    if (::fstat(next, &st) != 0 || S_ISDIR(st.st_mode)) {
      const int code = errno;
      ::close(current);
      current = next;
      if (!S_ISDIR(st.st_mode)) return fail(code);
      continue;
    }
    if (!S_ISLNK(st.st_mode)) {
      ::close(next);
      return fail(ENOTDIR);
    }
    // The link and its target are read from the link itself, the owner of its folder from the folder held.
    const uid_t self = ::geteuid();
    struct stat holder {};
    const bool trusted = ::fstat(current, &holder) == 0 && (holder.st_uid == 0 || holder.st_uid == self) &&
                         (st.st_uid == 0 || st.st_uid == self) && ++followed <= 40;
    QByteArray target(4096, Qt::Uninitialized);
    const ssize_t n = trusted ? ::readlinkat(next, "", target.data(), size_t(target.size())) : -1;
    ::close(next);
    if (n <= 0 || n >= target.size()) {
      if (blockingLink) *blockingLink = QFile::decodeName(reached);
      return fail(ELOOP);
    }
    target.truncate(n);
    QList<QByteArray> more = target.split('/');
    std::reverse(more.begin(), more.end());
    parts += more;
    if (target.startsWith('/')) {
      const int top = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (top < 0) return fail(errno);
      ::close(current);
      current = top;
      reached.clear();
    } else {
      reached.truncate(reached.lastIndexOf('/'));
    }
  }
  // The folder itself for reading; one the account may only search is still reached by the names in it.
  const int fd = ::openat(current, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 && errno == EACCES) return current;
  const int code = errno;
  ::close(current);
  errno = code;
  return fd;
}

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
