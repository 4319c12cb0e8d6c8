// The real programs together, each as a child process in a throw-away root of its own and offscreen: a
// ZeltDBServer on loopback filled with the demo client image by BuildClientImage, then ZeltClientSetup as
// a user would start it, launcher and elevated copy included.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "PipeSupport.h"
#include "TestSupport.h"
#include "os/PosixAcl.h"

namespace {

// The build system names the programs and the source folder with the demo image, wherever the build is.
QString DemoImageFolder() {
  return QStringLiteral(BRAMLIND_SOURCE_DIR "/resources/demo-image");
}

QProcessEnvironment ChildEnvironment(const QString &root) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("BRAMLIND_ROOT"), root);
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
  return env;
}

// Runs a program to its end; answers its exit code (-1000 when it did not end in time) and its output.
// With oneCore the program runs on one core alone (the first this test may use), where its threads take
// turns instead of running side by side.
int RunChild(const QString &program, const QStringList &arguments, const QString &root, QString *output,
             bool oneCore = false) {
  QProcess process;
  process.setProcessEnvironment(ChildEnvironment(root));
  process.setProcessChannelMode(QProcess::MergedChannels);
  // A group of its own, so that a run that hangs is ended together with the copy it started.
  testsupport::DieWithTest(process, true, [oneCore] {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (!oneCore || ::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
    for (size_t cpu = 0; cpu < size_t{CPU_SETSIZE}; ++cpu) {
      if (!CPU_ISSET(cpu, &allowed)) continue;
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(cpu, &one);
      if (::sched_setaffinity(0, sizeof one, &one) != 0) ::_exit(126);
      return;
    }
  });
  process.start(program, arguments);
  if (!process.waitForStarted(20000)) return -2000;
  const bool ended = process.waitForFinished(180000);
  if (output) *output = QString::fromLocal8Bit(process.readAll());
  if (!ended) {
    ::kill(-static_cast<pid_t>(process.processId()), SIGKILL);
    process.waitForFinished();
    return -1000;
  }
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -3000;
}

// Runs a query on the server's SYS database, read while the server runs, and hands each row to the caller.
void ReadServerRows(const QString &dataFolder, const char *sql,
                    const std::function<void(sqlite3_stmt *)> &row) {
  sqlite3 *db = nullptr;
  if (sqlite3_open_v2(QFile::encodeName(dataFolder + QStringLiteral("/SYS.db")).constData(), &db,
                      SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 10000);
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
      while (sqlite3_step(statement) == SQLITE_ROW) row(statement);
      sqlite3_finalize(statement);
    }
  }
  sqlite3_close(db);
}

QString ColumnText(sqlite3_stmt *statement, int column) {
  return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, column)));
}

// The history lines the server keeps, oldest first, read from its data while it runs.
QStringList ServerHistoryLines(const QString &dataFolder) {
  QStringList lines;
  ReadServerRows(dataFolder, "SELECT Sender, Line FROM ServerHistory ORDER BY rowid", [&](sqlite3_stmt *row) {
    lines << ColumnText(row, 0) + QLatin1Char('|') + ColumnText(row, 1);
  });
  return lines;
}

// The permissions the ACL of a file or folder gives the group of all users; -1 without such an entry.
int UsersGroupPerms(const QString &path, bool defaultAcl) {
  const struct group *users = ::getgrnam("users");
  TPosixAcl acl;
  if (users == nullptr || !ReadPosixAcl(path, defaultAcl, &acl)) return -1;
  const TPosixAclEntry *entry = acl.Find(TAclTag::Group, users->gr_gid);
  return entry ? static_cast<int>(entry->Perms) : -1;
}

// Every protocol file the run left below the root, as one text.
QString ProtocolText(const QString &root) {
  QString text;
  QDirIterator it(root + QStringLiteral("/home"), {QStringLiteral("*.PROT")}, QDir::Files | QDir::Hidden,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) text += QString::fromUtf8(testsupport::ReadFileBytes(it.next()));
  return text;
}

