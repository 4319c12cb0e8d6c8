#include "uqHandler/LogHandler.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "KTTools/KTToolsProgram.h"
#include "TestSupport.h"
#include "Tools/MessageTools.h"
#include "rtl/IniFiles.h"

namespace {

// A handler on a file of its own in a fresh folder.
class LogHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override { Log.SetLogFileName(File); }
  QString Folder = testsupport::MakeTempFolder(QStringLiteral("log"));
  QString File = Folder + QStringLiteral("/sub/test.log");
  CLogHandler Log;
  QList<QByteArray> Lines() const {
    QList<QByteArray> lines = testsupport::ReadFileBytes(File).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
  }
};

}  // namespace

TEST_F(LogHandlerTest, EntriesUpToTheLogLevelAreWrittenWithTimeLevelAndSource) {
  for (int level = 0; level <= 4; ++level)
    EXPECT_EQ(Log.Log(level, QStringLiteral("Cat"), QStringLiteral("level %1").arg(level)), level <= 2)
        << level;
  EXPECT_TRUE(Log.Log(CLogHandler::LOG_ERROR, QStringLiteral("Db"), QStringLiteral("m"),
                      QStringLiteral("/dir/unit.cpp")));
  EXPECT_TRUE(Log.Log(CLogHandler::LOG_ERROR, QStringLiteral("Db"), QStringLiteral("\u00e4"),
                      QStringLiteral("/dir/unit.cpp"), 12));
  const QList<QByteArray> lines = Lines();
  ASSERT_EQ(lines.size(), 6);
  const QRegularExpression start(QStringLiteral(
      "^\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\] LOGGING: LogHandler: started with log "
      "level WARNING \\(2\\)\r$"));
  EXPECT_TRUE(start.match(QString::fromUtf8(lines[0])).hasMatch()) << lines[0].toStdString();
  EXPECT_TRUE(lines[1].endsWith("] NONE: Cat: level 0\r"));
  EXPECT_TRUE(lines[2].endsWith("] ERROR: Cat: level 1\r"));
  EXPECT_TRUE(lines[3].endsWith("] WARNING: Cat: level 2\r"));
  EXPECT_TRUE(lines[4].endsWith("] ERROR: Db: m [from: unit.cpp]\r"));
  EXPECT_TRUE(lines[5].endsWith("] ERROR: Db: \xc3\xa4 [from: unit.cpp:12]\r")) << "UTF-8";
}

TEST_F(LogHandlerTest, WithoutPrefixesAnEntryIsCategoryAndMessage) {
  Log.PrefixTime = false;
  Log.PrefixLevel = false;
  Log.Log(CLogHandler::LOG_ERROR, QStringLiteral("Cat"), QStringLiteral("text"));
  EXPECT_EQ(testsupport::ReadFileBytes(File),
            QByteArray("LogHandler: started with log level WARNING (2)\r\nCat: text\r\n"));
}

TEST_F(LogHandlerTest, RenamingClosesTheOldFileWithFinishedAndOpensTheNewOneOnTheNextEntry) {
  Log.Log(CLogHandler::LOG_ERROR, QStringLiteral("A"), QStringLiteral("one"));
  const QString second = Folder + QStringLiteral("/second.log");
  Log.SetLogFileName(second);
  EXPECT_TRUE(Lines().last().endsWith("LOGGING: LogHandler: finished\r"));
  EXPECT_FALSE(QFileInfo::exists(second));
  Log.Log(CLogHandler::LOG_ERROR, QStringLiteral("A"), QStringLiteral("two"));
  EXPECT_TRUE(testsupport::ReadFileBytes(second).endsWith("ERROR: A: two\r\n"));
}

TEST_F(LogHandlerTest, AppendContinuesTheFileAndNoAppendEmptiesIt) {
  testsupport::WriteFileBytes(File, "old line\r\n");
  {
    CLogHandler appending;
    appending.SetLogFileName(File);
    appending.Log(CLogHandler::LOG_ERROR, QStringLiteral("A"), QStringLiteral("x"));
  }
  EXPECT_TRUE(testsupport::ReadFileBytes(File).startsWith("old line\r\n"));
  Log.AppendToLogFile = false;
  Log.Log(CLogHandler::LOG_ERROR, QStringLiteral("A"), QStringLiteral("y"));
  EXPECT_EQ(Lines().size(), 2);
  EXPECT_FALSE(testsupport::ReadFileBytes(File).contains("old line"));
}

TEST_F(LogHandlerTest, TrimKeepsTheNewestBytes) {
  Log.MaxSize = 1;
  Log.TrimAfter = 1;
  for (int i = 0; i < 60; ++i) {
    Log.Log(CLogHandler::LOG_ERROR, QStringLiteral("Cat"), QStringLiteral("entry number %1").arg(i));
    const QByteArray bytes = testsupport::ReadFileBytes(File);
    ASSERT_LE(bytes.size(), 1024) << i;
    ASSERT_TRUE(bytes.endsWith(QStringLiteral("entry number %1\r\n").arg(i).toLatin1())) << i;
  }
  // Opening an existing file trims it at once.
  testsupport::WriteFileBytes(File, QByteArray(5000, 'x'));
  CLogHandler reopened;
  reopened.MaxSize = 1;
  reopened.SetLogFileName(File);
  reopened.Log(CLogHandler::LOG_ERROR, QStringLiteral("Cat"), QStringLiteral("after"));
  const QByteArray bytes = testsupport::ReadFileBytes(File);
  EXPECT_EQ(bytes.indexOf('['), 1024);
  EXPECT_TRUE(bytes.endsWith("ERROR: Cat: after\r\n"));
}

