// The secret settings file: values round trip, the file is private to its owner, and a file others may
// read or change is not trusted.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "OsTestSupport.h"
#include "TestSupport.h"
#include "os/Registry.h"
#include "os/SecretSettings.h"
#include "rtl/WinError.h"

namespace {

TEST(SecretSettings, ValuesRoundTripInAPrivateFile) {
  QString value;
  EXPECT_TRUE(ReadSecretSetting(QStringLiteral("DatabasePassword"), QStringLiteral("default"), &value));
  EXPECT_EQ(value, QStringLiteral("default")) << "a missing file gives the default";
  const QString secret = QStringLiteral("p\\a=s s\nw\u00f6rd");
  ASSERT_TRUE(WriteSecretSetting(QStringLiteral("DatabasePassword"), secret));
  ASSERT_TRUE(WriteSecretSetting(QStringLiteral("Other.Key"), QStringLiteral("x")));
  EXPECT_TRUE(ReadSecretSetting(QStringLiteral("DatabasePassword"), QStringLiteral("default"), &value));
  EXPECT_EQ(value, secret);
  EXPECT_TRUE(ReadSecretSetting(QStringLiteral("Missing"), QStringLiteral("d"), &value));
  EXPECT_EQ(value, QStringLiteral("d"));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(SecretSettingsPath()).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_FALSE(SecretSettingsPath().startsWith(RegistryHiveFolder(HKEY_LOCAL_MACHINE)));
  EXPECT_FALSE(WriteSecretSetting(QStringLiteral("bad key"), QStringLiteral("x")));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
}

// Any value reads back exactly, beside the file's other keys and with no key of its own making, or it is
// refused and the file stays as it was. The file is UTF-8 and its reader refuses one larger than 1 MiB, so
// half of a surrogate pair (which would be written as "?") and a value that makes the file too large (and
// every other secret unreadable with it) are refused.
TEST(SecretSettings, HostileValuesReadBackExactlyOrAreRefused) {
  const struct {
    const char *Label;
    QString Value;
    bool Holdable;
  } kCases[] = {
      {"a key line after a line break", QStringLiteral("x\nOther.Key=evil\r\n[Section]\rKey=y"), true},
      {"escapes as text", QStringLiteral("\\n\\\\\\r\\"), true},
      {"comment and section marks", QStringLiteral("#;[x]=="), true},
      {"blanks and controls at both ends", QStringLiteral(" \t\x01 v \x7f\r"), true},
      {"NUL", QStringLiteral("a") + QChar(0) + QStringLiteral("b"), true},
      {"separators of other formats", QStringLiteral("line\u2028sep\u0085"), true},
      {"half a pair", QStringLiteral("x") + QChar(0xd800), false},
      {"too large for the reader", QString(2 * 1024 * 1024, u'x'), false},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.Label);
    ASSERT_TRUE(WriteSecretSetting(QStringLiteral("Key"), QStringLiteral("before")));
    ASSERT_TRUE(WriteSecretSetting(QStringLiteral("Other.Key"), QStringLiteral("kept")));
    const QByteArray before = testsupport::ReadFileBytes(SecretSettingsPath());
    QString value;
    if (c.Holdable) {
      EXPECT_TRUE(WriteSecretSetting(QStringLiteral("Key"), c.Value));
      EXPECT_TRUE(ReadSecretSetting(QStringLiteral("Key"), QString(), &value));
      EXPECT_EQ(value, c.Value);
    } else {
      EXPECT_FALSE(WriteSecretSetting(QStringLiteral("Key"), c.Value));
      EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
      EXPECT_EQ(testsupport::ReadFileBytes(SecretSettingsPath()), before);
    }
    EXPECT_TRUE(ReadSecretSetting(QStringLiteral("Other.Key"), QString(), &value));
    EXPECT_EQ(value, QStringLiteral("kept"));
    EXPECT_TRUE(ReadSecretSetting(QStringLiteral("Section"), QStringLiteral("none"), &value));
    EXPECT_EQ(value, QStringLiteral("none"));
  }
}

