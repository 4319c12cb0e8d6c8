// The client update dialog against a real ZeltDBServer on loopback: the order of unpacking, the answers to
// a file that cannot be replaced, the failed write test, damaged and hostile archives and a server that
// goes away in the middle of the update.
#include "QVClientUpdateForm.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <memory>

#include <gtest/gtest.h>

#include "ClientImageFixtures.h"
#include "KTToolsFiles.h"
#include "MessageTools.h"
#include "ServerFixture.h"
#include "TestSupport.h"
#include "VclStartup.h"
#include "nxDB.h"

using MessageTools::IDABORT;
using MessageTools::IDCANCEL;
using MessageTools::IDIGNORE;
using MessageTools::IDNO;
using MessageTools::IDRETRY;
using MessageTools::IDYES;
using testsupport::MakeTempFolder;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

class ClientUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(StartTestVcl());
    session = &server.Login();
    BindClientImage(*session, table, query, source, install);
    form = std::make_unique<TfrmClientUpdate>(nullptr);
    form->AfterConstruction();
    // Every entry deleted (or refused) is recorded in the order the dialog asks for it.
    form->DeleteTargetFile = [this](const QString &path) {
      const QString name = QFileInfo(path).fileName();
      if (name != QStringLiteral("DontStart_IsOnlyATest.exe")) confirmed << name;
      if (refusals.value(name) > 0) {
        --refusals[name];
        return false;
      }
      if (afterDelete) afterDelete(name);
      return QFile::remove(path) || !QFileInfo::exists(path);
    };
  }

  void Pack(const QStringList &files) { PackClientImage(source, files, table); }

  // Replaces the archive of one row by the given bytes.
  void SetArchive(const QString &fileName, const QByteArray &bytes) {
    table.Open();
    ASSERT_TRUE(table.Locate(QStringLiteral("FileName"), fileName, loCaseInsensitive));
    table.Edit();
    TMemoryStream stream;
    stream.Write(bytes.constData(), bytes.size());
    stream.SetPosition(0);
    dynamic_cast<TBlobField *>(table.FieldByName(QStringLiteral("FileZip")))->LoadFromStream(stream);
    table.Post();
    table.Close();
  }

  QByteArray Installed(const QString &name) { return ReadFileBytes(install + name); }

  testsupport::TTestServer server;
  TnxSession *session = nullptr;
  TnxTable table;
  TnxQuery query;
  QString source, install;
  std::unique_ptr<TfrmClientUpdate> form;
  QStringList confirmed;
  QHash<QString, int> refusals;
  std::function<void(const QString &name)> afterDelete;
  MessageTools::TScriptedMessageBoxBackend boxes;
};

TEST_F(ClientUpdate, NonExecutablesComeFirstAndEveryFileIsReplaced) {
  Pack({QStringLiteral("Zelt3.exe"), QStringLiteral("a.dll"), QStringLiteral("Tool.~exe"),
        QStringLiteral("b.txt")});
  // An old read-only file in the folder is still replaced.
  WriteOldFile(install + QStringLiteral("a.dll"), "old");
  QFile::setPermissions(install + QStringLiteral("a.dll"), QFileDevice::ReadOwner);
  form->DeleteTargetFile = [this](const QString &path) {
    confirmed << QFileInfo(path).fileName();
    return KTTools::DeleteFileForced(path);
  };
  MessageTools::TScopedMessageBoxBackend scope(boxes);

  ASSERT_TRUE(OpenClientFilesQuery(*form, install, query));
  ASSERT_EQ(query.RecordCount(), 4);
  EXPECT_TRUE(ExecuteClientUpdate(form.get(), install, &query));

  EXPECT_TRUE(boxes.Requests().empty());
  EXPECT_FALSE(query.Active());
  EXPECT_EQ(form->ProgressBar->Max(), 4);
  EXPECT_EQ(form->ProgressBar->Position(), 3);  // files started before the last one
  EXPECT_EQ(form->FileProgressBar->Position(), 100);
  confirmed.removeAll(QStringLiteral("DontStart_IsOnlyATest.exe"));
  ASSERT_EQ(confirmed.size(), 4);
  QStringList firstPass = confirmed.mid(0, 2), secondPass = confirmed.mid(2);
  firstPass.sort();
  secondPass.sort();
  EXPECT_EQ(firstPass, QStringList({QStringLiteral("a.dll"), QStringLiteral("b.txt")}));
  EXPECT_EQ(secondPass, QStringList({QStringLiteral("Tool.exe"), QStringLiteral("Zelt3.exe")}));
  EXPECT_EQ(Installed(QStringLiteral("a.dll")), QByteArray("new a.dll"));
  EXPECT_EQ(Installed(QStringLiteral("Tool.exe")), QByteArray("new Tool.~exe"));
  EXPECT_FALSE(QFileInfo::exists(install + QStringLiteral("DontStart_IsOnlyATest.exe")));
}

