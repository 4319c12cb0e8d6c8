// The shell start: exit codes after a wait, STILL_ACTIVE without one, the file's folder as working folder,
// failures, and the elevated start, which runs directly inside the tests' throw-away root.
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "Tools/ProcessTools.h"
#include "os/Process.h"

namespace {

using ProcessTools::RunShellProcess;

TEST(RunShellProcess, ExitCodesAndWaits) {
  int code = -5;
  ASSERT_TRUE(RunShellProcess(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exit 4")}, 1,
                              -1, &code, false));
  EXPECT_EQ(code, 4);
  ASSERT_TRUE(RunShellProcess(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exit 9")}, 1,
                              -1, &code, true));
  EXPECT_EQ(code, 9) << "elevated: started directly in a throw-away root";
  ASSERT_TRUE(RunShellProcess(QStringLiteral("/bin/sh"),
                              {QStringLiteral("-c"), QStringLiteral("exec >/dev/null 2>&1; sleep 5")}, 1, 0,
                              &code, false));
  EXPECT_EQ(code, STILL_ACTIVE);
  code = -5;
  EXPECT_FALSE(RunShellProcess(QStringLiteral("/no/such/program"), {}, 1, -1, &code, false));
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(RunShellProcess(QStringLiteral("/bin/true"), {}, 1, -1, nullptr, false));
}

TEST(RunShellProcess, RunsInTheFilesFolderWithParametersKeptWhole) {
  const QString folder = testsupport::MakeTempFolder(QStringLiteral("shell"));
  const QString script = folder + QStringLiteral("/write.sh");
  testsupport::WriteFileBytes(script, "#!/bin/sh\nprintf '%s|' \"$@\" > out.txt\n");
  ASSERT_TRUE(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  int code = -1;
  ASSERT_TRUE(
      RunShellProcess(script, {QStringLiteral("-Path=/opt/a b"), QStringLiteral("x")}, 1, -1, &code, false));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(testsupport::ReadFileBytes(folder + QStringLiteral("/out.txt")), QByteArray("-Path=/opt/a b|x|"));
}

}  // namespace
