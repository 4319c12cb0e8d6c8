// The launcher's part of the program entry: the help text, the single-instance lock, the language, the
// elevated copy's parameters and exit codes, the installed folder and the closing question. Starts go to a
// recording starter, so nothing is really started.
#include "ZeltClientSetup/ZeltClientSetupMain.h"

#include <deque>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "KTTools/KTToolsProgram.h"
#include "TestSupport.h"
#include "Tools/MessageTools.h"
#include "os/Process.h"
#include "os/Registry.h"
#include "os/SingleInstance.h"
#include "vcl/Dialogs.h"
#include "vcl/VclStartup.h"

namespace {

class TRecordingStarter : public IProcessStarter {
 public:
  TProcessResult Start(const TProcessRequest &request) override {
    Requests.push_back(request);
    if (Results.empty()) return TProcessResult{true, 0, true, 0};
    const TProcessResult result = Results.front();
    Results.pop_front();
    return result;
  }
  // A start's two steps are noted in the order they come, beside the dictionaries made and the boxes shown.
  TStartedProcess Begin(const TProcessRequest &request) override {
    Events.push_back("begin");
    return IProcessStarter::Begin(request);
  }
  TProcessResult Finish(TStartedProcess &started) override {
    Events.push_back("finish after " + std::to_string(TDialogScript::Shown().size() / 2) + " box(es)");
    return IProcessStarter::Finish(started);
  }
  std::vector<TProcessRequest> Requests;
  std::deque<TProcessResult> Results;
  std::vector<std::string> Events;
};

void SetInstallPath(const QString &path) {
  TRegistry registry(KEY_ALL_ACCESS);
  registry.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(registry.OpenKey(QStringLiteral("\\Software\\Tarvenic Devices\\Bramlind"), true));
  registry.WriteString(QStringLiteral("Install Path"), path);
}

}  // namespace

class Launcher : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(InitializeVcl());
    ClientSetupStartup().CreateAppDictionary = [this](int32_t &chosen) {
      ++dictionaries;
      starter.Events.push_back("dictionary");
      if (dictionaryFails) throw std::runtime_error("no dictionary");
      chosen = language;
      return std::make_shared<int>(0);
    };
    SetProcessStarter(&starter);
    MessageTools::SetMessageBoxBackend(&boxes);
    KTTools::SetProgramEndHandler([this](int code) { endCodes.push_back(code); });
  }
  void TearDown() override {
    ClientSetupStartup() = TClientSetupStartup();
    SetProcessStarter(nullptr);
    MessageTools::SetMessageBoxBackend(nullptr);
    KTTools::SetProgramEndHandler(nullptr);
    KTTools::SetCommandLineArguments(QStringList{QStringLiteral("test")});
  }

  int Run(const QStringList &parameters) {
    KTTools::SetCommandLineArguments(QStringList{QStringLiteral("/opt/x/ZeltClientSetup")} + parameters);
    return wWinMain();
  }

  // The launcher's start as main makes it: the copy started ahead when the command line allows, then the
  // entry.
  int RunWithStartAhead(const QStringList &parameters) {
    KTTools::SetCommandLineArguments(QStringList{QStringLiteral("/opt/x/ZeltClientSetup")} + parameters);
    StartElevatedCopyAhead();
    return wWinMain();
  }

  int32_t language = 2;
  bool dictionaryFails = false;
  int dictionaries = 0;
  TRecordingStarter starter;
  MessageTools::TScriptedMessageBoxBackend boxes;
  std::vector<int> endCodes;
};

TEST_F(Launcher, HelpComesFirstAndAloneWithExitCodeZero) {
  // Another launcher holds the lock: "-?" still answers, before any lock or language is touched.
  TSingleInstanceLock other(kSetupMutexName);
  ASSERT_TRUE(other.Acquired());
  EXPECT_EQ(Run({QStringLiteral("-Auto"), QStringLiteral("-?"), QStringLiteral("-Server=x")}), 0);
  ASSERT_EQ(boxes.Requests().size(), 1u);
  const QString text = boxes.Requests()[0].Text;
  EXPECT_TRUE(
      text.startsWith(QStringLiteral("Supported Command Line Parameters:\n\n\t-?          \tThis message\n")))
      << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("\t-Port=    \tOptional (Default 16300)\n")))
      << text.toStdString();
  EXPECT_TRUE(text.endsWith(QStringLiteral("\nfor more information."))) << text.toStdString();
  EXPECT_EQ(dictionaries, 0);
  EXPECT_TRUE(starter.Requests.empty());
}

