// Machine and session information: names, the remote session, the administrator rule, name lookups on
// the loopback names, the debugger check and the special folders under the test root.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "OsTestSupport.h"
#include "TestSupport.h"
#include "os/EventLog.h"
#include "os/ShellFolders.h"
#include "os/SystemInfo.h"
#include "rtl/RootPaths.h"

namespace {

TEST(SystemInfo, ComputerNameIsTheUpperCasedShortHostName) {
  const QString name = GetComputerNameText();
  ASSERT_FALSE(name.isEmpty());
  EXPECT_EQ(name, name.toUpper());
  EXPECT_FALSE(name.contains(u'.'));
}

TEST(SystemInfo, RemoteSessionFollowsSsh) {
  {
    ostest::TScopedEnv connection("SSH_CONNECTION", QByteArray());
    ostest::TScopedEnv client("SSH_CLIENT", QByteArray());
    EXPECT_FALSE(IsRemoteSession());
    EXPECT_EQ(GetRemoteClientName(), QString());
  }
  ostest::TScopedEnv connection("SSH_CONNECTION", "127.0.0.1 50000 127.0.0.1 22");
  EXPECT_TRUE(IsRemoteSession());
  const QString client = GetRemoteClientName();
  EXPECT_FALSE(client.isEmpty());
  EXPECT_EQ(client, client.toUpper());
  EXPECT_FALSE(client.contains(u'.') && client != QStringLiteral("127.0.0.1"));
}

TEST(SystemInfo, AdministratorsAreRootAndTheAdminGroups) {
  const struct {
    unsigned Uid;
    QStringList Groups;
    bool Admin;
  } kCases[] = {{0, {}, true},
                {1000, {QStringLiteral("users")}, false},
                {1000, {QStringLiteral("users"), QStringLiteral("sudo")}, true},
                {1000, {QStringLiteral("wheel")}, true},
                {1000, {QStringLiteral("admin")}, true},
                {1000, {QStringLiteral("sudoers"), QStringLiteral("Admin")}, false}};
  for (const auto &c : kCases)
    EXPECT_EQ(IsAdministratorAccount(c.Uid, c.Groups), c.Admin) << c.Groups.join(u',').toStdString();
  if (::geteuid() == 0) {
    EXPECT_TRUE(IsUserAdmin());
  }
}

TEST(SystemInfo, NameLookupsOnLoopback) {
  EXPECT_EQ(IPv4FromHostName(QStringLiteral("localhost")), QStringLiteral("127.0.0.1"));
  EXPECT_FALSE(HostNameFromIPv4(QStringLiteral("127.0.0.1")).isEmpty());
  for (const char *bad : {"", "300.1.1.1", "::1", "localhost"})
    EXPECT_EQ(HostNameFromIPv4(QLatin1String(bad)), QString()) << bad;
  EXPECT_EQ(IPv4FromHostName(QString()), QString());
}

TEST(SystemInfo, TracerPidIsReadFromTheStatusText) {
  EXPECT_EQ(TracerPidFromStatus("Name:\tx\nTracerPid:\t4711\nUid:\t0\n"), 4711);
  EXPECT_EQ(TracerPidFromStatus("Name:\tx\nTracerPid:\t0\n"), 0);
  EXPECT_EQ(TracerPidFromStatus("garbage"), 0);
}

TEST(ShellFolders, MachineFoldersLieUnderTheRoot) {
  const QString root = BramlindRoot();
  ASSERT_FALSE(root.isEmpty());
  EXPECT_EQ(GetSpecialFolder(CSIDL_COMMON_PROGRAMS), root + QStringLiteral("/usr/local/share/applications"));
  EXPECT_EQ(GetSpecialFolder(CSIDL_WINDOWS), root + QStringLiteral("/etc"));
  EXPECT_EQ(GetSpecialFolder(CSIDL_PROGRAM_FILES), root + QStringLiteral("/opt"));
  EXPECT_EQ(GetSpecialFolder(CSIDL_COMMON_DESKTOPDIRECTORY), XdgDesktopDir());
  EXPECT_EQ(GetSpecialFolder(CSIDL_LOCAL_APPDATA), XdgDataHome());
  EXPECT_TRUE(GetSpecialFolder(CSIDL_LOCAL_APPDATA).startsWith(root + u'/'));
  EXPECT_EQ(GetSpecialFolder(0x7777), QString());
  const QString created = GetSpecialFolder(CSIDL_COMMON_PROGRAMS | CSIDL_FLAG_CREATE);
  EXPECT_TRUE(QFileInfo(created).isDir());
}

TEST(ShellFolders, FilesInTheInvokingUsersHomeGoToThatUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can hand files to another user";
  ostest::TScopedEnv pkexecUid("PKEXEC_UID", "65534");
  const QString home = InvokingUserHome();
  ASSERT_TRUE(home.startsWith(BramlindRoot() + u'/'));
  ASSERT_TRUE(QDir().mkpath(home));
  const QString folder = home + QStringLiteral("/.local/share/Tarvenic Devices");
  ASSERT_TRUE(QDir().mkpath(folder));
  testsupport::WriteFileBytes(folder + QStringLiteral("/Zelt.ini"), "x");
  // A link the user put into the home must not carry the change outside it.
  const QString outside =
      testsupport::MakeTempFolder(QStringLiteral("outside")) + QStringLiteral("/root-file");
  testsupport::WriteFileBytes(outside, "root");
  ASSERT_TRUE(QFile::link(outside, home + QStringLiteral("/link")));
  // Nor a second name the user gave root's file.
  ASSERT_EQ(::link(QFile::encodeName(outside).constData(),
                   QFile::encodeName(home + QStringLiteral("/hard")).constData()),
            0);

  EXPECT_TRUE(GiveToInvokingUser(folder + QStringLiteral("/Zelt.ini")));
  GiveToInvokingUser(home + QStringLiteral("/link"));
  GiveToInvokingUser(home + QStringLiteral("/hard"));
  GiveToInvokingUser(outside);
  struct stat st {};
  for (const QString &path :
       {folder + QStringLiteral("/Zelt.ini"), folder, home + QStringLiteral("/.local")}) {
    ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u) << path.toStdString();
  }
  ASSERT_EQ(::lstat(QFile::encodeName(outside).constData(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
}

}  // namespace
