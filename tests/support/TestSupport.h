// Fixtures shared by the tests: every test program runs inside its own throw-away BRAMLIND_ROOT.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <ostream>

namespace testsupport {

// The throw-away root the test program runs in (set as BRAMLIND_ROOT before any test starts).
QString TestRoot();

// A fresh, empty folder below the test root, unique within the run.
QString MakeTempFolder(const QString &hint = QStringLiteral("t"));

// Reads and writes whole files as bytes; a failed write fails the calling test.
QByteArray ReadFileBytes(const QString &path);
void WriteFileBytes(const QString &path, const QByteArray &bytes);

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