TEST_F(Launcher, SecondLauncherAndMissingLanguageEndWithOne) {
  {
    // Another launcher holds the lock: said in the user's language (the dictionary is made for it), and
    // nothing is started.
    TSingleInstanceLock other(kSetupMutexName);
    ASSERT_TRUE(other.Acquired());
    EXPECT_EQ(Run({}), 1);
    EXPECT_EQ(dictionaries, 1);
    ASSERT_EQ(boxes.Requests().size(), 1u);
    // The test's dictionary holder loads no dictionary: the text shows as the untranslated base text.
    EXPECT_TRUE(boxes.Requests()[0].Text.contains(QStringLiteral("Die Einrichtung l(ae)uft bereits.")))
        << boxes.Requests()[0].Text.toStdString();
    EXPECT_EQ(boxes.Requests()[0].Flags & 0xF0, uint32_t(MessageTools::MB_ICONERROR));
  }
  language = -1;
  EXPECT_EQ(Run({}), 1);
  EXPECT_EQ(dictionaries, 2);
  EXPECT_TRUE(starter.Requests.empty());
  EXPECT_EQ(boxes.Requests().size(), 1u);
}

// A language number the dictionary does not have is refused with a message naming it, before the dictionary
// or anything else is made; the chooser's values and the known languages pass, written as the dictionary's
// start-up reads numbers, and so does a value that is no number, which the start-up takes as English.
TEST_F(Launcher, LanguageValuesOutsideTheDictionaryAreRefusedWithAMessage) {
  const struct {
    const char *parameter;
    bool refused;
  } cases[] = {{"-Lang=99", true},   {"-Lang=12", true}, {"-LANG=-3", true}, {"-Lang=1e1", false},
               {"-Lang=abc", false}, {"-Lang=", false},  {"-Lang=1", false}, {"-Lang=11", false},
               {"-Lang=0", false},   {"-Lang=X", false}, {"-lang=x", false}, {"-Lang=$A", false}};
  SetInstallPath(QStringLiteral("/opt/Tarvenic Devices/Zelt3Client/"));
  for (const auto &c : cases) {
    SCOPED_TRACE(c.parameter);
    starter.Requests.clear();
    dictionaries = 0;
    MessageTools::TScriptedMessageBoxBackend script;
    MessageTools::TScopedMessageBoxBackend scope(script);
    const int code = Run({QStringLiteral("-Auto"), QString::fromLatin1(c.parameter)});
    if (c.refused) {
      EXPECT_EQ(code, 1);
      EXPECT_EQ(dictionaries, 0);
      EXPECT_TRUE(starter.Requests.empty());
      ASSERT_EQ(script.Requests().size(), 1u);
      const QString value = QString::fromLatin1(c.parameter).section(u'=', 1);
      EXPECT_TRUE(script.Requests()[0].Text.contains(QStringLiteral("'") + value + QStringLiteral("'")))
          << script.Requests()[0].Text.toStdString();
      // In English, the start-up's language for a value it cannot use.
      EXPECT_TRUE(script.Requests()[0].Text.contains(QStringLiteral("The numbers 1 to 11 are allowed.")))
          << script.Requests()[0].Text.toStdString();
    } else {
      EXPECT_EQ(dictionaries, 1);
      EXPECT_EQ(starter.Requests.size(), 1u);
    }
  }
}

