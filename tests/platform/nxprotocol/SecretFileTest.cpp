// Files that hold secrets: written private and whole.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "TestSupport.h"
#include "nxprotocol/nxSecretFile.h"

using namespace nx;

namespace {

const QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

TEST(SecretFileTest, WritingReplacesTheFileWithAPrivateOneOrLeavesItWhole) {
  const QString folder = testsupport::MakeTempFolder();
  const QString path = QDir(folder).filePath("transports.conf");
  testsupport::WriteFileBytes(path, "old");
  ASSERT_TRUE(QFile::setPermissions(path, kOwnerOnly | QFileDevice::ReadOther | QFileDevice::ReadGroup));
  QString error;
  ASSERT_TRUE(WriteSecretFile(path, "Key=new\n", error)) << error.toStdString();
  EXPECT_EQ(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), kOwnerOnly);
  EXPECT_EQ(testsupport::ReadFileBytes(path), QByteArray("Key=new\n"));

  // A name an earlier writer may have left beside it is neither used nor removed.
  testsupport::WriteFileBytes(path + QStringLiteral(".new"), "someone else's");
  ASSERT_TRUE(WriteSecretFile(path, "Key=newer\n", error)) << error.toStdString();
  EXPECT_EQ(testsupport::ReadFileBytes(path), QByteArray("Key=newer\n"));
  EXPECT_EQ(testsupport::ReadFileBytes(path + QStringLiteral(".new")), QByteArray("someone else's"));

  // A link in the file's place is refused, and neither it nor what it leads to changes.
  const QString elsewhere = QDir(folder).filePath("elsewhere.conf");
  testsupport::WriteFileBytes(elsewhere, "Key=kept\n");
  const QString linked = QDir(folder).filePath("linked.conf");
  ASSERT_TRUE(QFile::link(elsewhere, linked));
  EXPECT_FALSE(WriteSecretFile(linked, "Key=lost\n", error));
  EXPECT_TRUE(error.contains(linked)) << error.toStdString();
  EXPECT_TRUE(QFileInfo(linked).isSymLink());
  EXPECT_EQ(testsupport::ReadFileBytes(elsewhere), QByteArray("Key=kept\n"));
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System),
            (QStringList{QStringLiteral("elsewhere.conf"), QStringLiteral("linked.conf"),
                         QStringLiteral("transports.conf"), QStringLiteral("transports.conf.new")}))
      << "no temporary file is left behind";
  EXPECT_FALSE(WriteSecretFile(QDir(folder).filePath("missing/x.conf"), "Key=x\n", error));
}

}  // namespace
