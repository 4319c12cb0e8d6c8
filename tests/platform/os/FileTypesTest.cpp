// File types on the freedesktop side: the MIME package and the handler entry are written, found again,
// accepted by the system's own tools, and unsafe names are refused.
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include "OsTestSupport.h"
#include "TestSupport.h"
#include "os/DesktopEntry.h"
#include "os/FileTypes.h"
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
