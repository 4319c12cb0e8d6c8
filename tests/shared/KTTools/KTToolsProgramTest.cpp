#include "KTTools/KTToolsProgram.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "ReportCapture.h"
#include "TestSupport.h"
#include "Tools/MessageTools.h"
#include "rtl/RootPaths.h"
#include "rtl/UnexpectedError.h"
#include "rtl/WinError.h"

using namespace KTTools;

namespace {

// Runs each test with a command line of its own and a scripted message box.
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { SetCommandLineArguments({QStringLiteral("/opt/x/./Setup.exe")}); }
  void TearDown() override {
    SetCommandLineArguments(QCoreApplication::arguments());
    SilentMode = false;
  }
  MessageTools::TScriptedMessageBoxBackend Box;
  MessageTools::TScopedMessageBoxBackend Scope{Box};
};

QStringList Args(std::initializer_list<const char *> parameters) {
  QStringList list{QStringLiteral("/opt/Setup.exe")};
  for (const char *p : parameters) list << QString::fromUtf8(p);
  return list;
}

}  // namespace

TEST_F(ProgramTest, SwitchesAndValuesMatchTheirPrefixIgnoringCase) {
  SetCommandLineArguments(Args({"-AutoRun", "-LANG=de", "-Server==x", "-Path=/opt/Ä"}));
  struct Case {
    const char *Prefix;
    bool Present;
    const char *Value, *ValueStripped;
  } cases[] = {
      {"-Auto", true, "Run", "Run"},
      {"-auto", true, "Run", "Run"},
      {"-Lang=", true, "de", "de"},
      {"-Lang", true, "=de", "de"},
      {"-Server", true, "==x", "=x"},
      {"-PATH=/OPT/ä", true, "", ""},  // letters beyond ASCII match without regard to case
      {"-SecondInstance", false, "", ""},
      {"", true, "-AutoRun", "-AutoRun"},  // an empty prefix matches the first parameter
  };
  for (const Case &c : cases) {
    const QString prefix = QString::fromUtf8(c.Prefix);
    EXPECT_EQ(HasCommandLineSwitch(prefix), c.Present) << c.Prefix;
    EXPECT_EQ(GetCommandLineValue(prefix, false), QString::fromUtf8(c.Value)) << c.Prefix;
    EXPECT_EQ(GetCommandLineValue(prefix, true), QString::fromUtf8(c.ValueStripped)) << c.Prefix;
  }
  // A parameter shorter than the prefix never matches; the program path never takes part.
  SetCommandLineArguments(Args({"-Lang"}));
  EXPECT_EQ(GetCommandLineValue(QStringLiteral("-Lang="), true), QString());
  EXPECT_FALSE(HasCommandLineSwitch(QStringLiteral("/opt")));
  SetCommandLineArguments(Args({}));
  EXPECT_FALSE(HasCommandLineSwitch(QString()));
}

TEST_F(ProgramTest, CommandLineText) {
  SetCommandLineArguments(Args({}));
  EXPECT_EQ(GetCommandLineText(), QString());
  SetCommandLineArguments(Args({"a", "b c"}));
  EXPECT_EQ(GetCommandLineText(), QStringLiteral("a b c"));
  SetCommandLineArguments(Args({"", "x\t", ""}));
  EXPECT_EQ(GetCommandLineText(), QStringLiteral("x"));
}

TEST_F(ProgramTest, ProgramNamesDropCurrentFolderSegments) {
  SetCommandLineArguments({QStringLiteral("/opt/./Tarvenic/././Setup.tool.exe")});
  EXPECT_EQ(GetExeFileName(), QStringLiteral("/opt/Tarvenic/Setup.tool.exe"));
  EXPECT_EQ(GetExeFolder(), QStringLiteral("/opt/Tarvenic/"));
  EXPECT_EQ(GetExeBaseName(), QStringLiteral("Setup.tool"));
}

TEST_F(ProgramTest, FoldersOfTheMachineAndTheUser) {
  EXPECT_EQ(GetLocalAppDataFolder(), XdgDataHome());
  EXPECT_EQ(GetShellFolderPath(CSIDL_APPDATA), XdgConfigHome());
  EXPECT_EQ(GetShellFolderPath(CSIDL_PROGRAM_FILES), MachinePath(QStringLiteral("/opt")));
  EXPECT_EQ(GetShellFolderPath(0x4D), QString());
  EXPECT_TRUE(GetLocalAppDataFolder().startsWith(testsupport::TestRoot()));
  const QString maker = GetUQLocalTempPath(false);
  EXPECT_EQ(maker, XdgDataHome() + QStringLiteral("/Tarvenic Devices/"));
  EXPECT_TRUE(ForceLocalTempPath());
  EXPECT_TRUE(QFileInfo(maker).isDir());
  EXPECT_EQ(GetUQLocalTempPath(true), maker);
  EXPECT_FALSE(GetComputerNameText().contains(QLatin1Char('.')));
  EXPECT_EQ(GetComputerNameText(), GetComputerNameText().toUpper());
  EXPECT_EQ(GetLoggedOnUserName(), InvokingUserName());
}