QString FindFile(const QString &folder, const QString &name) {
  QDirIterator it(folder, {name}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  return it.hasNext() ? it.next() : QString();
}

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    root = testsupport::MakeTempFolder(QStringLiteral("e2e-root"));
    setup = QStringLiteral(ZELT_CLIENT_SETUP_PROGRAM);
    ASSERT_TRUE(QFileInfo(setup).isExecutable()) << setup.toStdString();
  }
  void TearDown() override {
    if (server.state() != QProcess::NotRunning) {
      server.terminate();
      if (!server.waitForFinished(10000)) server.kill();
      server.waitForFinished();
    }
  }

  // Starts ZeltDBServer on a free loopback port, with these options besides, and fills its client file
  // table with the demo image.
  void StartServerWithDemoImage(const QStringList &options = {}) {
    const QString program = QStringLiteral(ZELTDB_SERVER_PROGRAM);
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
    server.setProcessEnvironment(ChildEnvironment(root));
    server.setProcessChannelMode(QProcess::MergedChannels);
    testsupport::DieWithTest(server);
    server.start(
        program,
        QStringList{QStringLiteral("--name"), QStringLiteral("E2E"), QStringLiteral("--listen"),
                    QStringLiteral("127.0.0.1"), QStringLiteral("--port"), QStringLiteral("0"),
                    QStringLiteral("--discovery"), QStringLiteral("no"), QStringLiteral("--local-socket"),
                    QStringLiteral("no"), QStringLiteral("--data"), root + QStringLiteral("/data")} +
            options);
    ASSERT_TRUE(server.waitForStarted(20000));
    const QRegularExpression listening(QStringLiteral("listening on TCP port (\\d+)"));
    QString text;
    while (port == 0 && server.waitForReadyRead(30000)) {
      text += QString::fromLocal8Bit(server.readAll());
      const QRegularExpressionMatch match = listening.match(text);
      if (match.hasMatch()) port = match.captured(1).toInt();
    }
    ASSERT_GT(port, 0) << text.toStdString();

    ASSERT_TRUE(QFileInfo(DemoImageFolder()).isDir()) << DemoImageFolder().toStdString();
    QString output;
    ASSERT_EQ(RunChild(QStringLiteral(BUILD_CLIENT_IMAGE_PROGRAM),
                       {QStringLiteral("--server"), QStringLiteral("E2E@127.0.0.1:%1").arg(port),
                        DemoImageFolder()},
                       root, &output),
              0)
        << output.toStdString();
  }

  QString root, setup;
  QProcess server;
  int port = 0;
};

}  // namespace

TEST_F(EndToEnd, AutoRunInstallsTheDemoImageAndSetsUpTheWorkstation) {
  // The user's desktop folder, as a graphical session makes it: the set-up puts the program's link there.
  const struct passwd *user = ::getpwuid(::geteuid());
  ASSERT_NE(user, nullptr);
  const QString desktop =
      root + QStringLiteral("/home/%1/Desktop/").arg(QString::fromLocal8Bit(user->pw_name));
  ASSERT_TRUE(QDir().mkpath(desktop));
  StartServerWithDemoImage();
  ASSERT_FALSE(HasFatalFailure());
  QString output;
  const int exitCode =
      RunChild(setup,
               {QStringLiteral("-Auto"), QStringLiteral("-Lang=2"), QStringLiteral("-Server=E2E@127.0.0.1"),
                QStringLiteral("-Port=%1").arg(port), QStringLiteral("-Path=DEFAULT")},
               root, &output);
  ASSERT_EQ(exitCode, 0) << output.toStdString();
  // A successful unattended run shows no box (without a display a box prints its answer line "  -> ...").
  EXPECT_FALSE(
      output.contains(QRegularExpression(QStringLiteral("^  -> "), QRegularExpression::MultilineOption)))
      << output.toStdString();

  // Every file of the image, byte for byte, in the default folder.
  const QString folder = root + QStringLiteral("/opt/Tarvenic Devices/Zelt3Client/");
  const QDir image(DemoImageFolder());
  const QStringList files = image.entryList(QDir::Files);
  ASSERT_FALSE(files.isEmpty());
  for (const QString &name : files)
    EXPECT_EQ(testsupport::ReadFileBytes(folder + name), testsupport::ReadFileBytes(image.filePath(name)))
        << name.toStdString();
  EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), files.size());

  // The English program group, the registered folder and language, the VDDS file and Zelt.ini.
  const QString group = root + QStringLiteral("/usr/local/share/applications/Bramlind 3/");
  // The internet link's name is the product name (an idiom of the dictionary) in English words.
  const QStringList internet =
      QDir(group).entryList({QStringLiteral("Bramlind* on the Internet.desktop")}, QDir::Files);
  EXPECT_EQ(internet.size(), 1) << QDir(group).entryList(QDir::Files).join(QLatin1Char(',')).toStdString();
  EXPECT_EQ(QDir(group).entryList(QDir::Files).size(), 7);
  EXPECT_TRUE(QFileInfo::exists(group + QStringLiteral("ZeltAdmin.desktop")));
  const QString productValues = QString::fromUtf8(testsupport::ReadFileBytes(
      root + QStringLiteral(
                 "/etc/bramlind/registry/HKEY_LOCAL_MACHINE/Software/Tarvenic Devices/Bramlind/.values")));
  EXPECT_TRUE(productValues.contains(QStringLiteral("Install Path"))) << productValues.toStdString();
  EXPECT_TRUE(productValues.contains(folder)) << productValues.toStdString();
  EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/etc/VDDS_MMI.ini")));
  const QString ini = FindFile(root + QStringLiteral("/home"), QStringLiteral("Zelt.ini"));
  ASSERT_FALSE(ini.isEmpty());
  const QString iniText = QString::fromUtf8(testsupport::ReadFileBytes(ini));
  EXPECT_TRUE(iniText.contains(QStringLiteral("Language=2"))) << iniText.toStdString();
  EXPECT_TRUE(iniText.contains(QStringLiteral("UpdateIcons=1"))) << iniText.toStdString();

  // The eighth entry, on the desktop, starts the main program of the install folder.
  const QString desktopEntry = QString::fromUtf8(testsupport::ReadFileBytes(
      desktop + QStringLiteral("Bramlind") + QChar(0xB3) + QStringLiteral(".desktop")));
  EXPECT_TRUE(desktopEntry.contains(folder + QStringLiteral("Bramlind.exe"))) << desktopEntry.toStdString();

  // File types: the extension's class and the class's open command name the installed program, and the
  // desktop knows the type.
  const QString classes = root + QStringLiteral("/etc/bramlind/registry/HKEY_CLASSES_ROOT/");
  const QString extension =
      QString::fromUtf8(testsupport::ReadFileBytes(classes + QStringLiteral("%2EZ3C/.values")));
  EXPECT_TRUE(extension.contains(QStringLiteral("\"Bramlind 3_Container\""))) << extension.toStdString();
  const QString command = QString::fromUtf8(testsupport::ReadFileBytes(
      classes + QStringLiteral("Bramlind 3_Container/shell/open/command/.values")));
  EXPECT_TRUE(command.contains(QStringLiteral("ZeltContainer.exe"))) << command.toStdString();
  EXPECT_FALSE(QDir(root + QStringLiteral("/usr/local/share/mime/packages"))
                   .entryList({QStringLiteral("*.xml")}, QDir::Files)
                   .isEmpty());

  // Access: the group of all users may change the install folder, what is made in it later, the
  // product's registry key and the VDDS interface file.
  const QString productKey =
      root + QStringLiteral("/etc/bramlind/registry/HKEY_LOCAL_MACHINE/Software/Tarvenic Devices/Bramlind");
  const int rwx = static_cast<int>(kAclRead | kAclWrite | kAclExecute);
  EXPECT_EQ(UsersGroupPerms(folder, false), rwx);
  EXPECT_EQ(UsersGroupPerms(folder, true), rwx);
  EXPECT_EQ(UsersGroupPerms(productKey, false), rwx);
  EXPECT_TRUE(UsersGroupPerms(root + QStringLiteral("/etc/VDDS_MMI.ini"), false) &
              static_cast<int>(kAclWrite));

  // The server keeps one history line of this workstation's set-up, in the run's language, before the
  // session's logout line.
  const QStringList history = ServerHistoryLines(root + QStringLiteral("/data"));
  const QStringList setUp = history.filter(QStringLiteral("Workstation set up"));
  ASSERT_EQ(setUp.size(), 1) << history.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(setUp.first().startsWith(QString::fromLocal8Bit(user->pw_name) + QLatin1Char('@')))
      << setUp.first().toStdString();
  EXPECT_TRUE(setUp.first().contains(QStringLiteral("@ZeltClientSetup|"))) << setUp.first().toStdString();
  EXPECT_LT(history.indexOf(setUp.first()), history.size() - 1) << "no logout line after the set-up";
}

