// Fixtures shared by the tests: every test program runs inside its own throw-away BRAMLIND_ROOT.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <ctime>
#include <functional>
#include <ostream>

class QProcess;

namespace testsupport {

// The throw-away root of one test program, made by its main below the machine's temporary folder and named
// with the program's process id: BRAMLIND_ROOT and SQLite's temporary folder point at it. It is removed
// when the program ends, immutable files included; the roots of earlier programs that died without
// removing theirs (a sanitizer's abort, a time-out's kill) are removed when the next one starts.
class TThrowAwayRoot {
 public:
  TThrowAwayRoot();
  ~TThrowAwayRoot();
  TThrowAwayRoot(const TThrowAwayRoot &) = delete;
  TThrowAwayRoot &operator=(const TThrowAwayRoot &) = delete;
  bool IsValid() const { return FRoot.isValid(); }
  QString Path() const { return FRoot.path(); }

 private:
  QTemporaryDir FRoot;
};

// Sets or clears a file's immutable attribute (which not even root can write past); false when the file
// system or the account cannot.
bool SetImmutable(const QString &path, bool on);

// Removes a folder and everything below it, clearing immutable attributes first; true when it is gone.
bool RemoveTree(const QString &path);

// Makes a program the test starts die with the test program (SIGKILL on the parent's death), so that a test
// program that aborts or is killed leaves no server or tool running; with ownGroup, the program also starts
// a process group of its own (which the test can end whole); inChild, where given, runs in the child after
// that, before the program is executed. Call before starting the process.
void DieWithTest(QProcess &process, bool ownGroup = false, std::function<void()> inChild = {});

// The throw-away root the test program runs in (set as BRAMLIND_ROOT before any test starts).
QString TestRoot();

// A fresh, empty folder below the test root, unique within the run.
QString MakeTempFolder(const QString &hint = QStringLiteral("t"));

// Reads and writes whole files as bytes; a failed write fails the calling test.
QByteArray ReadFileBytes(const QString &path);
void WriteFileBytes(const QString &path, const QByteArray &bytes);

// Sets a file's write time (its access time stays); a failure fails the calling test.
void SetWriteTime(const QString &path, time_t seconds, long nanoseconds = 0);

// Bytes from a random generator of the given seed: the same for the same seed, and not made smaller by
// compression.
QByteArray RandomBytes(qsizetype size, quint32 seed);

// A client image's source folder of two files: "Large.dll", 12 MiB of random bytes (its archive is larger
// than an archive kept in memory), and "Small.dll". Returns the large file's content.
QByteArray WriteLargeAndSmallClientFiles(const QString &folder);

// A ZIP archive of one entry with the entry's uncompressed size changed to a lie, in the local and the
// central header alike: the archive stays consistent and only its data betrays it.
QByteArray WithDeclaredEntrySize(QByteArray archive, uint32_t size);

// The bytes that hexadecimal digits stand for; spaces may group them ("4E415641 01000000").
QByteArray HexBytes(const char *hex);

// One row of a dictionary source file: the German cell, the English one, and "-#uq#-" (no translation) in the
// nine other languages' cells, tab-separated and ended by a line break.
QByteArray DictionarySourceRow(const QString &german, const QString &english = QStringLiteral("-#uq#-"));

// A loopback port held for as long as the object lives, without listening (TCP) or answering (UDP), and
// without address sharing: no server of another test running at the same time can take it. The type is
// the socket type (SOCK_STREAM, SOCK_DGRAM); Port() is 0 when none could be held.
class TSilentPort {
 public:
  explicit TSilentPort(int type);
  ~TSilentPort();
  TSilentPort(const TSilentPort &) = delete;
  TSilentPort &operator=(const TSilentPort &) = delete;
  int Port() const { return FPort; }

 private:
  int FSocket;
  int FPort = 0;
};

}  // namespace testsupport

// Readable failure messages for Qt's text types.
inline void PrintTo(const QString &text, std::ostream *os) {
  *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QByteArray &bytes, std::ostream *os) {
  *os << '"' << bytes.toStdString() << '"';
}
inline void PrintTo(const QStringList &list, std::ostream *os) {
  *os << '{';
  for (qsizetype i = 0; i < list.size(); ++i) *os << (i ? ", \"" : "\"") << list[i].toStdString() << '"';
  *os << '}';
}
