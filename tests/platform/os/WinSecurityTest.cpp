// The security calls on POSIX access lists: SID texts, SDDL for registry keys, explicit entries merged
// into the lists of a folder tree and a file, and the release of every block exactly once.
#include <QDir>
#include <QFile>

#include <grp.h>
#include <unistd.h>
#include <algorithm>

#include <gtest/gtest.h>

#include "OsTestSupport.h"
#include "TestSupport.h"
#include "os/PosixAcl.h"
#include "os/Registry.h"
#include "os/WinSecurity.h"
#include "rtl/WinError.h"

namespace {

const QString kProductSddl = QStringLiteral(
    "D:(A;OICI;KA;;;BG)(A;OICI;KA;;;AN)(A;OICI;KA;;;AU)(A;OICI;KA;;;BU)(A;OICI;KA;;;SY)(A;OICI;KA;;;BA)");

// getfacl's lines for the object (without the comment header); skips the test when getfacl is missing.
QStringList Getfacl(const QString &path, bool *found) {
  const ostest::TToolRun run = ostest::RunTool(QStringLiteral("getfacl"), {QStringLiteral("-cp"), path});
  *found = run.Found;
  return run.Output.split(u'\n', Qt::SkipEmptyParts);
}

TEST(SecurityIdentifiers, WellKnownTextsConvertOthersFail) {
  const size_t blocks = LocalBlockCount();
  for (const char *text : {"AU", "WD", "AN", "BU", "BG", "SY", "BA", "S-1-5-11", "S-1-1-0", "au"}) {
    PSID sid = nullptr;
    EXPECT_TRUE(ConvertStringSidToSidW(QLatin1String(text), &sid)) << text;
    EXPECT_TRUE(IsValidSid(sid));
    EXPECT_EQ(LocalFree(sid), nullptr);
  }
  for (const char *text : {"", "XX", "S-1-5-21-1-2-3-500", "AU;"}) {
    PSID sid = reinterpret_cast<PSID>(1);
    EXPECT_FALSE(ConvertStringSidToSidW(QLatin1String(text), &sid)) << text;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_SID);
    EXPECT_EQ(sid, nullptr);
  }
  PSID au = nullptr, longAu = nullptr, wd = nullptr;
  ASSERT_TRUE(ConvertStringSidToSidW(QStringLiteral("AU"), &au));
  ASSERT_TRUE(ConvertStringSidToSidW(QStringLiteral("S-1-5-11"), &longAu));
  ASSERT_TRUE(ConvertStringSidToSidW(QStringLiteral("WD"), &wd));
  EXPECT_TRUE(EqualSid(au, longAu));
  EXPECT_FALSE(EqualSid(au, wd));
  for (PSID sid : {au, longAu, wd}) LocalFree(sid);
  EXPECT_EQ(LocalBlockCount(), blocks);
}

TEST(SecurityDescriptors, SddlTextsParseOrFailWithTheirCode) {
  const struct {
    const char *Sddl;
    uint32_t Revision;
    int32_t Error;  // 0 = parses
  } kCases[] = {
      {"D:(A;OICI;KA;;;BG)(A;OICI;KA;;;AN)(A;OICI;KA;;;AU)(A;OICI;KA;;;BU)(A;OICI;KA;;;SY)(A;OICI;KA;;;BA)",
       1, 0},
      {"D:P(A;;GRGW;;;AU)", 1, 0},
      {"D:(A;;0x1301bf;;;WD)", 1, 0},
      {"D:(A;OICI;KA;;;AU)", 2, ERROR_INVALID_PARAMETER},
      {"O:BAD:(A;;KA;;;AU)", 1, ERROR_INVALID_PARAMETER},
      {"D:(A;OICI;KA;;;AU", 1, ERROR_INVALID_PARAMETER},
      {"D:(A;OICI;KA;;AU)", 1, ERROR_INVALID_PARAMETER},
      {"D:(A;XX;KA;;;AU)", 1, ERROR_INVALID_PARAMETER},
      {"D:(A;;ZZ;;;AU)", 1, ERROR_INVALID_PARAMETER},
      {"D:(A;;KA;;;S-1-5-21-9)", 1, ERROR_INVALID_SID},
      {"D:(D;;KA;;;AU)", 1, ERROR_NOT_SUPPORTED},
  };
  const size_t blocks = LocalBlockCount();
  for (const auto &c : kCases) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    const bool ok =
        ConvertStringSecurityDescriptorToSecurityDescriptorW(QLatin1String(c.Sddl), c.Revision, &sd, nullptr);
    EXPECT_EQ(ok, c.Error == 0) << c.Sddl;
    if (ok) {
      EXPECT_EQ(LocalFree(sd), nullptr);
    } else {
      EXPECT_EQ(GetLastError(), c.Error) << c.Sddl;
      EXPECT_EQ(sd, nullptr);
    }
  }
  EXPECT_EQ(LocalBlockCount(), blocks);
}