// A file as a user writes it by hand: comment lines, line ends of either kind, escapes; a value keeps the
// blanks at its end.
TEST(SecretSettings, AHandWrittenFileIsRead) {
  ASSERT_TRUE(QDir().mkpath(QFileInfo(SecretSettingsPath()).absolutePath()));
  testsupport::WriteFileBytes(SecretSettingsPath(),
                              "# secrets of this machine\r\nKey=a\\\\b\\nc \r\n\r\nOther.Key=x=y\n");
  ASSERT_EQ(::chmod(QFile::encodeName(SecretSettingsPath()).constData(), 0600), 0);
  QString value;
  EXPECT_TRUE(ReadSecretSetting(QStringLiteral("Key"), QString(), &value));
  EXPECT_EQ(value, QStringLiteral("a\\b\nc "));
  EXPECT_TRUE(ReadSecretSetting(QStringLiteral("Other.Key"), QString(), &value));
  EXPECT_EQ(value, QStringLiteral("x=y"));
}

// The one trust check of the settings files asks more than the file's mode and owner: no other account may
// write the folder the file lies in.
TEST(SecretSettings, AFileInAFolderOthersMayWriteIsNotTrusted) {
  ASSERT_TRUE(WriteSecretSetting(QStringLiteral("Key"), QStringLiteral("secret")));
  const QByteArray folder = QFile::encodeName(QFileInfo(SecretSettingsPath()).absolutePath());
  ASSERT_EQ(::chmod(folder.constData(), 0777), 0);
  QString value;
  EXPECT_FALSE(ReadSecretSetting(QStringLiteral("Key"), QStringLiteral("default"), &value));
  EXPECT_EQ(value, QStringLiteral("default"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  ASSERT_EQ(::chmod(folder.constData(), 0755), 0);
  EXPECT_TRUE(ReadSecretSetting(QStringLiteral("Key"), QStringLiteral("default"), &value));
  EXPECT_EQ(value, QStringLiteral("secret"));
}

TEST(SecretSettings, AFolderDefaultListDoesNotOpenTheFile) {
  const QString folder = QFileInfo(SecretSettingsPath()).absolutePath();
  ASSERT_TRUE(QDir().mkpath(folder));
  const ostest::TToolRun run =
      ostest::RunTool(QStringLiteral("setfacl"),
                      {QStringLiteral("-d"), QStringLiteral("-m"), QStringLiteral("o::r"), folder});
  if (!run.Found || run.ExitCode != 0) GTEST_SKIP() << "setfacl cannot set a default list here";
  ASSERT_TRUE(WriteSecretSetting(QStringLiteral("Key"), QStringLiteral("secret")));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(SecretSettingsPath()).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);
  QString value;
  EXPECT_TRUE(ReadSecretSetting(QStringLiteral("Key"), QString(), &value));
  EXPECT_EQ(value, QStringLiteral("secret"));
}

TEST(SecretSettings, FilesOthersCanReachOrThatDoNotParseAreNotTrusted) {
  ASSERT_TRUE(WriteSecretSetting(QStringLiteral("Key"), QStringLiteral("secret")));
  const QByteArray path = QFile::encodeName(SecretSettingsPath());
  for (const mode_t mode : {0640u, 0604u, 0620u}) {
    ASSERT_EQ(::chmod(path.constData(), mode), 0);
    QString value;
    EXPECT_FALSE(ReadSecretSetting(QStringLiteral("Key"), QStringLiteral("default"), &value)) << mode;
    EXPECT_EQ(value, QStringLiteral("default"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(WriteSecretSetting(QStringLiteral("Key"), QStringLiteral("new")));
  }
  ASSERT_EQ(::chmod(path.constData(), 0600), 0);
  testsupport::WriteFileBytes(SecretSettingsPath(), "Key=unterminated\\\n");
  ASSERT_EQ(::chmod(path.constData(), 0600), 0);
  QString value;
  EXPECT_FALSE(ReadSecretSetting(QStringLiteral("Key"), QStringLiteral("default"), &value));
  EXPECT_EQ(GetLastError(), ERROR_BADDB);
  EXPECT_FALSE(WriteSecretSetting(QStringLiteral("Key"), QStringLiteral("new")));
  EXPECT_EQ(testsupport::ReadFileBytes(SecretSettingsPath()), QByteArray("Key=unterminated\\\n"))
      << "a damaged file is never overwritten";
}

}  // namespace