TEST_F(ClientUpdate, AnswersToAFileThatCannotBeReplaced) {
  const struct {
    const char *label;
    int refusals;
    std::vector<int> answers;
    bool result;
    bool lockedReplaced;  // b.dll has the new content
    bool executableUnpacked;
    size_t boxes;
  } cases[] = {
      {"retry until it goes", 2, {IDRETRY, IDRETRY}, true, true, true, 2},
      {"ignore keeps the old file", 5, {IDRETRY, IDIGNORE}, true, false, true, 2},
      {"abort in the first pass", 5, {IDABORT}, false, false, false, 1},
      {"a closed box aborts", 5, {IDCANCEL}, false, false, false, 1},
  };
  Pack({QStringLiteral("b.dll"), QStringLiteral("Zelt3.exe")});
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    WriteOldFile(install + QStringLiteral("b.dll"), "old");
    QFile::remove(install + QStringLiteral("Zelt3.exe"));
    refusals = {{QStringLiteral("b.dll"), c.refusals}};
    MessageTools::TScriptedMessageBoxBackend script;
    for (int answer : c.answers) script.QueueAnswer(answer);
    MessageTools::TScopedMessageBoxBackend scope(script);
    ASSERT_TRUE(OpenClientFilesQuery(*form, install, query));
    EXPECT_EQ(ExecuteClientUpdate(form.get(), install, &query), c.result);
    EXPECT_FALSE(query.Active());
    ASSERT_EQ(script.Requests().size(), c.boxes);
    EXPECT_EQ(script.Requests()[0].Flags & 0xFF, 50u);
    EXPECT_TRUE(script.Requests()[0].Text.contains(QStringLiteral("b.dll")))
        << script.Requests()[0].Text.toStdString();
    EXPECT_EQ(Installed(QStringLiteral("b.dll")), QByteArray(c.lockedReplaced ? "new b.dll" : "old"));
    EXPECT_EQ(QFileInfo::exists(install + QStringLiteral("Zelt3.exe")), c.executableUnpacked);
  }
}

TEST_F(ClientUpdate, FailedWriteTestAsksWhetherToGoOn) {
  Pack({QStringLiteral("a.dll")});
  form->CopyTestFile = [](const QString &, const QString &) { return false; };
  for (const int answer : {IDNO, IDYES}) {
    SCOPED_TRACE(answer);
    QFile::remove(install + QStringLiteral("a.dll"));
    MessageTools::TScriptedMessageBoxBackend script;
    script.QueueAnswer(answer);
    MessageTools::TScopedMessageBoxBackend scope(script);
    ASSERT_TRUE(OpenClientFilesQuery(*form, install, query));
    EXPECT_EQ(ExecuteClientUpdate(form.get(), install, &query), answer == IDYES);
    ASSERT_EQ(script.Requests().size(), 1u);
    EXPECT_EQ(script.Requests()[0].Flags & 0xFF, 20u);
    EXPECT_TRUE(script.Requests()[0].Text.contains(install)) << script.Requests()[0].Text.toStdString();
    EXPECT_EQ(QFileInfo::exists(install + QStringLiteral("a.dll")), answer == IDYES);
  }
}

TEST_F(ClientUpdate, BadArchivesEndTheRunWithOneErrorBox) {
  const QString outside = QDir::cleanPath(install + QStringLiteral("../evil.dll"));
  const struct {
    const char *label;
    QByteArray archive;
  } cases[] = {
      {"not an archive", QByteArray("PK\x03\x04 this is not a zip archive at all")},
      {"no entry of the row's name", MakeClientArchive({QStringLiteral("other.dll")})},
      {"a name that leaves the folder",
       RenameArchiveEntry(MakeClientArchive({QStringLiteral("a.dll"), QStringLiteral("xx/evil.dll")}),
                          QStringLiteral("xx/evil.dll"), QStringLiteral("../evil.dll"))},
      {"an absolute name",
       RenameArchiveEntry(MakeClientArchive({QStringLiteral("a.dll"), QLatin1Char('x') + outside.mid(1)}),
                          QLatin1Char('x') + outside.mid(1), outside)},
  };
  Pack({QStringLiteral("a.dll"), QStringLiteral("Zelt3.exe")});
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    SetArchive(QStringLiteral("A.DLL"), c.archive);
    MessageTools::TScriptedMessageBoxBackend script;
    MessageTools::TScopedMessageBoxBackend scope(script);
    ASSERT_TRUE(OpenClientFilesQuery(*form, install, query));
    EXPECT_FALSE(ExecuteClientUpdate(form.get(), install, &query));
    EXPECT_FALSE(query.Active());
    EXPECT_FALSE(form->LastError.isEmpty());
    ASSERT_EQ(script.Requests().size(), 1u);
    EXPECT_EQ(script.Requests()[0].Flags & 0xFF, 16u);
    EXPECT_FALSE(QFileInfo::exists(outside));
    EXPECT_FALSE(QFileInfo::exists(install + QStringLiteral("a.dll")));
    // The run stopped in the first pass: the executable was never unpacked.
    EXPECT_FALSE(QFileInfo::exists(install + QStringLiteral("Zelt3.exe")));
  }
}

TEST_F(ClientUpdate, ServerGoingAwayInTheMiddleFailsTheUpdate) {
  // Archives beyond the protocol's inline limit are read from the server row by row.
  PackClientImage(source, {QStringLiteral("a.dll"), QStringLiteral("b.dll"), QStringLiteral("c.dll")}, table,
                  100 * 1024);
  bool stopped = false;
  afterDelete = [&](const QString &) {
    if (!stopped) {
      stopped = true;
      server.Stop();
    }
  };
  MessageTools::TScriptedMessageBoxBackend script;
  MessageTools::TScopedMessageBoxBackend scope(script);
  ASSERT_TRUE(OpenClientFilesQuery(*form, install, query));
  EXPECT_FALSE(ExecuteClientUpdate(form.get(), install, &query));
  EXPECT_TRUE(stopped);
  EXPECT_FALSE(query.Active());
  ASSERT_EQ(script.Requests().size(), 1u);
  EXPECT_EQ(script.Requests()[0].Flags & 0xFF, 16u);
}
