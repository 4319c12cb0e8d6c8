#include "TestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>

#include <gtest/gtest.h>

namespace testsupport {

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
