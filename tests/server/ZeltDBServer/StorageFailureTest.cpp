// The server never loses a write without a word: database files that cannot be used stop the start with a
// message naming them, writes that fail are error replies naming the table (and logged with the file), a
// value too large is refused before it is bound, and damage met while serving is told as such.
#include <fcntl.h>
#include <linux/fs.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <atomic>
#include <functional>

#include "TestClient.h"
#include "TestSupport.h"
#include "ZeltDBServer/RelayHub.h"
#include "ZeltDBServer/ServerStore.h"

using nx::TValue;

namespace {

// Limits set on every SQLite connection the process opens from now on (the server's included): a largest
// database in pages (a full disk) and a largest value in bytes.
std::atomic<int> gMaxPages{0};
std::atomic<int> gMaxLength{0};

int LimitConnection(sqlite3 *db, char **, const sqlite3_api_routines *) {
  if (const int pages = gMaxPages.load())
    sqlite3_exec(db, ("PRAGMA max_page_count=" + QByteArray::number(pages)).constData(), nullptr, nullptr,
                 nullptr);
  if (const int length = gMaxLength.load()) sqlite3_limit(db, SQLITE_LIMIT_LENGTH, length);
  return SQLITE_OK;
}

class TConnectionLimits {
 public:
  TConnectionLimits(int maxPages, int maxLength) {
    static const int registered = sqlite3_auto_extension(reinterpret_cast<void (*)(void)>(&LimitConnection));
    EXPECT_EQ(registered, SQLITE_OK);
    gMaxPages = maxPages;
    gMaxLength = maxLength;
  }
  ~TConnectionLimits() {
    gMaxPages = 0;
    gMaxLength = 0;
  }
};

std::unique_ptr<TZeltDBServer> Started(const TServerSettings &settings, QString &error) {
  auto server = std::make_unique<TZeltDBServer>(settings);
  if (!server->Start(error)) return nullptr;
  return server;
}

// A database file of its own, written straight with SQLite: a table t of `rows` rows of 500 bytes.
void WriteDatabase(const QString &path, int rows) {
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
  const QByteArray sql =
      "CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT);"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
      QByteArray::number(rows) + ") INSERT INTO t SELECT i, printf('%500d', i) FROM n;";
  EXPECT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

// Overwrites a page in the middle of the file (one of the table's leaf pages) with garbage.
void DamageMiddlePage(const QString &path) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  const qint64 pages = file.size() / 4096;
  ASSERT_GT(pages, 4);
  file.seek((pages / 2) * 4096);
  file.write(QByteArray(4096, '\x5a'));
}

// Makes a file immutable, so that not even root can open it for writing; undone when it goes.
class TImmutable {
 public:
  explicit TImmutable(const QString &path) : FPath(path), FSet(testsupport::SetImmutable(path, true)) {}
  ~TImmutable() {
    if (FSet) testsupport::SetImmutable(FPath, false);
  }
  bool Set() const { return FSet; }

 private:
  QString FPath;
  bool FSet = false;
};

int RowCount(TTestClient &client, const QString &table) {
  return static_cast<int>(
      client.Rows(QStringLiteral("SYS"), QStringLiteral("SELECT count(*) FROM %1").arg(table))[0][0].Int);
}

}  // namespace

