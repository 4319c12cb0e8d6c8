// The client update dialog against a real ZeltDBServer on loopback: the order of unpacking, the answers to
// a file that cannot be replaced, the failed write test, damaged and hostile archives and a server that
// goes away in the middle of the update; and the dialog's building of the client image.
#include "ZeltClientSetup/QVClientUpdateForm.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ClientImageFixtures.h"
#include "DataModule/BaseModule.h"
#include "Dictionary/uqDictionary.h"
#include "Forms/TopInfoForm.h"
#include "InputSupport.h"
#include "KTTools/KTToolsFiles.h"
#include "KTTools/KTToolsProgram.h"
#include "KTTools/KTToolsSystem.h"
#include "ServerFixture.h"
#include "TestSupport.h"
#include "Tools/MessageTools.h"
#include "ToolsGui/KTToolsScoped.h"
#include "nx/nxDB.h"
#include "nx/nxTransport.h"
#include "vcl/ExtCtrls.h"
#include "vcl/VclStartup.h"
#include "zip/ZipForge.h"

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
    defaultDelete = form->DeleteTargetFile;
    // Every entry deleted (or refused) is recorded in the order the dialog asks for it.
    form->DeleteTargetFile = [this](const QString &entry) {
      const QString path = install + entry;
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
    SetClientArchive(table, fileName, bytes);
  }

  QByteArray Installed(const QString &name) { return ReadFileBytes(install + name); }

  // The server goes away when the dialog first deletes a file: the archive of that row has come, the
  // others have not.
  void StopServerAtFirstDelete() {
    serverStopped = false;
    afterDelete = [this](const QString &) {
      if (!serverStopped) {
        serverStopped = true;
        server.Stop();
      }
    };
  }

  testsupport::TTestServer server;
  TnxSession *session = nullptr;
  TnxTable table;
  TnxQuery query;
  QString source, install;
  std::unique_ptr<TfrmClientUpdate> form;
  QStringList confirmed;
  QHash<QString, int> refusals;
  std::function<void(const QString &name)> afterDelete;
  std::function<bool(const QString &name)> defaultDelete;  // the dialog's own
  bool serverStopped = false;
  MessageTools::TScriptedMessageBoxBackend boxes;
};

TEST_F(ClientUpdate, NonExecutablesComeFirstAndEveryFileIsReplaced) {
  Pack({QStringLiteral("Zelt3.exe"), QStringLiteral("a.dll"), QStringLiteral("Tool.~exe"),
        QStringLiteral("b.txt")});
  // An old read-only file in the folder is still replaced.
  WriteOldFile(install + QStringLiteral("a.dll"), "old");
  QFile::setPermissions(install + QStringLiteral("a.dll"), QFileDevice::ReadOwner);
  form->DeleteTargetFile = [this](const QString &name) {
    confirmed << name;
    return defaultDelete(name);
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

TEST_F(ClientUpdate, EveryArchiveComesFromTheServerOnce) {
  // Archives that travel with their rows (up to 1 MiB, fetched in batches of about 1 MiB) among executables,
  // which are unpacked after all the others: one whose archive came with its row, one whose archive is read
  // from the server on its own. The bytes the client receives are counted on their way.
  const int large = 300 * 1024;
  PackClientImage(source, {QStringLiteral("a.dll")}, table, large);
  PackClientImage(source, {QStringLiteral("Zelt3.exe")}, table, large);
  PackClientImage(source, {QStringLiteral("b.dat"), QStringLiteral("c.dat"), QStringLiteral("d.dat")}, table,
                  large);
  PackClientImage(source, {QStringLiteral("Tool.exe")}, table, 1100 * 1024);
  PackClientImage(source, {QStringLiteral("e.dll"), QStringLiteral("f.dll")}, table, large);
  int64_t imageBytes = 0;
  table.Open();
  for (table.First(); !table.Eof(); table.Next())
    imageBytes += dynamic_cast<TBlobField *>(table.FieldByName(QStringLiteral("FileZip")))->BlobSize();
  table.Close();

  testsupport::TCountingProxy proxy(server.Server().TcpPort());
  ASSERT_FALSE(HasFatalFailure());
  TnxQuery counted;
  counted.SetSession(&server.Login(proxy.Port()));
  MessageTools::TScopedMessageBoxBackend scope(boxes);
  const uint64_t before = proxy.BytesToClients();
  ASSERT_TRUE(OpenClientFilesQuery(*form, install, counted));
  ASSERT_EQ(counted.RecordCount(), 8);
  EXPECT_TRUE(ExecuteClientUpdate(form.get(), install, &counted));
  const uint64_t received = proxy.BytesToClients() - before;

  EXPECT_TRUE(boxes.Requests().empty());
  ASSERT_EQ(confirmed.size(), 8);
  QStringList executables = confirmed.mid(6);
  executables.sort();
  EXPECT_EQ(executables, QStringList({QStringLiteral("Tool.exe"), QStringLiteral("Zelt3.exe")}));
  for (const char *name : {"a.dll", "b.dat", "c.dat", "d.dat", "e.dll", "f.dll", "Zelt3.exe", "Tool.exe"})
    EXPECT_EQ(Installed(QString::fromLatin1(name)), ReadFileBytes(source + QLatin1Char('/') + name)) << name;
  // The rows' other columns, the frames and the replies to the comparison come on top of the archives.
  EXPECT_GT(received, uint64_t(imageBytes));
  EXPECT_LT(received, uint64_t(imageBytes) + uint64_t(imageBytes) / 10) << "image " << imageBytes;
}

// Records when the dialog's window is painted while it unpacks (its info line names a file).
class TUnpackPaints : public QObject {
 public:
  explicit TUnpackPaints(TfrmClientUpdate &form) : FForm(form) { form.Handle()->installEventFilter(this); }
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Paint && watched == FForm.Handle() && !FForm.lblInfo->Caption().isEmpty())
      Times.append(double(FClock.nsecsElapsed()) / 1e6);
    return false;
  }
  QList<double> Times;  // ms

 private:
  TfrmClientUpdate &FForm;
  QElapsedTimer FClock = [] {
    QElapsedTimer clock;
    clock.start();
    return clock;
  }();
};

