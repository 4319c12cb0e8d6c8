#include "os/FileSystem.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRandomGenerator>
#include <QStringList>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <pthread.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "rtl/AtomicFile.h"
#include "rtl/WinError.h"

namespace {

QByteArray Native(const QString &name) {
  return QFile::encodeName(name);
}

thread_local TFolderChangeObserver tFolderChangeObserver;

void TellChange(TFolderChange change, const QString &folder, const QString &name) {
  if (tFolderChangeObserver) tFolderChangeObserver(change, folder, name);
}

QString OsText(int code) {
  return QString::fromLocal8Bit(std::strerror(code));
}

QString KindOf(mode_t mode) {
  if (S_ISREG(mode)) return QStringLiteral("file");
  if (S_ISDIR(mode)) return QStringLiteral("folder");
  if (S_ISLNK(mode)) return QStringLiteral("link");
  if (S_ISFIFO(mode)) return QStringLiteral("pipe");
  if (S_ISSOCK(mode)) return QStringLiteral("socket");
  return QStringLiteral("device");
}

// A listed name as text: bytes that are no valid UTF-8 are shown as \xNN.
QString NameText(const char *bytes, bool &isText) {
  // Most names are plain ASCII, which is valid UTF-8 as it stands.
  const char *end = bytes;
  while (*end && static_cast<unsigned char>(*end) < 0x80) ++end;
  if (!*end) {
    isText = true;
    return QString::fromLatin1(bytes, end - bytes);
  }
  const QByteArray raw(bytes);
  const QString decoded = QFile::decodeName(raw);
  isText = QFile::encodeName(decoded) == raw;
  if (isText) return decoded;
  QString shown;
  for (const char c : raw) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80)
      shown += QLatin1Char(c);
    else
      shown += QStringLiteral("\\x") + QString::number(byte, 16).toUpper();
  }
  return shown;
}

void FillInfo(const struct stat &st, QString name, TFileEntryInfo &info) {
  info.Name = std::move(name);
  info.Kind = KindOf(st.st_mode);
  info.IsLink = S_ISLNK(st.st_mode);
  info.IsDirectory = S_ISDIR(st.st_mode);
  info.IsRegular = S_ISREG(st.st_mode);
  info.OwnerWritable = (st.st_mode & S_IWUSR) != 0;
  info.OwnerId = st.st_uid;
  info.Mode = st.st_mode & 07777;
  info.Size = st.st_size;
  info.AllocatedBytes = int64_t(st.st_blocks) * 512;
  info.LinkCount = uint64_t(st.st_nlink);
  info.ModifiedSeconds = st.st_mtim.tv_sec;
  info.ModifiedNanoseconds = st.st_mtim.tv_nsec;
  info.Device = st.st_dev;
}

}  // namespace

bool SplitRelativeName(const QString &relative, QStringList &segments) {
  segments.clear();
  if (relative.startsWith(QLatin1Char('/')) || relative.contains(QChar(0))) return false;
  for (const QString &segment : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    if (segment == QLatin1String(".")) continue;
    if (segment == QLatin1String("..")) return false;
    segments << segment;
  }
  return !segments.isEmpty();
}

TFolderHandle::~TFolderHandle() {
  Close();
}

TFolderHandle::TFolderHandle(TFolderHandle &&other) noexcept
    : FFd(other.FFd),
      FPath(std::move(other.FPath)),
      FErrorCode(other.FErrorCode),
      FErrorText(std::move(other.FErrorText)),
      FBlockingLink(std::move(other.FBlockingLink)) {
  other.FFd = -1;
}

TFolderHandle &TFolderHandle::operator=(TFolderHandle &&other) noexcept {
  if (this != &other) {
    Close();
    FFd = other.FFd;
    FPath = std::move(other.FPath);
    FErrorCode = other.FErrorCode;
    FErrorText = std::move(other.FErrorText);
    FBlockingLink = std::move(other.FBlockingLink);
    other.FFd = -1;
  }
  return *this;
}

void TFolderHandle::Close() {
  if (FFd >= 0) ::close(FFd);
  FFd = -1;
}

