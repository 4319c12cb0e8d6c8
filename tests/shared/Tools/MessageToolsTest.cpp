#include "Tools/MessageTools.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QObject>

#include <gtest/gtest.h>

using namespace MessageTools;

namespace {

// The display name a window application shows, set through its application object's property as a
// program without the window libraries reads it.
void SetDisplayName(const QString &name) {
  QCoreApplication::instance()->setProperty("applicationDisplayName", name);
}

// Puts a scripted backend in place and restores the box's process-wide state afterwards.
class MessageBoxTest : public ::testing::Test {
 protected:
  void TearDown() override {
    MessageBoxEnabled = true;
    MessageBoxLogEnabled = true;
    MessageBoxCaption.clear();
    SetMessageBoxOwnerHook(nullptr);
    SetDisplayName(QString());
  }
  TScriptedMessageBoxBackend Script;
  TScopedMessageBoxBackend Scope{Script};
};

struct LogEntry {
  int Level;
  QString Message;
};

class RecordingLog : public TMessageBoxLog {
 public:
  bool Log(int level, const QString &category, const QString &message, const QString &sourceFile,
           int line) override {
    EXPECT_TRUE(category.isEmpty());
    EXPECT_TRUE(sourceFile.isEmpty());
    EXPECT_EQ(line, -1);
    Entries.push_back({level, message});
    return true;
  }
  std::vector<LogEntry> Entries;
};

}  // namespace

TEST_F(MessageBoxTest, AnswersComeFromTheQueueThenFromTheDefaultButton) {
  Script.QueueAnswer(IDNO);
  EXPECT_EQ(ShowMessageBox(MB_YESNO | MB_ICONERROR, QStringLiteral("first")), IDNO);
  EXPECT_EQ(ShowMessageBox(MB_YESNO | MB_ICONERROR, QStringLiteral("second")), IDYES);
  ASSERT_EQ(Script.Requests().size(), 2u);
  EXPECT_EQ(Script.Requests()[0].Text, QStringLiteral("first"));
  EXPECT_EQ(Script.Requests()[1].Text, QStringLiteral("second"));
}

TEST_F(MessageBoxTest, SwitchedOffShowsNothingAndAnswersMinusOne) {
  MessageBoxEnabled = false;
  Script.QueueAnswer(IDYES);
  EXPECT_EQ(ShowMessageBox(MB_YESNO, QStringLiteral("x")), -1);
  EXPECT_TRUE(Script.Requests().empty());
}

TEST_F(MessageBoxTest, WithoutOwnerTheBoxIsTaskModalAndAlwaysComesToTheForeground) {
  ShowMessageBox(MB_ICONWARNING, QStringLiteral("launcher"));
  QObject form;
  SetMessageBoxOwnerHook([&form] { return &form; });
  ShowMessageBox(MB_ICONWARNING, QStringLiteral("owned"));
  ASSERT_EQ(Script.Requests().size(), 2u);
  EXPECT_EQ(Script.Requests()[0].Flags, MB_ICONWARNING | MB_TASKMODAL | MB_SETFOREGROUND);
  EXPECT_EQ(Script.Requests()[0].Owner, nullptr);
  EXPECT_EQ(Script.Requests()[1].Flags, MB_ICONWARNING | MB_SETFOREGROUND);
  EXPECT_EQ(Script.Requests()[1].Owner, &form);
}

TEST_F(MessageBoxTest, CaptionIsTheStoredOneElseTheTitleWhenItDiffersFromTheProgramName) {
  const QString programName = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
  SetDisplayName(programName.toUpper());
  EXPECT_EQ(GetMessageBoxCaption(), programName);

  MessageBoxCaption.clear();
  SetDisplayName(QStringLiteral("Bramlind Setup"));
  EXPECT_EQ(GetMessageBoxCaption(), QStringLiteral("Bramlind Setup"));

  // Once filled it is kept, and every box carries it.
  SetDisplayName(QStringLiteral("Other"));
  ShowMessageBox(MB_OK, QStringLiteral("x"));
  EXPECT_EQ(Script.Requests().back().Caption, QStringLiteral("Bramlind Setup"));
}

TEST(MessageBoxButtons, DefaultButtonFollowsKindAndDefaultBits) {
  struct Case {
    uint32_t Flags;
    int Expected;
  } cases[] = {
      {MB_OK | MB_ICONERROR, IDOK},
      {MB_YESNO | MB_ICONERROR, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, IDNO},
      {MB_ABORTRETRYIGNORE | MB_ICONWARNING, IDABORT},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_OKCANCEL | MB_DEFBUTTON4, IDOK},  // no fourth button: the first one
      {MB_RETRYCANCEL, IDRETRY},
  };
  for (const Case &c : cases)
    EXPECT_EQ(GetDefaultMessageBoxButton(c.Flags), c.Expected) << std::hex << c.Flags;
}

TEST_F(MessageBoxTest, LoggedBoxWritesByIconBeforeShowingAndOnlyWhileLoggingIsOn) {
  RecordingLog log;
  const uint32_t flags[] = {MB_ICONINFORMATION,         MB_ICONWARNING, MB_ICONERROR,
                            MB_YESNO | MB_ICONQUESTION, MB_OK,          MB_ABORTRETRYIGNORE | MB_ICONWARNING};
  for (uint32_t f : flags) ShowLoggedMessageBox(&log, f, QStringLiteral("box %1").arg(f));
  ASSERT_EQ(log.Entries.size(), 4u);
  EXPECT_EQ(log.Entries[0].Level, 3);
  EXPECT_EQ(log.Entries[1].Level, 2);
  EXPECT_EQ(log.Entries[2].Level, 1);
  EXPECT_EQ(log.Entries[3].Level, 2);
  EXPECT_EQ(log.Entries[3].Message, QStringLiteral("box 50"));
  EXPECT_EQ(Script.Requests().size(), 6u);

  // The log entry is written even when the box itself is switched off; the log switch stops it.
  MessageBoxEnabled = false;
  ShowLoggedMessageBox(&log, MB_ICONERROR, QStringLiteral("silent"));
  EXPECT_EQ(log.Entries.size(), 5u);
  MessageBoxLogEnabled = false;
  ShowLoggedMessageBox(&log, MB_ICONERROR, QStringLiteral("unlogged"));
  EXPECT_EQ(log.Entries.size(), 5u);
}

TEST(ShownTexts, PassUnchangedUntilATranslatorIsSet) {
  EXPECT_EQ(TranslateShownText(QStringLiteral("Fehler")), QStringLiteral("Fehler"));
  SetTextTranslator(
      [](const QString &t) { return t == QStringLiteral("Fehler") ? QStringLiteral("Error") : t; });
  EXPECT_EQ(TranslateShownText(QStringLiteral("Fehler")), QStringLiteral("Error"));
  SetTextTranslator(nullptr);
  EXPECT_EQ(TranslateShownText(QStringLiteral("Fehler")), QStringLiteral("Fehler"));
}

TEST_F(MessageBoxTest, StandardErrorBackendPrintsTheBoxAndTakesItsDefault) {
  TStdErrMessageBoxBackend stdErr;
  TScopedMessageBoxBackend scope(stdErr);
  MessageBoxCaption = QStringLiteral("Setup");
  ::testing::internal::CaptureStderr();
  const int answer = ShowMessageBox(MB_YESNO | MB_DEFBUTTON2, QStringLiteral("Weiter?"));
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(answer, IDNO);
  EXPECT_NE(printed.find("[Setup] Weiter?"), std::string::npos) << printed;
  EXPECT_NE(printed.find("-> No"), std::string::npos) << printed;
}