TEST_F(ClientUpdate, ManySmallFilesPaintTheDialogAtMostOnceAFrame) {
  // Small files unpack in well under a frame each; painting the dialog for each of them (twice, and once
  // more from the message loop) cost more than writing them.
  QStringList files;
  for (int i = 0; i < 150; ++i) files << QStringLiteral("f%1.dll").arg(i, 3, 10, QLatin1Char('0'));
  Pack(files);
  MessageTools::TScopedMessageBoxBackend scope(boxes);
  ASSERT_TRUE(OpenClientFilesQuery(*form, install, query));
  ASSERT_EQ(query.RecordCount(), files.size());
  TUnpackPaints paints(*form);
  EXPECT_TRUE(ExecuteClientUpdate(form.get(), install, &query));

  EXPECT_TRUE(boxes.Requests().empty());
  for (const QString &name : files) EXPECT_EQ(Installed(name), ("new " + name).toUtf8()) << qPrintable(name);
  EXPECT_EQ(form->ProgressBar->Position(), files.size() - 1);
  // The progress is still shown as it goes, from the first file on, but never twice within a frame (16 ms;
  // a millisecond is left for the clocks' reading, and one paint for the dialog's closing).
  ASSERT_FALSE(paints.Times.isEmpty());
  const double span = paints.Times.last() - paints.Times.first();
  EXPECT_LE(paints.Times.size(), 2 + span / 15) << paints.Times.size() << " paints in " << span << " ms";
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
      {"data past the declared size",
       testsupport::WithDeclaredEntrySize(MakeClientArchive({QStringLiteral("a.dll")}), 3)},
      // libzip hands a NUL byte of a name out as a blank; the name is refused all the same.
      {"a NUL byte in a name",
       RenameArchiveEntry(MakeClientArchive({QStringLiteral("a.dll"), QStringLiteral("xx.dll")}),
                          QStringLiteral("xx.dll"), QStringLiteral("x") + QChar(0) + QStringLiteral(".dll"))},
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

// A server whose data ends before the size it announced for an archive (here the row's archive shrinks after
// the rows came): one box that says the server sent a damaged archive and names the file; nothing of it is
// written.
TEST_F(ClientUpdate, AnArchiveShorterThanItsAnnouncedSizeIsNamedAsDamaged) {
  // Larger than what comes with the rows, so the archive is read from the server as it is unpacked.
  PackClientImage(source, {QStringLiteral("big.dll")}, table, 3 * 1024 * 1024);
  ASSERT_TRUE(OpenClientFilesQuery(*form, install, query));
  SetArchive(QStringLiteral("BIG.DLL"), MakeClientArchive({QStringLiteral("big.dll")}));
  MessageTools::TScriptedMessageBoxBackend script;
  MessageTools::TScopedMessageBoxBackend scope(script);
  EXPECT_FALSE(ExecuteClientUpdate(form.get(), install, &query));
  ASSERT_EQ(script.Requests().size(), 1u);
  EXPECT_TRUE(script.Requests()[0].Text.contains(
      QStringLiteral("Der Server hat ein besch(ae)digtes Archiv der Datei BIG.DLL gesendet.")))
      << script.Requests()[0].Text.toStdString();
  EXPECT_FALSE(QFileInfo::exists(install + QStringLiteral("big.dll")));
}

// The install folder is writable for the users group, so anyone may plant a link in it. The old file of an
// entry is deleted, and the entry written, only through the folder itself: a link on the way ends the run
// with one box that names it, and nothing outside the folder is touched.
TEST_F(ClientUpdate, LinksPlantedInTheInstallFolderAreNeverFollowed) {
  const struct {
    const char *entry;
    const char *link;  // below the install folder
    const char *to;    // below the folder outside
  } cases[] = {
      {"sub/victim.dll", "sub", ""},
      {"d1/sub/victim.dll", "d1/sub", ""},
      {"d1/d2/sub/inner/victim.dll", "d1/d2/sub", ""},
      {"gone/victim.dll", "gone", "nothing"},
      {"file/victim.dll", "file", "victim.dll"},
  };
  Pack({QStringLiteral("a.dll"), QStringLiteral("Zelt3.exe")});
  form->DeleteTargetFile = defaultDelete;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.entry);
    const QString outside = MakeTempFolder(QStringLiteral("outside"));
    QDir().mkpath(outside + QStringLiteral("/inner"));
    WriteFileBytes(outside + QStringLiteral("/victim.dll"), "precious");
    WriteFileBytes(outside + QStringLiteral("/inner/victim.dll"), "precious");
    QFile::setPermissions(outside + QStringLiteral("/victim.dll"), QFileDevice::ReadOwner);
    QDir().mkpath(install + QStringLiteral("d1/d2"));
    QFile::remove(install + QStringLiteral("a.dll"));  // so that the comparison picks the row again
    const QString link = install + QLatin1String(c.link);
    QFile::remove(link);
    ASSERT_TRUE(QFile::link(outside + QLatin1Char('/') + QLatin1String(c.to), link));
    SetArchive(QStringLiteral("A.DLL"), MakeClientArchive({QStringLiteral("a.dll"), QLatin1String(c.entry)}));
    MessageTools::TScriptedMessageBoxBackend script;
    MessageTools::TScopedMessageBoxBackend scope(script);
    ASSERT_TRUE(OpenClientFilesQuery(*form, install, query));
    EXPECT_FALSE(ExecuteClientUpdate(form.get(), install, &query));
    ASSERT_EQ(script.Requests().size(), 1u);
    EXPECT_TRUE(script.Requests()[0].Text.contains(link)) << script.Requests()[0].Text.toStdString();
    EXPECT_EQ(ReadFileBytes(outside + QStringLiteral("/victim.dll")), QByteArray("precious"));
    EXPECT_EQ(ReadFileBytes(outside + QStringLiteral("/inner/victim.dll")), QByteArray("precious"));
    EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 2);
    EXPECT_FALSE(QFileInfo::exists(install + QStringLiteral("Zelt3.exe")));
    QFile::remove(link);
  }

  // A link in the place of a file is removed itself and the new file takes its place.
  const QString outside = MakeTempFolder(QStringLiteral("outside"));
  WriteOldFile(outside + QStringLiteral("/victim.dll"), "precious");
  QFile::remove(install + QStringLiteral("a.dll"));
  ASSERT_TRUE(QFile::link(outside + QStringLiteral("/victim.dll"), install + QStringLiteral("a.dll")));
  ASSERT_TRUE(QFile::link(outside + QStringLiteral("/victim.dll"),
                          install + QStringLiteral("DontStart_IsOnlyATest.exe")));
  SetArchive(QStringLiteral("A.DLL"), MakeClientArchive({QStringLiteral("a.dll")}));
  MessageTools::TScriptedMessageBoxBackend script;
  MessageTools::TScopedMessageBoxBackend scope(script);
  ASSERT_TRUE(OpenClientFilesQuery(*form, install, query));
  EXPECT_TRUE(ExecuteClientUpdate(form.get(), install, &query)) << form->LastError.toStdString();
  EXPECT_TRUE(script.Requests().empty());
  EXPECT_FALSE(QFileInfo(install + QStringLiteral("a.dll")).isSymLink());
  EXPECT_FALSE(QFileInfo::exists(install + QStringLiteral("DontStart_IsOnlyATest.exe")));
  EXPECT_EQ(ReadFileBytes(outside + QStringLiteral("/victim.dll")), QByteArray("precious"));
}