void TFolderHandle::ClearError() {
  FErrorCode = 0;
  FErrorText.clear();
  FBlockingLink.clear();
}

bool TFolderHandle::Fail(int code, const QString &what) {
  FErrorCode = code;
  FErrorText = QStringLiteral("%1: %2").arg(what, OsText(code));
  SetLastError(ErrnoToWinError(code));
  return false;
}

bool TFolderHandle::FailLink(const QString &relativeLink, const QString &wanted) {
  FErrorCode = ELOOP;
  FBlockingLink = FullName(relativeLink);
  FErrorText =
      wanted == FBlockingLink
          ? QStringLiteral("%1 is a symbolic link, which is not followed.").arg(wanted)
          : QStringLiteral("The way to %1 leads through the symbolic link %2, which is not followed.")
                .arg(wanted, FBlockingLink);
  SetLastError(ErrnoToWinError(ELOOP));
  return false;
}

QString TFolderHandle::FullName(const QString &relative) const {
  if (relative.isEmpty()) return FPath;
  return FPath == QLatin1String("/") ? FPath + relative : FPath + QLatin1Char('/') + relative;
}

bool TFolderHandle::Open(const QString &path, bool followLinks) {
  Close();
  ClearError();
  QString clean = path;
  while (clean.size() > 1 && clean.endsWith(QLatin1Char('/'))) clean.chop(1);
  FPath = clean;
  if (clean.isEmpty()) return Fail(ENOENT, QStringLiteral("The folder \"\" cannot be opened"));
  if (followLinks) {
    FFd = ::open(Native(clean).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  } else {
    // Every component from the root down, none of them a link.
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    FPath = clean.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QStringLiteral(".");
    FFd = ::open(Native(FPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (FFd >= 0 && !parts.isEmpty()) {
      TFolderHandle folder;
      if (!Walk(parts, folder, false, 0, clean)) {
        Close();
        FPath = clean;
        return false;
      }
      *this = std::move(folder);
      return true;
    }
  }
  if (FFd < 0) {
    const int code = errno;
    struct stat st {};
    if ((code == ELOOP || code == ENOTDIR) && ::lstat(Native(clean).constData(), &st) == 0 &&
        S_ISLNK(st.st_mode)) {
      FErrorCode = ELOOP;
      FBlockingLink = clean;
      FErrorText = QStringLiteral("The folder %1 is a symbolic link, which is not followed.").arg(clean);
      SetLastError(ErrnoToWinError(ELOOP));
      return false;
    }
    return Fail(code, QStringLiteral("The folder %1 cannot be opened").arg(clean));
  }
  return true;
}

bool TFolderHandle::OpenByParts(const QString &path, bool create, uint32_t mode) {
  Close();
  ClearError();
  FPath = path;
  while (FPath.size() > 1 && FPath.endsWith(QLatin1Char('/'))) FPath.chop(1);
  QString link;
  FFd = OpenFolderByParts(FPath, create, mode, &link);
  if (FFd >= 0) return true;
  const int code = errno;
  if (code == ELOOP && !link.isEmpty()) {
    FErrorCode = ELOOP;
    FBlockingLink = link;
    FErrorText =
        link == FPath
            ? QStringLiteral("%1 is a symbolic link, which is not followed.").arg(FPath)
            : QStringLiteral("The way to %1 leads through the symbolic link %2, which is not followed.")
                  .arg(FPath, link);
    SetLastError(ErrnoToWinError(ELOOP));
    return false;
  }
  return Fail(code, create ? QStringLiteral("The folder %1 cannot be created").arg(FPath)
                           : QStringLiteral("The folder %1 cannot be opened").arg(FPath));
}

bool TFolderHandle::Walk(const QStringList &segments, TFolderHandle &folder, bool create, uint32_t mode,
                         const QString &wanted) {
  int current = ::fcntl(FFd, F_DUPFD_CLOEXEC, 0);
  if (current < 0) return Fail(errno, QStringLiteral("The folder %1 cannot be used").arg(FPath));
  QString done;
  for (const QString &segment : segments) {
    const QByteArray name = Native(segment);
    const QString reached = done.isEmpty() ? segment : done + QLatin1Char('/') + segment;
    int next = ::openat(current, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOENT && create) {
      if (::mkdirat(current, name.constData(), mode) != 0 && errno != EEXIST) {
        const int code = errno;
        ::close(current);
        return Fail(code, QStringLiteral("The folder %1 cannot be created").arg(FullName(reached)));
      }
      next = ::openat(current, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (next < 0) {
      const int code = errno;
      struct stat st {};
      const bool isLink =
          ::fstatat(current, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
      ::close(current);
      if (isLink) return FailLink(reached, wanted);
      return Fail(code, QStringLiteral("The folder %1 cannot be opened").arg(FullName(reached)));
    }
    ::close(current);
    current = next;
    done = reached;
  }
  folder.Close();
  folder.FFd = current;
  folder.FPath = FullName(done);
  return true;
}

bool TFolderHandle::OpenFolder(const QString &relative, TFolderHandle &folder, bool create, uint32_t mode) {
  ClearError();
  QStringList segments;
  if (!SplitRelativeName(relative, segments))
    return Fail(EINVAL, QStringLiteral("The name \"%1\" is not a name below %2").arg(relative, FPath));
  return Walk(segments, folder, create, mode, FullName(segments.join(QLatin1Char('/'))));
}

bool TFolderHandle::CreateUniqueFolder(const QString &prefix, TFolderHandle &folder, QString &name) {
  ClearError();
  name.clear();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const QString candidate = prefix + QString::number(QRandomGenerator::system()->generate64(), 36);
    if (candidate.contains(QLatin1Char('/')) || candidate.startsWith(QLatin1Char('.')))
      return Fail(EINVAL, QStringLiteral("The name \"%1\" is not a name below %2").arg(candidate, FPath));
    const QByteArray native = Native(candidate);
    if (::mkdirat(FFd, native.constData(), 0700) != 0) {
      if (errno == EEXIST) continue;
      return Fail(errno, QStringLiteral("The folder %1 cannot be created").arg(FullName(candidate)));
    }
    name = candidate;
    return Walk({candidate}, folder, false, 0700, FullName(candidate));
  }
  return Fail(EEXIST, QStringLiteral("No new folder can be created in %1").arg(FPath));
}

struct TFolderHandle::TParent {
  TFolderHandle Walked;  // open only when the name has folders before its last component
  int Fd = -1;
  QString Path;
};

bool TFolderHandle::OpenParent(const QString &relative, TParent &parent, QByteArray &leaf, bool create,
                               uint32_t mode) {
  ClearError();
  QStringList segments;
  if (!SplitRelativeName(relative, segments))
    return Fail(EINVAL, QStringLiteral("The name \"%1\" is not a name below %2").arg(relative, FPath));
  leaf = Native(segments.takeLast());
  // A name directly in this folder is reached through this folder's own descriptor: a caller that goes
  // through a folder's files one by one opens nothing per file but the file.
  if (segments.isEmpty()) {
    parent.Walked.Close();
    parent.Fd = FFd;
    parent.Path = FPath;
    return true;
  }
  if (!Walk(segments, parent.Walked, create, mode, FullName(relative))) return false;
  parent.Fd = parent.Walked.FFd;
  parent.Path = parent.Walked.FPath;
  return true;
}

bool TFolderHandle::ReadLeaf(const QString &relative, TParent &parent, QByteArray &leaf,
                             TFileEntryInfo &info) {
  if (!OpenParent(relative, parent, leaf)) return false;
  struct stat st {};
  if (::fstatat(parent.Fd, leaf.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return Fail(errno, QStringLiteral("%1 cannot be read").arg(FullName(relative)));
  FillInfo(st, QFile::decodeName(leaf), info);
  return true;
}

bool TFolderHandle::Info(const QString &relative, TFileEntryInfo &info) {
  TParent parent;
  QByteArray leaf;
  return ReadLeaf(relative, parent, leaf, info);
}

bool TFolderHandle::DeleteFile(const QString &relative) {
  TParent parent;
  QByteArray leaf;
  TFileEntryInfo info;
  if (!ReadLeaf(relative, parent, leaf, info)) {
    // Nothing at the name, or a folder on the way that does not exist: no file stands there.
    if (FErrorCode != ENOENT) return false;
    ClearError();
    SetLastError(ERROR_SUCCESS);
    return true;
  }
  if (info.IsDirectory) return Fail(EISDIR, QStringLiteral("%1 cannot be deleted").arg(FullName(relative)));
  if (info.IsRegular && !info.OwnerWritable)
    ::fchmodat(parent.Fd, leaf.constData(), info.Mode | S_IWUSR, AT_SYMLINK_NOFOLLOW);
  if (::unlinkat(parent.Fd, leaf.constData(), 0) != 0 && errno != ENOENT)
    return Fail(errno, QStringLiteral("%1 cannot be deleted").arg(FullName(relative)));
  TellChange(TFolderChange::Removed, FPath, relative);
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool TFolderHandle::RemoveFolder(const QString &relative) {
  TParent parent;
  QByteArray leaf;
  if (!OpenParent(relative, parent, leaf)) return false;
  if (::unlinkat(parent.Fd, leaf.constData(), AT_REMOVEDIR) != 0)
    return Fail(errno, QStringLiteral("The folder %1 cannot be removed").arg(FullName(relative)));
  return true;
}

bool TFolderHandle::MakeWritable(const QString &relative) {
  TParent parent;
  QByteArray leaf;
  TFileEntryInfo info;
  if (!ReadLeaf(relative, parent, leaf, info)) return false;
  if (info.IsLink) return FailLink(relative, FullName(relative));
  const mode_t wanted = info.Mode | S_IWUSR | (info.IsDirectory ? S_IXUSR : 0);
  if (wanted == info.Mode) return true;
  // Never through a link, even one put in the file's place since it was looked at.
  if (::fchmodat(parent.Fd, leaf.constData(), wanted, AT_SYMLINK_NOFOLLOW) != 0)
    return Fail(errno, QStringLiteral("%1 cannot be made writable").arg(FullName(relative)));
  return true;
}

int TFolderHandle::OpenRegularFile(const QString &relative, TFileEntryInfo &info, bool listedRegular) {
  TParent parent;
  QByteArray leaf;
  if (!(listedRegular ? OpenParent(relative, parent, leaf) : ReadLeaf(relative, parent, leaf, info)))
    return -1;
  const QString wanted = FullName(relative);
  auto refuse = [&](const TFileEntryInfo &found) {
    if (found.IsLink) return FailLink(relative, wanted);
    FErrorCode = EINVAL;
    FErrorText = QStringLiteral("%1 is a %2, not a regular file.").arg(wanted, found.Kind);
    SetLastError(ErrnoToWinError(EINVAL));
    return false;
  };
  if (!listedRegular && !info.IsRegular) {
    refuse(info);
    return -1;
  }
  // Not blocking, so that a pipe put in the file's place meanwhile cannot hold the open.
  const int fd =
      ::openat(parent.Fd, leaf.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP) {
      FailLink(relative, wanted);
      return -1;
    }
    Fail(errno, QStringLiteral("%1 cannot be opened").arg(wanted));
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int code = errno;
    ::close(fd);
    Fail(code, QStringLiteral("%1 cannot be read").arg(wanted));
    return -1;
  }
  FillInfo(st, QFile::decodeName(leaf), info);
  if (!info.IsRegular) {
    ::close(fd);
    refuse(info);
    return -1;
  }
  return fd;
}

int TFolderHandle::CreateFile(const QString &relative, uint32_t mode) {
  TParent parent;
  QByteArray leaf;
  if (!OpenParent(relative, parent, leaf)) return -1;
  const int fd =
      ::openat(parent.Fd, leaf.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) Fail(errno, QStringLiteral("%1 cannot be created").arg(FullName(relative)));
  return fd;
}

bool TFolderHandle::WriteNewFile(const QString &relative, const QByteArray &bytes, uint32_t mode,
                                 bool durable) {
  const int fd = CreateFile(relative, mode);
  if (fd < 0) return false;
  for (qsizetype off = 0; off < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.constData() + off, size_t(bytes.size() - off));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int code = errno;
      ::close(fd);
      return Fail(code, QStringLiteral("%1 cannot be written").arg(FullName(relative)));
    }
    off += n;
  }
  if (durable && ::fsync(fd) != 0) {
    const int code = errno;
    ::close(fd);
    return Fail(code, QStringLiteral("%1 cannot be written").arg(FullName(relative)));
  }
  if (::close(fd) != 0) return Fail(errno, QStringLiteral("%1 cannot be written").arg(FullName(relative)));
  if (durable) TellChange(TFolderChange::FileSynced, FPath, relative);
  return true;
}

bool TFolderHandle::ReadSmallFile(const QString &relative, QByteArray &bytes, int64_t maxBytes) {
  bytes.clear();
  TFileEntryInfo info;
  const int fd = OpenRegularFile(relative, info);
  if (fd < 0) return false;
  if (info.Size > maxBytes) {
    ::close(fd);
    return Fail(EFBIG, QStringLiteral("%1 is larger than %2 bytes").arg(FullName(relative)).arg(maxBytes));
  }
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int code = errno;
      ::close(fd);
      return Fail(code, QStringLiteral("%1 cannot be read").arg(FullName(relative)));
    }
    if (n == 0) break;
    if (bytes.size() + n > maxBytes) {
      ::close(fd);
      return Fail(EFBIG, QStringLiteral("%1 is larger than %2 bytes").arg(FullName(relative)).arg(maxBytes));
    }
    bytes.append(buffer, n);
  }
  ::close(fd);
  return true;
}

bool TFolderHandle::TestExclusiveLock(const QString &relative, bool forWriting) {
  TParent parent;
  QByteArray leaf;
  if (!OpenParent(relative, parent, leaf)) return false;
  const int fd =
      ::openat(parent.Fd, leaf.constData(), (forWriting ? O_WRONLY : O_RDWR) | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return Fail(errno, QStringLiteral("%1 cannot be opened").arg(FullName(relative)));
  const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  if (!locked) {
    FErrorCode = EWOULDBLOCK;
    FErrorText = QStringLiteral("%1 is in use by another program.").arg(FullName(relative));
    SetLastError(ERROR_SHARING_VIOLATION);
  }
  return locked;
}

bool TFolderHandle::Rename(const QString &from, const QString &to) {
  TParent parent, other;
  QByteArray fromLeaf, toLeaf;
  if (!OpenParent(from, parent, fromLeaf) || !OpenParent(to, other, toLeaf)) return false;
  if (parent.Path != other.Path)
    return Fail(EXDEV, QStringLiteral("%1 cannot be renamed to %2").arg(FullName(from), FullName(to)));
  if (::renameat(parent.Fd, fromLeaf.constData(), parent.Fd, toLeaf.constData()) != 0)
    return Fail(errno, QStringLiteral("%1 cannot be renamed to %2").arg(FullName(from), FullName(to)));
  TellChange(TFolderChange::Renamed, FPath, to);
  return true;
}

namespace {

// A folder of fewer names is statted by the calling thread alone: handing a helper the work and waking it
// cost about as much as a few dozen look-ups.
constexpr size_t kLeastNamesToShare = 128;
// A shared folder gives each thread about this many names or more: with fewer, the waking of one more
// helper and the slower look-ups of more threads in one folder at once cost more than the helper saves.
constexpr size_t kNamesPerStatThread = 100;
// Beyond this many threads the kernel's look-ups of one folder's names gain little more.
constexpr unsigned kMaxStatThreads = 4;
// The names a thread takes at a time: at most this many, and towards the end about a sixth of those left,
// but no fewer than the least. The listing waits at its end for the names a helper took last; small last
// takes keep that wait short.
constexpr size_t kNamesPerTake = 32;
constexpr size_t kLeastNamesPerTake = 8;

// The processors the process may run on (its affinity, not the machine's count).
unsigned UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

// The status of a folder's names, taken a few at a time by whichever thread comes first: the listing's
// own and its helpers. The listing waits only for names a helper has taken, never for a helper to start:
// on a busy machine a helper that starts late finds nothing left and ends. The work is shared with the
// helpers, so that one that ends after the listing returned still has what it looks at.
struct TStatWork {
  int Folder = -1;
  std::vector<char> Names;  // each ended by its zero byte
  std::vector<size_t> Starts;
  std::vector<struct stat> Status;
  std::vector<char> Found;
  std::atomic<size_t> Next{0};
  std::atomic<size_t> Done{0};

  void Run() {
    const size_t count = Starts.size();
    for (;;) {
      size_t from = Next.load(), to;
      do {
        if (from >= count) return;
        to = std::min(count, from + std::clamp((count - from) / 6, kLeastNamesPerTake, kNamesPerTake));
      } while (!Next.compare_exchange_weak(from, to));
      for (size_t i = from; i < to; ++i)
        Found[i] = ::fstatat(Folder, Names.data() + Starts[i], &Status[i], AT_SYMLINK_NOFOLLOW) == 0;
      if (Done.fetch_add(to - from) + (to - from) == count) Done.notify_all();
    }
  }
};

// The threads that help stat large folders, started as the first such folder is listed and kept for the
// next: a thread started for each listing cost the listing about as much as the look-ups it took over (its
// start on the listing's thread, and its end, which gives its stack back and so interrupts every other
// thread of the process). Each listing offers its work to as many helpers as it wants; a helper that takes
// an offer after the work is done finds nothing left.
class TStatHelpers {
 public:
  static TStatHelpers &Instance() {
    // Never destroyed: its threads wait on it until the process ends.
    static TStatHelpers *helpers = new TStatHelpers;
    return *helpers;
  }

  // Offers `work` to `wanted` helpers and returns at once; fewer take it where fewer threads can be had,
  // or where offers wait untaken already.
  void Offer(const std::shared_ptr<TStatWork> &work, unsigned wanted) {
    unsigned offered = 0;
    {
      const std::lock_guard<std::mutex> lock(FLock);
      while (FThreads < wanted && FThreads < kMaxStatThreads - 1) {
        try {
          std::thread([this] { Serve(); }).detach();
        } catch (const std::system_error &) {
          break;  // no thread to be had: the names are statted by those there are
        }
        ++FThreads;
      }
      for (; offered < std::min(wanted, FThreads) && FOffers.size() < kMaxStatThreads; ++offered)
        FOffers.push_back(work);
    }
    for (unsigned k = 0; k < offered; ++k) FOffered.notify_one();
  }

 private:
  [[noreturn]] void Serve() {
    // A woken helper does not take the processor from the listing that woke it. The scheduler may place it on
    // the listing's own processor (on a virtual machine it often does: processors that sleep there look
    // busy), and a helper of the normal policy would then stop the listing there while it statted much of
    // the folder alone. One of the batch policy waits for its turn instead. Whether the policy could be
    // set does not matter to the listing: a helper that keeps the normal one is as correct, only slower.
    const sched_param param{};
    (void)::pthread_setschedparam(::pthread_self(), SCHED_BATCH, &param);
    for (;;) {
      std::shared_ptr<TStatWork> work;
      {
        std::unique_lock<std::mutex> lock(FLock);
        FOffered.wait(lock, [this] { return !FOffers.empty(); });
        work = std::move(FOffers.front());
        FOffers.pop_front();
      }
      work->Run();
    }
  }

  std::mutex FLock;
  std::condition_variable FOffered;
  std::deque<std::shared_ptr<TStatWork>> FOffers;
  unsigned FThreads = 0;
};

// Room for more items in the vector, growing at least twice as large when it grows.
template <typename T>
void ReserveFor(std::vector<T> &items, size_t more) {
  if (items.capacity() - items.size() < more)
    items.reserve(std::max(items.size() + more, 2 * items.capacity()));
}

}  // namespace

bool TFolderHandle::List(QList<TFileEntryInfo> &entries) {
  ClearError();
  entries.clear();
  // The names are read through the handle's own descriptor from its start, straight into a buffer of this
  // call's (no second descriptor, no directory stream to set up and free). Every other call works relative
  // to the folder and never reads it, so the position this leaves matters to nobody but the next listing.
  if (::lseek(FFd, 0, SEEK_SET) != 0)
    return Fail(errno, QStringLiteral("The folder %1 cannot be listed").arg(FPath));
  // The names first, then each name's status. The status is what costs (a look-up of the name in the
  // kernel each): a large folder's names are statted by several threads at once where the process may run
  // on more than one processor.
  const auto work = std::make_shared<TStatWork>();
  work->Folder = FFd;
  alignas(struct dirent64) char buffer[16384];
  for (;;) {
    const ssize_t filled = ::getdents64(FFd, buffer, sizeof buffer);
    if (filled == 0) break;
    if (filled < 0) return Fail(errno, QStringLiteral("The folder %1 cannot be listed").arg(FPath));
    // Room for every name the buffer can hold (a record is its name, its zero byte and at least 19 bytes
    // more), taken once for the buffer rather than as each name is added.
    ReserveFor(work->Names, size_t(filled));
    ReserveFor(work->Starts, size_t(filled) / 24);
    for (ssize_t at = 0; at < filled;) {
      const auto *entry = reinterpret_cast<const struct dirent64 *>(buffer + at);
      at += entry->d_reclen;
      // An entry without an inode number is a removed one, as the C library's own reading skips it.
      if (entry->d_ino == 0 || std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
        continue;
      work->Starts.push_back(work->Names.size());
      work->Names.insert(work->Names.end(), entry->d_name, entry->d_name + std::strlen(entry->d_name) + 1);
    }
  }
  const size_t count = work->Starts.size();
  work->Status.resize(count);
  work->Found.assign(count, 0);
  // The processors are asked only for a folder large enough to share.
  const size_t threads = count < kLeastNamesToShare
                             ? 1
                             : std::min<size_t>({std::max<size_t>(2, count / kNamesPerStatThread),
                                                 kMaxStatThreads, UsableProcessors()});
  if (threads > 1) TStatHelpers::Instance().Offer(work, unsigned(threads - 1));
  work->Run();
  for (size_t done = work->Done.load(); done != count; done = work->Done.load()) work->Done.wait(done);
  entries.reserve(static_cast<qsizetype>(count));
  for (size_t i = 0; i < count; ++i) {
    if (!work->Found[i]) continue;  // gone meanwhile
    TFileEntryInfo &info = entries.emplaceBack();
    bool isText = true;
    FillInfo(work->Status[i], NameText(work->Names.data() + work->Starts[i], isText), info);
    info.NameIsText = isText;
  }
  return true;
}

bool TFolderHandle::Sync() {
  ClearError();
  if (::fsync(FFd) != 0) return Fail(errno, QStringLiteral("The folder %1 cannot be written").arg(FPath));
  TellChange(TFolderChange::FolderSynced, FPath, QString());
  return true;
}

int64_t TFolderHandle::FreeSpace() {
  ClearError();
  struct statvfs fs {};
  if (::fstatvfs(FFd, &fs) != 0) {
    Fail(errno, QStringLiteral("The free space of %1 cannot be read").arg(FPath));
    return -1;
  }
  // Root may also fill the blocks the file system keeps back for it.
  const uint64_t blocks = ::geteuid() == 0 ? fs.f_bfree : fs.f_bavail;
  return int64_t(blocks * fs.f_frsize);
}

bool TFolderHandle::Space(TFileSystemSpace &space) {
  ClearError();
  struct statvfs fs {};
  if (::fstatvfs(FFd, &fs) != 0)
    return Fail(errno, QStringLiteral("The free space of %1 cannot be read").arg(FPath));
  space.BlockSize = int64_t(fs.f_frsize ? fs.f_frsize : fs.f_bsize);
  space.FreeBlocks = int64_t(::geteuid() == 0 ? fs.f_bfree : fs.f_bavail);
  space.FreeInodes = fs.f_files == 0 ? -1 : int64_t(::geteuid() == 0 ? fs.f_ffree : fs.f_favail);
  return true;
}

namespace {

// The immutable and append-only marks of an open file or folder; 0 where the file system has none.
bool MarkedUnchangeable(int fd) {
  int flags = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) return false;
  return (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
}

}  // namespace

bool TFolderHandle::CanRemove(const QString &relative) {
  TParent parent;
  QByteArray leaf;
  TFileEntryInfo info;
  if (!ReadLeaf(relative, parent, leaf, info)) return false;
  struct statvfs fs {};
  if (::fstatvfs(parent.Fd, &fs) == 0 && (fs.f_flag & ST_RDONLY))
    return Fail(EROFS, QStringLiteral("%1 cannot be deleted").arg(FullName(relative)));
  if (::faccessat(parent.Fd, ".", W_OK | X_OK, AT_EACCESS) != 0)
    return Fail(errno, QStringLiteral("%1 cannot be deleted").arg(FullName(relative)));
  if (MarkedUnchangeable(parent.Fd))
    return Fail(EPERM, QStringLiteral("%1 cannot be deleted").arg(FullName(relative)));
  if (info.IsRegular || info.IsDirectory) {
    const int fd =
        ::openat(parent.Fd, leaf.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
      const bool marked = MarkedUnchangeable(fd);
      ::close(fd);
      if (marked) return Fail(EPERM, QStringLiteral("%1 cannot be deleted").arg(FullName(relative)));
    }
  }
  return true;
}

bool ReadFileEntryInfo(const QString &path, TFileEntryInfo &info, bool followLink) {
  struct stat st {};
  const QByteArray native = Native(path);
  if ((followLink ? ::stat(native.constData(), &st) : ::lstat(native.constData(), &st)) != 0) {
    SetLastErrorFromErrno();
    return false;
  }
  FillInfo(st, QFileInfo(path).fileName(), info);
  SetLastError(ERROR_SUCCESS);
  return true;
}

QString FileSystemTypeName(const QString &path) {
  QString existing = QFileInfo(path).absoluteFilePath();
  while (!existing.isEmpty() && !QFileInfo::exists(existing)) existing = QFileInfo(existing).path();
  struct statfs fs {};
  if (existing.isEmpty() || ::statfs(Native(existing).constData(), &fs) != 0) return {};
  static const struct {
    unsigned long Magic;
    const char *Name;
  } kKinds[] = {{0xEF53, "EXT4"},        {0x58465342, "XFS"},   {0x9123683E, "BTRFS"}, {0x01021994, "TMPFS"},
                {0x4D44, "FAT"},         {0x2011BAB0, "EXFAT"}, {0x5346544E, "NTFS"},  {0x6969, "NFS"},
                {0x794C7630, "OVERLAY"}, {0xFF534D42, "CIFS"},  {0x65735546, "FUSE"},  {0x3153464A, "JFS"}};
  for (const auto &k : kKinds)
    if (static_cast<unsigned long>(fs.f_type) == k.Magic) return QLatin1String(k.Name);
  return QStringLiteral("0x%1").arg(static_cast<unsigned long>(fs.f_type), 0, 16).toUpper();
}

QString FileSystemTypeNameOfDevice(uint64_t device, const QString &path) {
  static QMutex mutex;
  static QHash<uint64_t, QString> known;
  {
    const QMutexLocker lock(&mutex);
    const auto found = known.constFind(device);
    if (found != known.constEnd()) return *found;
  }
  const QString name = FileSystemTypeName(path);
  // A type that could not be read is asked again next time.
  if (!name.isEmpty()) {
    const QMutexLocker lock(&mutex);
    known.insert(device, name);
  }
  return name;
}

uint32_t EffectiveUserId() {
  return ::geteuid();
}

TFolderChangeObserver SetFolderChangeObserver(TFolderChangeObserver observer) {
  std::swap(observer, tFolderChangeObserver);
  return observer;
}
