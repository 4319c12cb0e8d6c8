// The common application functions: document file types for the programs that exist, the database
// passwords provider and the picture path setting.
#include <QDir>

#include "DataModule/QVCommonFunctions.h"
#include "DataModuleFixture.h"
#include "KTTools/KTToolsFiles.h"
#include "TestSupport.h"
#include "os/FileTypes.h"
#include "os/Registry.h"
#include "rtl/IniFiles.h"

namespace {

// The registry side of each program that exists names its class and its open command; a program that is
// missing gets nothing and makes the result false.
TEST(QVCommonFunctions, FileTypesOfTheProgramsThatExist) {
  const QString folder = testsupport::MakeTempFolder(QStringLiteral("install"));
  testsupport::WriteFileBytes(folder + QStringLiteral("/Bramlind.exe"), "x");
  testsupport::WriteFileBytes(folder + QStringLiteral("/ZeltStat.exe"), "x");
  EXPECT_FALSE(RegisterFileTypes(folder));
  auto classOf = [](const QString &extension) {
    TRegistry reg(KEY_READ);
    reg.SetRootKey(HKEY_CLASSES_ROOT);
    return reg.OpenKeyReadOnly(QStringLiteral("\\") + extension) ? reg.ReadString(QString()) : QString();
  };
  auto commandOf = [](const QString &className) {
    TRegistry reg(KEY_READ);
    reg.SetRootKey(HKEY_CLASSES_ROOT);
    return reg.OpenKeyReadOnly(QStringLiteral("\\") + className + QStringLiteral("\\shell\\open\\command"))
               ? reg.ReadString(QString())
               : QString();
  };
  EXPECT_EQ(classOf(QStringLiteral(".ZTPAT")), QStringLiteral("Bramlind 3_PatDat"));
  EXPECT_TRUE(
      commandOf(QStringLiteral("Bramlind 3_PatDat")).contains(folder + QStringLiteral("/Bramlind.exe")));
  EXPECT_EQ(classOf(QStringLiteral(".Z3S")), QStringLiteral("Bramlind 3_Stat_File"));
  EXPECT_EQ(classOf(QStringLiteral(".Z3C")), QString());
  EXPECT_EQ(classOf(QStringLiteral(".Z3P")), QString());
}

// With every program present each type is registered on both sides, class names with blanks included.
TEST(QVCommonFunctions, FileTypesOfAFullInstallation) {
  const QString folder = testsupport::MakeTempFolder(QStringLiteral("install"));
  for (const char *program : {"Bramlind.exe", "ZeltContainer.exe", "ZeltPatch.exe", "ZeltStat.exe"})
    testsupport::WriteFileBytes(folder + QLatin1Char('/') + QLatin1String(program), "x");
  EXPECT_TRUE(RegisterFileTypes(folder));
  EXPECT_TRUE(IsMimeFileTypeRegistered(QStringLiteral(".ZTPAT"), QStringLiteral("Bramlind 3_PatDat"),
                                       folder + QStringLiteral("/Bramlind.exe")));
  EXPECT_TRUE(IsMimeFileTypeRegistered(QStringLiteral(".Z3P"), QStringLiteral("Bramlind 3_Patch_File"),
                                       folder + QStringLiteral("/ZeltPatch.exe")));
}

TEST(QVCommonFunctions, PasswordsOnlyForAStartedSession) {
  QObject notASession;
  EXPECT_THROW(QVCF::SessionEventHandler().AddDatabasePasswords(&notASession), Exception);
  TnxSession session;
  QVCF::SessionEventHandler().AddDatabasePasswords(&session);
  EXPECT_TRUE(session.Passwords().isEmpty());
  const QStringList passwords = QVCF::GetDatabasePasswords();
  ASSERT_EQ(passwords.size(), 2);
  EXPECT_FALSE(passwords[0].isEmpty());
  EXPECT_NE(passwords[0], passwords[1]);
}

TEST(QVCommonFunctions, PicturePath) {
  MessageTools::TScriptedMessageBoxBackend box;
  MessageTools::TScopedMessageBoxBackend scoped(box);
  QString path;
  OtherSettingsIni = nullptr;
  SetDirectPicturePath(QStringLiteral("/x"));  // nothing loaded: nothing written, nothing read
  EXPECT_FALSE(GetDirectPicturePath(path, true, false));
  EXPECT_TRUE(path.isEmpty());

  TMemIniFile settings{QString()};
  OtherSettingsIni = &settings;
  const QString pictures = testsupport::MakeTempFolder(QStringLiteral("Bilder"));
  SetDirectPicturePath(pictures + QStringLiteral("/"));
  EXPECT_EQ(
      settings.ReadString(QStringLiteral("Application"), QStringLiteral("DirectPicturePath"), QString()),
      pictures);
  EXPECT_TRUE(GetDirectPicturePath(path, true, false));
  EXPECT_EQ(path, pictures + QStringLiteral("/"));
  EXPECT_TRUE(GetDirectPicturePath(path, false, false));
  EXPECT_EQ(path, pictures);

  // A missing folder is warned about once per path, never when quiet.
  const QString missing = pictures + QStringLiteral("/fehlt");
  SetDirectPicturePath(missing);
  EXPECT_FALSE(GetDirectPicturePath(path, false, true));
  EXPECT_EQ(box.Requests().size(), 0u);
  EXPECT_FALSE(GetDirectPicturePath(path, false, false));
  EXPECT_FALSE(GetDirectPicturePath(path, false, false));
  ASSERT_EQ(box.Requests().size(), 1u);
  EXPECT_EQ(box.Requests()[0].Flags & 0xFF, 48u);
  EXPECT_TRUE(box.Requests()[0].Text.contains(missing));
  SetDirectPicturePath(missing + QStringLiteral("2"));
  EXPECT_FALSE(GetDirectPicturePath(path, false, false));
  EXPECT_EQ(box.Requests().size(), 2u);
  OtherSettingsIni = nullptr;
}

}  // namespace
