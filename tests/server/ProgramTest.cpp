// The ZeltDBServer program as a child process: settings from its 0600 file and the command line, a
// session over loopback, and a clean end on SIGTERM.
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <csignal>

#include "TestClient.h"
#include "TestSupport.h"

TEST(ProgramTest, ServesFromItsConfigurationAndStopsOnSigterm) {
  const QString folder = testsupport::MakeTempFolder(QStringLiteral("prog"));
  const QString config = folder + QStringLiteral("/ZeltDBServer.conf");
  testsupport::WriteFileBytes(config,
                              "User=child\nPassword=child-secret\nListenAddress=127.0.0.1\nDiscovery=no\n");
  QFile::setPermissions(config, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

  QProcess server;
  server.setProgram(QStringLiteral(ZELTDB_SERVER_PROGRAM));
  server.setProcessChannelMode(QProcess::MergedChannels);
  server.setArguments({QStringLiteral("--config"), config, QStringLiteral("--port"), QStringLiteral("0"),
                       QStringLiteral("--name"), QStringLiteral("CHILD"), QStringLiteral("--data"),
                       folder + QStringLiteral("/data")});
  server.start();
  ASSERT_TRUE(server.waitForStarted(10000));
  QByteArray output;
  static const QRegularExpression portLine(QStringLiteral("ZELTDB3-CHILD listening on TCP port (\\d+)"));
  QRegularExpressionMatch match;
  while (!(match = portLine.match(QString::fromUtf8(output))).hasMatch() && server.waitForReadyRead(10000))
    output += server.readAll();
  ASSERT_TRUE(match.hasMatch()) << output.toStdString();

  TTestClient client;
  ASSERT_TRUE(client.ConnectTcp(static_cast<quint16>(match.captured(1).toUInt())));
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
  server.start(QStringLiteral(ZELTDB_SERVER_PROGRAM), {QStringLiteral("--config"), config});
  ASSERT_TRUE(server.waitForFinished(20000));
  EXPECT_EQ(server.exitCode(), 2);
  const QByteArray err = server.readAllStandardError();
  EXPECT_TRUE(err.contains("0600")) << err.toStdString();
  EXPECT_FALSE(err.contains("open-secret"));
}
