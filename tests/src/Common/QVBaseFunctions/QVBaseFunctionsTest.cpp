#include "Common/QVBaseFunctions/QVBaseFunctions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

#include <gtest/gtest.h>

#include "Common/KTTools/KTToolsProgram.h"
#include "Common/Tools/MessageTools.h"
#include "TestSupport.h"
#include "rtl/IniFiles.h"
#include "rtl/RootPaths.h"

namespace {

// Starts each test without a maker's folder and without an older settings file.
class LocalSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QDir(KTTools::GetUQLocalTempPath(false)).removeRecursively();
    QFile::remove(KTTools::GetUQLocalTempPath(false).chopped(1));
    QFile::remove(Older);
  }
  QString Local = KTTools::GetUQLocalTempPath(false) + QStringLiteral("Zelt.ini");
  QString Older = XdgConfigHome() + QStringLiteral("/Zelt.ini");
  MessageTools::TScriptedMessageBoxBackend Box;
  MessageTools::TScopedMessageBoxBackend Scope{Box};
};

}  // namespace

TEST_F(LocalSettingsTest, OpensZeltIniInTheMakersFolderCreatingTheFolder) {
  std::unique_ptr<TIniFile> ini(GetLIni());
  ASSERT_NE(ini, nullptr);
  EXPECT_EQ(ini->FileName(), Local);
  EXPECT_TRUE(QFileInfo(KTTools::GetUQLocalTempPath(false)).isDir());
  ini->WriteInteger(QStringLiteral("System"), QStringLiteral("Language"), 3);
  std::unique_ptr<TIniFile> again(GetLIni());
  EXPECT_EQ(again->ReadInteger(QStringLiteral("System"), QStringLiteral("Language"), 0), 3);
  EXPECT_TRUE(Box.Requests().empty());
}

TEST_F(LocalSettingsTest, AnOlderRoamingFileIsCopiedInWhenTheLocalOneIsMissing) {
  testsupport::WriteFileBytes(Older, "[Connection]\r\nConnectShowDialog=1\r\n");
  std::unique_ptr<TIniFile> ini(GetLIni());
  ASSERT_NE(ini, nullptr);
  EXPECT_TRUE(ini->ReadBool(QStringLiteral("Connection"), QStringLiteral("ConnectShowDialog"), false));
  EXPECT_TRUE(QFileInfo::exists(Local));
  // An existing local file is never replaced by the older one.
  testsupport::WriteFileBytes(Older, "[Connection]\r\nConnectShowDialog=0\r\n");
  std::unique_ptr<TIniFile> later(GetLIni());
  EXPECT_TRUE(later->ReadBool(QStringLiteral("Connection"), QStringLiteral("ConnectShowDialog"), false));
}

TEST_F(LocalSettingsTest, AFolderThatCannotBeMadeIsReportedAndGivesNoObject) {
  // A file where the maker's folder belongs.
  testsupport::WriteFileBytes(KTTools::GetUQLocalTempPath(false).chopped(1), "blocker");
  Box.QueueAnswer(MessageTools::IDNO);
  EXPECT_EQ(GetLIni(), nullptr);
  ASSERT_EQ(Box.Requests().size(), 1u);
  EXPECT_TRUE(Box.Requests()[0].Text.contains(QStringLiteral("'Could not create path: ") +
                                              KTTools::GetUQLocalTempPath(false) + QStringLiteral("'")));
  EXPECT_TRUE(Box.Requests()[0].Text.contains(QStringLiteral("in 'GetLIni' \r\nQVBaseFunctions.cpp (")));
  QFile::remove(KTTools::GetUQLocalTempPath(false).chopped(1));
}
