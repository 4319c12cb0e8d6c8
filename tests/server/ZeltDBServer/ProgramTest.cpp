// The ZeltDBServer program as a child process: settings from its 0600 file and the command line, a
// session over loopback, a clean end on SIGTERM, and a refused start that names its reason's file.
#include <fcntl.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include "TestClient.h"
#include "TestSupport.h"

namespace {

// Starts the program as the server `name` from its configuration `config`, with its data below `folder`,
// and reads what it writes up to the line that names its TCP port: that port, or 0 when the line did not
// come (`output` holds what it wrote).
quint16 StartProgram(QProcess &server, const QString &name, const QString &config, const QString &folder,
                     QByteArray &output) {
  server.setProgram(QStringLiteral(ZELTDB_SERVER_PROGRAM));
  server.setProcessChannelMode(QProcess::MergedChannels);
  server.setArguments({QStringLiteral("--config"), config, QStringLiteral("--port"), QStringLiteral("0"),
                       QStringLiteral("--name"), name, QStringLiteral("--data"),
                       folder + QStringLiteral("/data")});
  server.start();
  if (!server.waitForStarted(10000)) return 0;
  const QRegularExpression portLine(QStringLiteral("ZELTDB3-%1 listening on TCP port (\\d+)").arg(name));
  QRegularExpressionMatch match;
  while (!(match = portLine.match(QString::fromUtf8(output))).hasMatch() && server.waitForReadyRead(10000))
    output += server.readAll();
  return match.hasMatch() ? static_cast<quint16>(match.captured(1).toUInt()) : 0;
}

}  // namespace

TEST(ProgramTest, ServesFromItsConfigurationAndStopsOnSigterm) {
  const QString folder = testsupport::MakeTempFolder(QStringLiteral("prog"));
  const QString config = folder + QStringLiteral("/ZeltDBServer.conf");
  testsupport::WriteFileBytes(config,
                              "User=child\nPassword=child-secret\nListenAddress=127.0.0.1\nDiscovery=no\n");
  QFile::setPermissions(config, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

  QProcess server;
  testsupport::DieWithTest(server);
  QByteArray output;
  const quint16 port = StartProgram(server, QStringLiteral("CHILD"), config, folder, output);
  ASSERT_NE(port, 0) << output.toStdString();

  TTestClient client;
  ASSERT_TRUE(client.ConnectTcp(port));
  ASSERT_EQ(client.Login(QStringLiteral("child"), QStringLiteral("child-secret")), 0);
  EXPECT_EQ(client.Rows(QStringLiteral("SYS"), QStringLiteral("SELECT * FROM \"###Info\"")).size(), 3);

  ::kill(static_cast<pid_t>(server.processId()), SIGTERM);
  ASSERT_TRUE(server.waitForFinished(20000));
  EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(server.exitCode(), 0);
  output += server.readAll();
  EXPECT_FALSE(output.contains("child-secret")) << "the password is never written out";
  EXPECT_FALSE(QFile::exists(nx::LocalSocketFolder() + QStringLiteral("/ZELTDB3-CHILD")))
      << "the socket is removed";
}

TEST(ProgramTest, RefusesAnUnsafeConfigurationFile) {
  const QString config = testsupport::MakeTempFolder(QStringLiteral("prog")) + QStringLiteral("/open.conf");
  testsupport::WriteFileBytes(config, "Password=open-secret\n");
  QFile::setPermissions(config, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
  QProcess server;
  testsupport::DieWithTest(server);
  server.start(QStringLiteral(ZELTDB_SERVER_PROGRAM), {QStringLiteral("--config"), config});
  ASSERT_TRUE(server.waitForFinished(20000));
  EXPECT_EQ(server.exitCode(), 2);
  const QByteArray err = server.readAllStandardError();
  EXPECT_TRUE(err.contains("0600")) << err.toStdString();
  EXPECT_FALSE(err.contains("open-secret"));
}

TEST(ProgramTest, RefusesToStartOnFilesItCannotTrustOrUseAndNamesThem) {
  struct Case {
    const char *name;
    std::function<QString(const QString &root)> prepare;  // gives the file the message must name
    int exitCode;
    const char *told;
  };
  const Case cases[] = {
      {"empty database file",
       [](const QString &root) {
         const QString path = root + QStringLiteral("/data/SYS.db");
         testsupport::WriteFileBytes(path, QByteArray());
         return path;
       },
       1, "is empty"},
      {"secrets file of another account",
       [](const QString &root) {
         const QString path = root + QStringLiteral("/etc/zeltdb3/secured-transports.conf");
         testsupport::WriteFileBytes(path, "# keys\n");
         QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
         EXPECT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
         return path;
       },
       2, "not trusted"},
  };
  for (const Case &c : cases) {
    // A root of its own, so that the files spoilt here reach no other server.
    const QString root = testsupport::MakeTempFolder(QStringLiteral("progroot"));
    const QString named = c.prepare(root);
    QProcess server;
    testsupport::DieWithTest(server);
    testsupport::DieWithTest(server);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("BRAMLIND_ROOT"), root);
    server.setProcessEnvironment(environment);
    server.start(QStringLiteral(ZELTDB_SERVER_PROGRAM),
                 {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--listen"),
                  QStringLiteral("127.0.0.1"), QStringLiteral("--local-socket"), QStringLiteral("no"),
                  QStringLiteral("--discovery"), QStringLiteral("no"), QStringLiteral("--data"),
                  root + QStringLiteral("/data")});
    ASSERT_TRUE(server.waitForFinished(20000)) << c.name;
    EXPECT_EQ(server.exitCode(), c.exitCode) << c.name;
    const QByteArray err = server.readAllStandardError();
    EXPECT_TRUE(err.contains(QFile::encodeName(named))) << c.name << ": " << err.toStdString();
    EXPECT_TRUE(err.contains(c.told)) << c.name << ": " << err.toStdString();
  }
}

// The command line as the program answers it: help on standard output and exit code 0; a bad command line
// named on standard error with exit code 2, before anything is started.
TEST(ProgramTest, AnswersItsCommandLine) {
  struct Case {
    QStringList args;
    int exitCode;
    const char *out;  // the start of standard output; empty: nothing is written there
    const char *err;  // all of standard error
  };
  const auto s = [](const char *text) { return QString::fromLatin1(text); };
  const Case cases[] = {
      {{s("--help")},
       0,
       "Usage: ZeltDBServer [options]\nThe database server of the Bramlind client setup.\n",
       ""},
      {{s("-h")}, 0, "Usage: ZeltDBServer [options]\n", ""},
      {{s("--bogus")}, 2, "", "ZeltDBServer: Unknown option '--bogus' (see --help)\n"},
      {{s("--port")}, 2, "", "ZeltDBServer: --port needs a value\n"},
      {{s("--port=x")}, 2, "", "ZeltDBServer: Bad value for the setting 'Port'\n"},
  };
  for (const Case &c : cases) {
    QProcess server;
    testsupport::DieWithTest(server);
    testsupport::DieWithTest(server);
    server.start(QStringLiteral(ZELTDB_SERVER_PROGRAM), c.args);
    ASSERT_TRUE(server.waitForFinished(20000)) << c.args.join(u' ').toStdString();
    EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.exitCode(), c.exitCode) << c.args.join(u' ').toStdString();
    const QByteArray out = server.readAllStandardOutput();
    EXPECT_TRUE(*c.out ? out.startsWith(c.out) : out.isEmpty()) << c.args.join(u' ').toStdString();
    EXPECT_EQ(server.readAllStandardError(), QByteArray(c.err)) << c.args.join(u' ').toStdString();
  }
}

