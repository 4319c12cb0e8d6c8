// File types on the freedesktop side: the MIME package and the handler entry are written, found again,
// accepted by the system's own tools, and unsafe names are refused.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStandardPaths>
#include <chrono>
#include <future>
#include <mutex>

#include <gtest/gtest.h>

#include "OsTestSupport.h"
#include "PipeSupport.h"
#include "TestSupport.h"
#include "os/DesktopEntry.h"
#include "os/FileTypes.h"
#include "os/Process.h"
#include "rtl/RootPaths.h"
#include "rtl/WinError.h"

namespace {

const QString kProgram = QStringLiteral("/opt/Tarvenic Devices/Zelt3Client/ZeltView.exe");

TEST(MimeFileTypes, RegisteredTypesAreFoundAndValid) {
  EXPECT_FALSE(IsMimeFileTypeRegistered(QStringLiteral(".zdoc"), QStringLiteral("zdocfile"), kProgram));
  ASSERT_TRUE(RegisterMimeFileType(QStringLiteral(".zdoc"), QStringLiteral("zdocfile"),
                                   QStringLiteral("Bramlind Dokument <&>"), kProgram));
  ASSERT_TRUE(RegisterMimeFileType(QStringLiteral(".ZIMG"), QStringLiteral("ZImgFile"), QString(), kProgram));
  EXPECT_TRUE(IsMimeFileTypeRegistered(QStringLiteral(".zdoc"), QStringLiteral("zdocfile"), kProgram));
  EXPECT_TRUE(IsMimeFileTypeRegistered(QStringLiteral(".zimg"), QStringLiteral("zimgfile"), kProgram));
  EXPECT_FALSE(IsMimeFileTypeRegistered(QStringLiteral(".zdoc"), QStringLiteral("zdocfile"),
                                        QStringLiteral("/opt/other/ZeltView.exe")));
  // Registering again changes nothing and keeps one entry per type.
  ASSERT_TRUE(RegisterMimeFileType(QStringLiteral(".zdoc"), QStringLiteral("zdocfile"), QString(), kProgram));
  TDesktopKeys keys;
  ASSERT_TRUE(ReadDesktopEntry(MimeHandlerEntryPath(kProgram), &keys));
  EXPECT_EQ(DesktopValue(keys, QStringLiteral("MimeType")),
            QStringLiteral("application/x-bramlind-zdocfile;application/x-bramlind-zimgfile;"));

  const ostest::TToolRun validate =
      ostest::RunTool(QStringLiteral("desktop-file-validate"), {MimeHandlerEntryPath(kProgram)});
  if (validate.Found) {
    EXPECT_EQ(validate.ExitCode, 0) << validate.Output.toStdString();
  }

  // The databases rebuilt by the system's own tools know the type and its handler.
  const QString mimeFolder = MachinePath(QStringLiteral("/usr/local/share/mime"));
  const QString applications = MachinePath(QStringLiteral("/usr/local/share/applications"));
  NotifyFileTypesChanged();
  const QList<TFileTypesToolFailure> failures = WaitFileTypesNotified();
  EXPECT_TRUE(failures.isEmpty()) << failures.value(0).Tool.toStdString() << " "
                                  << failures.value(0).ExitCode;
  if (QStandardPaths::findExecutable(QStringLiteral("update-mime-database")).isEmpty())
    GTEST_SKIP() << "update-mime-database is not installed";
  const QString globs = QString::fromUtf8(testsupport::ReadFileBytes(mimeFolder + QStringLiteral("/globs2")));
  EXPECT_TRUE(globs.contains(QStringLiteral("application/x-bramlind-zdocfile:*.zdoc")))
      << globs.toStdString();
  if (QStandardPaths::findExecutable(QStringLiteral("update-desktop-database")).isEmpty())
    GTEST_SKIP() << "update-desktop-database is not installed";
  const QString cache =
      QString::fromUtf8(testsupport::ReadFileBytes(applications + QStringLiteral("/mimeinfo.cache")));
  EXPECT_TRUE(
      cache.contains(QStringLiteral("application/x-bramlind-zimgfile=bramlind-open-zeltview.desktop;")))
      << cache.toStdString();
}

// A pipe put where the handler entry or the package belongs is neither waited on nor read, nor replaced (as
// nothing but a regular file is): the check finds no registration, registering fails and leaves no package
// behind, and once the pipe is gone the type registers.
TEST(MimeFileTypes, APipeWhereTheEntryOrThePackageBelongsIsNotWaitedOn) {
  const QString program = QStringLiteral("/opt/Tarvenic Devices/Zelt3Client/PipeView.exe");
  const struct {
    const char *Label;
    QString Class;
    QString Pipe;
  } kCases[] = {{"handler entry", QStringLiteral("pipedoc"), MimeHandlerEntryPath(program)},
                {"package", QStringLiteral("pipeimg"), MimePackagePath(QStringLiteral("pipeimg"))}};
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.Label);
    const QString extension = u'.' + c.Class;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(c.Pipe).path()));
    ASSERT_TRUE(testsupport::MakePipe(c.Pipe));
    EXPECT_TRUE(testsupport::EndsWithoutWaitingOnPipe(c.Pipe, [&] {
      EXPECT_FALSE(IsMimeFileTypeRegistered(extension, c.Class, program));
      EXPECT_FALSE(RegisterMimeFileType(extension, c.Class, QString(), program));
      EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }));
    const QFileInfo pipe(c.Pipe);
    EXPECT_TRUE(pipe.exists() && !pipe.isFile() && !pipe.isDir()) << "the pipe is left as it is";
    if (c.Pipe != MimePackagePath(c.Class)) {
      EXPECT_FALSE(QFileInfo::exists(MimePackagePath(c.Class))) << "the package written first is undone";
    }
    ASSERT_TRUE(QFile::remove(c.Pipe));
    EXPECT_TRUE(RegisterMimeFileType(extension, c.Class, QString(), program));
    EXPECT_TRUE(IsMimeFileTypeRegistered(extension, c.Class, program));
  }
}

