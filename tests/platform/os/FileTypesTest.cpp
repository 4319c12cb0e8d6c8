// File types on the freedesktop side: the MIME package and the handler entry are written, found again,
// accepted by the system's own tools, and unsafe names are refused.
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "DesktopEntry.h"
#include "FileTypes.h"
#include "OsTestSupport.h"
#include "RootPaths.h"
#include "TestSupport.h"
#include "WinError.h"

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

  const QString mimeFolder = MachinePath(QStringLiteral("/usr/local/share/mime"));
  const ostest::TToolRun update = ostest::RunTool(QStringLiteral("update-mime-database"), {mimeFolder});
  if (!update.Found) GTEST_SKIP() << "update-mime-database is not installed";
  ASSERT_EQ(update.ExitCode, 0) << update.Output.toStdString();
  const QString globs = QString::fromUtf8(testsupport::ReadFileBytes(mimeFolder + QStringLiteral("/globs2")));
  EXPECT_TRUE(globs.contains(QStringLiteral("application/x-bramlind-zdocfile:*.zdoc")))
      << globs.toStdString();
}

TEST(MimeFileTypes, UnsafeNamesAreRefused) {
  const struct {
    const char *Extension;
    const char *ClassName;
  } kCases[] = {{"zdoc", "zdocfile"},   {".", "zdocfile"}, {".*", "x"},    {".z doc", "x"},
                {".zdoc", "../../etc"}, {".zdoc", ""},     {".z[a]", "x"}, {".zdoc", "a/b"}};
  for (const auto &c : kCases) {
    EXPECT_FALSE(
        RegisterMimeFileType(QLatin1String(c.Extension), QLatin1String(c.ClassName), QString(), kProgram))
        << c.Extension << " " << c.ClassName;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
  }
}

}  // namespace
