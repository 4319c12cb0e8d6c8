// Linux implementation of the special folders and of handing files back to the invoking user.
#include "os/ShellFolders.h"

#include <cerrno>
#include <cstdlib>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "os/FileSystem.h"
#include "rtl/RootPaths.h"
#include "rtl/WinError.h"

namespace {

QString Trimmed(QString path) {
  while (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
  return path;
}

bool IsInsideHome(const QString &path, QString *home) {
  *home = Trimmed(QDir::cleanPath(InvokingUserHome()));
  const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  return !home->isEmpty() && home->size() > 1 && clean.startsWith(*home + u'/');
}

bool InvokingUserIds(uid_t *uid, gid_t *gid) {
  const QByteArray name = InvokingUserName().toLocal8Bit();
  if (name.isEmpty()) return false;
  struct passwd entry {};
  struct passwd *found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwnam_r(name.constData(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
    return false;
  *uid = found->pw_uid;
  *gid = found->pw_gid;
  return true;
}

}  // namespace

QString GetSpecialFolder(int csidl) {
  QString folder;
  switch (csidl & ~CSIDL_FLAG_CREATE) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY:
    case CSIDL_COMMON_DESKTOPDIRECTORY:
      folder = XdgDesktopDir();
      break;
    case CSIDL_PROGRAMS:
      folder = XdgDataHome() + QStringLiteral("/applications");
      break;
    case CSIDL_COMMON_PROGRAMS:
      folder = MachinePath(QStringLiteral("/usr/local/share/applications"));
      break;
    case CSIDL_PERSONAL:
      folder = InvokingUserHome();
      break;
    case CSIDL_APPDATA:
      folder = XdgConfigHome();
      break;
    case CSIDL_LOCAL_APPDATA:
      folder = XdgDataHome();
      break;
    case CSIDL_COMMON_APPDATA:
      folder = MachinePath(QStringLiteral("/var/lib"));
      break;
    case CSIDL_WINDOWS:
      folder = MachinePath(QStringLiteral("/etc"));
      break;
    case CSIDL_PROGRAM_FILES:
    case CSIDL_PROGRAM_FILESX86:
      folder = MachinePath(QStringLiteral("/opt"));
      break;
    default:
      SetLastError(ERROR_FILE_NOT_FOUND);
      return {};
  }
  folder = Trimmed(folder);
  if ((csidl & CSIDL_FLAG_CREATE) && !QFileInfo::exists(folder)) {
    // Made from the root one folder at a time, through no link the user (or another account) put on the
    // way in the home.
    TFolderHandle made;
    if (!made.OpenByParts(folder, true, 0777)) {
      SetLastError(made.ErrorCode() ? ErrnoToWinError(made.ErrorCode()) : ERROR_ACCESS_DENIED);
      return {};
    }
    GiveToInvokingUser(folder);
  }
  SetLastError(ERROR_SUCCESS);
  return folder;
}

bool GiveToInvokingUser(const QString &path) {
  if (::geteuid() != 0) return true;
  uid_t uid = 0;
  gid_t gid = 0;
  QString home;
  if (!IsInsideHome(path, &home) || !InvokingUserIds(&uid, &gid) || uid == 0) return true;
  // Walk down from the home one name at a time with O_NOFOLLOW, so that a link the user put in the
  // place of a folder can never redirect the change to a file outside the home.
  const QString relative = QDir::cleanPath(QFileInfo(path).absoluteFilePath()).mid(home.size() + 1);
  const QStringList names = relative.split(u'/', Qt::SkipEmptyParts);
  int dirFd = ::open(QFile::encodeName(home).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return SetLastErrorFromErrno(), false;
  bool ok = true;
  for (int i = 0; i < names.size() && ok; ++i) {
    const QByteArray name = QFile::encodeName(names[i]);
    // Each name is opened once (the link itself, if it is one) and looked at and changed through that one
    // descriptor, so what is changed is what was looked at, even when the user swaps the name meanwhile.
    const int fd = ::openat(dirFd, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
      if (fd >= 0) ::close(fd);
      ok = false;
      break;
    }
    // What root made here has one name; a file with a second one (a hard link the user made to root's
    // file elsewhere) is not taken.
    const bool soleName = S_ISDIR(st.st_mode) || st.st_nlink == 1;
    if (st.st_uid == 0 && !S_ISLNK(st.st_mode) && soleName &&
        ::fchownat(fd, "", uid, gid, AT_EMPTY_PATH) != 0)
      ok = false;
    if (!ok || i + 1 == names.size()) {
      ::close(fd);
      break;
    }
    if (!S_ISDIR(st.st_mode)) {
      ::close(fd);
      errno = S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR;
      ok = false;
      break;
    }
    ::close(dirFd);
    dirFd = fd;
  }
  if (!ok) SetLastErrorFromErrno();
  if (dirFd >= 0) ::close(dirFd);
  return ok;
}

void *CoTaskMemAlloc(std::size_t size) {
  return std::malloc(size == 0 ? 1 : size);
}

void CoTaskMemFree(void *block) {
  std::free(block);
}
