// System information of the shared helper library: folders, the workstation in and outside a remote
// session, version texts and flags.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <gtest/gtest.h>

#include "KTTools/KTToolsProgram.h"
#include "KTTools/KTToolsSystem.h"
#include "OsTestSupport.h"
#include "TestSupport.h"
#include "Tools/MessageTools.h"
#include "os/Registry.h"
#include "os/ShellFolders.h"
#include "rtl/RootPaths.h"

namespace {

using namespace KTTools;

using ostest::TScopedEnv;

TEST(SystemFolders, TempAndProgramFolders) {
  EXPECT_TRUE(GetTempFolder().endsWith(u'/'));
  EXPECT_EQ(GetProgramFilesFolder(false), BramlindRoot() + QStringLiteral("/opt/"));
  EXPECT_EQ(GetSpecialFolderPath(::CSIDL_COMMON_PROGRAMS),
            BramlindRoot() + QStringLiteral("/usr/local/share/applications"));
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion"), true));
  reg.WriteString(QStringLiteral("ProgramW6432Dir"), QStringLiteral("/srv/programs"));
  EXPECT_EQ(GetProgramFilesFolder(true), QStringLiteral("/srv/programs/"));
  EXPECT_EQ(GetProgramFilesFolder(false), BramlindRoot() + QStringLiteral("/opt/"));
}

TEST(Workstation, ClientNameInARemoteSessionElseTheComputer) {
  {
    TScopedEnv ssh("SSH_CONNECTION", QByteArray());
    TScopedEnv client("SSH_CLIENT", QByteArray());
    EXPECT_FALSE(IsRemoteSession());
    EXPECT_EQ(GetTerminalClientName(), QString());
    EXPECT_EQ(GetWorkstationName(), GetComputerNameText());
    EXPECT_EQ(GetUserAndWorkstation(),
              GetLoggedOnUserName() + QStringLiteral(" [") + GetComputerNameText() + u']');
  }
  TScopedEnv ssh("SSH_CONNECTION", "127.0.0.1 40000 127.0.0.1 22");
  EXPECT_TRUE(IsRemoteSession());
  EXPECT_FALSE(GetWorkstationName().isEmpty());
  EXPECT_EQ(GetWorkstationName(), GetTerminalClientName());
  EXPECT_EQ(GetWorkstationName(), GetWorkstationName().toUpper());
}

TEST(VersionRecords, OwnProgramHasTheProjectVersionOthersNone) {
  const QStringList parts = QStringLiteral(BRAMLIND_VERSION).split(u'.');
  ASSERT_GE(parts.size(), 2);
  EXPECT_EQ(GetFileVersionText(QString(), true), parts[0] + u'.' + parts[1]);
  EXPECT_TRUE(GetFileVersionText(QString(), false).endsWith(QStringLiteral("  (0)")));
  EXPECT_EQ(GetFileVersionText(GetExeFileName(), true), GetFileVersionText(QString(), true));
  EXPECT_EQ(GetFileVersionText(QStringLiteral("/bin/sh"), true), QString());
  bool debug = false, pre = true, priv = true, special = true;
  EXPECT_TRUE(GetFileFlags(debug, pre, priv, special, QString()));
  EXPECT_FALSE(pre || priv || special);
  EXPECT_FALSE(IsPreReleaseBuild(QString()));
}

TEST(VersionRecords, FlagsOfAFileWithoutRecordAreReported) {
  ASSERT_TRUE(ForceLocalTempPath());
  MessageTools::TScriptedMessageBoxBackend box;
  MessageTools::TScopedMessageBoxBackend scoped(box);
  box.QueueAnswer(MessageTools::IDNO);
  bool debug = true, pre = true, priv = true, special = true;
  EXPECT_FALSE(GetFileFlags(debug, pre, priv, special, QStringLiteral("/bin/sh")));
  EXPECT_TRUE(debug && pre && priv && special) << "the out-values stay untouched";
  ASSERT_EQ(box.Requests().size(), 1u);
  EXPECT_TRUE(box.Requests()[0].Text.contains(QStringLiteral("File /bin/sh has no File Version Info")));
}

TEST(Messages, PendingEventsAreHandledWithoutWaiting) {
  bool ran = false;
  QTimer::singleShot(0, [&] { ran = true; });
  ProcessPendingMessages(nullptr);
  EXPECT_TRUE(ran);
}

TEST(NetworkNames, LoopbackLookups) {
  EXPECT_EQ(IPFromHostName(QStringLiteral("localhost")), QStringLiteral("127.0.0.1"));
  EXPECT_FALSE(HostNameFromIP(QStringLiteral("127.0.0.1")).isEmpty());
  EXPECT_EQ(HostNameFromIP(QStringLiteral("not an address")), QString());
}

}  // namespace
