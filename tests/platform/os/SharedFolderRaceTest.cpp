// What root does below a folder that other accounts may write (the install folder is writable for the
// group `users`) must stay below it: a folder in the tree swapped with a link to a folder outside, over and
// over while a step runs, or a link standing at an inner part of a path the step touches, changes nothing
// in a victim folder beside the tree (owner, mode, access lists, content).
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <grp.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OsTestSupport.h"
#include "SharedFolderRace.h"
#include "TestSupport.h"
#include "os/PosixAcl.h"
#include "os/Registry.h"
#include "os/ShellFolders.h"
#include "os/WinSecurity.h"
#include "rtl/AtomicFile.h"
#include "rtl/RootPaths.h"
#include "rtl/WinError.h"

namespace {

using racetest::RunWhileSwapping;
using racetest::TRaceTree;

// Grants the group `users` modify rights on the folder, inherited by everything below it, as the
// workstation set-up does for the install folder.
int32_t GrantUsersOnTree(const QString &folder) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  int32_t rc = GetNamedSecurityInfoW(folder, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                     &dacl, nullptr, &sd);
  if (rc != ERROR_SUCCESS) return rc;
  PSID sid = nullptr;
  if (!ConvertStringSidToSidW(QStringLiteral("AU"), &sid)) {
    LocalFree(sd);
    return GetLastError();
  }
  EXPLICIT_ACCESS_W entry;
  entry.grfAccessPermissions = 0x1301BF;
  entry.grfAccessMode = GRANT_ACCESS;
  entry.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
  entry.Trustee.TrusteeType = TRUSTEE_IS_GROUP;
  entry.Trustee.ptstrName = sid;
  PACL merged = nullptr;
  rc = SetEntriesInAclW(1, &entry, dacl, &merged);
  if (rc == ERROR_SUCCESS)
    rc = SetNamedSecurityInfoW(folder, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, merged,
                               nullptr);
  LocalFree(merged);
  LocalFree(sid);
  LocalFree(sd);
  return rc;
}

struct TRootStep {
  const char *Name;
  std::function<void(const TRaceTree &)> Run;
  // Whether the step did its work in the tree (so that a step refusing everything cannot pass).
  std::function<bool(const TRaceTree &)> Done;
};

bool UsersMayWrite(const QString &path) {
  TPosixAcl acl;
  if (!ReadPosixAcl(path, false, &acl)) return false;
  const TPosixAclEntry *entry = acl.Find(TAclTag::Group, ::getgrnam("users")->gr_gid);
  return entry && (entry->Perms & kAclWrite);
}

// The steps the set-up runs as root on the install folder.
const TRootStep kRootSteps[] = {
    {"rights of the install folder and its tree",
     [](const TRaceTree &tree) { GrantUsersOnTree(tree.Install); },
     [](const TRaceTree &tree) { return UsersMayWrite(tree.Install + QStringLiteral("/D/v1")); }},
};

TEST(SharedFolderRace, SwappingAFolderWithALinkNeverReachesTheVictim) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make the tester's link";
  if (!ostest::HaveUsersGroup()) GTEST_SKIP() << "no group users on this machine";
  for (const TRootStep &step : kRootSteps) {
    SCOPED_TRACE(step.Name);
    const TRaceTree tree(1000);
    const QString before = racetest::Snapshot(tree.Victim);
    const int runs = RunWhileSwapping(tree, 20, 10, [&] { step.Run(tree); });
    EXPECT_EQ(racetest::Snapshot(tree.Victim), before) << "after " << runs << " runs";
  }
}

