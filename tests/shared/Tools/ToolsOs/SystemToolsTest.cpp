// The system tools: the platform family tests and the opening of the product key's access list (the
// one-message peek, which paints a window, is tested with the window tools).

#include <grp.h>

#include <gtest/gtest.h>

#include "Tools/SystemTools.h"
#include "os/PosixAcl.h"
#include "os/Registry.h"
#include "rtl/WinError.h"

namespace {

TEST(SystemTools, PlatformFamily) {
  EXPECT_TRUE(SystemTools::IsWinNT());
  EXPECT_TRUE(SystemTools::IsWindowsNT6(true));
  EXPECT_FALSE(SystemTools::IsWindowsNT6(false));
}

TEST(SystemTools, GrantRegistryKeyAccessOpensTheKey) {
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Tarvenic Devices\\Bramlind"), true));
  if (!::getgrnam("users")) GTEST_SKIP() << "no group users on this machine";
  ASSERT_TRUE(SystemTools::GrantRegistryKeyAccess(reg.CurrentKey()));
  TPosixAcl acl;
  ASSERT_TRUE(ReadPosixAcl(RegKeyValuesFile(reg.CurrentKey()), false, &acl));
  const TPosixAclEntry *users = acl.Find(TAclTag::Group, ::getgrnam("users")->gr_gid);
  ASSERT_NE(users, nullptr);
  EXPECT_EQ(users->Perms, kAclRead | kAclWrite);
  EXPECT_EQ(acl.Find(TAclTag::Other)->Perms & kAclWrite, 0u);
  reg.CloseKey();
  EXPECT_FALSE(SystemTools::GrantRegistryKeyAccess(reinterpret_cast<HKEY>(uintptr_t{0x42})));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

}  // namespace