// Holds every start until the test lets it go, then answers with the result prepared for the tool.
class THeldStarter : public IProcessStarter {
 public:
  TProcessResult Start(const TProcessRequest &request) override {
    const bool released = Release.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    const std::lock_guard lock(Lock);
    Started.append(QFileInfo(request.Program).fileName() + u' ' + request.Arguments.join(u' '));
    ReleasedInTime = ReleasedInTime && released;
    return Answers.value(QFileInfo(request.Program).fileName());
  }
  std::shared_future<void> Release;
  QMap<QString, TProcessResult> Answers;
  std::mutex Lock;
  QStringList Started;
  bool ReleasedInTime = true;
};

// The databases are rebuilt while the caller goes on: telling the system returns before the tools end, and
// waiting afterwards names each tool that did not start, did not end or ended with a code other than 0.
TEST(MimeFileTypes, TheDatabasesAreRebuiltWhileTheCallerGoesOnAndAFailedToolIsNamed) {
  for (const char *tool : {"update-mime-database", "update-desktop-database"})
    if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) GTEST_SKIP() << tool << " is missing";
  ASSERT_TRUE(RegisterMimeFileType(QStringLiteral(".zrb"), QStringLiteral("zrbfile"), QString(), kProgram));
  const QString mimeFolder = MachinePath(QStringLiteral("/usr/local/share/mime"));
  const QString applications = MachinePath(QStringLiteral("/usr/local/share/applications"));
  const TProcessResult ok{true, 0, true, 0}, notStarted{false, 2, false, 0}, failed{true, 0, true, 3},
      hung{true, 0, false, STILL_ACTIVE};
  const struct {
    const char *Name;
    TProcessResult Mime, Desktop;
    QStringList Expected;  // tool and exit code, "-" for one that did not finish
  } kCases[] = {
      {"both end with 0", ok, ok, {}},
      {"the desktop database fails", ok, failed, {QStringLiteral("update-desktop-database 3")}},
      {"the MIME tool does not start, the other hangs",
       notStarted,
       hung,
       {QStringLiteral("update-mime-database -"), QStringLiteral("update-desktop-database -")}},
  };
  for (const auto &c : kCases) {
    THeldStarter starter;
    std::promise<void> release;
    starter.Release = release.get_future().share();
    starter.Answers = {{QStringLiteral("update-mime-database"), c.Mime},
                       {QStringLiteral("update-desktop-database"), c.Desktop}};
    SetProcessStarter(&starter);
    NotifyFileTypesChanged();
    release.set_value();
    const QList<TFileTypesToolFailure> failures = WaitFileTypesNotified();
    SetProcessStarter(nullptr);
    EXPECT_TRUE(starter.ReleasedInTime) << c.Name << ": the caller waited for the tools";
    EXPECT_EQ(starter.Started, (QStringList{QStringLiteral("update-mime-database ") + mimeFolder,
                                            QStringLiteral("update-desktop-database ") + applications}))
        << c.Name;
    QStringList named;
    for (const TFileTypesToolFailure &f : failures)
      named.append(f.Tool + u' ' + (f.Finished ? QString::number(f.ExitCode) : QStringLiteral("-")));
    EXPECT_EQ(named, c.Expected) << c.Name;
  }
  // Nothing left to wait for: a second wait tells nothing new.
  EXPECT_TRUE(WaitFileTypesNotified().isEmpty());
}