TEST_F(Launcher, ElevatedCopyGetsEveryParameterOnceAsItsOwnArgument) {
  SetInstallPath(QStringLiteral("/opt/Tarvenic Devices/Zelt3Client/"));
  const struct {
    QStringList given;
    int32_t chosen;
    QStringList passed;
  } cases[] = {
      {{QStringLiteral("-Auto"), QStringLiteral("-Path=/a b")},
       2,
       {QStringLiteral("-SecondInstance"), QStringLiteral("-Auto"), QStringLiteral("-Path=/a b"),
        QStringLiteral("-Lang=2")}},
      {{QStringLiteral("-lang=3"), QStringLiteral("-Auto")},
       3,
       {QStringLiteral("-SecondInstance"), QStringLiteral("-lang=3"), QStringLiteral("-Auto")}},
      // The launcher asked for the language: the copy is told the chosen one and does not ask again.
      {{QStringLiteral("-Lang=X"), QStringLiteral("-Auto")},
       4,
       {QStringLiteral("-SecondInstance"), QStringLiteral("-Lang=4"), QStringLiteral("-Auto")}},
      {{QStringLiteral("-LANG=0"), QStringLiteral("-Auto")},
       1,
       {QStringLiteral("-SecondInstance"), QStringLiteral("-Lang=1"), QStringLiteral("-Auto")}},
  };
  for (const auto &c : cases) {
    starter.Requests.clear();
    language = c.chosen;
    EXPECT_EQ(Run(c.given), 0);
    ASSERT_EQ(starter.Requests.size(), 1u);
    EXPECT_EQ(starter.Requests[0].Arguments, c.passed);
    EXPECT_EQ(starter.Requests[0].TimeoutMs, -1);
  }
  EXPECT_TRUE(boxes.Requests().empty());
}