// The group `users` may write the product's machine-wide key, so a member can put a folder or a link where
// its values file belongs. The elevated copy sets that entry aside (renamed beside it, kept), writes the
// values anew and says so, naming the file and what stood there; the run succeeds.
TEST_F(EndToEnd, AFolderOrLinkWhereTheMachineWideValuesBelongIsSetAsideAndTheValuesWrittenAnew) {
  StartServerWithDemoImage();
  ASSERT_FALSE(HasFatalFailure());
  const QString key =
      root + QStringLiteral("/etc/bramlind/registry/HKEY_LOCAL_MACHINE/Software/Tarvenic Devices/Bramlind");
  const QString values = key + QStringLiteral("/.values");
  const QString elsewhere =
      testsupport::MakeTempFolder(QStringLiteral("values-elsewhere")) + QStringLiteral("/values");
  testsupport::WriteFileBytes(elsewhere, "\"Install Path\"=sz:\"/elsewhere/\"\n");
  // Another account's link at the write test file's old name in the shared temporary folder is neither
  // written through nor removed.
  const QString planted = root + QStringLiteral("/tmp/DontStart_IsOnlyATest.exe");
  ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/tmp")));
  ASSERT_TRUE(QFile::link(elsewhere, planted));
  const struct {
    const char *label;
    bool link;
    const char *said;
  } cases[] = {{"a folder", false, "A folder stands where the registry file %1 belongs."},
               {"a link", true, "A link stands where the registry file %1 belongs."}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    QDir(key).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(key));
    if (c.link) {
      ASSERT_TRUE(QFile::link(elsewhere, values));
    } else {
      testsupport::WriteFileBytes(values + QStringLiteral("/kept"), "kept");
    }
    QString output;
    ASSERT_EQ(
        RunChild(setup,
                 {QStringLiteral("-Auto"), QStringLiteral("-Lang=2"), QStringLiteral("-Server=E2E@127.0.0.1"),
                  QStringLiteral("-Port=%1").arg(port), QStringLiteral("-Path=DEFAULT")},
                 root, &output),
        0)
        << output.toStdString();
    const QString said = QString::fromLatin1(c.said).arg(values);
    EXPECT_EQ(output.count(said), 1) << output.toStdString();
    const QRegularExpression setAside(
        QRegularExpression::escape(said + QStringLiteral(" The entry was set aside as ") + values + u'.') +
        QStringLiteral("([^;/ ]+); the values are written anew\\."));
    const QRegularExpressionMatch match = setAside.match(output);
    ASSERT_TRUE(match.hasMatch()) << output.toStdString();
    const QString kept = values + u'.' + match.captured(1);
    EXPECT_TRUE(ProtocolText(root).contains(match.captured(0)));
    if (c.link) {
      EXPECT_TRUE(QFileInfo(kept).isSymLink());
    } else {
      EXPECT_EQ(testsupport::ReadFileBytes(kept + QStringLiteral("/kept")), QByteArray("kept"));
    }
    EXPECT_TRUE(QFileInfo(values).isFile() && !QFileInfo(values).isSymLink());
    const QString written = QString::fromUtf8(testsupport::ReadFileBytes(values));
    EXPECT_TRUE(written.contains(
        QStringLiteral("\"Install Path\"=sz:\"%1/opt/Tarvenic Devices/Zelt3Client/\"").arg(root)))
        << written.toStdString();
  }
  EXPECT_EQ(testsupport::ReadFileBytes(elsewhere), QByteArray("\"Install Path\"=sz:\"/elsewhere/\"\n"));
  EXPECT_TRUE(QFileInfo(planted).isSymLink());
  EXPECT_TRUE(
      QDir(root + QStringLiteral("/tmp")).entryList({QStringLiteral("bramlind-writetest-*")}).isEmpty())
      << "the write test's own folders are gone";
}

