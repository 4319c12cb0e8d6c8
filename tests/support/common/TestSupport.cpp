#include "TestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ftw.h>
#include <linux/fs.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

namespace testsupport {

namespace {

const QString kRootPrefix = QStringLiteral("bramlind-test-");

// Removes the roots of earlier test programs of this account whose process is gone.
void RemoveDeadRoots() {
  static const QRegularExpression name(QStringLiteral("^bramlind-test-(\\d+)-"));
  const QFileInfoList roots =
      QDir(QDir::tempPath())
          .entryInfoList({kRootPrefix + QStringLiteral("*")}, QDir::Dirs | QDir::NoSymLinks);
  for (const QFileInfo &root : roots) {
    const QRegularExpressionMatch m = name.match(root.fileName());
    if (!m.hasMatch() || root.ownerId() != ::getuid()) continue;
    const pid_t pid = static_cast<pid_t>(m.captured(1).toLongLong());
    if (pid <= 0 || (::kill(pid, 0) != 0 && errno == ESRCH)) RemoveTree(root.absoluteFilePath());
  }
}

}  // namespace

TThrowAwayRoot::TThrowAwayRoot()
    : FRoot((RemoveDeadRoots(), QDir::tempPath() + QStringLiteral("/") + kRootPrefix +
                                    QString::number(::getpid()) + QStringLiteral("-XXXXXX"))) {
  FRoot.setAutoRemove(false);
  if (!FRoot.isValid()) return;
  ::setenv("BRAMLIND_ROOT", FRoot.path().toLocal8Bit().constData(), 1);
  ::setenv("SQLITE_TMPDIR", FRoot.path().toLocal8Bit().constData(), 1);
}

TThrowAwayRoot::~TThrowAwayRoot() {
  if (FRoot.isValid() && !RemoveTree(FRoot.path()))
    std::fprintf(stderr, "the test root %s could not be removed\n", qPrintable(FRoot.path()));
}

bool SetImmutable(const QString &path, bool on) {
  // Not blocking: a pipe a test left must not hold the call.
  const int fd =
      ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
  ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return ok;
}

bool RemoveTree(const QString &path) {
  // Immutable files and folders (some tests make them) cannot be removed, nor can anything inside an
  // immutable folder: clear the attribute wherever it can be cleared, then remove.
  SetImmutable(path, false);
  QDirIterator entries(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
  while (entries.hasNext()) {
    entries.next();
    const QFileInfo entry = entries.fileInfo();
    if (!entry.isSymLink() && (entry.isFile() || entry.isDir())) SetImmutable(entries.filePath(), false);
  }
  // Removed by their bytes: Qt reads a name that is not UTF-8 as another name, which it cannot remove.
  const auto removeEntry = [](const char *entry, const struct stat *, int kind, struct FTW *) {
    if (kind == FTW_DP)
      ::rmdir(entry);
    else
      ::unlink(entry);
    return 0;
  };
  ::nftw(QFile::encodeName(path).constData(), removeEntry, 32, FTW_DEPTH | FTW_PHYS);
  return !QFileInfo::exists(path);
}

void DieWithTest(QProcess &process, bool ownGroup, std::function<void()> inChild) {
  // The signal comes when the thread that started the process ends; the tests start theirs from the
  // thread that runs them. A parent gone before the child asked for the signal ends the child at once.
  const pid_t parent = ::getpid();
  process.setChildProcessModifier([parent, ownGroup, inChild = std::move(inChild)] {
    if ((ownGroup && ::setpgid(0, 0) != 0) || ::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 ||
        ::getppid() != parent)
      ::_exit(127);
    if (inChild) inChild();
  });
}

QString TestRoot() {
  return QString::fromLocal8Bit(qgetenv("BRAMLIND_ROOT"));
}

QString MakeTempFolder(const QString &hint) {
  static std::atomic<int> counter{0};
  const QString path = TestRoot() + QStringLiteral("/tmp-%1-%2").arg(hint).arg(counter.fetch_add(1));
  QDir().mkpath(path);
  return path;
}

QByteArray ReadFileBytes(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

void WriteFileBytes(const QString &path, const QByteArray &bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  ASSERT_EQ(f.write(bytes), bytes.size());
}

void SetWriteTime(const QString &path, time_t seconds, long nanoseconds) {
  const timespec times[2] = {{0, UTIME_OMIT}, {seconds, nanoseconds}};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0) << path.toStdString();
}

QByteArray RandomBytes(qsizetype size, quint32 seed) {
  std::vector<quint32> words(size_t(size + 3) / 4);
  QRandomGenerator(seed).fillRange(words.data(), qsizetype(words.size()));
  return QByteArray(reinterpret_cast<const char *>(words.data()), size);
}

QByteArray WriteLargeAndSmallClientFiles(const QString &folder) {
  const QByteArray content = RandomBytes(12 << 20, 20261217u);
  WriteFileBytes(folder + QStringLiteral("/Large.dll"), content);
  WriteFileBytes(folder + QStringLiteral("/Small.dll"), "small");
  return content;
}

QByteArray WithDeclaredEntrySize(QByteArray archive, uint32_t size) {
  auto put = [&archive, size](qsizetype at) {
    for (int i = 0; i < 4; ++i) archive[at + i] = char((size >> (8 * i)) & 0xFF);
  };
  EXPECT_TRUE(archive.startsWith(QByteArray("PK\x03\x04", 4)));
  put(22);  // the local header's uncompressed size
  const qsizetype central = archive.indexOf(QByteArray("PK\x01\x02", 4));
  EXPECT_GT(central, 0);
  if (central > 0) put(central + 24);  // the central header's
  return archive;
}

QByteArray HexBytes(const char *hex) {
  return QByteArray::fromHex(QByteArray(hex).replace(' ', ""));
}

QByteArray DictionarySourceRow(const QString &german, const QString &english) {
  QStringList cells{german, english};
  while (cells.size() < 11) cells << QStringLiteral("-#uq#-");
  return cells.join(u'\t').toUtf8() + "\n";
}

TSilentPort::TSilentPort(int type) : FSocket(::socket(AF_INET, type, 0)) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (FSocket >= 0 && ::bind(FSocket, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0 &&
      ::getsockname(FSocket, reinterpret_cast<sockaddr *>(&address), &length) == 0)
    FPort = ntohs(address.sin_port);
}

TSilentPort::~TSilentPort() {
  if (FSocket >= 0) ::close(FSocket);
}

}  // namespace testsupport