TEST(SecurityDescriptors, KeySecurityOpensTheKeyToTheUsersGroup) {
  if (!ostest::HaveUsersGroup()) GTEST_SKIP() << "no group users on this machine";
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Tarvenic Devices\\Bramlind"), true));
  reg.WriteString(QStringLiteral("Install Path"), QStringLiteral("/opt/x/"));
  PSECURITY_DESCRIPTOR sd = nullptr;
  ASSERT_TRUE(
      ConvertStringSecurityDescriptorToSecurityDescriptorW(kProductSddl, SDDL_REVISION_1, &sd, nullptr));
  ASSERT_EQ(RegSetKeySecurity(reg.CurrentKey(), DACL_SECURITY_INFORMATION, sd), ERROR_SUCCESS);
  EXPECT_EQ(LocalFree(sd), nullptr);
  // A later write replaces the file and must keep its list.
  reg.WriteInteger(QStringLiteral("Language"), 1);

  const QString file = RegKeyValuesFile(reg.CurrentKey());
  const QString folder = RegKeyFolder(reg.CurrentKey());
  TPosixAcl acl;
  ASSERT_TRUE(ReadPosixAcl(file, false, &acl));
  const gid_t users = ::getgrnam("users")->gr_gid;
  ASSERT_NE(acl.Find(TAclTag::Group, users), nullptr);
  EXPECT_EQ(acl.Find(TAclTag::Group, users)->Perms, kAclRead | kAclWrite);
  EXPECT_EQ(acl.Find(TAclTag::Other)->Perms, kAclRead) << "everyone reads, nobody outside users writes";

  bool found = false;
  const QStringList fileLines = Getfacl(file, &found);
  if (!found) GTEST_SKIP() << "getfacl is not installed";
  EXPECT_TRUE(fileLines.contains(QStringLiteral("group:users:rw-"))) << fileLines.join(u'\n').toStdString();
  EXPECT_TRUE(fileLines.contains(QStringLiteral("other::r--")));
  const QStringList folderLines = Getfacl(folder, &found);
  EXPECT_TRUE(folderLines.contains(QStringLiteral("group:users:rwx")));
  EXPECT_TRUE(folderLines.contains(QStringLiteral("default:group:users:rwx")))
      << "subkeys made later inherit";
  EXPECT_TRUE(folderLines.contains(QStringLiteral("other::r-x")));

  // A subkey made afterwards gets the list by inheritance.
  TRegistry sub;
  sub.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(sub.OpenKey(QStringLiteral("Software\\Tarvenic Devices\\Bramlind\\Sub"), true));
  sub.WriteString(QStringLiteral("v"), QStringLiteral("1"));
  EXPECT_TRUE(
      Getfacl(RegKeyValuesFile(sub.CurrentKey()), &found).contains(QStringLiteral("group:users:rw-")));
}

// Grants one entry to a file or folder the way the setup does; returns the Windows result of the first
// failing step.
int32_t GrantOne(const QString &path, const char *sidText, uint32_t inheritance,
                 ACCESS_MODE mode = GRANT_ACCESS) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  int32_t rc = GetNamedSecurityInfoW(path, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                     nullptr, &sd);
  if (rc != ERROR_SUCCESS) return rc;
  PSID sid = nullptr;
  if (!ConvertStringSidToSidW(QLatin1String(sidText), &sid)) return GetLastError();
  EXPLICIT_ACCESS_W entry;
  entry.grfAccessPermissions = 0x1301BF;
  entry.grfAccessMode = mode;
  entry.grfInheritance = inheritance;
  entry.Trustee.TrusteeType = TRUSTEE_IS_GROUP;
  entry.Trustee.ptstrName = sid;
  PACL merged = nullptr;
  rc = SetEntriesInAclW(1, &entry, dacl, &merged);
  if (rc == ERROR_SUCCESS) rc = IsValidAcl(merged) ? ERROR_SUCCESS : GetLastError();
  if (rc == ERROR_SUCCESS)
    rc = SetNamedSecurityInfoW(path, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, merged,
                               nullptr);
  // The list read with the descriptor lies inside it: releasing it alone is refused.
  EXPECT_EQ(LocalFree(dacl), dacl);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(LocalFree(merged), nullptr);
  EXPECT_EQ(LocalFree(sid), nullptr);
  EXPECT_EQ(LocalFree(sd), nullptr);
  EXPECT_EQ(LocalFree(sd), sd) << "a second release finds nothing to release";
  return rc;
}

