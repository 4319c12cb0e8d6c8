// Starting programs: arguments arrive one by one, exit codes and waits, no inherited descriptors, and the
// elevated start through pkexec watched through an injected starter.
#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "OsTestSupport.h"
#include "TestSupport.h"
#include "os/Process.h"
#include "rtl/RootPaths.h"
#include "rtl/WinError.h"

namespace {

TProcessRequest Shell(const QString &script, const QStringList &arguments = {}) {
  TProcessRequest request;
  request.Program = QStringLiteral("/bin/sh");
  request.Arguments = QStringList{QStringLiteral("-c"), script, QStringLiteral("sh")} + arguments;
  return request;
}

TEST(ProcessStart, ArgumentsArriveOneByOneAndTheExitCodeComesBack) {
  const QString out = testsupport::MakeTempFolder(QStringLiteral("args")) + QStringLiteral("/args.txt");
  const QStringList arguments = {QStringLiteral("a b"), QString(), QStringLiteral("\"quoted\" $HOME; x"),
                                 QStringLiteral("ü")};
  TProcessRequest request = Shell(QStringLiteral("printf '%s|' \"$@\" > \"$OUT\"; exit 7"), arguments);
  request.Environment = {QStringLiteral("OUT=") + out};
  const TProcessResult result = RunProcess(request);
  ASSERT_TRUE(result.Started);
  EXPECT_TRUE(result.Finished);
  EXPECT_EQ(result.ExitCode, 7);
  EXPECT_EQ(QString::fromUtf8(testsupport::ReadFileBytes(out)), arguments.join(u'|') + u'|');
}

TEST(ProcessStart, WaitsAsTheTimeoutSays) {
  TProcessRequest request = Shell(QStringLiteral("exec > /dev/null 2>&1; sleep 5"));
  request.TimeoutMs = 0;
  TProcessResult result = RunProcess(request);
  EXPECT_TRUE(result.Started);
  EXPECT_FALSE(result.Finished);
  EXPECT_EQ(result.ExitCode, STILL_ACTIVE);
  request = Shell(QStringLiteral("kill -TERM $$"));
  result = RunProcess(request);
  EXPECT_TRUE(result.Finished);
  EXPECT_EQ(result.ExitCode, 128 + 15);
  request = Shell(QStringLiteral("exit 3"));
  request.TimeoutMs = 60000;
  result = RunProcess(request);
  EXPECT_TRUE(result.Finished);
  EXPECT_EQ(result.ExitCode, 3);
}

// A script without "#!" is run by the shell, with its arguments, found by its path or through PATH.
TEST(ProcessStart, AScriptWithoutInterpreterLineRunsInTheShell) {
  const QString folder = testsupport::MakeTempFolder(QStringLiteral("script"));
  const QString script = folder + QStringLiteral("/plain-script");
  testsupport::WriteFileBytes(script, "exit $(( $1 + 40 ))\n");
  ASSERT_TRUE(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", QFile::encodeName(folder) + ':' + path);
  for (const QString &program : {script, QStringLiteral("plain-script")}) {
    SCOPED_TRACE(program.toStdString());
    TProcessRequest request;
    request.Program = program;
    request.Arguments = {QStringLiteral("2")};
    const TProcessResult result = RunProcess(request);
    ASSERT_TRUE(result.Started);
    EXPECT_TRUE(result.Finished);
    EXPECT_EQ(result.ExitCode, 42);
  }
  qputenv("PATH", path);
}

TEST(ProcessStart, FailedStartsReportWhy) {
  TProcessRequest request;
  request.Program = QStringLiteral("/no/such/program");
  TProcessResult result = RunProcess(request);
  EXPECT_FALSE(result.Started);
  EXPECT_EQ(result.Error, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  request = Shell(QStringLiteral("exit 0"));
  request.WorkingFolder = QStringLiteral("/no/such/folder");
  EXPECT_FALSE(RunProcess(request).Started);
  EXPECT_FALSE(RunProcess(TProcessRequest{}).Started);
}

TEST(ProcessStart, TheStartedProgramInheritsNoDescriptors) {
  const QString file = testsupport::MakeTempFolder(QStringLiteral("fd")) + QStringLiteral("/open.txt");
  testsupport::WriteFileBytes(file, "x");
  const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY);  // deliberately without O_CLOEXEC
  ASSERT_GE(fd, 3);
  TProcessRequest request = Shell(QStringLiteral("test -e /proc/self/fd/%1 && exit 1; exit 0").arg(fd));
  request.WorkingFolder = QStringLiteral("/");
  const TProcessResult result = RunProcess(request);
  ::close(fd);
  ASSERT_TRUE(result.Finished);
  EXPECT_EQ(result.ExitCode, 0);
}

// The session, the priority and the folder a started program runs with, as the request asks: a detached
// program leads a session of its own, the idle priority is the lowest, a normal start keeps the caller's.
TEST(ProcessStart, TheProgramRunsInTheSessionPriorityAndFolderAsked) {
  const QString folder = testsupport::MakeTempFolder(QStringLiteral("where"));
  const QString out = folder + QStringLiteral("/where.txt");
  const QByteArray ownSession = QByteArray::number(::getsid(0));
  const QByteArray ownNice = QByteArray::number(::getpriority(PRIO_PROCESS, 0));
  const struct {
    bool Detached;
    TProcessPriority Priority;
    QString WorkingFolder;
  } cases[] = {
      {false, TProcessPriority::Normal, QString()},
      {true, TProcessPriority::Normal, folder},
      {false, TProcessPriority::Idle, QStringLiteral("/")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Detached ? "detached" : c.Priority == TProcessPriority::Idle ? "idle" : "plain");
    // Fields 6 and 19 of /proc/<pid>/stat: the session and the nice value.
    TProcessRequest request =
        Shell(QStringLiteral("set -- $(cat /proc/$$/stat); echo \"$6 ${19} $$ $(pwd)\" > \"$OUT\""));
    request.Environment = {QStringLiteral("OUT=") + out};
    request.Detached = c.Detached;
    request.Priority = c.Priority;
    request.WorkingFolder = c.WorkingFolder;
    const TProcessResult result = RunProcess(request);
    ASSERT_TRUE(result.Finished);
    ASSERT_EQ(result.ExitCode, 0);
    const QList<QByteArray> seen = testsupport::ReadFileBytes(out).trimmed().split(' ');
    ASSERT_EQ(seen.size(), 4);
    EXPECT_EQ(seen[0], c.Detached ? seen[2] : ownSession) << "session";
    EXPECT_EQ(seen[1], c.Priority == TProcessPriority::Idle ? QByteArray("19") : ownNice) << "nice";
    EXPECT_EQ(QString::fromLocal8Bit(seen[3]),
              c.WorkingFolder.isEmpty() ? QDir::currentPath() : QDir(c.WorkingFolder).canonicalPath());
  }
}

// The elevated start in two steps: the program runs before its wait is asked for (it waits for a file the
// test makes only after the start, and gives up with 9 after 30 s: a start that waited would get 9); Finish
// answers its end once and the same again; a start destroyed unfinished waits for the program first.
TEST(ProcessStart, AnElevatedStartInTwoStepsRunsBeforeItsWait) {
  const QString folder = testsupport::MakeTempFolder(QStringLiteral("twosteps"));
  const QString script = QStringLiteral(
      "i=0; while [ ! -e go ]; do i=$((i+1)); [ $i -gt 3000 ] && exit 9; sleep 0.01; done; "
      "sleep 0.2; echo > \"$1\"; exit 7");
  TElevationContext direct;
  direct.ThrowAwayRoot = true;
  for (const bool finishIt : {true, false}) {
    SCOPED_TRACE(finishIt ? "finished" : "destroyed");
    QFile::remove(folder + QStringLiteral("/go"));
    const QString end = folder + (finishIt ? QStringLiteral("/end1") : QStringLiteral("/end2"));
    TProcessRequest request = Shell(script, {end});
    request.WorkingFolder = folder;
    {
      TElevatedStart start(request, direct);
      QFile go(folder + QStringLiteral("/go"));
      ASSERT_TRUE(go.open(QIODevice::WriteOnly));
      go.close();
      if (finishIt) {
        const TProcessResult result = start.Finish();
        EXPECT_TRUE(result.Started);
        EXPECT_TRUE(result.Finished);
        EXPECT_EQ(result.ExitCode, 7);
        EXPECT_TRUE(QFile::exists(end));
        EXPECT_EQ(start.Finish().ExitCode, 7);
      }
    }
    EXPECT_TRUE(QFile::exists(end));
  }
  // Nothing to start: the failure comes at once and again from Finish.
  TElevationContext noPkexec;
  TElevatedStart refused(Shell(QStringLiteral("exit 0")), noPkexec);
  EXPECT_EQ(GetLastError(), ERROR_ELEVATION_REQUIRED);
  EXPECT_FALSE(refused.Finish().Started);
  EXPECT_EQ(refused.Finish().Error, ERROR_ELEVATION_REQUIRED);
}

// Records what would be started and answers with a prepared result.
class TRecordingStarter : public IProcessStarter {
 public:
  TProcessResult Start(const TProcessRequest &request) override {
    Requests.push_back(request);
    return Answer;
  }
  std::vector<TProcessRequest> Requests;
  TProcessResult Answer{true, 0, true, 0};
};

class ElevatedStart : public ::testing::Test {
 protected:
  void SetUp() override { SetProcessStarter(&Starter); }
  void TearDown() override { SetProcessStarter(nullptr); }

  static TElevationContext Unprivileged() {
    TElevationContext c;
    c.Pkexec = QStringLiteral("/usr/bin/pkexec");
    c.Env = QStringLiteral("/usr/bin/env");
    c.PassEnvironment = {QStringLiteral("DISPLAY=:0"), QStringLiteral("BRAMLIND_ROOT=/srv/r"),
                         QStringLiteral("QT_QPA_PLATFORM=xcb")};
    return c;
  }
  static TProcessRequest SetupRequest() {
    TProcessRequest r;
    r.Program = QStringLiteral("/opt/setup/ZeltClientSetup");
    r.Arguments = {QStringLiteral("-SecondInstance"), QStringLiteral("-Path=/opt/a b")};
    return r;
  }

  TRecordingStarter Starter;
};

TEST_F(ElevatedStart, GoesThroughPkexecWithTheEnvironmentTheCopyNeeds) {
  Starter.Answer = TProcessResult{true, 0, true, 5};
  const TProcessResult result = RunElevated(SetupRequest(), Unprivileged());
  ASSERT_EQ(Starter.Requests.size(), 1u);
  EXPECT_EQ(Starter.Requests[0].Program, QStringLiteral("/usr/bin/pkexec"));
  EXPECT_EQ(Starter.Requests[0].Arguments,
            (QStringList{QStringLiteral("/usr/bin/env"), QStringLiteral("DISPLAY=:0"),
                         QStringLiteral("BRAMLIND_ROOT=/srv/r"), QStringLiteral("QT_QPA_PLATFORM=xcb"),
                         QStringLiteral("/opt/setup/ZeltClientSetup"), QStringLiteral("-SecondInstance"),
                         QStringLiteral("-Path=/opt/a b")}));
  EXPECT_TRUE(result.Started);
  EXPECT_EQ(result.ExitCode, 5) << "the copy's own exit code is passed on";
  TProcessRequest inFolder = SetupRequest();
  inFolder.WorkingFolder = QStringLiteral("/opt/setup folder");
  RunElevated(inFolder, Unprivileged());
  ASSERT_EQ(Starter.Requests.size(), 2u);
  EXPECT_EQ(Starter.Requests[1].Arguments.mid(0, 3),
            (QStringList{QStringLiteral("/usr/bin/env"), QStringLiteral("-C"),
                         QStringLiteral("/opt/setup folder")}));
}

TEST_F(ElevatedStart, PkexecsOwnCodesAreAFailedStart) {
  const struct {
    int PkexecCode;
    int32_t Error;
  } kCases[] = {{kPkexecDismissed, ERROR_CANCELLED}, {kPkexecNotAuthorised, ERROR_ACCESS_DENIED}};
  for (const auto &c : kCases) {
    Starter.Answer = TProcessResult{true, 0, true, c.PkexecCode};
    const TProcessResult result = RunElevated(SetupRequest(), Unprivileged());
    EXPECT_FALSE(result.Started) << c.PkexecCode;
    EXPECT_EQ(result.Error, c.Error);
    EXPECT_EQ(GetLastError(), c.Error);
    EXPECT_NE(result.ExitCode, c.PkexecCode);
  }
}

TEST_F(ElevatedStart, StartsDirectlyAsRootOrInAThrowAwayRoot) {
  for (const bool root : {true, false}) {
    TElevationContext context = Unprivileged();
    context.IsRoot = root;
    context.ThrowAwayRoot = !root;
    Starter.Requests.clear();
    Starter.Answer = TProcessResult{true, 0, true, kPkexecDismissed};
    const TProcessResult result = RunElevated(SetupRequest(), context);
    ASSERT_EQ(Starter.Requests.size(), 1u);
    EXPECT_EQ(Starter.Requests[0].Program, SetupRequest().Program);
    EXPECT_EQ(Starter.Requests[0].Arguments, SetupRequest().Arguments);
    EXPECT_TRUE(result.Started) << "without pkexec 126 is the copy's own code";
    EXPECT_EQ(result.ExitCode, kPkexecDismissed);
  }
  // The tests themselves run in a throw-away root.
  EXPECT_TRUE(CurrentElevationContext().ThrowAwayRoot);
}

TEST_F(ElevatedStart, TheContextPassesWhatTheCopyNeedsAndNothingElse) {
  ostest::TScopedEnv display("DISPLAY", ":5");
  ostest::TScopedEnv ssh("SSH_CONNECTION", "127.0.0.1 4000 127.0.0.1 22");
  ostest::TScopedEnv secret("BRAMLIND_TEST_SECRET", "x");
  const TElevationContext context = CurrentElevationContext();
  EXPECT_TRUE(context.PassEnvironment.contains(QStringLiteral("DISPLAY=:5")));
  EXPECT_TRUE(context.PassEnvironment.contains(QStringLiteral("SSH_CONNECTION=127.0.0.1 4000 127.0.0.1 22")));
  EXPECT_TRUE(context.PassEnvironment.contains(QStringLiteral("BRAMLIND_ROOT=") + BramlindRoot()));
  for (const QString &entry : context.PassEnvironment) {
    EXPECT_FALSE(entry.startsWith(QStringLiteral("BRAMLIND_TEST_SECRET="))) << entry.toStdString();
    EXPECT_FALSE(entry.startsWith(QStringLiteral("HOME="))) << entry.toStdString();
  }
}

TEST_F(ElevatedStart, RefusesWhatCannotBeStartedSafely) {
  TElevationContext noPkexec = Unprivileged();
  noPkexec.Pkexec.clear();
  EXPECT_FALSE(RunElevated(SetupRequest(), noPkexec).Started);
  EXPECT_EQ(GetLastError(), ERROR_ELEVATION_REQUIRED);
  TProcessRequest odd = SetupRequest();
  odd.Program = QStringLiteral("/opt/a=b/setup");
  EXPECT_FALSE(RunElevated(odd, Unprivileged()).Started);
  EXPECT_TRUE(Starter.Requests.empty());
  TProcessRequest relative = SetupRequest();
  relative.Program = QStringLiteral("setup-copy");
  EXPECT_TRUE(BuildElevatedRequest(relative, Unprivileged()).Arguments.at(4).startsWith(u'/'))
      << "pkexec needs an absolute program path";
}

}  // namespace
