#include "rtl/RootPaths.h"

#include <unistd.h>
#include <QDir>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "rtl/SysUtils.h"

namespace {

// Sets an environment variable for one test and puts the old state back afterwards.
class TScopedEnv {
 public:
  TScopedEnv(const char *name, const QByteArray &value)
      : FName(name), FWasSet(qEnvironmentVariableIsSet(name)) {
    FOld = qgetenv(name);
    if (value.isNull())
      qunsetenv(name);
    else
      qputenv(name, value);
  }
  ~TScopedEnv() {
    if (FWasSet)
      qputenv(FName, FOld);
    else
      qunsetenv(FName);
  }

 private:
  const char *FName;
  bool FWasSet;
  QByteArray FOld;
};

}  // namespace

TEST(RootPaths, MachinePathsLieUnderTheRoot) {
  const QString root = testsupport::TestRoot();
  EXPECT_EQ(BramlindRoot(), root);
  EXPECT_EQ(MachinePath(QStringLiteral("/etc/VDDS_MMI.ini")), root + QStringLiteral("/etc/VDDS_MMI.ini"));
  {
    TScopedEnv slash("BRAMLIND_ROOT", (root + QStringLiteral("//")).toLocal8Bit());
    EXPECT_EQ(BramlindRoot(), root);
  }
  {
    TScopedEnv none("BRAMLIND_ROOT", QByteArray(""));
    EXPECT_EQ(BramlindRoot(), QString());
    EXPECT_EQ(MachinePath(QStringLiteral("/etc/x")), QStringLiteral("/etc/x"));
  }
}

TEST(RootPaths, InvokingUserComesFromPkexecThenSudoThenTheProcess) {
  TScopedEnv noPkexec("PKEXEC_UID", QByteArray());
  TScopedEnv noSudo("SUDO_USER", QByteArray());
  const QString self = InvokingUserName();
  ASSERT_FALSE(self.isEmpty());
  {
    TScopedEnv sudo("SUDO_USER", QByteArray("root"));
    EXPECT_EQ(InvokingUserName(), QStringLiteral("root"));
    TScopedEnv pkexec("PKEXEC_UID", QByteArray::number(::getuid()));
    EXPECT_EQ(InvokingUserName(), self);  // PKEXEC_UID wins over SUDO_USER
  }
  {
    TScopedEnv unknown("SUDO_USER", QByteArray("no-such-user-xyz"));
    EXPECT_EQ(InvokingUserName(), self);
  }
}

TEST(RootPaths, PerUserFoldersFollowTheHomeUnderTheRoot) {
  TScopedEnv noPkexec("PKEXEC_UID", QByteArray());
  TScopedEnv sudo("SUDO_USER", QByteArray("root"));
  TScopedEnv xdgData("XDG_DATA_HOME", QByteArray("/somewhere/else"));
  const QString home = testsupport::TestRoot() + QStringLiteral("/home/root");
  EXPECT_EQ(InvokingUserHome(), home);
  EXPECT_EQ(XdgDataHome(), home + QStringLiteral("/.local/share"));
  EXPECT_EQ(XdgConfigHome(), home + QStringLiteral("/.config"));
  EXPECT_EQ(XdgDesktopDir(), home + QStringLiteral("/Desktop"));

  // The user's own desktop name counts; a path leaving the home does not.
  testsupport::WriteFileBytes(home + QStringLiteral("/.config/user-dirs.dirs"),
                              "# comment\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
  EXPECT_EQ(XdgDesktopDir(), home + QStringLiteral("/Schreibtisch"));
  testsupport::WriteFileBytes(home + QStringLiteral("/.config/user-dirs.dirs"),
                              "XDG_DESKTOP_DIR=\"$HOME/../../etc\"\n");
  EXPECT_EQ(XdgDesktopDir(), home + QStringLiteral("/Desktop"));
}

TEST(RootPaths, TempFolderExistsUnderTheRoot) {
  const QString root = testsupport::TestRoot();
  EXPECT_EQ(TempFolder(), root + QStringLiteral("/tmp"));
  EXPECT_TRUE(DirectoryExists(TempFolder()));
}