TEST(StorageFailureTest, DatabaseFilesThatCannotBeUsedStopTheStartAndAreKept) {
  struct Case {
    const char *name;
    const char *file;
    std::function<void(const QString &path)> spoil;
    const char *told;
  };
  const Case cases[] = {
      {"empty", "SYS.db", [](const QString &path) { testsupport::WriteFileBytes(path, QByteArray()); },
       "is empty"},
      {"not a database", "SYS.db",
       [](const QString &path) { testsupport::WriteFileBytes(path, QByteArray(8192, 'x')); },
       "is not a database"},
      {"damaged pages", "Client2.db",
       [](const QString &path) {
         WriteDatabase(path, 200);
         DamageMiddlePage(path);
       },
       "Client2.db"},
      {"empty home", "Client_Home.db",
       [](const QString &path) { testsupport::WriteFileBytes(path, QByteArray()); }, "is empty"},
  };
  for (const Case &c : cases) {
    TServerSettings settings = TestServerSettings();
    QString error;
    // A first start makes the databases; then one file is spoilt as a crash or a full disk leaves it.
    ASSERT_NE(Started(settings, error), nullptr) << c.name << ": " << error.toStdString();
    const QString path = QDir(settings.DataFolder).filePath(QLatin1String(c.file));
    c.spoil(path);
    const QByteArray spoilt = testsupport::ReadFileBytes(path);
    {
      TLogCapture log;
      EXPECT_EQ(Started(settings, error), nullptr) << c.name << ": a file that exists is never taken as new";
      EXPECT_TRUE(error.contains(path)) << c.name << ": " << error.toStdString();
      EXPECT_TRUE(error.contains(QLatin1String(c.told))) << c.name << ": " << error.toStdString();
      EXPECT_TRUE(error.contains(QLatin1String("--replace-damaged-databases"))) << c.name << ": what to do";
      EXPECT_FALSE(log.WaitFor({QStringLiteral("cannot start"), path}, 5000).isEmpty()) << c.name;
    }
    EXPECT_EQ(testsupport::ReadFileBytes(path), spoilt) << c.name << ": the file is left as it was";

    // Deliberately: the file is moved aside, whole, and the server begins afresh.
    settings.ReplaceDamagedDatabases = true;
    {
      TLogCapture log;
      auto server = Started(settings, error);
      ASSERT_NE(server, nullptr) << c.name << ": " << error.toStdString();
      EXPECT_FALSE(log.WaitFor({QStringLiteral("moved the damaged database file"), path}, 5000).isEmpty())
          << c.name;
      const QStringList aside =
          QDir(settings.DataFolder)
              .entryList({QLatin1String(c.file) + QStringLiteral(".damaged-*")}, QDir::Files);
      ASSERT_EQ(aside.size(), 1) << c.name;
      EXPECT_EQ(testsupport::ReadFileBytes(QDir(settings.DataFolder).filePath(aside[0])), spoilt) << c.name;
      TTestClient client;
      ASSERT_TRUE(client.ConnectTcp(server->TcpPort()));
      ASSERT_EQ(client.Login(), 0);
      EXPECT_EQ(RowCount(client, QStringLiteral("\"###Info\"")), 3) << c.name << ": the default rows";
    }
  }
}

TEST(StorageFailureTest, ADatabaseThatCannotBeWrittenStopsTheStart) {
  TServerSettings settings = TestServerSettings();
  QString error;
  ASSERT_NE(Started(settings, error), nullptr) << error.toStdString();
  const QString path = QDir(settings.DataFolder).filePath(QStringLiteral("SYS.db"));
  const TImmutable immutable(path);
  if (!immutable.Set()) GTEST_SKIP() << "the file system cannot make a file immutable";
  EXPECT_EQ(Started(settings, error), nullptr) << "a server that could not store a write does not start";
  EXPECT_TRUE(error.contains(path)) << error.toStdString();
  EXPECT_TRUE(error.contains(QLatin1String("writ"))) << error.toStdString();
}

TEST(StorageFailureTest, WritesThatFailReachTheClientNamingTheTableAndStoreNothing) {
  constexpr int kValueBytes = 60000;
  struct Limits {
    const char *name;
    int maxPages;   // about 80 KiB: the server's tables fit, one value more does not
    int maxLength;  // smaller than the value
    const char *told;
  };
  const Limits limitsCases[] = {
      {"disk full", 20, 0, "full"},
      // refused before binding, or by SQLite for a value it makes itself
      {"value too large", 0, kValueBytes / 2, "larger than|too big"},
  };
  enum class TPath { Sql, Post, StagedPost };
  const TPath paths[] = {TPath::Sql, TPath::Post, TPath::StagedPost};
  for (const Limits &l : limitsCases) {
    TLogCapture log;
    const TConnectionLimits limits(l.maxPages, l.maxLength);
    QString error;
    auto server = Started(TestServerSettings(), error);
    ASSERT_NE(server, nullptr) << l.name << ": " << error.toStdString();
    TTestClient client;
    ASSERT_TRUE(client.ConnectTcp(server->TcpPort()));
    ASSERT_EQ(client.Login(), 0);
    client.Sql(QStringLiteral("SYS"),
               QStringLiteral("CREATE TABLE Store (Name VARCHAR(40) PRIMARY KEY, Data BLOB)"));
    const QByteArray value(kValueBytes, 'v');
    for (const TPath path : paths) {
      const int pathNo = static_cast<int>(path);
      try {
        if (path == TPath::Sql) {
          client.Sql(QStringLiteral("SYS"), QStringLiteral("INSERT INTO Store VALUES ('a', randomblob(%1))")
                                                .arg(l.maxLength ? l.maxLength + 1 : kValueBytes));
        } else {
          const nx::TSqlExecuteReply opened =
              client.Sql(QStringLiteral("SYS"), QStringLiteral("SELECT * FROM Store"), true);
          TValue data = TValue::FromBytes(value);
          if (path == TPath::StagedPost) {
            client.Call(nx::msg::BlobWrite,
                        nx::TBlobWriteRequest{opened.Cursor.CursorId, 1, 0, value}.Encode());
            data = TValue::FromBlobRef(value.size());
          }
          client.Call(nx::msg::CursorPost,
                      nx::TCursorPostRequest{opened.Cursor.CursorId,
                                             nx::kPostInsert,
                                             0,
                                             {QStringLiteral("Name"), QStringLiteral("Data")},
                                             {TValue::FromText(QStringLiteral("a")), data}}
                          .Encode());
        }
        ADD_FAILURE() << l.name << ", path " << pathNo << ": the write was reported as done";
      } catch (const nx::EProtocolError &e) {
        EXPECT_TRUE(e.Text().contains(QLatin1String("\"Store\"")))
            << l.name << ", path " << pathNo << ": " << e.Text().toStdString();
        EXPECT_TRUE(e.Text().contains(QRegularExpression(QLatin1String(l.told))))
            << l.name << ", path " << pathNo << ": " << e.Text().toStdString();
      }
      EXPECT_EQ(RowCount(client, QStringLiteral("Store")), 0) << l.name << ", path " << pathNo;
    }
    EXPECT_FALSE(log.WaitFor({QDir(server->Settings().DataFolder).filePath(QStringLiteral("SYS.db")),
                              QStringLiteral("\"Store\"")},
                             5000)
                     .isEmpty())
        << l.name << ": the log names the file";
  }
}