// A test program that dies (a sanitizer's abort, a time-out's kill) takes the servers it started with it,
// and the next test program removes the root it left, immutable files included. The dying program is this
// one, run again for the case below.
namespace {

bool ProcessIsGone(qint64 pid) {
  // An orphan nobody reaps stays a zombie: gone all the same.
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return true;
  const QByteArray line = stat.readAll();
  const qsizetype end = line.lastIndexOf(')');
  return end > 0 && line.mid(end + 2, 1) == "Z";
}

}  // namespace

TEST(ProgramTest, DISABLED_DiesWithAServerRunning) {
  QProcess server;
  testsupport::DieWithTest(server);
  server.setProcessChannelMode(QProcess::MergedChannels);
  server.start(
      QStringLiteral(ZELTDB_SERVER_PROGRAM),
      {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1"),
       QStringLiteral("--local-socket"), QStringLiteral("no"), QStringLiteral("--discovery"),
       QStringLiteral("no"), QStringLiteral("--data"), testsupport::TestRoot() + QStringLiteral("/data")});
  ASSERT_TRUE(server.waitForStarted(10000));
  QByteArray output;
  while (!output.contains("listening on TCP port") && server.waitForReadyRead(20000))
    output += server.readAll();
  ASSERT_TRUE(output.contains("listening on TCP port")) << output.toStdString();
  const QString stuck = testsupport::TestRoot() + QStringLiteral("/stuck/file");
  testsupport::WriteFileBytes(stuck, "x");
  const bool immutable = testsupport::SetImmutable(stuck, true);
  std::printf("server %s immutable %d\n", qPrintable(QString::number(server.processId())), immutable ? 1 : 0);
  std::fflush(stdout);
  std::abort();
}

