// The atomic file write: a new file gets its mode, a replaced one keeps its mode, and a failed write
// (missing folder, a link or a folder in the file's place) changes nothing.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "AtomicFile.h"
#include "TestSupport.h"
#include "WinError.h"

namespace {

mode_t ModeOf(const QString &path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(AtomicFile, NewAndReplacedFiles) {
  const QString folder = testsupport::MakeTempFolder(QStringLiteral("atomic"));
  const QString path = folder + QStringLiteral("/secret");
  ASSERT_TRUE(WriteFileAtomically(path, "one", 0600));
  EXPECT_EQ(ModeOf(path), 0600u);
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
  ASSERT_TRUE(WriteFileAtomically(path, "two", 0600));
  EXPECT_EQ(testsupport::ReadFileBytes(path), QByteArray("two"));
  EXPECT_EQ(ModeOf(path), 0640u) << "a replaced file keeps its mode";
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("secret")});
}

TEST(AtomicFile, FailedWritesChangeNothing) {
  const QString folder = testsupport::MakeTempFolder(QStringLiteral("fail"));
  EXPECT_FALSE(WriteFileAtomically(folder + QStringLiteral("/no/such/file"), "x"));
  EXPECT_NE(GetLastError(), ERROR_SUCCESS);

  const QString target = folder + QStringLiteral("/target");
  testsupport::WriteFileBytes(target, "keep");
  ASSERT_TRUE(QFile::link(target, folder + QStringLiteral("/link")));
  EXPECT_FALSE(WriteFileAtomically(folder + QStringLiteral("/link"), "x")) << "never written through a link";
  EXPECT_EQ(testsupport::ReadFileBytes(target), QByteArray("keep"));
  EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/link")).isSymLink());

  ASSERT_TRUE(QDir().mkdir(folder + QStringLiteral("/dir")));
  EXPECT_FALSE(WriteFileAtomically(folder + QStringLiteral("/dir"), "x"));
  EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/dir")).isDir());
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System),
            (QStringList{QStringLiteral("link"), QStringLiteral("target")}))
      << "no temporary file is left behind";
}

}  // namespace