TEST(StorageFailureTest, AHistoryLineThatIsNotStoredFailsItsRequest) {
  TLogCapture log;
  const TConnectionLimits limits(20, 0);
  QString error;
  auto server = Started(TestServerSettings(), error);
  ASSERT_NE(server, nullptr) << error.toStdString();
  TTestClient client;
  ASSERT_TRUE(client.ConnectTcp(server->TcpPort()));
  ASSERT_EQ(client.Login(), 0);
  const QUuid me = nx::DecodeGuidBody(
      client.Call(nx::msg::RelayRegister,
                  nx::TRelayRegisterRequest{QStringLiteral("anna@WS7@ZeltClientSetup"), false}.Encode()));
  const QUuid admin = nx::DecodeRelayClientList(client.Call(nx::msg::RelayListClients))[0].ClientId;
  // No answer is awaited ("-"), as the client sends its lines; the request itself fails.
  const nx::TFrame reply = client.Request(
      nx::msg::RelaySend,
      nx::TRelayMessage{me, admin, QStringLiteral("-@HistoryLine@") + QString(120000, QLatin1Char('x')),
                        QByteArray(1, '\4')}
          .Encode());
  EXPECT_NE(reply.Header.ErrorCode, 0);
  const QString text = nx::DecodeTextBody(reply.Body);
  EXPECT_TRUE(text.contains(QLatin1String("not stored"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QLatin1String("\"ServerHistory\""))) << text.toStdString();
  EXPECT_EQ(RowCount(client, QStringLiteral("ServerHistory")), 0);
  EXPECT_FALSE(log.WaitFor({QStringLiteral("history line of anna@WS7@ZeltClientSetup was not stored")}, 5000)
                   .isEmpty());
}

TEST(StorageFailureTest, DamageMetWhileServingIsToldAsSuchAndLoggedWithTheFile) {
  TLogCapture log;
  QString error;
  auto server = Started(TestServerSettings(), error);
  ASSERT_NE(server, nullptr) << error.toStdString();
  // An alias damaged after the start (its pages went bad under the running server).
  const QString path = QDir(server->Settings().DataFolder).filePath(QStringLiteral("Client3.db"));
  WriteDatabase(path, 200);
  DamageMiddlePage(path);
  TTestClient client;
  ASSERT_TRUE(client.ConnectTcp(server->TcpPort()));
  ASSERT_EQ(client.Login(), 0);
  const nx::TFrame reply = client.Request(
      nx::msg::SqlExecute,
      nx::TSqlExecuteRequest{QStringLiteral("Client3"), QStringLiteral("SELECT 1; SELECT * FROM t"), false}
          .Encode());
  ASSERT_NE(reply.Header.ErrorCode, 0);
  const QString text = nx::DecodeTextBody(reply.Body);
  EXPECT_TRUE(text.contains(QLatin1String("server's database is damaged"))) << text.toStdString();
  EXPECT_FALSE(text.contains(path)) << "the client is told, the log names the file";
  EXPECT_FALSE(log.WaitFor({QStringLiteral("is damaged"), path}, 5000).isEmpty());
}

TEST(StorageFailureTest, AValueSQLiteCannotHoldIsRefusedBeforeItIsBound) {
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE v (x)", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 1000);
  const TValue cases[] = {TValue::FromBytes(QByteArray(1001, 'b')),
                          TValue::FromText(QString(501, QLatin1Char('t')))};
  for (const TValue &value : cases) {
    try {
      TStatement insert(db, QStringLiteral("INSERT INTO v VALUES (?1)"));
      insert.Bind(1, value);
      insert.Step();
      ADD_FAILURE() << "bound as something else (a NULL is a lost write)";
    } catch (const nx::EProtocolError &e) {
      EXPECT_EQ(e.ErrorCode(), nx::err::InvalidParameter) << e.Text().toStdString();
      EXPECT_TRUE(e.Text().contains(QLatin1String("\"v\""))) << e.Text().toStdString();
    }
  }
  {
    TStatement count(db, QStringLiteral("SELECT count(*) FROM v"));
    EXPECT_TRUE(count.Step());
    EXPECT_EQ(count.Int64(0), 0) << "nothing was stored";
  }
  EXPECT_EQ(sqlite3_close(db), SQLITE_OK);
}

TEST(StorageFailureTest, DatabaseFilesOfAnotherSpellingOrKindStopTheStartNamingThem) {
  struct Case {
    const char *name;
    bool startedBefore;  // the folder holds the server's own databases already
    const char *file;    // the one the start is refused for
    std::function<void(const QDir &data, const QString &path)> prepare;
    const char *told;
  };
  const auto link = [](const QString &target, const QString &path) {
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0);
  };
  const auto writeOwn = [](const QDir &, const QString &path) { WriteDatabase(path, 1); };
  const auto copySys = [](const QDir &data, const QString &path) {
    ASSERT_TRUE(QFile::copy(data.filePath(QStringLiteral("SYS.db")), path));
  };
  const Case cases[] = {
      {"Sys.db alone", false, "Sys.db", writeOwn, "is another spelling of SYS.db"},
      {"sys.db beside SYS.db", true, "sys.db", copySys, "are spellings of one name"},
      {"sys.db-wal beside SYS.db", true, "sys.db-wal", copySys, "is another spelling of SYS.db-wal"},
      {"Client1.db beside client1.db", false, "client1.db",
       [](const QDir &data, const QString &path) {
         WriteDatabase(path, 1);
         WriteDatabase(data.filePath(QStringLiteral("Client1.db")), 1);
       },
       "are spellings of one name"},
      {"a link to nothing", false, "SYS.db",
       [&](const QDir &data, const QString &path) {
         ASSERT_TRUE(data.mkpath(QStringLiteral("elsewhere")));
         link(data.filePath(QStringLiteral("elsewhere/SYS.db")), path);
       },
       "is a link to nothing"},
      {"a FIFO", false, "SYS.db",
       [](const QDir &, const QString &path) {
         ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
       },
       "is not a regular file"},
      {"a folder", true, "SYS.db",
       [](const QDir &data, const QString &path) {
         ASSERT_TRUE(QFile::remove(path));
         ASSERT_TRUE(data.mkpath(path));
       },
       "is not a regular file"},
      {"a linked log", true, "SYS.db-wal",
       [&](const QDir &data, const QString &path) {
         testsupport::WriteFileBytes(data.filePath(QStringLiteral("log")), QByteArray());
         link(data.filePath(QStringLiteral("log")), path);
       },
       "is a link"},
      {"a linked shared memory", true, "SYS.db-shm",
       [&](const QDir &data, const QString &path) {
         testsupport::WriteFileBytes(data.filePath(QStringLiteral("shm")), QByteArray());
         link(data.filePath(QStringLiteral("shm")), path);
       },
       "is a link"},
  };
  for (const Case &c : cases) {
    TServerSettings settings = TestServerSettings();
    QString error;
    if (c.startedBefore) {
      ASSERT_NE(Started(settings, error), nullptr) << c.name << ": " << error.toStdString();
    }
    const QDir data(settings.DataFolder);
    ASSERT_TRUE(data.mkpath(QStringLiteral(".")));
    const QString path = data.filePath(QLatin1String(c.file));
    c.prepare(data, path);
    const QStringList before = data.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    TLogCapture log;
    EXPECT_EQ(Started(settings, error), nullptr) << c.name;
    EXPECT_TRUE(error.contains(path)) << c.name << ": " << error.toStdString();
    EXPECT_TRUE(error.contains(QLatin1String(c.told))) << c.name << ": " << error.toStdString();
    EXPECT_FALSE(log.WaitFor({QStringLiteral("cannot start"), path}, 5000).isEmpty()) << c.name;
    EXPECT_EQ(data.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot), before)
        << c.name << ": no database is made";
    EXPECT_FALSE(QFileInfo::exists(data.filePath(QStringLiteral("elsewhere/SYS.db")))) << c.name;
  }
}