TEST_F(Launcher, ExitCodesAfterTheElevatedCopy) {
  const QString installed = QStringLiteral("/opt/Tarvenic Devices/Zelt3Client/");
  const struct {
    const char *label;
    TProcessResult copy;
    const char *installPath;
    QStringList parameters;
    std::vector<int> answers;
    int exitCode;
    size_t starts;  // the copy, and the product when it is started
    const char *box;
    std::vector<int> endCodes;
  } cases[] = {
      {"elevation refused", {false, 1223, false, 0}, "x", {}, {}, 1, 1, "Konnte Programm", {}},
      {"setup failed in the copy", {true, 0, true, 1}, "x", {}, {}, 1, 1, nullptr, {}},
      {"copy ended with another code", {true, 0, true, 7}, "x", {}, {}, 7, 1, nullptr, {}},
      // A copy a signal ended said nothing itself: the launcher names the signal and passes the code on.
      {"copy killed",
       {true, 0, true, 128 + 9},
       "x",
       {},
       {},
       137,
       1,
       "Die Einrichtung mit Administrator-Rechten wurde unerwartet beendet (Signal SIGKILL).",
       {}},
      {"copy crashed", {true, 0, true, 128 + 11}, "x", {}, {}, 139, 1, "(Signal SIGSEGV)", {}},
      {"copy ended with -1", {true, 0, true, 255}, "x", {}, {}, 255, 1, nullptr, {}},
      {"no install path, report answered No",
       {true, 0, true, 0},
       "",
       {},
       {MessageTools::IDNO},
       1,
       1,
       "Unexpected Error:",
       {}},
      {"no install path, report answered Yes",
       {true, 0, true, 0},
       "",
       {},
       {MessageTools::IDYES},
       1,
       1,
       "Unexpected Error:",
       {-1}},
      {"success with -Auto", {true, 0, true, 0}, "i", {QStringLiteral("-Auto")}, {}, 0, 1, nullptr, {}},
      {"success, product started",
       {true, 0, true, 0},
       "i",
       {},
       {MessageTools::IDYES},
       0,
       2,
       "Die Installation wurde",
       {}},
      {"success, product not started",
       {true, 0, true, 0},
       "i",
       {},
       {MessageTools::IDNO},
       0,
       1,
       "Die Installation wurde",
       {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    SetInstallPath(QString::fromLatin1(c.installPath) == QStringLiteral("i")
                       ? installed
                       : QString::fromLatin1(c.installPath));
    starter.Requests.clear();
    starter.Results = {c.copy};
    endCodes.clear();
    MessageTools::TScriptedMessageBoxBackend script;
    for (int answer : c.answers) script.QueueAnswer(answer);
    MessageTools::SetMessageBoxBackend(&script);
    EXPECT_EQ(Run(c.parameters), c.exitCode);
    MessageTools::SetMessageBoxBackend(&boxes);
    ASSERT_EQ(starter.Requests.size(), c.starts);
    if (c.starts == 2) {
      EXPECT_EQ(starter.Requests[1].Program, installed + QStringLiteral("Bramlind.exe"));
      EXPECT_TRUE(starter.Requests[1].Arguments.isEmpty());
    }
    ASSERT_EQ(script.Requests().size(), c.box ? 1u : 0u);
    if (c.box) {
      EXPECT_TRUE(script.Requests()[0].Text.contains(QString::fromLatin1(c.box)))
          << script.Requests()[0].Text.toStdString();
    }
    EXPECT_EQ(endCodes, c.endCodes);
  }
}

// A launcher whose command line decides the copy's parameters (a language taken without asking) starts the
// copy before its own dictionary, holding its lock, and waits for that copy: the same start the launcher
// makes after its dictionary otherwise, made once. Every other command line leaves the start to the entry.
TEST_F(Launcher, TheCopyStartsAheadOnlyWhenTheCommandLineDecidesItsParameters) {
  SetInstallPath(QStringLiteral("/opt/Tarvenic Devices/Zelt3Client/"));
  const struct {
    QStringList given;
    int32_t ahead;  // the language the copy is started with ahead; 0: none is started ahead
  } cases[] = {
      {{QStringLiteral("-Auto"), QStringLiteral("-Lang=3")}, 3},
      {{QStringLiteral("-lang=11"), QStringLiteral("-Path=/a b"), QStringLiteral("-Auto")}, 11},
      // No number: the start-up takes English, and the copy is told so.
      {{QStringLiteral("-Lang=abc"), QStringLiteral("-Auto")}, 2},
      {{QStringLiteral("-Auto")}, 0},
      {{QStringLiteral("-Lang=X")}, 0},
      {{QStringLiteral("-Lang=0")}, 0},
      {{QStringLiteral("-Lang=99")}, 0},
      {{QStringLiteral("-?"), QStringLiteral("-Lang=2")}, 0},
      {{QStringLiteral("-SecondInstance"), QStringLiteral("-Lang=2")}, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.given.join(u' ').toStdString());
    KTTools::SetCommandLineArguments(QStringList{QStringLiteral("/opt/x/ZeltClientSetup")} + c.given);
    starter.Requests.clear();
    starter.Events.clear();
    dictionaries = 0;
    StartElevatedCopyAhead();
    if (c.ahead == 0) {
      EXPECT_TRUE(starter.Requests.empty());
      continue;
    }
    ASSERT_EQ(starter.Requests.size(), 1u);
    EXPECT_EQ(dictionaries, 0);
    {
      // The lock is held from the start ahead on.
      TSingleInstanceLock other(kSetupMutexName);
      EXPECT_FALSE(other.Acquired());
    }
    language = c.ahead;
    EXPECT_EQ(wWinMain(), 0);
    EXPECT_EQ(starter.Events, (std::vector<std::string>{"begin", "dictionary", "finish after 0 box(es)"}));
    EXPECT_TRUE(TSingleInstanceLock(kSetupMutexName).Acquired());
    // The start the entry makes by itself for that language is the same.
    EXPECT_EQ(Run(c.given), 0);
    ASSERT_EQ(starter.Requests.size(), 2u);
    EXPECT_EQ(starter.Requests[1].Program, starter.Requests[0].Program);
    EXPECT_EQ(starter.Requests[1].Arguments, starter.Requests[0].Arguments);
    EXPECT_EQ(starter.Requests[1].WorkingFolder, starter.Requests[0].WorkingFolder);
    EXPECT_EQ(starter.Requests[1].TimeoutMs, -1);
    EXPECT_EQ(starter.Requests[0].Arguments.count(QStringLiteral("-Lang=") + QString::number(c.ahead)) +
                  starter.Requests[0].Arguments.count(QStringLiteral("-lang=") + QString::number(c.ahead)),
              1);
  }
  EXPECT_TRUE(boxes.Requests().empty());
}

// The copy started ahead ends the launcher as one started after the dictionary does: its exit code passes
// on, a failed start is said; a launcher that fails on the way still waits for it, after its box.
TEST_F(Launcher, TheCopyStartedAheadIsWaitedForOnEveryWayOut) {
  SetInstallPath(QStringLiteral("/opt/Tarvenic Devices/Zelt3Client/"));
  const QStringList given{QStringLiteral("-Auto"), QStringLiteral("-Lang=2")};
  const struct {
    const char *label;
    TProcessResult copy;
    bool dictionaryFails;
    int exitCode;
    const char *box;
  } cases[] = {
      {"success", {true, 0, true, 0}, false, 0, nullptr},
      {"the copy failed", {true, 0, true, 7}, false, 7, nullptr},
      {"the copy could not be started", {false, ERROR_CANCELLED, false, 0}, false, 1, "Konnte Programm"},
      {"the launcher's start-up failed", {true, 0, true, 0}, true, 1, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    starter.Requests.clear();
    starter.Events.clear();
    starter.Results = {c.copy};
    dictionaryFails = c.dictionaryFails;
    TDialogScript::Clear();
    MessageTools::TScriptedMessageBoxBackend script;
    MessageTools::TScopedMessageBoxBackend scope(script);
    EXPECT_EQ(RunWithStartAhead(given), c.exitCode);
    EXPECT_EQ(starter.Requests.size(), 1u);
    ASSERT_EQ(script.Requests().size(), c.box ? 1u : 0u);
    if (c.box) {
      EXPECT_TRUE(script.Requests()[0].Text.contains(QString::fromLatin1(c.box)));
    }
    // A start that failed has nothing to wait for.
    std::vector<std::string> events{"begin", "dictionary"};
    if (c.copy.Started)
      events.push_back(c.dictionaryFails ? "finish after 1 box(es)" : "finish after 0 box(es)");
    EXPECT_EQ(starter.Events, events);
    EXPECT_TRUE(TSingleInstanceLock(kSetupMutexName).Acquired());
  }
  // Another launcher holds the lock: nothing is started ahead, and the entry says that a set-up runs.
  dictionaryFails = false;
  starter.Requests.clear();
  TSingleInstanceLock other(kSetupMutexName);
  ASSERT_TRUE(other.Acquired());
  EXPECT_EQ(RunWithStartAhead(given), 1);
  EXPECT_TRUE(starter.Requests.empty());
  ASSERT_EQ(boxes.Requests().size(), 1u);
  EXPECT_TRUE(boxes.Requests()[0].Text.contains(QStringLiteral("Die Einrichtung l(ae)uft bereits.")));
}

// Only the elevated copy is kept off the session bus, and only when it was given no address: an address it
// was given stays, and the launcher's environment is the person's session's, untouched.
TEST_F(Launcher, OnlyTheElevatedCopyWithoutABusAddressIsKeptOffTheSessionBus) {
  const char *const name = "DBUS_SESSION_BUS_ADDRESS";
  const bool hadAddress = qEnvironmentVariableIsSet(name);
  const QByteArray address = qgetenv(name);
  const struct {
    QStringList given;
    const char *before;  // nullptr: not set
    const char *after;   // nullptr: still not set
  } cases[] = {
      {{QStringLiteral("-SecondInstance"), QStringLiteral("-Lang=2")}, nullptr, "disabled:"},
      {{QStringLiteral("-Lang=2"), QStringLiteral("-secondinstance")}, "", "disabled:"},
      {{QStringLiteral("-SecondInstance")}, "unix:path=/run/user/1000/bus", "unix:path=/run/user/1000/bus"},
      {{QStringLiteral("-Lang=2")}, nullptr, nullptr},
      {{QStringLiteral("-Lang=2"), QStringLiteral("-Auto")}, "unix:path=/x", "unix:path=/x"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.given.join(u' ').toStdString());
    if (c.before)
      qputenv(name, c.before);
    else
      qunsetenv(name);
    KTTools::SetCommandLineArguments(QStringList{QStringLiteral("/opt/x/ZeltClientSetup")} + c.given);
    KeepElevatedCopyOffSessionBus();
    EXPECT_EQ(qEnvironmentVariableIsSet(name), c.after != nullptr);
    EXPECT_EQ(qgetenv(name), QByteArray(c.after ? c.after : ""));
  }
  if (hadAddress)
    qputenv(name, address);
  else
    qunsetenv(name);
}