TEST_F(ProgramTest, ProtocolEntriesAreAppendedInTheMakersFolder) {
  ASSERT_TRUE(ForceLocalTempPath());
  const QString file = GetProtocolFileName();
  EXPECT_EQ(file, GetUQLocalTempPath(false) + QStringLiteral("Setup.PROT"));
  QFile::remove(file);
  ASSERT_TRUE(WriteProtocol(QStringLiteral("first\nsecond line \u00e4")));
  ASSERT_TRUE(WriteProtocol(QStringLiteral("next")));
  const QByteArray bytes = testsupport::ReadFileBytes(file);
  const QList<QByteArray> lines = bytes.split('\n');
  // "" CRLF header CRLF "first" LF "second line ä" CRLF "" CRLF header CRLF "next" CRLF
  ASSERT_EQ(lines.size(), 8) << bytes.toStdString();
  EXPECT_EQ(lines[0], QByteArray("\r"));
  EXPECT_TRUE(lines[1].startsWith("Setup.exe " + GetComputerNameText().toLatin1() + " ("))
      << lines[1].toStdString();
  EXPECT_EQ(lines[2], QByteArray("first")) << "a line feed inside the message stays bare";
  EXPECT_EQ(lines[3], QByteArray("second line \xe4\r")) << "the file is in the ANSI code page";
  EXPECT_EQ(lines[4], QByteArray("\r"));
  EXPECT_EQ(lines[6], QByteArray("next\r"));
  EXPECT_TRUE(bytes.endsWith("next\r\n"));
}

TEST_F(ProgramTest, ProtocolIntoAMissingFolderFails) {
  const QString missing = testsupport::MakeTempFolder() + QStringLiteral("/missing/log");
  EXPECT_EQ(GetProtocolFileName(QStringLiteral("txt"), missing), missing + QStringLiteral(".txt"));
  EXPECT_FALSE(WriteProtocol(QStringLiteral("x"), QStringLiteral("txt"), missing));
  EXPECT_FALSE(QFileInfo::exists(missing + QStringLiteral(".txt")));
  EXPECT_FALSE(AppendStringsToFile(missing, {QStringLiteral("x")}));
}

TEST_F(ProgramTest, UnexpectedErrorAnsweredNoWritesTheProtocolShowsTheBoxAndReturns) {
  ASSERT_TRUE(ForceLocalTempPath());
  QFile::remove(GetProtocolFileName());
  // A program without windows captions its boxes with its name.
  const QString name = QCoreApplication::applicationName();
  QCoreApplication::setApplicationName(QStringLiteral("Zelt Setup"));
  Box.QueueAnswer(MessageTools::IDNO);
  KTTools::ReportUnexpectedErrorAt(QStringLiteral("bad state"), QStringLiteral("TnxBaseDM::ChangeClient"),
                                   "/src/connection/BaseDM.cpp", "Nov 28 2024", 42);
  ASSERT_EQ(Box.Requests().size(), 1u);
  const MessageTools::TMessageBoxRequest &box = Box.Requests()[0];
  EXPECT_EQ(box.Caption, QStringLiteral("Zelt Setup Error"));
  EXPECT_EQ(box.Flags, 0x14u);
  EXPECT_TRUE(box.Text.startsWith(
      QStringLiteral("Unexpected Error:\n\n'bad state'\n\nin 'TnxBaseDM::ChangeClient' "
                     "\r\nBaseDM.cpp (Nov 28 2024) Line:42\n\nContact Tarvenic Devices (")))
      << box.Text.toStdString();
  EXPECT_TRUE(box.Text.contains(QStringLiteral(") for Help \nor look for an update at     ")));
  EXPECT_TRUE(box.Text.endsWith(QStringLiteral(" !\n\nAbort program ?")));
  const QByteArray protocol = testsupport::ReadFileBytes(GetProtocolFileName());
  EXPECT_TRUE(
      protocol.endsWith("\r\nbad state\n'TnxBaseDM::ChangeClient' BaseDM.cpp (Nov 28 2024) Line:42\r\n"))
      << protocol.toStdString();
  QCoreApplication::setApplicationName(name);
}

