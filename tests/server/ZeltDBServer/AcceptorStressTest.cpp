// The server program against a crowd of random peers on loopback: connections from many addresses that
// send partial frames, logins of every kind (right, wrong, of each secured method), requests they never
// read, garbage, silence and disconnects, in random order. Throughout, a real login is answered, and the
// server stays within its memory bound.
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <chrono>
#include <csignal>
#include <random>
#include <thread>

#include "RawPeer.h"
#include "TestClient.h"
#include "TestSupport.h"

namespace {

// The server's peak resident size may not pass this (its sanitizers' shadow and quarantine included).
constexpr qint64 kMemoryBound = 320LL << 20;
constexpr int kPeers = 160;
constexpr int kSteps = 3000;
constexpr int kCheckEvery = 750;

const char *const kMethods[] = {"UQ2", "AES", "AES256", "BF", "UQ1", "UU", "Selector", "none"};

class TServerProgram {
 public:
  bool Start(QString &output) {
    const QString folder = testsupport::MakeTempFolder(QStringLiteral("stress"));
    const QString config = folder + QStringLiteral("/ZeltDBServer.conf");
    // Short times and few places for connections waiting to log in, so that the crowd turns over and
    // presses on every limit within the test.
    testsupport::WriteFileBytes(config,
                                "User=tester\nPassword=secret\nListenAddress=127.0.0.1\nDiscovery=no\n"
                                "LocalSocket=no\nLoginTimeout=1500\nFailedLoginDelay=100\nIdleTimeout=2\n"
                                "MaxPendingLogins=16\nMaxPendingLoginsPerAddress=4\n");
    QFile::setPermissions(config, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("BRAMLIND_ROOT"), folder);
    // The address sanitizer's quarantine would hold every freed block for a while; kept small, it shows
    // what the server itself holds.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) +
                           QStringLiteral(":quarantine_size_mb=16:thread_local_quarantine_size_kb=64"));
    FProcess.setProcessEnvironment(environment);
    FProcess.setProcessChannelMode(QProcess::MergedChannels);
    FProcess.start(QStringLiteral(ZELTDB_SERVER_PROGRAM),
                   {QStringLiteral("--config"), config, QStringLiteral("--port"), QStringLiteral("0"),
                    QStringLiteral("--name"), QStringLiteral("STRESS"), QStringLiteral("--data"),
                    folder + QStringLiteral("/data")});
    if (!FProcess.waitForStarted(10000)) return false;
    static const QRegularExpression portLine(QStringLiteral("ZELTDB3-STRESS listening on TCP port (\\d+)"));
    QRegularExpressionMatch match;
    while (!(match = portLine.match(QString::fromUtf8(FOutput))).hasMatch() &&
           FProcess.waitForReadyRead(10000))
      FOutput += FProcess.readAll();
    output = QString::fromUtf8(FOutput);
    if (!match.hasMatch()) return false;
    Port = static_cast<quint16>(match.captured(1).toUInt());
    return true;
  }
  ~TServerProgram() {
    if (FProcess.state() == QProcess::NotRunning) return;
    ::kill(static_cast<pid_t>(FProcess.processId()), SIGTERM);
    FProcess.waitForFinished(20000);
  }
  // Without an event loop the process's end is noticed only when asked for.
  bool Running() { return FProcess.state() == QProcess::Running && !FProcess.waitForFinished(0); }
  qint64 Pid() const { return FProcess.processId(); }
  // What the server wrote; its end when it is gone.
  QString Output() {
    FOutput += FProcess.readAll();
    QString text = QString::fromUtf8(FOutput.right(4000));
    if (!Running()) text += QStringLiteral("\n(exit code %1)").arg(FProcess.exitCode());
    return text;
  }
  quint16 Port = 0;

 private:
  QProcess FProcess;
  QByteArray FOutput;
};

}  // namespace

TEST(AcceptorStressTest, RandomPeersLeaveARealLoginAnsweredAndTheServerWithinItsMemory) {
  TServerProgram server;
  QString output;
  ASSERT_TRUE(server.Start(output)) << output.toStdString();
  const unsigned seed = std::random_device()();
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  std::mt19937 random(seed);
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const auto login = [&]() {
    switch (pick(4)) {
      case 0:
        return TRawPeer::Login(QStringLiteral("tester"), QStringLiteral("secret"));
      case 1:
        return TRawPeer::Login(QStringLiteral("tester"), QStringLiteral("wrong%1").arg(pick(3)));
      case 2:
        return TRawPeer::Login(QStringLiteral("SecuredUserUQ"),
                               QLatin1String(kMethods[pick(std::size(kMethods))]));
      default:
        return TRawPeer::Login(QStringLiteral("SecuredUser"), QStringLiteral("TurmFalkeWinter"));
    }
  };
  QByteArray unread;
  for (uint32_t i = 1; i <= 200; ++i)
    unread += TRawPeer::Frame(nx::msg::ServerStats, nx::TMessageKind::Request, i, QByteArray(), 1);
  std::vector<std::unique_ptr<TRawPeer>> peers(kPeers);
  for (int step = 1; step <= kSteps; ++step) {
    std::this_thread::sleep_for(
        std::chrono::milliseconds(2));  // the crowd turns over as the time to log in runs
    std::unique_ptr<TRawPeer> &peer = peers[static_cast<size_t>(pick(kPeers))];
    if (!peer || peer->Closed()) {
      peer = std::make_unique<TRawPeer>();
      peer->Connect(server.Port, QStringLiteral("127.0.%1.%2").arg(pick(2)).arg(2 + pick(12)));
      continue;
    }
    switch (pick(10)) {
      case 0: {  // a part of a frame
        const QByteArray frame = login();
        peer->WriteSome(frame.left(1 + pick(static_cast<int>(frame.size()) - 1)));
        break;
      }
      case 1:
        peer->WriteSome(login());
        break;
      case 2:  // requests whose replies are never read
        peer->WriteSome(unread);
        break;
      case 3: {  // garbage, now and then the head of a frame that announces a large body
        QByteArray bytes(1 + pick(2000), Qt::Uninitialized);
        for (char &b : bytes) b = static_cast<char>(random());
        if (pick(4) == 0)
          bytes = TRawPeer::Frame(nx::msg::Login, nx::TMessageKind::Request, 1, QByteArray(1 << 20, 'x'))
                      .left(64 << 10);
        peer->WriteSome(bytes);
        break;
      }
      case 4:
        peer.reset();  // gone without a word
        break;
      default:
        break;  // silence
    }
    if (step % kCheckEvery == 0) {
      const bool answered =
          server.Running() &&
          LoginSucceedsWithin(server.Port, 20000, QHostAddress(QStringLiteral("127.0.0.1")));
      ASSERT_TRUE(server.Running()) << "step " << step << ":\n" << server.Output().toStdString();
      EXPECT_TRUE(answered) << "step " << step;
      const qint64 peak = PeakResidentBytes(server.Pid());
      ASSERT_GT(peak, 0);
      EXPECT_LT(peak, kMemoryBound) << "step " << step;
    }
  }
  ASSERT_TRUE(server.Running()) << server.Output().toStdString();
  EXPECT_TRUE(LoginSucceedsWithin(server.Port, 20000, QHostAddress(QStringLiteral("127.0.0.1"))));
}