// The write test's file is made in a folder of the set-up's own below the temporary folder, which every
// account may write: a link planted at the file's name there is not written through, the folder is new
// with mode 0700, and it goes again afterwards.
TEST_F(ClientUpdate, TheWriteTestFileIsMadeInAFolderOfItsOwn) {
  Pack({QStringLiteral("a.dll")});
  const QString temp = QDir(KTTools::GetTempFolder()).absolutePath();
  const QString outside = MakeTempFolder(QStringLiteral("write-test-victim"));
  WriteOldFile(outside + QStringLiteral("/victim"), "precious");
  const QString planted = temp + QStringLiteral("/DontStart_IsOnlyATest.exe");
  QFile::remove(planted);
  ASSERT_TRUE(QFile::link(outside + QStringLiteral("/victim"), planted));
  const auto entries = [&temp] {
    return QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  };
  const QStringList before = entries();
  QString testFile;
  struct stat folder {};
  struct stat file {};
  const auto copy = form->CopyTestFile;
  form->CopyTestFile = [&](const QString &from, const QString &name) {
    testFile = from;
    EXPECT_EQ(::lstat(QFile::encodeName(QFileInfo(from).absolutePath()).constData(), &folder), 0);
    EXPECT_EQ(::lstat(QFile::encodeName(from).constData(), &file), 0);
    return copy(from, name);
  };
  MessageTools::TScopedMessageBoxBackend scope(boxes);
  ASSERT_TRUE(OpenClientFilesQuery(*form, install, query));
  EXPECT_TRUE(ExecuteClientUpdate(form.get(), install, &query)) << form->LastError.toStdString();
  EXPECT_TRUE(boxes.Requests().empty());
  EXPECT_EQ(Installed(QStringLiteral("a.dll")), QByteArray("new a.dll"));

  EXPECT_EQ(ReadFileBytes(outside + QStringLiteral("/victim")), QByteArray("precious"));
  EXPECT_TRUE(QFileInfo(planted).isSymLink()) << "what another account put there is left as it is";
  const QString own = QFileInfo(testFile).absolutePath();
  EXPECT_EQ(QFileInfo(own).absolutePath(), temp) << testFile.toStdString();
  EXPECT_TRUE(S_ISDIR(folder.st_mode));
  EXPECT_EQ(folder.st_mode & 07777, 0700u);
  EXPECT_EQ(folder.st_uid, ::geteuid());
  EXPECT_TRUE(S_ISREG(file.st_mode));
  EXPECT_EQ(entries(), before) << "the folder of its own is gone";
  EXPECT_FALSE(QFileInfo::exists(install + QStringLiteral("DontStart_IsOnlyATest.exe")));
  QFile::remove(planted);
}