TEST(FileAccessLists, GrantOnAFolderReachesItsTreeButNoLinkOut) {
  if (!ostest::HaveUsersGroup()) GTEST_SKIP() << "no group users on this machine";
  const size_t blocks = LocalBlockCount();
  const QString root = testsupport::MakeTempFolder(QStringLiteral("acl"));
  const QString tree = root + QStringLiteral("/Zelt3Client");
  const QString outside = root + QStringLiteral("/outside.txt");
  ASSERT_TRUE(QDir().mkpath(tree + QStringLiteral("/sub")));
  testsupport::WriteFileBytes(tree + QStringLiteral("/sub/data.txt"), "x");
  testsupport::WriteFileBytes(tree + QStringLiteral("/run.sh"), "#!/bin/sh\n");
  ASSERT_TRUE(QFile::setPermissions(tree + QStringLiteral("/run.sh"), QFile::ReadOwner | QFile::WriteOwner |
                                                                          QFile::ExeOwner | QFile::ExeGroup));
  testsupport::WriteFileBytes(outside, "keep");
  ASSERT_TRUE(QFile::link(outside, tree + QStringLiteral("/link.txt")));

  ASSERT_EQ(GrantOne(tree, "AU", SUB_CONTAINERS_AND_OBJECTS_INHERIT), ERROR_SUCCESS);
  EXPECT_EQ(LocalBlockCount(), blocks) << "every block released once";

  bool found = false;
  const QStringList folder = Getfacl(tree, &found);
  if (!found) GTEST_SKIP() << "getfacl is not installed";
  EXPECT_TRUE(folder.contains(QStringLiteral("group:users:rwx"))) << folder.join(u'\n').toStdString();
  EXPECT_TRUE(folder.contains(QStringLiteral("default:group:users:rwx")));
  EXPECT_FALSE(folder.contains(QStringLiteral("other::rwx")));
  EXPECT_TRUE(Getfacl(tree + QStringLiteral("/sub"), &found).contains(QStringLiteral("group:users:rwx")));
  EXPECT_TRUE(
      Getfacl(tree + QStringLiteral("/sub/data.txt"), &found).contains(QStringLiteral("group:users:rw-")))
      << "a plain file gets no execute right";
  EXPECT_TRUE(Getfacl(tree + QStringLiteral("/run.sh"), &found).contains(QStringLiteral("group:users:rwx")));
  for (const QString &line : Getfacl(outside, &found))
    EXPECT_FALSE(line.startsWith(QStringLiteral("group:users")));
  // A file made later in the folder inherits the entry (its creation mode may still narrow the mask).
  testsupport::WriteFileBytes(tree + QStringLiteral("/later.txt"), "y");
  const QStringList later = Getfacl(tree + QStringLiteral("/later.txt"), &found);
  EXPECT_TRUE(std::any_of(later.begin(), later.end(), [](const QString &line) {
    return line.startsWith(QStringLiteral("group:users:rw"));
  })) << later.join(u'\n').toStdString();
}

TEST(FileAccessLists, EveryoneOnAFileNeverMakesItWorldWritable) {
  if (!ostest::HaveUsersGroup()) GTEST_SKIP() << "no group users on this machine";
  const QString file = testsupport::MakeTempFolder(QStringLiteral("vdds")) + QStringLiteral("/VDDS_MMI.ini");
  testsupport::WriteFileBytes(file, "");
  ASSERT_EQ(GrantOne(file, "WD", NO_INHERITANCE), ERROR_SUCCESS);
  TPosixAcl acl;
  ASSERT_TRUE(ReadPosixAcl(file, false, &acl));
  EXPECT_EQ(acl.Find(TAclTag::Group, ::getgrnam("users")->gr_gid)->Perms, kAclRead | kAclWrite);
  EXPECT_EQ(acl.Find(TAclTag::Other)->Perms & kAclWrite, 0u);
}

TEST(FileAccessLists, FailuresComeBackAsWindowsCodes) {
  const QString missing = testsupport::MakeTempFolder(QStringLiteral("none")) + QStringLiteral("/missing");
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  EXPECT_EQ(GetNamedSecurityInfoW(missing, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                  nullptr, &sd),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(sd, nullptr);
  const QString file = testsupport::MakeTempFolder(QStringLiteral("deny")) + QStringLiteral("/f");
  testsupport::WriteFileBytes(file, "");
  EXPECT_EQ(GrantOne(file, "AU", NO_INHERITANCE, DENY_ACCESS), ERROR_NOT_SUPPORTED);
  EXPECT_FALSE(IsValidAcl(nullptr));
  EXPECT_EQ(SetNamedSecurityInfoW(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                                  nullptr),
            ERROR_INVALID_ACL);
}

TEST(LocalBlocks, DescriptorBlockInitialisesAndReleasesOnce) {
  const size_t blocks = LocalBlockCount();
  PSECURITY_DESCRIPTOR sd = LocalAlloc(LPTR, SECURITY_DESCRIPTOR_MIN_LENGTH);
  ASSERT_NE(sd, nullptr);
  EXPECT_TRUE(InitializeSecurityDescriptor(sd, SECURITY_DESCRIPTOR_REVISION));
  EXPECT_FALSE(InitializeSecurityDescriptor(sd, 2));
  EXPECT_EQ(LocalBlockCount(), blocks + 1);
  EXPECT_EQ(LocalFree(sd), nullptr);
  EXPECT_EQ(LocalBlockCount(), blocks);
  int notABlock = 0;
  EXPECT_EQ(LocalFree(&notABlock), &notABlock);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

}  // namespace