TEST_F(LogHandlerTest, ADisabledOrFailedHandlerStaysSilent) {
  Log.Enabled = false;
  EXPECT_FALSE(Log.Log(CLogHandler::LOG_ERROR, QStringLiteral("A"), QStringLiteral("x")));
  EXPECT_FALSE(QFileInfo::exists(File));
  Log.Enabled = true;
  testsupport::WriteFileBytes(Folder + QStringLiteral("/blocker"), "x");
  Log.SetLogFileName(Folder + QStringLiteral("/blocker/x.log"));  // its folder is a file
  EXPECT_FALSE(Log.Log(CLogHandler::LOG_ERROR, QStringLiteral("A"), QStringLiteral("x")));
  Log.SetLogFileName(File);
  EXPECT_TRUE(Log.Log(CLogHandler::LOG_ERROR, QStringLiteral("A"), QStringLiteral("x")));
}

TEST_F(LogHandlerTest, SettingsComeFromTheLogHandlerSection) {
  const QString other = Folder + QStringLiteral("/other.log");
  TMemIniFile settings{QString()};
  settings.WriteString(QStringLiteral("LogHandler"), QStringLiteral("LogLevel"), QStringLiteral("4"));
  settings.WriteString(QStringLiteral("LogHandler"), QStringLiteral("PrefixTime"), QStringLiteral("0"));
  settings.WriteString(QStringLiteral("LogHandler"), QStringLiteral("MaxSize"), QStringLiteral("7"));
  settings.WriteString(QStringLiteral("LogHandler"), QStringLiteral("LogFileName"), other);
  Log.LoadSettings(&settings);
  EXPECT_EQ(Log.LogLevel, 4);
  EXPECT_FALSE(Log.PrefixTime);
  EXPECT_TRUE(Log.PrefixLevel);
  EXPECT_EQ(Log.MaxSize, 7);
  EXPECT_EQ(Log.TrimAfter, 10000);
  EXPECT_EQ(Log.LogFileName(), other);
  Log.LoadSettings(nullptr);
  EXPECT_EQ(Log.LogLevel, 4);
  Log.SetDefaults();
  EXPECT_EQ(Log.LogLevel, 2);
  EXPECT_TRUE(Log.PrefixTime);
  EXPECT_EQ(Log.LogFileName(), QString());
}

TEST(LogHandlerDefaults, DefaultFileIsTheProgramNameInTheMakersFolder) {
  EXPECT_EQ(CLogHandler::DefaultLogFileName(),
            KTTools::GetUQLocalTempPath(false) + KTTools::GetExeBaseName() + QStringLiteral(".log"));
  EXPECT_EQ(CLogHandler::LevelText(7), QStringLiteral("UNKNOWN"));
}

TEST_F(LogHandlerTest, MessageBoxEntriesFollowTheIcon) {
  MessageTools::TScriptedMessageBoxBackend box;
  MessageTools::TScopedMessageBoxBackend scope(box);
  Log.LogLevel = CLogHandler::LOG_DEBUG;
  MessageTools::ShowLoggedMessageBox(&Log, 0x24, QStringLiteral("question"));
  MessageTools::ShowLoggedMessageBox(&Log, 64, QStringLiteral("info"));
  MessageTools::ShowLoggedMessageBox(&Log, 16, QStringLiteral("error"));
  const QList<QByteArray> lines = Lines();
  ASSERT_EQ(lines.size(), 3);
  EXPECT_TRUE(lines[1].endsWith("] INFO: : info\r"));
  EXPECT_TRUE(lines[2].endsWith("] ERROR: : error\r"));
  // At the default level the information box is filtered out.
  Log.LogLevel = CLogHandler::LOG_WARNING;
  MessageTools::ShowLoggedMessageBox(&Log, 64, QStringLiteral("filtered"));
  EXPECT_EQ(Lines().size(), 3);
  EXPECT_EQ(box.Requests().size(), 4u);
}

TEST_F(LogHandlerTest, WritersOnSeveralThreadsNeverMixTheirEntries) {
  Log.PrefixTime = false;
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t)
    writers.emplace_back([this, t] {
      for (int i = 0; i < 200; ++i)
        Log.Log(CLogHandler::LOG_ERROR, QStringLiteral("T%1").arg(t),
                QStringLiteral("entry %1 of thread %2").arg(i).arg(t));
    });
  for (std::thread &writer : writers) writer.join();
  const QList<QByteArray> lines = Lines();
  ASSERT_EQ(lines.size(), 1 + 4 * 200);
  const QRegularExpression entry(QStringLiteral("^ERROR: T(\\d): entry \\d+ of thread \\1\r$"));
  for (qsizetype i = 1; i < lines.size(); ++i)
    ASSERT_TRUE(entry.match(QString::fromUtf8(lines[i])).hasMatch()) << lines[i].toStdString();
}