TEST_F(ClientUpdate, ServerGoingAwayInTheMiddleFailsTheUpdate) {
  // Archives beyond what a fetch carries with their rows (1 MiB) are read from the server row by row.
  PackClientImage(source, {QStringLiteral("a.dll"), QStringLiteral("b.dll"), QStringLiteral("c.dll")}, table,
                  1100 * 1024);
  StopServerAtFirstDelete();
  MessageTools::TScriptedMessageBoxBackend script;
  MessageTools::TScopedMessageBoxBackend scope(script);
  ASSERT_TRUE(OpenClientFilesQuery(*form, install, query));
  EXPECT_FALSE(ExecuteClientUpdate(form.get(), install, &query));
  EXPECT_TRUE(serverStopped);
  EXPECT_FALSE(query.Active());
  ASSERT_EQ(script.Requests().size(), 1u);
  EXPECT_EQ(script.Requests()[0].Flags & 0xFF, 16u);
}

// The server held still in the middle of the update (it reads and never answers): while the dialog waits
// for the next archive, a paint it needs comes in the wait's first turn, no timer runs, the busy window says
// after a moment that the server does not answer, and once the request gives up the run ends in one box.
TEST_F(ClientUpdate, TheDialogStaysPaintedWhileTheServerIsHeldStill) {
  // The second archive is beyond what a fetch carries with its row: it is asked for on its own.
  PackClientImage(source, {QStringLiteral("a.dll"), QStringLiteral("b.dll")}, table, 1100 * 1024);
  testsupport::TCountingProxy proxy(server.Server().TcpPort());
  ASSERT_FALSE(HasFatalFailure());
  TnxSession &held = server.Login(proxy.Port());
  held.SetTimeout(2500);
  query.SetSession(&held);
  KTTools::TScopedPointerRef<TForm_TopInfo> busyWindow{&Form_TopInfo};
  ASSERT_TRUE(KTTools::TScopedForm<TForm_TopInfo>::CreateForm(Form_TopInfo, false));
  const bool wasSilent = KTTools::SilentMode;
  KTTools::SilentMode = false;
  // The turns of the current wait; the dialog is uncovered in the first turn of the first wait that the
  // held server does not answer at once.
  int turns = 0, uncoveredInTurn = 0, paintedInTurn = 0;
  bool holding = false, busyShown = false;
  SetReplyWaitHandler([&](int64_t waited) {
    turns = waited >= 0 ? turns + 1 : 0;
    if (holding && uncoveredInTurn == 0 && turns == 1) {
      uncoveredInTurn = turns;
      form->Handle()->update();
    }
    KeepWindowsWhileServerWaits(waited);
    if (Form_TopInfo->Visible()) busyShown = true;
  });
  afterDelete = [&](const QString &) {
    if (holding) return;
    holding = true;
    proxy.Hold(true);
  };
  TEventSpy spy([&](QObject *target, QEvent *event) {
    const auto *widget = qobject_cast<QWidget *>(target);
    if (event->type() == QEvent::Paint && uncoveredInTurn != 0 && IsWaitingForReply() && paintedInTurn == 0 &&
        widget && widget->window() == form->Handle()->window())
      paintedInTurn = turns;
  });
  int ticksInWait = 0;
  TTimer other(nullptr);
  other.SetInterval(1);
  other.SetOnTimer([&](TObject *) {
    if (IsWaitingForReply()) ++ticksInWait;
  });
  MessageTools::TScriptedMessageBoxBackend script;
  MessageTools::TScopedMessageBoxBackend scope(script);
  ASSERT_TRUE(OpenClientFilesQuery(*form, install, query));
  EXPECT_FALSE(ExecuteClientUpdate(form.get(), install, &query));
  other.SetEnabled(false);
  SetReplyWaitHandler(nullptr);
  KTTools::SilentMode = wasSilent;
  proxy.Hold(false);
  EXPECT_TRUE(holding);
  ASSERT_EQ(uncoveredInTurn, 1);
  EXPECT_EQ(paintedInTurn, uncoveredInTurn) << "the dialog was not painted in the turn it was uncovered in";
  EXPECT_TRUE(busyShown);
  EXPECT_FALSE(Form_TopInfo->Visible());
  EXPECT_EQ(ticksInWait, 0);
  ASSERT_EQ(script.Requests().size(), 1u);
  EXPECT_TRUE(script.Requests()[0].Text.contains(QStringLiteral("11276")))
      << script.Requests()[0].Text.toStdString();
}