// A "-Lang=" value that is no number is no language: the run goes on in English, as the dictionary's start-up
// takes it, and is not refused as a number outside the dictionary is.
TEST_F(EndToEnd, LanguageValuesThatAreNoNumberRunInEnglish) {
  for (const char *value : {"1e1", "abc"}) {
    SCOPED_TRACE(value);
    QString output;
    EXPECT_EQ(RunChild(setup,
                       {QStringLiteral("-Auto"), QStringLiteral("-Lang=") + QLatin1String(value),
                        QStringLiteral("-Server=NONE@127.0.0.1"), QStringLiteral("-Port=1"),
                        QStringLiteral("-Path=DEFAULT")},
                       root, &output),
              1);
    EXPECT_FALSE(output.contains(QStringLiteral("invalid value"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("Cannot connect to server"))) << output.toStdString();
  }
}

// No server answers and nobody can answer the server dialog: the run ends with 1 instead of waiting.
TEST_F(EndToEnd, AnUnreachableServerEndsTheUnattendedRunWithOne) {
  QString output;
  EXPECT_EQ(
      RunChild(setup,
               {QStringLiteral("-Auto"), QStringLiteral("-Lang=2"), QStringLiteral("-Server=NONE@127.0.0.1"),
                QStringLiteral("-Port=1"), QStringLiteral("-Path=DEFAULT")},
               root, &output),
      1)
      << output.toStdString();
  EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/opt/Tarvenic Devices/Zelt3Client/Bramlind.exe")));
}

// BuildClientImage prints one row per file as it is packed, in the folder's order, a ".FIX" or "~" form
// under the name it stands for. Two files that stand for one row in spellings of which none is exact end
// the run with 1 and the reason before anything is packed.
TEST_F(EndToEnd, TheImageToolPrintsItsRowsInTheFolderOrder) {
  StartServerWithDemoImage();
  ASSERT_FALSE(HasFatalFailure());
  const struct {
    const char *label;
    bool ambiguous;  // "Q.DLL.fix" and "q.dll.FIX" both stand for Q.dll
  } cases[] = {{"every file packed", false}, {"an ambiguous file stops the run", true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    const QString folder = testsupport::MakeTempFolder(QStringLiteral("image-order"));
    QStringList expected;
    for (int i = 0; i < 30; ++i) {
      const QString name = QStringLiteral("P%1.dll").arg(i, 2, 10, QLatin1Char('0'));
      // Sizes from tiny to a few hundred KiB, so that archives are not ready in the folder's order.
      testsupport::WriteFileBytes(folder + QLatin1Char('/') + name,
                                  QByteArray(i % 3 == 0 ? 300000 + i : 10 + i, char('a' + i % 26)));
      expected << name.toUpper();
    }
    testsupport::WriteFileBytes(folder + QStringLiteral("/P05.dll.FIX"), "fixed");
    testsupport::WriteFileBytes(folder + QStringLiteral("/P20.~exe"), "tilde");
    expected.insert(21, QStringLiteral("P20.EXE"));
    if (c.ambiguous) {
      testsupport::WriteFileBytes(folder + QStringLiteral("/Q.DLL.fix"), "one");
      testsupport::WriteFileBytes(folder + QStringLiteral("/q.dll.FIX"), "two");
    }
    testsupport::WriteFileBytes(folder + QStringLiteral("/R.dll"), "last");
    if (!c.ambiguous) expected << QStringLiteral("R.DLL");
    if (c.ambiguous) expected.clear();

    QString output;
    const int code = RunChild(
        QStringLiteral(BUILD_CLIENT_IMAGE_PROGRAM),
        {QStringLiteral("--server"), QStringLiteral("E2E@127.0.0.1:%1").arg(port), folder}, root, &output);
    EXPECT_EQ(code, c.ambiguous ? 1 : 0) << output.toStdString();
    QStringList rows, said;
    for (const QString &line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
      (line.startsWith(QLatin1String("BuildClientImage: ")) ? said : rows) << line;
    EXPECT_EQ(rows, expected);
    const QStringList expectedSaid =
        c.ambiguous
            ? QStringList{QStringLiteral("BuildClientImage: The client file \"Q.DLL.FIX\" is ambiguous "
                                         "in \"%1\": Q.DLL.fix, q.dll.FIX.")
                              .arg(folder),
                          QStringLiteral("BuildClientImage: nothing was stored; ~client_install_image "
                                         "is as it was")}
            : QStringList{QStringLiteral("BuildClientImage: 32 files packed into ~client_install_image")};
    EXPECT_EQ(said, expectedSaid);
  }
}

namespace {

// The client file table as the server keeps it, one line per row with a checksum of its archive.
QStringList ImageRows(const QString &dataFolder) {
  QStringList rows;
  ReadServerRows(
      dataFolder,
      "SELECT FileName, FileDate, FileSize, FileZip FROM \"~client_install_image\" ORDER BY FileName",
      [&](sqlite3_stmt *row) {
        const QByteArray zip(static_cast<const char *>(sqlite3_column_blob(row, 3)),
                             sqlite3_column_bytes(row, 3));
        rows << QStringLiteral("%1|%2|%3|%4")
                    .arg(ColumnText(row, 0))
                    .arg(sqlite3_column_int(row, 1))
                    .arg(sqlite3_column_int(row, 2))
                    .arg(
                        QString::fromLatin1(QCryptographicHash::hash(zip, QCryptographicHash::Sha1).toHex()));
      });
  return rows;
}

}  // namespace

// What the workstations cannot take is refused before anything is stored: a link (here to a file outside
// the folder that only its owner may read), a pipe, a name the unpacking reads as a path or refuses, a
// name that is not UTF-8, two spellings of one file. The run ends with 1, names the file and the reason,
// and the image is exactly as it was, though files before and after it could be packed.
TEST_F(EndToEnd, TheImageToolRefusesWhatTheWorkstationsCannotTakeAndKeepsTheImage) {
  StartServerWithDemoImage();
  ASSERT_FALSE(HasFatalFailure());
  const QString secret =
      testsupport::MakeTempFolder(QStringLiteral("image-secret")) + QStringLiteral("/shadow");
  testsupport::WriteFileBytes(secret, "root:secret:19000:0:99999:7:::\n");
  ASSERT_TRUE(QFile::setPermissions(secret, QFileDevice::ReadOwner | QFileDevice::WriteOwner));

  const struct {
    const char *label;
    QByteArray name;    // the name's bytes in the folder
    char kind;          // 'l' link to the secret file, 'p' pipe, 'f' file
    const char *said;   // what the refusal says besides the name
    const char *shown;  // the name as the refusal shows it
  } cases[] = {
      {"a link to a file outside", "SHADOW.DLL", 'l', "symbolic link", "SHADOW.DLL"},
      {"a pipe", "PIPE.DLL", 'p', "pipe, not a regular file", "PIPE.DLL"},
      {"a backslash", "back\\slash.DLL", 'f', "read its name as a path", "back\\slash.DLL"},
      {"a control character", "tab\tname.dll", 'f', "control characters", "tab\\x09name.dll"},
      {"a name that is not UTF-8", "M\xe4rz.dll", 'f', "not UTF-8", "M\\xE4rz.dll"},
      {"two spellings of one file", "q.dll.FIX", 'f', "ambiguous", "Q.DLL.FIX"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    const QStringList before = ImageRows(root + QStringLiteral("/data"));
    ASSERT_FALSE(before.isEmpty());
    const QString folder = testsupport::MakeTempFolder(QStringLiteral("image-refused"));
    for (int i = 0; i < 20; ++i)
      testsupport::WriteFileBytes(folder + QStringLiteral("/A%1.dll").arg(i, 2, 10, QLatin1Char('0')),
                                  QByteArray(1000 + i, char('a' + i)));
    testsupport::WriteFileBytes(folder + QStringLiteral("/Z.dll"), "last");
    if (c.said == std::string_view("ambiguous"))
      testsupport::WriteFileBytes(folder + QStringLiteral("/Q.DLL.fix"), "one");
    const QByteArray path = QFile::encodeName(folder) + '/' + c.name;
    if (c.kind == 'l') {
      ASSERT_EQ(::symlink(QFile::encodeName(secret).constData(), path.constData()), 0);
    } else if (c.kind == 'p') {
      ASSERT_EQ(::mkfifo(path.constData(), 0644), 0);
    } else {
      const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::write(fd, "content", 7), 7);
      ::close(fd);
    }

    QString output;
    const int code = RunChild(
        QStringLiteral(BUILD_CLIENT_IMAGE_PROGRAM),
        {QStringLiteral("--server"), QStringLiteral("E2E@127.0.0.1:%1").arg(port), folder}, root, &output);
    EXPECT_EQ(code, 1) << output.toStdString();
    const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), 2) << output.toStdString();
    EXPECT_TRUE(lines.value(0).contains(QLatin1Char('"') + QString::fromUtf8(c.shown) + QLatin1Char('"'),
                                        Qt::CaseInsensitive))
        << output.toStdString();
    EXPECT_TRUE(lines.value(0).contains(QString::fromUtf8(c.said))) << output.toStdString();
    EXPECT_EQ(lines.value(1),
              QStringLiteral("BuildClientImage: nothing was stored; ~client_install_image is as it was"));
    EXPECT_EQ(ImageRows(root + QStringLiteral("/data")), before);
  }
}

// Packing holds a bounded buffer, not the file: a sparse file of 512 MiB keeps the image tool's peak
// memory far below its size.
TEST_F(EndToEnd, TheImageToolPacksALargeFileInBoundedMemory) {
  StartServerWithDemoImage();
  ASSERT_FALSE(HasFatalFailure());
  const QString folder = testsupport::MakeTempFolder(QStringLiteral("image-large"));
  QFile large(folder + QStringLiteral("/Large.dll"));
  ASSERT_TRUE(large.open(QIODevice::WriteOnly));
  ASSERT_TRUE(large.resize(512LL * 1024 * 1024));
  large.close();
  // The address sanitizer keeps freed memory aside (256 MiB by default) before reusing it: with a small
  // quarantine the figure is the program's own.
  QProcessEnvironment environment = ChildEnvironment(root);
  environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0:quarantine_size_mb=4"));
  QProcess tool;
  testsupport::DieWithTest(tool);
  tool.setProcessEnvironment(environment);
  tool.setProcessChannelMode(QProcess::MergedChannels);
  tool.start(QStringLiteral(BUILD_CLIENT_IMAGE_PROGRAM),
             {QStringLiteral("--server"), QStringLiteral("E2E@127.0.0.1:%1").arg(port), folder});
  ASSERT_TRUE(tool.waitForStarted(20000));
  // The high-water mark of the program's own address space, read while it runs (the kernel's figure at
  // its end would also hold this process's, whose address space the child starts in).
  const QString status = QStringLiteral("/proc/%1/status").arg(tool.processId());
  const QRegularExpression hwm(QStringLiteral("VmHWM:\\s+(\\d+) kB"));
  qint64 peakKiB = 0;
  QDeadlineTimer deadline(180000);
  while (!tool.waitForFinished(20) && !deadline.hasExpired()) {
    QFile file(status);
    if (file.open(QIODevice::ReadOnly)) {
      const QRegularExpressionMatch match = hwm.match(QString::fromLatin1(file.readAll()));
      if (match.hasMatch()) peakKiB = std::max(peakKiB, match.captured(1).toLongLong());
    }
  }
  ASSERT_EQ(tool.state(), QProcess::NotRunning);
  EXPECT_EQ(tool.exitCode(), 0) << tool.readAll().toStdString();
  EXPECT_GT(peakKiB, 0);
  EXPECT_LT(peakKiB, 256 * 1024) << "peak KiB";
  EXPECT_TRUE(ImageRows(root + QStringLiteral("/data")).join(u'\n').contains(QStringLiteral("LARGE.DLL|")));
}

TEST_F(EndToEnd, HelpAnswersAloneWithZero) {
  QString output;
  EXPECT_EQ(RunChild(setup, {QStringLiteral("-?"), QStringLiteral("-Auto"), QStringLiteral("-Server=X")},
                     root, &output),
            0);
  EXPECT_TRUE(output.contains(QStringLiteral("Supported Command Line Parameters:"))) << output.toStdString();
  EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/opt/Tarvenic Devices/Zelt3Client")));
}

// Started again and again on one core, where the start-up's own threads run before or between the steps
// of the main thread, the program never has Qt take another thread for its main thread (Qt then says so, and
// the windows get no event). BRAMLIND_START_RUNS sets how many starts (more by hand than in every build).
TEST_F(EndToEnd, StartsOnOneCoreLeaveQtInTheMainThread) {
  const int runs = qEnvironmentVariableIsSet("BRAMLIND_START_RUNS")
                       ? qEnvironmentVariableIntValue("BRAMLIND_START_RUNS")
                       : 30;
  for (int i = 0; i < runs; ++i) {
    QString output;
    ASSERT_EQ(RunChild(setup, {QStringLiteral("-?")}, root, &output, true), 0) << i << output.toStdString();
    ASSERT_TRUE(output.contains(QStringLiteral("Supported Command Line Parameters:")))
        << output.toStdString();
    ASSERT_FALSE(output.contains(QStringLiteral("was not created in the main() thread")))
        << "start " << i << ":\n"
        << output.toStdString();
  }
}

// A run that ends without success says why, on standard error and in the protocol file, in the run's
// language; a problem the run works around is said as well.
TEST_F(EndToEnd, FailedRunsSayWhy) {
  struct Case {
    const char *name;
    QStringList arguments;
    QStringList said;                     // each once on standard error and in the protocol file
    QByteArray secrets, securedSettings;  // settings files with secrets, written first when not empty
    QFileDevice::Permissions securedPermissions;
    // Another setup holds a lock: the same account's launcher its own, or another account's elevated copy
    // the machine's.
    enum { NoLock, UserLock, MachineLock } anotherRuns = NoLock;
    bool pipes = false;  // named pipes stand where Zelt.ini and the secrets file belong
  };
  const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  const QString secretsFile = root + QStringLiteral("/etc/bramlind/secrets.conf");
  const QString securedFile = root + QStringLiteral("/etc/bramlind/secured-transports.conf");
  const Case cases[] = {
      {"empty server",
       {QStringLiteral("-Server="), QStringLiteral("-Path=DEFAULT")},
       {QStringLiteral("The parameter -Server= has no value.")},
       {},
       {},
       {}},
      {"empty path",
       {QStringLiteral("-Server=NONE@127.0.0.1"), QStringLiteral("-Port=1"), QStringLiteral("-Path=")},
       {QStringLiteral("The parameter -Path= has no value.")},
       {},
       {},
       {}},
      {"refused, with the port in the server text",
       {QStringLiteral("-Server=127.0.0.1:1"), QStringLiteral("-Path=DEFAULT")},
       {QStringLiteral("Cannot connect to server 'ZELTDB3-127.0.0.1@127.0.0.1'."),
        QStringLiteral("Address 127.0.0.1, port 1: connection refused")},
       {},
       {},
       {}},
      {"settings files that are not used",
       {QStringLiteral("-Server=NONE@127.0.0.1"), QStringLiteral("-Port=1"), QStringLiteral("-Path=DEFAULT")},
       {QStringLiteral("The file %1 is damaged; it is not used, the built-in values apply.").arg(secretsFile),
        QStringLiteral("The file %1 is accessible to other users; it is not used, the built-in values apply.")
            .arg(securedFile)},
       "SessionPassword\n",
       "UQKey=0123\n",
       ownerOnly | QFileDevice::ReadOther},
      {"another setup of this account runs",
       {QStringLiteral("-Server=NONE@127.0.0.1"), QStringLiteral("-Port=1"), QStringLiteral("-Path=DEFAULT")},
       {QStringLiteral("The set-up is already running.")},
       {},
       {},
       {},
       Case::UserLock},
      {"another account's setup changes the install folder",
       {QStringLiteral("-Server=NONE@127.0.0.1"), QStringLiteral("-Port=1"), QStringLiteral("-Path=DEFAULT")},
       {QStringLiteral("The set-up is already running.")},
       {},
       {},
       {},
       Case::MachineLock},
      // The elevated copy itself, started while another account's copy holds the machine's lock: its own
      // account's lock is free, and still it does not touch the install folder.
      {"the elevated copy while another account's copy changes the install folder",
       {QStringLiteral("-SecondInstance"), QStringLiteral("-Server=NONE@127.0.0.1"),
        QStringLiteral("-Port=1"), QStringLiteral("-Path=DEFAULT")},
       {QStringLiteral("The set-up is already running.")},
       {},
       {},
       {},
       Case::MachineLock},
      // Nothing waits on a pipe: the run goes on to its real end (here the server it cannot reach).
      {"pipes where settings files belong",
       {QStringLiteral("-Server=NONE@127.0.0.1"), QStringLiteral("-Port=1"), QStringLiteral("-Path=DEFAULT")},
       {QStringLiteral("The file %1 is damaged; it is not used, the built-in values apply.").arg(secretsFile),
        QStringLiteral("Cannot connect to server 'ZELTDB3-NONE@127.0.0.1'.")},
       {},
       {},
       {},
       Case::NoLock,
       true},
  };
  for (const Case &c : cases) {
    root = testsupport::MakeTempFolder(QStringLiteral("e2e-failed"));
    const QString secrets = root + QStringLiteral("/etc/bramlind/secrets.conf");
    const QString secured = root + QStringLiteral("/etc/bramlind/secured-transports.conf");
    if (!c.secrets.isEmpty()) {
      testsupport::WriteFileBytes(secrets, c.secrets);
      QFile::setPermissions(secrets, ownerOnly);
    }
    if (!c.securedSettings.isEmpty()) {
      testsupport::WriteFileBytes(secured, c.securedSettings);
      QFile::setPermissions(secured, c.securedPermissions);
    }
    if (c.pipes) {
      const QString maker = root + QStringLiteral("/home/%1/.local/share/Tarvenic Devices")
                                       .arg(QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name));
      ASSERT_TRUE(QDir().mkpath(maker));
      ASSERT_TRUE(QDir().mkpath(QFileInfo(secrets).absolutePath()));
      ASSERT_TRUE(testsupport::MakePipe(maker + QStringLiteral("/Zelt.ini"), 0644));
      ASSERT_TRUE(testsupport::MakePipe(secrets));
    }
    // The lock another setup holds: the lock file in the account's runtime folder, or the machine's run
    // folder, locked by this process.
    int lockFd = -1;
    if (c.anotherRuns != Case::NoLock) {
      const QString lockFolder = c.anotherRuns == Case::UserLock
                                     ? root + QStringLiteral("/run/user/%1").arg(::geteuid())
                                     : root + QStringLiteral("/run/bramlind");
      ASSERT_TRUE(QDir().mkpath(lockFolder));
      ASSERT_EQ(::chmod(QFile::encodeName(lockFolder).constData(), 0700), 0);
      lockFd = ::open(
          QFile::encodeName(lockFolder + QStringLiteral("/{9F2556EB-51AF-4FBF-A584-F6292FA9674D}.lock"))
              .constData(),
          O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
      ASSERT_GE(lockFd, 0);
      ASSERT_EQ(::flock(lockFd, LOCK_EX | LOCK_NB), 0);
    }
    QString output;
    EXPECT_EQ(RunChild(setup, QStringList{QStringLiteral("-Auto"), QStringLiteral("-Lang=2")} + c.arguments,
                       root, &output),
              1)
        << c.name << "\n"
        << output.toStdString();
    if (lockFd >= 0) ::close(lockFd);
    const QString protocol = ProtocolText(root);
    for (QString said : c.said) {
      said.replace(secretsFile, secrets).replace(securedFile, secured);
      EXPECT_EQ(output.count(said), 1) << c.name << ": " << said.toStdString() << "\n"
                                       << output.toStdString();
      EXPECT_TRUE(protocol.contains(said)) << c.name << ": " << said.toStdString() << "\n"
                                           << protocol.toStdString();
    }
  }
}

// Setups started at the same moment against one server all succeed, and each says so in the server's
// history. They all come from one address, more at once than the server lets wait for their login from
// there: a setup turned away comes back until it is let in.
TEST_F(EndToEnd, ConcurrentSetupsAllSucceed) {
  constexpr int kSetups = 16;
  // However slowly a loaded machine runs them, no login is cut off by the server's login time.
  StartServerWithDemoImage({QStringLiteral("--max-pending-per-address"), QStringLiteral("2"),
                            QStringLiteral("--login-timeout"), QStringLiteral("600000")});
  ASSERT_FALSE(HasFatalFailure());
  std::vector<std::unique_ptr<QProcess>> runs;
  for (int i = 0; i < kSetups; ++i) {
    const QString own = testsupport::MakeTempFolder(QStringLiteral("e2e-setup"));
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(ChildEnvironment(own));
    process->setProcessChannelMode(QProcess::MergedChannels);
    testsupport::DieWithTest(*process, true);
    process->start(
        setup, {QStringLiteral("-Auto"), QStringLiteral("-Lang=2"), QStringLiteral("-Server=E2E@127.0.0.1"),
                QStringLiteral("-Port=%1").arg(port), QStringLiteral("-Path=DEFAULT")});
    runs.push_back(std::move(process));
  }
  for (int i = 0; i < kSetups; ++i) {
    QProcess &run = *runs[static_cast<size_t>(i)];
    ASSERT_TRUE(run.waitForStarted(60000)) << i;
    const bool ended = run.waitForFinished(600000);
    const QString output = QString::fromLocal8Bit(run.readAll());
    if (!ended) {
      ::kill(-static_cast<pid_t>(run.processId()), SIGKILL);
      run.waitForFinished();
    }
    EXPECT_TRUE(ended) << i;
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << i;
    EXPECT_EQ(run.exitCode(), 0) << i << "\n" << output.toStdString();
  }
  const QStringList history = ServerHistoryLines(root + QStringLiteral("/data"));
  EXPECT_EQ(history.filter(QStringLiteral("Workstation set up")).size(), kSetups)
      << history.join(QLatin1Char('\n')).toStdString();
}
