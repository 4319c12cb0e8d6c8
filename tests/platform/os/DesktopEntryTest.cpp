// Shell links as desktop entries: argument quoting both ways, Windows command-line splitting, links
// written and read back (any description either exactly or refused), the keys and blanks of the entry
// format, and checked by desktop-file-validate where it is installed.
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "OsTestSupport.h"
#include "TestSupport.h"
#include "os/DesktopEntry.h"
#include "rtl/WinError.h"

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

// The descriptions come from translated texts, so any text can reach the entry: each one either reads
// back exactly as written (and the entry stays valid) or is refused with nothing lost.
TEST(ShellLinks, AwkwardDescriptionsReadBackAsWrittenOrAreRefused) {
  const struct {
    QString Text;
    bool Holdable;
  } kCases[] = {
      {QStringLiteral("/Auto "), true},
      {QStringLiteral(" leading"), true},
      {QStringLiteral("  both  "), true},
      {QStringLiteral(" "), true},
      {QStringLiteral("\ttabs\t"), true},
      {QStringLiteral("line\nbreak\n"), true},
      {QStringLiteral("\nfirst"), true},
      {QStringLiteral("windows\r\n"), true},
      {QStringLiteral("back\\slash\\"), true},
      {QStringLiteral("end\\ "), true},
      {QStringLiteral("\\s \\n \\t \\\\ as text"), true},
      {QStringLiteral("#not a comment"), true},
      {QStringLiteral("[Desktop Entry]"), true},
      {QStringLiteral("Exec=/bin/false"), true},
      {QStringLiteral("a;b;100%f"), true},
      {QStringLiteral("\u00a0no-break\u00a0"), true},
      {QStringLiteral("\u3000wide\u3000"), true},
      {QStringLiteral("line\u2028separator"), true},
      {QString::fromUtf8("Bramlind\u00b3 \U0001F9B7"), true},
      {QStringLiteral("bell\a"), false},
      {QStringLiteral("\vvertical tab"), false},
      {QStringLiteral("form feed\f"), false},
      {QStringLiteral("esc\x1b[31m"), false},
      {QStringLiteral("nul") + QChar(0) + QStringLiteral("inside"), false},
      {QStringLiteral("del\x7f"), false},
      {QStringLiteral("next line") + QChar(0x85), false},
      {QStringLiteral("half ") + QChar(0xd800), false},
  };
  const QString folder = testsupport::MakeTempFolder(QStringLiteral("descriptions"));
  const QString linkFile = folder + QStringLiteral("/Bramlind.lnk");
  TShellLink earlier;
  earlier.Target = QStringLiteral("/opt/Tarvenic Devices/Zelt3Client/Bramlind.exe");
  earlier.Description = QStringLiteral("Bramlind Bildverwaltung und -auswertung");
  for (const auto &c : kCases) {
    const std::string shown = c.Text.toUtf8().toPercentEncoding(" /").toStdString();
    ASSERT_TRUE(WriteShellLink(linkFile, earlier));
    TShellLink link = earlier;
    link.Description = c.Text;
    EXPECT_EQ(IsDesktopEntryValue(c.Text), c.Holdable) << shown;
    TShellLink read;
    if (!c.Holdable) {
      EXPECT_FALSE(WriteShellLink(linkFile, link)) << shown;
      EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << shown;
      ASSERT_TRUE(ReadShellLink(linkFile, &read)) << shown;
      EXPECT_EQ(read.Description, earlier.Description) << "the link already there stays: " << shown;
      continue;
    }
    ASSERT_TRUE(WriteShellLink(linkFile, link)) << shown;
    ASSERT_TRUE(ReadShellLink(linkFile, &read)) << shown;
    EXPECT_EQ(read.Description, c.Text) << shown;
    EXPECT_EQ(read.Target, link.Target) << shown;
    const ostest::TToolRun run =
        ostest::RunTool(QStringLiteral("desktop-file-validate"), {ShellLinkEntryPath(linkFile)});
    if (run.Found) {
      EXPECT_EQ(run.ExitCode, 0) << shown << run.Output.toStdString();
    }
  }
  EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("Bramlind.desktop")});
}

TEST(DesktopEntries, KeysOutsideTheFormatAndOversizedEntriesWriteNothing) {
  const QString folder = testsupport::MakeTempFolder(QStringLiteral("keys"));
  const QString path = folder + QStringLiteral("/e.desktop");
  const struct {
    QString Key;
    bool Written;
  } kKeys[] = {
      {QStringLiteral("X-Bramlind-1"), true},
      {QStringLiteral("Name[de_DE@euro]"), true},
      {QString(), false},
      {QStringLiteral("a=b"), false},
      {QStringLiteral("Na me"), false},
      {QStringLiteral("Name "), false},
      {QStringLiteral("#Name"), false},
      {QStringLiteral("[Name]"), false},
      {QStringLiteral("N\u00e4me"), false},
      {QStringLiteral("Name\n"), false},
  };
  for (const auto &c : kKeys) {
    QFile::remove(path);
    EXPECT_EQ(WriteDesktopEntry(path, {{c.Key, QStringLiteral("v")}}), c.Written) << c.Key.toStdString();
    EXPECT_EQ(QFileInfo::exists(path), c.Written) << c.Key.toStdString();
    TDesktopKeys keys;
    if (c.Written) {
      ASSERT_TRUE(ReadDesktopEntry(path, &keys));
      EXPECT_EQ(keys, (TDesktopKeys{{c.Key, QStringLiteral("v")}}));
    } else {
      EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << c.Key.toStdString();
    }
  }
  // What the reader would refuse as too large is not written either.
  QFile::remove(path);
  EXPECT_FALSE(WriteDesktopEntry(path, {{QStringLiteral("Comment"), QString(1024 * 1024, u'x')}}));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(DesktopEntries, BlanksAroundKeysAndValuesAreDroppedOnlyWhereTheFormatDropsThem) {
  const QString path = testsupport::MakeTempFolder(QStringLiteral("blanks")) + QStringLiteral("/e.desktop");
  testsupport::WriteFileBytes(path,
                              "  [Desktop Entry]\r\n Name \t=  Zelt Client \r\nComment=\\sx\\s\r\n"
                              "Icon=\xc2\xa0z\xc2\xa0\n");
  TDesktopKeys keys;
  ASSERT_TRUE(ReadDesktopEntry(path, &keys));
  EXPECT_EQ(keys, (TDesktopKeys{{QStringLiteral("Name"), QStringLiteral("Zelt Client")},
                                {QStringLiteral("Comment"), QStringLiteral(" x ")},
                                {QStringLiteral("Icon"), QStringLiteral("\u00a0z\u00a0")}}));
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