// The update's box that reports the lost server is the one report of that loss: the connection counts as
// lost from then on and the heartbeat is off, so no connection-loss question follows it. A failure that is
// no lost server leaves the connection and the heartbeat as they are.
TEST_F(ClientUpdate, AReportedLostServerIsReportedOnce) {
  // The second row's archive is damaged; the server going away ends the run at the first row already.
  PackClientImage(source, {QStringLiteral("a.dll"), QStringLiteral("b.dll")}, table, 1100 * 1024);
  SetArchive(QStringLiteral("b.dll"), QByteArray("no archive"));
  const struct {
    const char *name;
    bool serverGoes;
  } cases[] = {
      {"a damaged archive", false},
      {"the server goes away", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TnxBaseDM module;
    nxBaseDM = &module;
    module.HeartBeatTimer->SetEnabled(true);           // as a started session has it
    QFile::remove(install + QStringLiteral("a.dll"));  // each run unpacks the first row first
    afterDelete = nullptr;
    if (c.serverGoes) StopServerAtFirstDelete();
    MessageTools::TScriptedMessageBoxBackend script;
    MessageTools::TScopedMessageBoxBackend scope(script);
    ASSERT_TRUE(OpenClientFilesQuery(*form, install, query));
    EXPECT_FALSE(ExecuteClientUpdate(form.get(), install, &query));
    ASSERT_EQ(script.Requests().size(), 1u);
    EXPECT_EQ(script.Requests()[0].Text.contains(QStringLiteral("11276")), c.serverGoes)
        << script.Requests()[0].Text.toStdString();
    EXPECT_EQ(module.IsConnectionLost(), c.serverGoes);
    EXPECT_EQ(module.HeartBeatTimer->Enabled(), !c.serverGoes);
    module.HeartBeatTimer->SetEnabled(false);
    nxBaseDM = nullptr;
  }
}

// The image-building path of the dialog: the files of a source folder named by a query are packed into the
// server's client file table through the dialog's packing component.
class ClientImageBuilding : public ClientUpdate {
 protected:
  void SetUp() override {
    ClientUpdate::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    // In English, so that the texts show they come from the dictionary.
    ASSERT_TRUE(dictionary.InitFromResource(2, QStringLiteral("ZELT_CLIENT_SETUP_DICT"), 0));
    names.SetSession(session);
  }

  // Opens the query of names on a session table holding them (read back in name order).
  void OpenNames(const QStringList &list) {
    QStringList sql{QStringLiteral("DROP TABLE IF EXISTS #names;"),
                    QStringLiteral("CREATE TABLE #names (FileName VARCHAR(40));")};
    for (const QString &name : list) sql << QStringLiteral("INSERT INTO #names VALUES ('%1');").arg(name);
    names.SetAliasName(QStringLiteral("SYS"));
    names.SetSQL(sql);
    names.ExecSQL();
    names.SetSQL({QStringLiteral("SELECT FileName FROM #names ORDER BY FileName")});
    names.Open();
  }

  // Runs the image-building loop as the dialog does, from the first tick of its timer.
  TModalResult Build(const QStringList &list, TnxTable &target) {
    OpenNames(list);
    form->SourceFolder = source;
    form->FilesQuery = &names;
    form->ImageTable = &target;  // the loop opens it
    form->CreateClientUpdateFilesTimer->SetEnabled(true);
    const TModalResult result = form->ShowModal();
    EXPECT_FALSE(form->CreateClientUpdateFilesTimer->Enabled());
    EXPECT_FALSE(names.Active());
    return result;
  }

  // The entries of the archive in the current row of the table.
  QList<TZipEntryInfo> RowEntries(TnxTable &rows) {
    auto *zipField = dynamic_cast<TBlobField *>(rows.FieldByName(QStringLiteral("FileZip")));
    EXPECT_NE(zipField, nullptr);
    if (!zipField) return {};
    EXPECT_EQ(rows.FieldByName(QStringLiteral("FileSize"))->AsInteger(), zipField->BlobSize());
    TMemoryStream archive;
    zipField->SaveToStream(archive);
    TZipForge zip;
    zip.OpenArchive(archive, false);
    return zip.Entries();
  }

  TuqDictionary dictionary;
  TnxQuery names;
};

TEST_F(ClientImageBuilding, EachFileIsPackedUnderItsPlainNameAndUnpacksAgain) {
  // Each file has its own time, so the FileDate shows which file of the folder was packed.
  const QDateTime stamp = QDateTime::fromSecsSinceEpoch(1591012800, Qt::UTC);
  const struct {
    const char *file;
    QByteArray content;
    int days;
  } files[] = {
      {"Readme.txt", "read me", 0},
      {"Core.dll", "plain core", 10},
      {"Core.dll.FIX", "fixed core", 20},
      {"Zelt3.~exe", "#!/bin/sh\necho zelt\n", 30},
  };
  for (const auto &f : files) {
    const QString path = source + QLatin1Char('/') + QLatin1String(f.file);
    WriteFileBytes(path, f.content);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(stamp.addDays(f.days), QFileDevice::FileModificationTime));
  }
  MessageTools::TScopedMessageBoxBackend scope(boxes);

  EXPECT_EQ(
      Build({QStringLiteral("Core.dll"), QStringLiteral("Readme.txt"), QStringLiteral("Zelt3.exe")}, table),
      mrOk);
  EXPECT_TRUE(boxes.Requests().empty());
  EXPECT_EQ(form->ProgressBar->Max(), 3);
  EXPECT_EQ(form->ProgressBar->Position(), 2);
  EXPECT_EQ(form->FileProgressBar->Position(), 100);
  // The last file's line, completed once.
  EXPECT_EQ(form->lblInfo->Caption(), QStringLiteral("Packing Zelt3.exe Complete..."));

  const struct {
    const char *row, *entry, *packed;
  } rows[] = {
      {"CORE.DLL", "Core.dll", "Core.dll.FIX"},
      {"README.TXT", "Readme.txt", "Readme.txt"},
      {"ZELT3.EXE", "Zelt3.exe", "Zelt3.~exe"},
  };
  ASSERT_EQ(table.RecordCount(), 3);
  for (const auto &r : rows) {
    SCOPED_TRACE(r.row);
    ASSERT_TRUE(table.Locate(QStringLiteral("FileName"), QString::fromLatin1(r.row)));
    EXPECT_EQ(table.FieldByName(QStringLiteral("FileName"))->AsString(), QString::fromLatin1(r.row));
    EXPECT_EQ(table.FieldByName(QStringLiteral("FileDate"))->AsInteger(),
              GetFileDateStamp(source + QLatin1Char('/') + QLatin1String(r.packed)));
    const QList<TZipEntryInfo> entries = RowEntries(table);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].FileName, QString::fromLatin1(r.entry));
  }
  table.Close();

  // The rows go through the unpacking loop into an empty install folder.
  MessageTools::TScriptedMessageBoxBackend unpackBoxes;
  MessageTools::TScopedMessageBoxBackend unpackScope(unpackBoxes);
  ASSERT_TRUE(OpenClientFilesQuery(*form, install, query));
  EXPECT_TRUE(ExecuteClientUpdate(form.get(), install, &query));
  EXPECT_TRUE(unpackBoxes.Requests().empty());
  EXPECT_EQ(Installed(QStringLiteral("Core.dll")), QByteArray("fixed core"));
  EXPECT_EQ(Installed(QStringLiteral("Readme.txt")), QByteArray("read me"));
  EXPECT_EQ(Installed(QStringLiteral("Zelt3.exe")), QByteArray("#!/bin/sh\necho zelt\n"));
  EXPECT_EQ(QDir(install).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

TEST_F(ClientImageBuilding, AnErrorStopsTheLoopWithOneBoxAndKeepsTheRows) {
  // A row of each name is already on the server; the run must leave the rows it does not finish as they are.
  Pack({QStringLiteral("a.dll"), QStringLiteral("b.dll"), QStringLiteral("c.dll")});
  for (const char *name : {"a.dll", "b.dll", "c.dll"})
    WriteFileBytes(source + QLatin1Char('/') + QLatin1String(name), QByteArray("newer ") + name);

  const auto archiveOf = [this](const QString &row) {
    EXPECT_TRUE(table.Locate(QStringLiteral("FileName"), row));
    TMemoryStream stream;
    dynamic_cast<TBlobField *>(table.FieldByName(QStringLiteral("FileZip")))->SaveToStream(stream);
    QByteArray bytes(static_cast<int>(stream.Size()), '\0');
    stream.SetPosition(0);
    stream.Read(bytes.data(), bytes.size());
    return bytes;
  };
  table.Open();
  const QByteArray oldA = archiveOf(QStringLiteral("A.DLL"));
  const QByteArray oldB = archiveOf(QStringLiteral("B.DLL")), oldC = archiveOf(QStringLiteral("C.DLL"));
  table.Close();

  // b.dll cannot be found: a.dll is packed again, b.dll and c.dll keep their rows.
  QFile::remove(source + QStringLiteral("/b.dll"));
  MessageTools::TScriptedMessageBoxBackend script;
  MessageTools::TScopedMessageBoxBackend scope(script);
  EXPECT_EQ(Build({QStringLiteral("a.dll"), QStringLiteral("b.dll"), QStringLiteral("c.dll")}, table),
            mrCancel);
  ASSERT_EQ(script.Requests().size(), 1u);
  EXPECT_EQ(script.Requests()[0].Flags & 0xFF, 16u);
  EXPECT_TRUE(script.Requests()[0].Text.contains(QStringLiteral("The client image could not be created.")))
      << script.Requests()[0].Text.toStdString();
  EXPECT_TRUE(script.Requests()[0].Text.contains(QStringLiteral("b.dll")))
      << script.Requests()[0].Text.toStdString();
  EXPECT_EQ(form->lblInfo->Caption(), QStringLiteral("Packing b.dll"));
  EXPECT_EQ(table.State(), dsBrowse);
  EXPECT_EQ(table.RecordCount(), 3);
  EXPECT_NE(archiveOf(QStringLiteral("A.DLL")), oldA);
  EXPECT_EQ(archiveOf(QStringLiteral("B.DLL")), oldB);
  EXPECT_EQ(archiveOf(QStringLiteral("C.DLL")), oldC);
  table.Close();
}

// A loop started without its query of names or without its table ends with one box that says which.
TEST_F(ClientImageBuilding, AMissingQueryOrTableEndsTheRunWithOneBox) {
  OpenNames({QStringLiteral("a.dll")});
  const struct {
    bool query, table;
    const char *said;
  } cases[] = {{false, true, "No query of client files is given."},
               {true, false, "No client file table is given."}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.said);
    MessageTools::TScriptedMessageBoxBackend script;
    MessageTools::TScopedMessageBoxBackend scope(script);
    if (!names.Active()) names.Open();
    form->FilesQuery = c.query ? &names : nullptr;
    form->ImageTable = c.table ? &table : nullptr;
    form->SourceFolder = source;
    form->CreateClientUpdateFilesTimer->SetEnabled(true);
    EXPECT_EQ(form->ShowModal(), mrCancel);
    ASSERT_EQ(script.Requests().size(), 1u);
    EXPECT_TRUE(script.Requests()[0].Text.contains(QString::fromLatin1(c.said)))
        << script.Requests()[0].Text.toStdString();
    EXPECT_FALSE(table.Active());  // nothing was opened, nothing packed
  }
}

