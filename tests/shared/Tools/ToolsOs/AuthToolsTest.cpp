// The access-control helpers: error texts, identifiers, and the grant pattern of the setup on a folder and
// a file, with every block released exactly once.
#include <QDir>
#include <QProcess>

#include <grp.h>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "Tools/AuthTools.h"
#include "os/PosixAcl.h"
#include "rtl/WinError.h"

namespace {

using namespace AuthZ;

TEST(AuthZErrors, ThrowAuthZErrorTexts) {
  EXPECT_NO_THROW(ThrowAuthZError(0, QStringLiteral("anything")));
  try {
    ThrowAuthZError(5, QString());
    FAIL() << "no exception";
  } catch (const AuthZException &e) {
    EXPECT_TRUE(e.Message().startsWith(SysErrorMessage(5))) << e.what();
    EXPECT_TRUE(e.Message().endsWith(QStringLiteral("\r\n\r\nError Code: 5"))) << e.what();
  }
  try {
    ThrowAuthZError(2, QStringLiteral("Head"));
    FAIL() << "no exception";
  } catch (const AuthZException &e) {
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Head\r\n\r\n") + SysErrorMessage(2))) << e.what();
  }
  EXPECT_EQ(FormatErrorCode(0xFFFFFFFFu), QStringLiteral("4294967295"));
}

TEST(AuthZIdentifiers, KnownTextsConvertUnknownRaise) {
  const size_t blocks = LocalBlockCount();
  {
    SecurityIdentifier au(QStringLiteral("AU"));
    SecurityIdentifier wd(QStringLiteral("WD"));
    SecurityIdentifier auLong(QStringLiteral("S-1-5-11"));
    EXPECT_TRUE(EqualSid(au.Get(), auLong.Get()));
    EXPECT_FALSE(EqualSid(au.Get(), wd.Get()));
  }
  EXPECT_EQ(LocalBlockCount(), blocks);
  try {
    SecurityIdentifier bad(QStringLiteral("XX"));
    FAIL() << "no exception";
  } catch (const AuthZException &e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Failed to convert string to security identifier. Code: 1337"));
  }
  EXPECT_EQ(LocalBlockCount(), blocks);
}

// The grant pattern of the setup: read, merge one entry, validate, write back.
void Grant(const QString &path, const QString &sid, uint32_t inheritance) {
  AccessControlList acl;
  SecurityDescriptor sd;
  ThrowAuthZError(GetFileDacl(path, acl, sd), QStringLiteral("read"));
  SecurityIdentifier identifier(sid);
  Trustee trustee(TRUSTEE_IS_GROUP, identifier);
  ExplicitAccess access(0x1301BF, GRANT_ACCESS, inheritance, trustee);
  ThrowAuthZError(acl.Merge(1, &access.Get()), QStringLiteral("merge"));
  if (!acl.IsValid()) throw AuthZException(QStringLiteral("New access control list is not valid."));
  ThrowAuthZError(SetFileDacl(path, acl), QStringLiteral("write"));
}

bool HasUsersEntry(const QString &path, unsigned perms) {
  const group *users = ::getgrnam("users");
  TPosixAcl acl;
  if (!users || !ReadPosixAcl(path, false, &acl)) return false;
  const TPosixAclEntry *entry = acl.Find(TAclTag::Group, users->gr_gid);
  return entry && entry->Perms == perms;
}

TEST(AuthZGrant, FolderAndFileGetTheirEntriesAndEveryBlockIsReleasedOnce) {
  if (!::getgrnam("users")) GTEST_SKIP() << "no group users on this machine";
  const size_t blocks = LocalBlockCount();
  const QString folder =
      testsupport::MakeTempFolder(QStringLiteral("grant")) + QStringLiteral("/Zelt3Client");
  ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/sub")));
  const QString file = testsupport::MakeTempFolder(QStringLiteral("vdds")) + QStringLiteral("/VDDS_MMI.ini");
  testsupport::WriteFileBytes(file, "");
  ASSERT_NO_THROW(Grant(folder, QStringLiteral("AU"), SUB_CONTAINERS_AND_OBJECTS_INHERIT));
  ASSERT_NO_THROW(Grant(file, QStringLiteral("WD"), NO_INHERITANCE));
  EXPECT_TRUE(HasUsersEntry(folder, kAclRead | kAclWrite | kAclExecute));
  EXPECT_TRUE(HasUsersEntry(folder + QStringLiteral("/sub"), kAclRead | kAclWrite | kAclExecute));
  EXPECT_TRUE(HasUsersEntry(file, kAclRead | kAclWrite));
  EXPECT_EQ(LocalBlockCount(), blocks);
}

TEST(AuthZGrant, RereadingAndMergingAgainReleaseWhatWasHeld) {
  const size_t blocks = LocalBlockCount();
  const QString folder = testsupport::MakeTempFolder(QStringLiteral("again"));
  {
    AccessControlList acl;
    SecurityDescriptor sd;
    ASSERT_EQ(GetFileDacl(folder, acl, sd), ERROR_SUCCESS);
    ASSERT_EQ(GetFileDacl(folder, acl, sd), ERROR_SUCCESS);
    SecurityIdentifier identifier(QStringLiteral("BU"));
    Trustee trustee(TRUSTEE_IS_GROUP, identifier);
    ExplicitAccess access(0x1301BF, GRANT_ACCESS, NO_INHERITANCE, trustee);
    ASSERT_EQ(acl.Merge(1, &access.Get()), ERROR_SUCCESS);
    ASSERT_EQ(acl.Merge(1, &access.Get()), ERROR_SUCCESS);
    ASSERT_EQ(GetFileDacl(folder, acl, sd), ERROR_SUCCESS);
  }
  EXPECT_EQ(LocalBlockCount(), blocks);
}

TEST(AuthZGrant, FailuresRaiseWithTheHeadingAndCode) {
  const QString missing = testsupport::MakeTempFolder(QStringLiteral("missing")) + QStringLiteral("/none");
  try {
    Grant(missing, QStringLiteral("AU"), NO_INHERITANCE);
    FAIL() << "no exception";
  } catch (const AuthZException &e) {
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("read\r\n\r\n"))) << e.what();
    EXPECT_TRUE(e.Message().endsWith(QStringLiteral("Error Code: 2"))) << e.what();
  }
  AccessControlList acl;
  SecurityIdentifier identifier(QStringLiteral("AU"));
  Trustee trustee(TRUSTEE_IS_GROUP, identifier);
  ExplicitAccess deny(0x1301BF, DENY_ACCESS, NO_INHERITANCE, trustee);
  EXPECT_EQ(acl.Merge(1, &deny.Get()), ERROR_NOT_SUPPORTED);
  EXPECT_EQ(acl.Get(), nullptr) << "a failed merge keeps the held list";
  EXPECT_FALSE(acl.IsValid());
}

}  // namespace