TEST_F(ProgramTest, UnexpectedErrorInSilentModeOnlyWritesAndWithoutFolderOnlyShows) {
  ASSERT_TRUE(ForceLocalTempPath());
  QFile::remove(GetProtocolFileName());
  SilentMode = true;
  ReportUnexpectedError(QStringLiteral("quiet"), QStringLiteral("Quiet"));
  EXPECT_TRUE(Box.Requests().empty());
  EXPECT_TRUE(
      testsupport::ReadFileBytes(GetProtocolFileName()).contains("quiet\n'Quiet' KTToolsProgramTest.cpp ("));
  SilentMode = false;

  ASSERT_TRUE(QDir(GetUQLocalTempPath(false)).removeRecursively());
  Box.QueueAnswer(MessageTools::IDNO);
  ReportUnexpectedError(QStringLiteral("no folder"), QStringLiteral("NoFolder"));
  EXPECT_EQ(Box.Requests().size(), 1u);
  EXPECT_FALSE(QFileInfo::exists(GetProtocolFileName()));
}

TEST_F(ProgramTest, UnexpectedErrorAnsweredYesEndsTheProgramWithMinusOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Box.QueueAnswer(MessageTools::IDYES);
        ReportUnexpectedError(QStringLiteral("fatal"), QStringLiteral("Fatal"));
        std::_Exit(3);  // not reached when the report ends the program
      },
      ::testing::ExitedWithCode(255), "");
}

TEST_F(ProgramTest, AnUnboundHookIsReportedAndAnswersTheEmptyValue) {
  TReportCapture capture;
  std::function<bool()> isConnected;
  std::function<QString(int)> name;
  std::function<void(const QString &)> show;
  EXPECT_FALSE(CallHook(isConnected, QStringLiteral("Data.IsConnected")));
  EXPECT_EQ(CallHook(name, QStringLiteral("Data.Name"), 7), QString());
  CallHook(show, QStringLiteral("Busy.Show"), QStringLiteral("text"));
  const QList<TReportCapture::TReport> reports = capture.Reports();
  ASSERT_EQ(reports.size(), 3);
  const char *const seams[] = {"Data.IsConnected", "Data.Name", "Busy.Show"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(reports[i].Message, QStringLiteral("Hook not bound: ") + QLatin1String(seams[i]));
    EXPECT_EQ(reports[i].Function, QLatin1String(seams[i]));
  }

  // Bound, the operation runs with the arguments and nothing is reported.
  isConnected = [] { return true; };
  name = [](int n) { return QString::number(n); };
  QString shown;
  show = [&](const QString &text) { shown = text; };
  EXPECT_TRUE(CallHook(isConnected, QStringLiteral("Data.IsConnected")));
  EXPECT_EQ(CallHook(name, QStringLiteral("Data.Name"), 7), QStringLiteral("7"));
  CallHook(show, QStringLiteral("Busy.Show"), QStringLiteral("text"));
  EXPECT_EQ(shown, QStringLiteral("text"));
  EXPECT_EQ(capture.Reports().size(), 3);
}

TEST_F(ProgramTest, TheLowerLayersReportThroughThisReportOnceBound) {
  TReportCapture capture;  // binds the report for its lifetime
  ReportUnexpectedState(QStringLiteral("lower"), QStringLiteral("Lower"));
  ASSERT_EQ(capture.Reports().size(), 1);
  EXPECT_EQ(capture.Reports()[0].Message, QStringLiteral("lower"));
  EXPECT_EQ(capture.Reports()[0].Function, QStringLiteral("Lower"));
}

TEST_F(ProgramTest, LastSystemErrorIsShownWithItsPrefix) {
  SetLastError(0);
  EXPECT_EQ(ShowLastSystemError(QStringLiteral("Setup")), QString());
  EXPECT_TRUE(Box.Requests().empty());
  SetLastError(5);
  EXPECT_EQ(ShowLastSystemError(QStringLiteral("Setup")), QStringLiteral("Setup ") + SysErrorMessage(5));
  ASSERT_EQ(Box.Requests().size(), 1u);
  EXPECT_EQ(Box.Requests()[0].Text, QStringLiteral("Setup\r\n\r\nSystem Error:\n") + SysErrorMessage(5));
  EXPECT_EQ(Box.Requests()[0].Flags & MessageTools::MB_ICONMASK, MessageTools::MB_ICONERROR);
  SetLastError(5);
  EXPECT_EQ(ShowLastSystemError(QString()), QLatin1Char(' ') + SysErrorMessage(5));
  EXPECT_EQ(Box.Requests().size(), 1u);
}