TEST_F(ClientImageBuilding, ADatabaseErrorLeavesNoHalfRow) {
  WriteFileBytes(source + QStringLiteral("/a.dll"), "a");
  WriteFileBytes(source + QStringLiteral("/b.dll"), "b");
  // A table that has no place for the archive: the row of a.dll is begun and must be dropped again.
  query.SetAliasName(QStringLiteral("SYS"));
  query.SetSQL(
      {QStringLiteral("CREATE TABLE wrong_image (FileName VARCHAR(40) NOT NULL PRIMARY KEY, "
                      "FileDate INTEGER)")});
  query.ExecSQL();
  TnxTable wrong;
  wrong.SetSession(session);
  wrong.SetAliasName(QStringLiteral("SYS"));
  wrong.SetTableName(QStringLiteral("wrong_image"));

  MessageTools::TScriptedMessageBoxBackend script;
  MessageTools::TScopedMessageBoxBackend scope(script);
  EXPECT_EQ(Build({QStringLiteral("a.dll"), QStringLiteral("b.dll")}, wrong), mrCancel);
  ASSERT_EQ(script.Requests().size(), 1u);
  EXPECT_TRUE(script.Requests()[0].Text.contains(QStringLiteral("FileZip")))
      << script.Requests()[0].Text.toStdString();
  EXPECT_EQ(form->lblInfo->Caption(), QStringLiteral("Packing a.dll Complete..."));
  EXPECT_EQ(wrong.State(), dsBrowse);
  wrong.Close();
  wrong.Open();
  EXPECT_EQ(wrong.RecordCount(), 0);
}

