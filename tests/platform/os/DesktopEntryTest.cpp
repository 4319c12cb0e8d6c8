// Shell links as desktop entries: argument quoting both ways, Windows command-line splitting, links
// written and read back, and checked by desktop-file-validate where it is installed.
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "DesktopEntry.h"
#include "OsTestSupport.h"
#include "TestSupport.h"
#include "WinError.h"

namespace {

void ExpectValid(const QString &path) {
  const ostest::TToolRun run = ostest::RunTool(QStringLiteral("desktop-file-validate"), {path});
  if (!run.Found) GTEST_SKIP() << "desktop-file-validate is not installed";
  EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString();
  EXPECT_FALSE(run.Output.contains(QStringLiteral("error:"))) << run.Output.toStdString();
}

TEST(DesktopExec, ArgumentsSurviveQuotingUnchanged) {
  const QList<QStringList> kCommandLines = {
      {QStringLiteral("/opt/Tarvenic Devices/Zelt3Client/Bramlind.exe")},
      {QStringLiteral("/bin/prog"), QStringLiteral("-Path=/a b/c"), QString()},
      {QStringLiteral("/bin/prog"), QStringLiteral("say \"hi\""), QStringLiteral("$HOME"),
       QStringLiteral("`x`")},
      {QStringLiteral("/bin/prog"), QStringLiteral("back\\slash"), QStringLiteral("100%"),
       QStringLiteral("%f")},
      {QStringLiteral("/bin/prog"), QStringLiteral("tab\there"), QStringLiteral("line\nbreak")},
  };
  for (const QStringList &commandLine : kCommandLines) {
    QStringList parsed;
    ASSERT_TRUE(ParseExec(FormatExec(commandLine), &parsed)) << FormatExec(commandLine).toStdString();
    EXPECT_EQ(parsed, commandLine) << FormatExec(commandLine).toStdString();
  }
  EXPECT_EQ(FormatExec({QStringLiteral("/bin/prog"), QStringLiteral("plain")}),
            QStringLiteral("/bin/prog plain"));
  QStringList parsed;
  EXPECT_FALSE(ParseExec(QStringLiteral("\"/bin/prog"), &parsed));
}

TEST(DesktopExec, WindowsCommandLinesSplitByTheirRules) {
  const struct {
    const char *Text;
    QStringList Args;
  } kCases[] = {
      {"", {}},
      {"a  b", {"a", "b"}},
      {"\"a b\" c", {"a b", "c"}},
      {"-Path=\"C:\\Program Files\\x\"", {"-Path=C:\\Program Files\\x"}},
      {"a\\\\\"b c\"", {"a\\b c"}},
      {"a\\\"b", {"a\"b"}},
      {"\"\"", {""}},
      {"\"a \"\"q\"\" b\"", {"a \"q\" b"}},
  };
  for (const auto &c : kCases) EXPECT_EQ(SplitCommandLine(QLatin1String(c.Text)), c.Args) << c.Text;
}

TEST(ShellLinks, ProgramAndUrlLinksRoundTripAndValidate) {
  const QString folder = testsupport::MakeTempFolder(QStringLiteral("links"));
  TShellLink program;
  program.Target = QStringLiteral("/opt/Tarvenic Devices/Zelt3Client/Bramlind.exe");
  program.Arguments = {QStringLiteral("-Auto"), QStringLiteral("a b")};
  program.Description = QStringLiteral("Bramlind Bildverwaltung und -auswertung");
  program.WorkingFolder = QStringLiteral("/opt/Tarvenic Devices/Zelt3Client/");
  program.IconFile = QStringLiteral("/opt/Tarvenic Devices/Zelt3Client/ZeltBranding.png");
  const QString link = folder + QStringLiteral("/Bramlind\u00b3.lnk");
  ASSERT_TRUE(WriteShellLink(link, program));
  EXPECT_EQ(ShellLinkEntryPath(link), folder + QStringLiteral("/Bramlind\u00b3.desktop"));
  EXPECT_FALSE(QFileInfo::exists(link));
  TShellLink read;
  ASSERT_TRUE(ReadShellLink(link, &read));
  EXPECT_EQ(read.Target, program.Target);
  EXPECT_EQ(read.Arguments, program.Arguments);
  EXPECT_EQ(read.Description, program.Description);
  EXPECT_EQ(read.WorkingFolder, program.WorkingFolder);
  EXPECT_EQ(read.IconFile, program.IconFile);
  TDesktopKeys keys;
  ASSERT_TRUE(ReadDesktopEntry(ShellLinkEntryPath(link), &keys));
  EXPECT_EQ(DesktopValue(keys, QStringLiteral("Name")), QStringLiteral("Bramlind\u00b3"));
  EXPECT_EQ(DesktopValue(keys, QStringLiteral("Type")), QStringLiteral("Application"));
  ExpectValid(ShellLinkEntryPath(link));

  TShellLink web;
  web.Target = QStringLiteral("https://www.example.com/support");
  web.Description = QStringLiteral("Bramlind Internetseite besuchen");
  const QString webLink = folder + QStringLiteral("/Bramlind im Internet.lnk");
  ASSERT_TRUE(WriteShellLink(webLink, web));
  ASSERT_TRUE(ReadShellLink(webLink, &read));
  EXPECT_EQ(read.Target, web.Target);
  ASSERT_TRUE(ReadDesktopEntry(ShellLinkEntryPath(webLink), &keys));
  EXPECT_EQ(DesktopValue(keys, QStringLiteral("Type")), QStringLiteral("Link"));
  ExpectValid(ShellLinkEntryPath(webLink));
}

TEST(ShellLinks, ALinkThatCannotBeWrittenIsAFailure) {
  TShellLink link;
  link.Target = QStringLiteral("/bin/true");
  const QString missingFolder =
      testsupport::MakeTempFolder(QStringLiteral("nolink")) + QStringLiteral("/no/such");
  EXPECT_FALSE(WriteShellLink(missingFolder + QStringLiteral("/x.lnk"), link));
  EXPECT_NE(GetLastError(), ERROR_SUCCESS);
  EXPECT_FALSE(WriteShellLink(testsupport::MakeTempFolder() + QStringLiteral("/empty.lnk"), TShellLink{}));
  TShellLink read;
  EXPECT_FALSE(ReadShellLink(missingFolder + QStringLiteral("/x.lnk"), &read));
}

TEST(ShellLinks, ANonEntryFileDoesNotReadAsALink) {
  const QString folder = testsupport::MakeTempFolder(QStringLiteral("bad"));
  testsupport::WriteFileBytes(folder + QStringLiteral("/x.desktop"), "Exec=/bin/true\n");
  TShellLink read;
  EXPECT_FALSE(ReadShellLink(folder + QStringLiteral("/x.lnk"), &read));
  testsupport::WriteFileBytes(folder + QStringLiteral("/y.desktop"),
                              "[Desktop Entry]\nType=Application\nExec=\"/bin\n");
  EXPECT_FALSE(ReadShellLink(folder + QStringLiteral("/y.lnk"), &read));
}

}  // namespace
