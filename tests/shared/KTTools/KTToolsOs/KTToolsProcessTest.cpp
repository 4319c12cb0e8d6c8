// The plain process start of the shared helper library and the event log entry.
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "KTTools/KTToolsProcess.h"
#include "KTTools/KTToolsProgram.h"
#include "TestSupport.h"
#include "Tools/MessageTools.h"

namespace {

using namespace KTTools;

TEST(RunProcessAndWait, WaitsAsAskedAndKeepsParametersWhole) {
  const QString out = testsupport::MakeTempFolder(QStringLiteral("run")) + QStringLiteral("/out.txt");
  ASSERT_TRUE(RunProcessAndWait(QStringLiteral("/bin/sh"),
                                {QStringLiteral("-c"), QStringLiteral("printf '%s|' \"$@\" > \"$0\""), out,
                                 QStringLiteral("a b"), QStringLiteral("c")},
                                5, 1, -1, false));
  EXPECT_EQ(testsupport::ReadFileBytes(out), QByteArray("a b|c|")) << "waited for the end";
  EXPECT_TRUE(RunProcessAndWait(QStringLiteral("/bin/sh"),
                                {QStringLiteral("-c"), QStringLiteral("exec >/dev/null 2>&1; sleep 5")}, 0, 0,
                                0, false));
}

TEST(RunProcessAndWait, FailureShowsTheSystemReasonOnlyWhenAsked) {
  MessageTools::TScriptedMessageBoxBackend box;
  MessageTools::TScopedMessageBoxBackend scoped(box);
  EXPECT_FALSE(RunProcessAndWait(QStringLiteral("/no/such/program"), {}, 5, 1, -1, false));
  EXPECT_TRUE(box.Requests().empty());
  EXPECT_FALSE(RunProcessAndWait(QStringLiteral("/no/such/program"), {}, 5, 1, -1, true));
  ASSERT_EQ(box.Requests().size(), 1u);
  EXPECT_TRUE(box.Requests()[0].Text.startsWith(GetExeBaseName() + QStringLiteral("\r\n\r\n")))
      << box.Requests()[0].Text.toStdString();
}

TEST(EventLog, EntryGoesToTheProtocolFileFirst) {
  ASSERT_TRUE(ForceLocalTempPath());
  WriteEventLog(QStringLiteral("Connection to `SERVER` lost"), true);
  const QString text = QString::fromLatin1(testsupport::ReadFileBytes(GetProtocolFileName()));
  EXPECT_TRUE(text.contains(QStringLiteral("Connection to `SERVER` lost"))) << text.toStdString();
}

}  // namespace
