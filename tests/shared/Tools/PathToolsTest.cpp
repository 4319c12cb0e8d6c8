#include "Tools/PathTools.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "TestSupport.h"

using namespace PathTools;

TEST(PathTools, TrailingDelimiter) {
  struct Case {
    const char *Path, *Added, *Removed;
  } cases[] = {
      {"", "", ""},
      {"/", "/", "/"},  // the root keeps its delimiter
      {"/opt", "/opt/", "/opt"},
      {"/opt/", "/opt/", "/opt"},
      {"/opt//", "/opt//", "/opt/"},  // only one delimiter is removed
      {"rel/x", "rel/x/", "rel/x"},
  };
  for (const Case &c : cases) {
    const QString path = QString::fromUtf8(c.Path);
    EXPECT_EQ(AddTrailingBackslash(path), QString::fromUtf8(c.Added)) << c.Path;
    EXPECT_EQ(RemoveTrailingBackslash(path), QString::fromUtf8(c.Removed)) << c.Path;
    EXPECT_EQ(SetTrailingBackslash(path, true), QString::fromUtf8(c.Added)) << c.Path;
    EXPECT_EQ(SetTrailingBackslash(path, false), QString::fromUtf8(c.Removed)) << c.Path;
  }
}

TEST(PathTools, FolderAndNameParts) {
  struct Case {
    const char *Path, *Folder, *FolderWithDelimiter, *Name, *NameWithoutExtension;
  } cases[] = {
      {"/a/b.c.txt", "/a", "/a/", "b.c.txt", "b.c"},
      {"/a/noext", "/a", "/a/", "noext", "noext"},
      {"/a/.hidden", "/a", "/a/", ".hidden", ""},
      {"/a.d/file", "/a.d", "/a.d/", "file", "file"},  // a dot in the folder is not an extension
      {"/top", "/", "/", "top", "top"},
      {"/a/b/", "/a/b", "/a/b/", "b/", "b/"},
      {"/", "/", "/", "/", "/"},
      {"name.ext", "", "", "name.ext", "name"},
      {"", "", "", "", ""},
  };
  for (const Case &c : cases) {
    const QString path = QString::fromUtf8(c.Path);
    EXPECT_EQ(GetFolderPart(path, false), QString::fromUtf8(c.Folder)) << c.Path;
    EXPECT_EQ(GetFolderPart(path, true), QString::fromUtf8(c.FolderWithDelimiter)) << c.Path;
    EXPECT_EQ(GetNamePart(path, true), QString::fromUtf8(c.Name)) << c.Path;
    EXPECT_EQ(GetNamePart(path, false), QString::fromUtf8(c.NameWithoutExtension)) << c.Path;
  }
}

TEST(PathTools, RootAndDirectoryTests) {
  EXPECT_TRUE(IsRootPath(QStringLiteral("/")));
  EXPECT_FALSE(IsRootPath(QString()));
  EXPECT_FALSE(IsRootPath(QStringLiteral("/opt")));
  const QString folder = testsupport::MakeTempFolder();
  testsupport::WriteFileBytes(folder + QStringLiteral("/f"), "x");
  EXPECT_TRUE(IsDirectoryPath(folder));
  EXPECT_TRUE(IsDirectoryPath(folder + QStringLiteral("/")));
  EXPECT_FALSE(IsDirectoryPath(folder + QStringLiteral("/f")));
  EXPECT_FALSE(IsDirectoryPath(folder + QStringLiteral("/missing")));
  EXPECT_FALSE(IsDirectoryPath(QString()));
}

TEST(PathTools, CurrentFolderSegmentsCollapse) {
  EXPECT_EQ(CollapseCurrentFolderSegments(QStringLiteral("/x/./prog")), QStringLiteral("/x/prog"));
  EXPECT_EQ(CollapseCurrentFolderSegments(QStringLiteral("/x/././y/./prog")), QStringLiteral("/x/y/prog"));
  EXPECT_EQ(CollapseCurrentFolderSegments(QStringLiteral("/x/.hidden/../p")),
            QStringLiteral("/x/.hidden/../p"));
}

TEST(PathTools, ModulePathIsTheRunningProgram) {
  const QString program = QCoreApplication::applicationFilePath();
  EXPECT_EQ(GetModulePath(0, true), program);
  EXPECT_EQ(GetModulePath(0, false), QFileInfo(program).fileName());
  EXPECT_EQ(GetModuleFolder(0, true), QFileInfo(program).absolutePath() + QStringLiteral("/"));
  EXPECT_EQ(GetModuleFolder(0, false), QFileInfo(program).absolutePath());
}