TEST(MimeFileTypes, ClassNamesWithBlanksGetAPlainMimeType) {
  ASSERT_TRUE(
      RegisterMimeFileType(QStringLiteral(".pdt"), QStringLiteral("Bramlind 3_PatDat"), QString(), kProgram));
  EXPECT_EQ(MimeTypeOfClass(QStringLiteral("Bramlind 3_PatDat")),
            QStringLiteral("application/x-bramlind-bramlind-3_patdat"));
  EXPECT_TRUE(
      IsMimeFileTypeRegistered(QStringLiteral(".pdt"), QStringLiteral("Bramlind 3_PatDat"), kProgram));
  EXPECT_TRUE(QFile::exists(MimePackagePath(QStringLiteral("Bramlind 3_PatDat"))));
  EXPECT_TRUE(MimePackagePath(QStringLiteral("Bramlind 3_PatDat"))
                  .endsWith(QStringLiteral("/bramlind-bramlind-3_patdat.xml")));
}

TEST(MimeFileTypes, UnsafeNamesAreRefused) {
  const struct {
    const char *Extension;
    const char *ClassName;
  } kCases[] = {{"zdoc", "zdocfile"},   {".", "zdocfile"}, {".*", "x"},    {".z doc", "x"},
                {".zdoc", "../../etc"}, {".zdoc", ""},     {".z[a]", "x"}, {".zdoc", "a/b"},
                {".zdoc", ".."},        {".zdoc", " - "}};
  for (const auto &c : kCases) {
    EXPECT_FALSE(
        RegisterMimeFileType(QLatin1String(c.Extension), QLatin1String(c.ClassName), QString(), kProgram))
        << c.Extension << " " << c.ClassName;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
  }
}

TEST(MimeFileTypes, ARefusedRegistrationLeavesThePackageAsItWas) {
  const QString badProgram = QStringLiteral("/opt/zelt/Zelt\x01View.exe");
  const struct {
    const char *Name;
    const char *ClassName;
    bool RegisteredBefore;
    QString Description;
    QString Program;
  } kCases[] = {{"entry refused, new type", "zbadfile", false, "new", badProgram},
                {"entry refused, type registered before", "zkeptfile", true, "new", badProgram},
                {"description refused", "zbaddesc", false, "a\x01b", kProgram}};
  for (const auto &c : kCases) {
    const QString className = QLatin1String(c.ClassName);
    const QString package = MimePackagePath(className);
    QByteArray before;
    if (c.RegisteredBefore) {
      ASSERT_TRUE(RegisterMimeFileType(QStringLiteral(".zkept"), className, QStringLiteral("old"), kProgram));
      before = testsupport::ReadFileBytes(package);
      ASSERT_FALSE(before.isEmpty()) << c.Name;
    }
    EXPECT_FALSE(RegisterMimeFileType(QStringLiteral(".zbad"), className, c.Description, c.Program))
        << c.Name;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << c.Name;
    if (c.Program == badProgram) {
      EXPECT_FALSE(QFile::exists(MimeHandlerEntryPath(c.Program))) << c.Name;
    }
    if (c.RegisteredBefore) {
      EXPECT_EQ(testsupport::ReadFileBytes(package), before) << c.Name;
    } else {
      EXPECT_FALSE(QFile::exists(package)) << c.Name;
    }
  }
}

}  // namespace
