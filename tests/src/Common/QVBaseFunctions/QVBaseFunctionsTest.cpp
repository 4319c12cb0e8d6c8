#include "QVBaseFunctions/QVBaseFunctions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

#include <gtest/gtest.h>

#include "KTTools/KTToolsProgram.h"
#include "TestSupport.h"
#include "Tools/MessageTools.h"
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

// A link at either end of the copy: the older file is not read through one, and the new file is not
// written through one, so nothing outside the account's own files is read into it or made.
TEST_F(LocalSettingsTest, TheOlderFileIsNeverCopiedThroughALink) {
  const QString outside = testsupport::MakeTempFolder(QStringLiteral("outside"));
  const QString secret = outside + QStringLiteral("/secret");
  const QString made = outside + QStringLiteral("/made");
  testsupport::WriteFileBytes(secret, "[Connection]\r\nSecret=1\r\n");
  ASSERT_TRUE(QDir().mkpath(KTTools::GetUQLocalTempPath(false)));
  ASSERT_TRUE(QDir().mkpath(XdgConfigHome()));
  const struct {
    const char *Case;
    bool OlderIsLink, LocalIsLink;
  } kCases[] = {{"the older file is a link", true, false},
                {"the local file is a dangling link", false, true}};
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.Case);
    QFile::remove(Older);
    QFile::remove(Local);
    if (c.OlderIsLink) {
      ASSERT_TRUE(QFile::link(secret, Older));
    } else {
      testsupport::WriteFileBytes(Older, "[Connection]\r\nConnectShowDialog=1\r\n");
    }
    if (c.LocalIsLink) {
      ASSERT_TRUE(QFile::link(made, Local));
    }
    std::unique_ptr<TIniFile> ini(GetLIni());
    EXPECT_FALSE(QFileInfo::exists(made)) << "nothing is made where the link points";
    EXPECT_FALSE(testsupport::ReadFileBytes(Local).contains("Secret")) << "the linked file is not copied in";
    EXPECT_EQ(testsupport::ReadFileBytes(secret), "[Connection]\r\nSecret=1\r\n");
  }
  QFile::remove(Older);
  QFile::remove(Local);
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