TEST_F(ClientImageBuilding, LosingTheServerEndsTheRun) {
  for (const char *name : {"a.dll", "b.dll", "c.dll"})
    WriteFileBytes(source + QLatin1Char('/') + QLatin1String(name), name);
  // The server goes away once the second archive is complete, before its row is posted.
  int completed = 0;
  form->UpdateZip->OnOverallProgress = [&](TZipForge *sender, double percent) {
    form->UpdateZipOverallProgress(sender, percent);
    if (percent >= 100 && ++completed == 2) server.Stop();
  };
  MessageTools::TScriptedMessageBoxBackend script;
  MessageTools::TScopedMessageBoxBackend scope(script);
  EXPECT_EQ(Build({QStringLiteral("a.dll"), QStringLiteral("b.dll"), QStringLiteral("c.dll")}, table),
            mrCancel);
  EXPECT_EQ(completed, 2);
  ASSERT_EQ(script.Requests().size(), 1u);
  EXPECT_EQ(script.Requests()[0].Flags & 0xFF, 16u);
  EXPECT_EQ(form->lblInfo->Caption(), QStringLiteral("Packing b.dll Complete..."));
  EXPECT_NE(table.State(), dsInsert);
}

TEST_F(ClientImageBuilding, HandlersOfThePackingComponent) {
  const struct {
    const char *file, *stored;
  } files[] = {{"Zelt3.~exe", "Zelt3.exe"}, {"Core.dll.FIX", "Core.dll"}, {"Readme.txt", "Readme.txt"}};
  for (const auto &n : files) {
    QString name = QString::fromLatin1(n.file);
    bool accept = true;
    form->UpdateZipStoreFile(form->UpdateZip, name, accept);
    EXPECT_EQ(name, QString::fromLatin1(n.stored)) << n.file;
    EXPECT_TRUE(accept);
  }

  form->lblInfo->SetCaption(QStringLiteral("Packing x.dll"));
  form->UpdateZipTotalPercentDone(form->UpdateZip, 42.7);
  EXPECT_EQ(form->FileProgressBar->Position(), 42);
  EXPECT_EQ(form->lblInfo->Caption(), QStringLiteral("Packing x.dll"));
  form->UpdateZipZipComplete(form->UpdateZip);
  EXPECT_EQ(form->lblInfo->Caption(), QStringLiteral("Packing x.dll Complete..."));

  // The component's progress event: the bar on the way, the completion only at the end.
  form->lblInfo->SetCaption(QStringLiteral("Packing y.dll"));
  form->UpdateZipOverallProgress(form->UpdateZip, 99.9);
  EXPECT_EQ(form->FileProgressBar->Position(), 99);
  EXPECT_EQ(form->lblInfo->Caption(), QStringLiteral("Packing y.dll"));
  form->UpdateZipOverallProgress(form->UpdateZip, 100);
  EXPECT_EQ(form->FileProgressBar->Position(), 100);
  EXPECT_EQ(form->lblInfo->Caption(), QStringLiteral("Packing y.dll Complete..."));
}