// A link standing at an inner part of a path the step touches, or a second name of the victim's file in
// the tree: the step leaves it alone.
TEST(SharedFolderRace, ALinkAtAnInnerPartIsNeverFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make the tester's link";
  if (!ostest::HaveUsersGroup()) GTEST_SKIP() << "no group users on this machine";
  const struct {
    const char *Link;  // below the install folder, pointing at the victim folder
  } kCases[] = {{"DL"}, {"D/inner"}, {"D/sub/deeper"}};
  for (const auto &c : kCases) {
    for (const TRootStep &step : kRootSteps) {
      SCOPED_TRACE(std::string(step.Name) + " / " + c.Link);
      const TRaceTree tree(3);
      EXPECT_TRUE(QDir().mkpath(tree.Install + QStringLiteral("/D/sub")));
      const QString link = tree.Install + u'/' + QLatin1String(c.Link);
      if (!QFileInfo(link).isSymLink()) {
        ASSERT_TRUE(QFile::link(tree.Victim, link));
      }
      // Beside the link, a second name of the victim's file in the tree.
      ASSERT_EQ(::link(QFile::encodeName(tree.Victim + QStringLiteral("/v1")).constData(),
                       QFile::encodeName(tree.Install + QStringLiteral("/D/hard")).constData()),
                0);
      const QString before = racetest::Snapshot(tree.Victim);
      step.Run(tree);
      EXPECT_TRUE(step.Done(tree));
      EXPECT_TRUE(QFileInfo(link).isSymLink()) << "the link stays a link";
      EXPECT_EQ(racetest::Snapshot(tree.Victim), before);
    }
  }
}

// A file written atomically in a folder others may write: the temporary file, the rename and the sync all
// go to the folder opened once, so a link swapped in for it while the write runs reaches nothing outside.
TEST(SharedFolderRace, AnAtomicWriteInASwappedFolderNeverReachesTheVictim) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make the tester's link";
  const TRaceTree tree(100);
  const QString before = racetest::Snapshot(tree.Victim);
  int written = 0;
  const int runs = RunWhileSwapping(tree, 300, 10, [&] {
    if (WriteFileAtomically(tree.Install + QStringLiteral("/D/v1"), "set-up's\n")) ++written;
  });
  EXPECT_EQ(racetest::Snapshot(tree.Victim), before) << "after " << runs << " runs";
  EXPECT_GT(written, 0) << "the file was written whenever D was the folder";
}

// The folder of the file is a link: the tester's is refused, the account's own is followed.
TEST(SharedFolderRace, AnAtomicWriteFollowsOnlyTheAccountsOwnLinkAsItsFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make the tester's link";
  const struct { bool Own, Written; } kCases[] = {{false, false}, {true, true}};
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.Own ? "own link" : "the tester's link");
    const TRaceTree tree(0);
    const QString link = tree.Install + QStringLiteral("/DL");
    const uid_t owner = c.Own ? ::geteuid() : TRaceTree::kTesterId;
    ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), owner, owner), 0);
    const QString before = racetest::Snapshot(tree.Victim);
    EXPECT_EQ(WriteFileAtomically(link + QStringLiteral("/v1"), "set-up's\n"), c.Written);
    if (!c.Written) {
      EXPECT_EQ(GetLastError(), ERROR_CANT_RESOLVE_FILENAME);
      EXPECT_EQ(racetest::Snapshot(tree.Victim), before);
    } else {
      EXPECT_EQ(testsupport::ReadFileBytes(tree.Victim + QStringLiteral("/v1")), "set-up's\n");
    }
  }
}