TEST(ProgramTest, AProgramThatDiesTakesItsServersAndItsRootWithIt) {
  const QString temp = testsupport::MakeTempFolder(QStringLiteral("machine-tmp"));
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("TMPDIR"), temp);
  environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0:handle_abort=0"));
  const auto runSelf = [&environment](const QString &filter) {
    auto self = std::make_unique<QProcess>();
    testsupport::DieWithTest(*self);
    self->setProcessEnvironment(environment);
    self->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_also_run_disabled_tests"),
                                                          QStringLiteral("--gtest_filter=") + filter});
    EXPECT_TRUE(self->waitForFinished(60000));
    return self;
  };
  const auto dying = runSelf(QStringLiteral("ProgramTest.DISABLED_DiesWithAServerRunning"));
  EXPECT_FALSE(dying->exitStatus() == QProcess::NormalExit && dying->exitCode() == 0);
  const QByteArray output = dying->readAllStandardOutput();
  static const QRegularExpression told(QStringLiteral("server (\\d+) immutable ([01])"));
  const QRegularExpressionMatch match = told.match(QString::fromLatin1(output));
  ASSERT_TRUE(match.hasMatch()) << output.toStdString() << dying->readAllStandardError().toStdString();
  const qint64 pid = match.captured(1).toLongLong();
  QDeadlineTimer deadline(20000);
  while (!ProcessIsGone(pid) && !deadline.hasExpired()) QThread::msleep(20);
  EXPECT_TRUE(ProcessIsGone(pid)) << "the server outlived its test program";
  if (!ProcessIsGone(pid)) ::kill(static_cast<pid_t>(pid), SIGKILL);
  if (match.captured(2) == QStringLiteral("0"))
    std::printf("no immutable file here: the root holds a plain one\n");

  ASSERT_EQ(QDir(temp).entryList({QStringLiteral("bramlind-test-*")}, QDir::Dirs).size(), 1)
      << "the dead program's root is left until the next program starts";
  const auto next = runSelf(QStringLiteral("NoCase.Matches"));
  EXPECT_EQ(next->exitCode(), 0) << next->readAllStandardError().toStdString();
  EXPECT_EQ(QDir(temp).entryList({QStringLiteral("bramlind-test-*")}, QDir::Dirs), QStringList())
      << "both the dead program's root and the next one's are removed";
}

// A server whose standard error is a pipe nobody reads (two pages of room, so that a few lines fill it)
// serves on: the lines that cannot be written are dropped, and their count is written once the pipe is
// read again.
TEST(ProgramTest, AStandardErrorNobodyReadsHoldsNothingUp) {
  const QString folder = testsupport::MakeTempFolder(QStringLiteral("prog"));
  const QString config = folder + QStringLiteral("/ZeltDBServer.conf");
  testsupport::WriteFileBytes(config,
                              "User=child\nPassword=child-secret\nListenAddress=127.0.0.1\nDiscovery=no\n"
                              "LocalSocket=no\n");
  QFile::setPermissions(config, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  QProcess server;
  testsupport::DieWithTest(server, false, [] { ::fcntl(STDERR_FILENO, F_SETPIPE_SZ, 8192); });
  QByteArray output;
  const quint16 port = StartProgram(server, QStringLiteral("MUTE"), config, folder, output);
  ASSERT_NE(port, 0) << output.toStdString();
  // From here on nothing reads the pipe. Every one of these peers gets a line in the log (a frame larger
  // than any the server takes), many times what the pipe holds.
  const QByteArray tooLarge = nx::EncodeFrameHeader(
      nx::TFrameHeader{0, nx::msg::Login, 0, 1, 0, nx::TMessageKind::Request}, 0x7fffffff);
  for (int i = 0; i < 300; ++i) {
    TTestClient peer;
    ASSERT_TRUE(peer.ConnectTcp(port)) << i;
    peer.SendRaw(tooLarge);
    ASSERT_TRUE(peer.WaitClosed(10000)) << i << ": the server goes on closing the peers it logs";
  }
  TTestClient client;
  ASSERT_TRUE(client.ConnectTcp(port));
  EXPECT_EQ(client.Login(QStringLiteral("child"), QStringLiteral("child-secret")), 0);
  // Once the pipe is read again, the next line comes after the count of those dropped.
  while (server.waitForReadyRead(500)) output += server.readAll();
  TTestClient last;
  ASSERT_TRUE(last.ConnectTcp(port));
  last.SendRaw(tooLarge);
  EXPECT_TRUE(last.WaitClosed(10000));
  static const QRegularExpression dropped(
      QStringLiteral("ZeltDBServer: (\\d+) log lines could not be written and "
                     "were dropped\n[^\n]*dropping a connection"));
  QDeadlineTimer deadline(10000);
  while (!dropped.match(QString::fromUtf8(output)).hasMatch() &&
         server.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
    output += server.readAll();
  const QRegularExpressionMatch count = dropped.match(QString::fromUtf8(output));
  ASSERT_TRUE(count.hasMatch()) << output.right(2000).toStdString();
  EXPECT_GT(count.captured(1).toInt(), 0);
  ::kill(static_cast<pid_t>(server.processId()), SIGTERM);
  ASSERT_TRUE(server.waitForFinished(20000));
  EXPECT_EQ(server.exitCode(), 0);
}