// A link at an inner part of the folder a file is written in: followed only when the link and the folder
// holding it are both the account's own or root's. A link the tester made, or any link in a folder the
// tester owns (as a user owns the home), is refused and the write does not happen.
TEST(SharedFolderRace, AnAtomicWriteFollowsALinkOnTheWayOnlyInTheAccountsOwnFolders) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make the tester's link";
  const struct {
    const char *Name;
    bool TestersLink, TestersFolder, Written;
  } kCases[] = {
      {"the tester's link", true, false, false},
      {"root's link in the tester's folder", false, true, false},
      {"the tester's link in the tester's folder", true, true, false},
      {"root's link in root's folder", false, false, true},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.Name);
    const TRaceTree tree(0);
    // D/inner leads to the folder holding the victim, so that the link is an inner part of the way.
    const QString link = tree.Install + QStringLiteral("/D/inner");
    ASSERT_TRUE(QFile::link(tree.Root, link));
    const uid_t linkOwner = c.TestersLink ? TRaceTree::kTesterId : 0;
    ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), linkOwner, linkOwner), 0);
    const uid_t folderOwner = c.TestersFolder ? TRaceTree::kTesterId : 0;
    ASSERT_EQ(
        ::chown(QFile::encodeName(tree.Install + QStringLiteral("/D")).constData(), folderOwner, folderOwner),
        0);
    const QString before = racetest::Snapshot(tree.Victim);
    EXPECT_EQ(WriteFileAtomically(link + QStringLiteral("/victim/v1"), "set-up's\n"), c.Written);
    if (c.Written) {
      EXPECT_EQ(testsupport::ReadFileBytes(tree.Victim + QStringLiteral("/v1")), "set-up's\n");
    } else {
      EXPECT_EQ(GetLastError(), ERROR_CANT_RESOLVE_FILENAME);
      EXPECT_EQ(racetest::Snapshot(tree.Victim), before);
    }
  }
}

// The folders the set-up makes below the invoking user's home (the special folders asked for with
// CSIDL_FLAG_CREATE) and the key folders of the registry store: a link at an inner part of the way, in a
// folder the tester owns or made by the tester, is never followed, and the folder is not made.
TEST(SharedFolderRace, FoldersMadeBelowALinkOnTheWayAreRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make the tester's link";
  const struct {
    const char *Name;
    // The owners of the link tried: in a folder the tester owns (the home) root's link is refused too.
    std::vector<uid_t> LinkOwners;
    // Makes the link to the victim folder below the throw-away root, runs the step and says whether it
    // answered as done.
    std::function<bool(const TRaceTree &, uid_t linkOwner)> Step;
  } kSteps[] = {
      {"the programs folder below the home",
       {TRaceTree::kTesterId, 0},
       [](const TRaceTree &tree, uid_t linkOwner) {
         // The home is the user's own, and .local in it a link.
         const QString home = InvokingUserHome();
         EXPECT_TRUE(QDir().mkpath(home));
         EXPECT_EQ(::chown(QFile::encodeName(home).constData(), TRaceTree::kTesterId, TRaceTree::kTesterId),
                   0);
         const QString link = home + QStringLiteral("/.local");
         EXPECT_TRUE(QFile::link(tree.Victim, link));
         EXPECT_EQ(::lchown(QFile::encodeName(link).constData(), linkOwner, linkOwner), 0);
         return !GetSpecialFolder(CSIDL_PROGRAMS | CSIDL_FLAG_CREATE).isEmpty();
       }},
      {"a key folder of the registry store",
       {TRaceTree::kTesterId},
       [](const TRaceTree &tree, uid_t linkOwner) {
         const QString hive = RegistryHiveFolder(HKEY_LOCAL_MACHINE);
         EXPECT_TRUE(QDir().mkpath(hive));
         const QString link = hive + QStringLiteral("/Software");
         EXPECT_TRUE(QFile::link(tree.Victim, link));
         EXPECT_EQ(::lchown(QFile::encodeName(link).constData(), linkOwner, linkOwner), 0);
         HKEY key = nullptr;
         const int32_t rc =
             RegCreateKeyEx(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Inner"), KEY_ALL_ACCESS, &key);
         if (key) RegCloseKey(key);
         return rc == ERROR_SUCCESS;
       }},
  };
  for (const auto &step : kSteps) {
    for (const uid_t linkOwner : step.LinkOwners) {
      SCOPED_TRACE(std::string(step.Name) + (linkOwner ? " / the tester's link" : " / root's link"));
      const TRaceTree tree(0);
      const ostest::TScopedEnv root("BRAMLIND_ROOT", QFile::encodeName(tree.Root + QStringLiteral("/root")));
      const QString before = racetest::Snapshot(tree.Victim);
      EXPECT_FALSE(step.Step(tree, linkOwner));
      EXPECT_NE(GetLastError(), ERROR_SUCCESS);
      EXPECT_EQ(racetest::Snapshot(tree.Victim), before);
    }
  }
}

}  // namespace
