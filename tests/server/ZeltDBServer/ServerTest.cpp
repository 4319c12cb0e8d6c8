// ZeltDBServer in-process on a loopback port: login, the tables of the first start, SQL batches,
// session-private tables, many sessions at once, the local socket, discovery and the secured-method hook.
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QNetworkProxy>
#include <QUdpSocket>
#include <functional>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include "TestClient.h"
#include "ZeltDBServer/ServerStore.h"

using nx::TValue;

namespace {

QString ErrorText(const nx::TFrame &f) {
  return nx::DecodeTextBody(f.Body);
}

// Every row of a cursor as text, its fields joined with ",".
QStringList RowTexts(TTestClient &c, const nx::TCursorDescription &cursor) {
  QStringList rows;
  for (const nx::TRow &row : c.FetchAll(cursor)) {
    QStringList fields;
    for (const TValue &v : row) fields.append(v.ToText());
    rows.append(fields.join(u','));
  }
  return rows;
}

}  // namespace

TEST_F(ServerFixture, LoginAcceptsTheAccountAndRefusesEverythingElse) {
  struct Case {
    const char *name;
    QString user, password;
    int32_t version;
    int32_t expected;
  };
  const Case cases[] = {
      {"the account", QStringLiteral("tester"), QStringLiteral("secret"), 47505, 0},
      {"wrong password", QStringLiteral("tester"), QStringLiteral("secreT"), 47505, nx::err::UnknownUser},
      {"password with a tail", QStringLiteral("tester"), QStringLiteral("secret "), 47505,
       nx::err::UnknownUser},
      {"unknown user", QStringLiteral("other"), QStringLiteral("secret"), 47505, nx::err::UnknownUser},
      {"older protocol", QStringLiteral("tester"), QStringLiteral("secret"), 47504, nx::err::ProtocolVersion},
      {"secured method not offered", QStringLiteral("SecuredUserUQ"), QStringLiteral("Selector"), 47505,
       nx::err::UnknownUser},
      {"secured method offered but not installed", QStringLiteral("SecuredUserUQ"), QStringLiteral("AES256"),
       47505, nx::err::UnknownUser},
  };
  for (const Case &c : cases) {
    TTestClient client;
    ASSERT_TRUE(client.ConnectTcp(Server->TcpPort()));
    const nx::TFrame f =
        client.Request(nx::msg::Login, nx::TLoginRequest{c.user, c.password, c.version, 0}.Encode());
    EXPECT_EQ(f.Header.ErrorCode, c.expected) << c.name;
    if (c.expected == 0) {
      EXPECT_EQ(f.Body, QByteArray("\x91\xb9\x00\x00", 4)) << c.name;
      EXPECT_NE(f.Header.SessionId, 0u) << c.name;
    } else {
      EXPECT_TRUE(ErrorText(f).contains(QString::number(c.expected))) << c.name;
      EXPECT_TRUE(client.WaitClosed()) << c.name << ": a refused login ends the connection";
    }
  }
}

TEST_F(ServerFixture, BeforeTheLoginOnlyStatisticsAreAnswered) {
  TTestClient client;
  ASSERT_TRUE(client.ConnectTcp(Server->TcpPort()));
  const QStringList stats = nx::DecodeStringListBody(client.Call(nx::msg::ServerStats));
  EXPECT_TRUE(stats.contains(QStringLiteral("ServerName=ZELTDB3-TEST")));
  EXPECT_TRUE(stats.contains(QStringLiteral("ProtocolVersion=47505")));
  const nx::TFrame f = client.Request(nx::msg::GetAliasNames);
  EXPECT_EQ(f.Header.ErrorCode, nx::err::NoSession);
  EXPECT_TRUE(ErrorText(f).contains(QLatin1String("11114")));
  EXPECT_EQ(client.Login(), 0) << "the connection stays usable";
}

TEST_F(ServerFixture, FirstStartCreatesAliasesAndSystemTables) {
  auto c = Connect();
  const QStringList aliases = nx::DecodeStringListBody(c->Call(nx::msg::GetAliasNames));
  EXPECT_EQ(aliases, (QStringList{QStringLiteral("Client_Home"), QStringLiteral("SYS")}));
  // The client's own statement, alias written as it writes it.
  const auto version =
      c->Rows(QStringLiteral("Sys"),
              QStringLiteral("SELECT Value FROM \"###Info\" WHERE UPPER(Caption) = 'SERVERVERSION'"));
  ASSERT_EQ(version.size(), 1);
  EXPECT_EQ(version[0][0].Text, QStringLiteral("1"));
  for (const char *caption : {"HOMECLIENT", "HOMECLIENTNAME"})
    EXPECT_EQ(c->Rows(QStringLiteral("SYS"),
                      QStringLiteral("SELECT Value FROM \"###Info\" WHERE UPPER(Caption) = '%1'")
                          .arg(QLatin1String(caption)))
                  .size(),
              1)
        << caption;
  const auto settings =
      c->Rows(QStringLiteral("SYS"), QStringLiteral("SELECT computer_name FROM Zelt_Settings"));
  ASSERT_EQ(settings.size(), 1);
  EXPECT_EQ(settings[0][0].Text, QStringLiteral("[Global_Default]"));
  EXPECT_EQ(
      nx::DecodeStringListBody(c->Call(nx::msg::GetTableNames, nx::EncodeTextBody(QStringLiteral("SYS")))),
      (QStringList{QStringLiteral("###Client"), QStringLiteral("###Info"), QStringLiteral("ServerHistory"),
                   QStringLiteral("Zelt_Settings"), QStringLiteral("~client_install_image")}));

  const auto image = nx::DecodeCursorDescriptionBody(c->Call(
      nx::msg::TableOpen,
      nx::TTableOpenRequest{QStringLiteral("SYS"), QStringLiteral("~client_install_image")}.Encode()));
  const QList<nx::TColumn> expected = {
      {QStringLiteral("FileName"), nx::TColumnType::Text, 40, nx::kColumnRequired | nx::kColumnPrimaryKey},
      {QStringLiteral("FileDate"), nx::TColumnType::Integer, 0, 0},
      {QStringLiteral("FileSize"), nx::TColumnType::Integer, 0, 0},
      {QStringLiteral("FileZip"), nx::TColumnType::Blob, 0, 0}};
  EXPECT_EQ(image.Columns, expected);
  EXPECT_TRUE(image.Live);
}

TEST_F(ServerFixture, ARestartKeepsTheDataAndAddsNoDefaultRowsAgain) {
  {
    auto c = Connect();
    c->Sql(QStringLiteral("SYS"), QStringLiteral("DELETE FROM Zelt_Settings"));
  }
  const TServerSettings settings = Server->Settings();
  Server->Stop();
  Server = std::make_unique<TZeltDBServer>(settings);
  QString error;
  ASSERT_TRUE(Server->Start(error)) << error.toStdString();
  auto c = Connect();
  EXPECT_TRUE(c->Rows(QStringLiteral("SYS"), QStringLiteral("SELECT * FROM Zelt_Settings")).isEmpty());
}

TEST_F(ServerFixture, BatchReturnsTheLastResultAndFailsAsAWhole) {
  auto c = Connect();
  const auto reply = c->Sql(QStringLiteral("Client_Home"),
                            QStringLiteral("CREATE TABLE T (A INTEGER, B VARCHAR(10));\n"
                                           "INSERT INTO T VALUES (1, 'x');\nINSERT INTO T VALUES (2, 'y');\n"
                                           "SELECT B, A FROM T ORDER BY A DESC"));
  ASSERT_TRUE(reply.HasResult);
  EXPECT_EQ(reply.Cursor.RecordCount, 2);
  EXPECT_EQ(reply.Cursor.Rows[0][0].Text, QStringLiteral("y"));
  EXPECT_EQ(reply.Cursor.Rows[0][1].Int, 2);
  EXPECT_EQ(c->Sql(QStringLiteral("Client_Home"), QStringLiteral("UPDATE T SET B = 'z'")).RowsAffected, 2);

  // The second statement fails: the first is undone as well.
  try {
    c->Sql(QStringLiteral("Client_Home"),
           QStringLiteral("INSERT INTO T VALUES (3, 'w'); INSERT INTO Missing VALUES (1)"));
    ADD_FAILURE() << "the batch should fail";
  } catch (const nx::EProtocolError &e) {
    EXPECT_EQ(e.ErrorCode(), nx::err::SqlError);
    EXPECT_TRUE(e.Message().contains(QLatin1String("12001")));
    EXPECT_TRUE(e.Message().contains(QLatin1String("Statement 2")));
  }
  EXPECT_EQ(c->Rows(QStringLiteral("Client_Home"), QStringLiteral("SELECT * FROM T")).size(), 2);

  // Many rows of plain values in one statement: every row stored is counted, and a row that fails fails the
  // batch with the key's error, nothing of it kept.
  c->Sql(QStringLiteral("Client_Home"), QStringLiteral("CREATE UNIQUE INDEX TA ON T (A)"));
  QStringList values;  // A from 0 to 36, of which 1 and 2 are there, and 10 to 12 twice
  for (int i = 10; i < 50; ++i) values.append(QStringLiteral("(%1, 'v%1')").arg(i % 37));
  const QString rows = values.join(u',');
  EXPECT_EQ(c->Sql(QStringLiteral("Client_Home"), QStringLiteral("INSERT OR IGNORE INTO T VALUES ") + rows)
                .RowsAffected,
            35);
  EXPECT_EQ(c->Rows(QStringLiteral("Client_Home"), QStringLiteral("SELECT * FROM T")).size(), 37);
  const nx::TFrame failed =
      c->Request(nx::msg::SqlExecute,
                 nx::TSqlExecuteRequest{QStringLiteral("Client_Home"),
                                        QStringLiteral("INSERT INTO T VALUES (100, 'x'), (101, 'y');"
                                                       "INSERT INTO T VALUES (102, 'z'), ") +
                                            rows,
                                        false}
                     .Encode());
  EXPECT_EQ(failed.Header.ErrorCode, nx::err::KeyViolation);
  EXPECT_TRUE(ErrorText(failed).contains(QLatin1String("UNIQUE constraint failed: T.A")))
      << ErrorText(failed).toStdString();
  EXPECT_EQ(c->Rows(QStringLiteral("Client_Home"), QStringLiteral("SELECT * FROM T")).size(), 37);

  struct Case {
    const char *name;
    QString alias, sql;
    int32_t code;
  };
  const Case errors[] = {
      {"unknown alias", QStringLiteral("Client9"), QStringLiteral("SELECT 1"), nx::err::UnknownAlias},
      {"duplicate key", QStringLiteral("SYS"),
       QStringLiteral("INSERT INTO Zelt_Settings (computer_name) VALUES ('[Global_Default]')"),
       nx::err::KeyViolation},
      {"refused by the rewriter", QStringLiteral("SYS"), QStringLiteral("PRAGMA table_info(x)"),
       nx::err::SqlError},
  };
  for (const Case &e : errors) {
    const nx::TFrame f =
        c->Request(nx::msg::SqlExecute, nx::TSqlExecuteRequest{e.alias, e.sql, false}.Encode());
    EXPECT_EQ(f.Header.ErrorCode, e.code) << e.name;
    EXPECT_TRUE(ErrorText(f).contains(QString::number(e.code))) << e.name;
  }
}

TEST_F(ServerFixture, HashTablesArePrivateToTheirSession) {
  auto a = Connect();
  auto b = Connect();
  const QString heartbeat =
      QStringLiteral("CREATE TABLE #HeartBeatQuery (Dummy INT);\nDROP TABLE #HeartBeatQuery;");
  EXPECT_FALSE(a->Sql(QStringLiteral("SYS"), heartbeat).HasResult);
  EXPECT_FALSE(a->Sql(QStringLiteral("SYS"), heartbeat).HasResult) << "the heartbeat can run again";

  for (const QString &name : {QStringLiteral("#t"), QStringLiteral("##recent_client_files")}) {
    a->Sql(QStringLiteral("SYS"),
           QStringLiteral("CREATE TABLE %1 (N INTEGER); INSERT INTO %1 VALUES (1)").arg(name));
    const nx::TFrame f = b->Request(
        nx::msg::SqlExecute,
        nx::TSqlExecuteRequest{QStringLiteral("SYS"), QStringLiteral("SELECT * FROM %1").arg(name), false}
            .Encode());
    EXPECT_EQ(f.Header.ErrorCode, nx::err::SqlError) << name.toStdString() << " is seen by the other session";
    b->Sql(QStringLiteral("SYS"),
           QStringLiteral("CREATE TABLE %1 (N INTEGER); INSERT INTO %1 VALUES (2), (3)").arg(name));
    EXPECT_EQ(a->Rows(QStringLiteral("SYS"), QStringLiteral("SELECT N FROM %1").arg(name)).size(), 1);
    EXPECT_EQ(b->Rows(QStringLiteral("SYS"), QStringLiteral("SELECT N FROM %1").arg(name)).size(), 2);
  }
  EXPECT_EQ(
      nx::DecodeStringListBody(a->Call(nx::msg::GetTableNames, nx::EncodeTextBody(QStringLiteral("SYS"))))
          .size(),
      5)
      << "session tables are not listed";

  // A session's tables end with it.
  a->Post(nx::msg::Terminate);
  EXPECT_TRUE(a->WaitClosed());
  auto again = Connect();
  EXPECT_EQ(
      again
          ->Request(nx::msg::SqlExecute,
                    nx::TSqlExecuteRequest{QStringLiteral("SYS"), QStringLiteral("SELECT * FROM #t"), false}
                        .Encode())
          .Header.ErrorCode,
      nx::err::SqlError);
}

TEST_F(ServerFixture, TheClientFileComparisonSelectsNewAndChangedFiles) {
  auto c = Connect();
  // Server rows and the local FileDate of each (none: not on the workstation). Distances 0, 1, 33, 34 and 35
  // count as unchanged.
  struct Row {
    const char *name;
    int serverDate;
    std::optional<int> localDate;
    bool selected;
  };
  const Row rows[] = {{"SAME.DLL", 1000, 1000, false}, {"ONE.DLL", 1000, 1001, false},
                      {"TWO.DLL", 1000, 1002, true},   {"H33.DLL", 1000, 967, false},
                      {"H34.DLL", 1000, 1034, false},  {"H35.DLL", 1000, 1035, false},
                      {"H36.DLL", 1000, 1036, true},   {"NEW.EXE", 5, std::nullopt, true}};
  QString fill = QStringLiteral(
      "DROP TABLE IF EXISTS ##recent_client_files;\nCREATE TABLE ##recent_client_files (\n"
      "FileName VARCHAR(40) NOT NULL PRIMARY KEY,\nFileDate INTEGER);");
  for (const Row &r : rows) {
    fill += QStringLiteral(
                "INSERT INTO \"~client_install_image\" (FileName, FileDate, FileSize) VALUES ('%1', %2, 0);")
                .arg(QLatin1String(r.name))
                .arg(r.serverDate);
    if (r.localDate)
      fill += QStringLiteral("INSERT INTO ##recent_client_files VALUES ('%1', %2);")
                  .arg(QLatin1String(r.name))
                  .arg(*r.localDate);
  }
  c->Sql(QStringLiteral("SYS"), fill);
  const QString compare = QStringLiteral(
      "SELECT S.FileName INTO #FT1 FROM ##recent_client_files C, ~client_install_image S WHERE\n"
      "S.FileName = C.FileName AND\nABS (S.FileDate - C.FileDate) > 1 AND\n"
      "ABS (34 - ABS (S.FileDate - C.FileDate)) > 1;\n"
      "SELECT FileName INTO #FT2 FROM ~client_install_image WHERE\n"
      "NOT FileName IN (SELECT FileName FROM ##recent_client_files);\n"
      "SELECT * FROM ~client_install_image WHERE\n  FileName IN (SELECT FileName FROM #FT1)\nOR\n"
      "  FileName IN (SELECT FileName FROM #FT2)");
  for (int run = 0; run < 2; ++run) {  // the batch runs again in the same session (its # tables exist then)
    const auto reply = c->Sql(QStringLiteral("SYS"), compare);
    ASSERT_TRUE(reply.HasResult);
    QStringList selected;
    for (const nx::TRow &row : c->FetchAll(reply.Cursor)) selected.append(row[0].Text);
    selected.sort();
    QStringList expected;
    for (const Row &r : rows)
      if (r.selected) expected.append(QLatin1String(r.name));
    expected.sort();
    EXPECT_EQ(selected, expected) << "run " << run;
    EXPECT_EQ(reply.Cursor.Columns.size(), 4);
  }
}

// A batch that drops a table of the session and makes it again (SELECT ... INTO #t, or DROP TABLE IF EXISTS
// and CREATE TABLE) gives the table its statement makes, whatever the session did with the table before:
// the server may keep a table made again by the same statement, but never its rows, a change of its
// columns, its indexes or its counter.
TEST_F(ServerFixture, ASessionTableMadeAgainIsTheTableItsStatementMakes) {
  struct Case {
    const char *what;
    const char *make;     // run twice, `between` in between
    const char *between;  // what the session does with the table before it is made again
    const char *check;    // its rows after the second make, fields joined with ","
    QStringList rows;
    int columns;
    int64_t changed;  // the second make's count of rows changed: SQLite's of the last statement that changed
                      // rows (making a table changes none)
  };
  const Case cases[] = {
      {"filled from the rows as they are now",
       "SELECT N INTO #t FROM #src",
       "DELETE FROM #src; INSERT INTO #src VALUES (3)",
       "SELECT N FROM #t",
       {"3"},
       1,
       1},
      {"its rows gone",
       "SELECT N INTO #t FROM #src",
       "INSERT INTO #t VALUES (9)",
       "SELECT N FROM #t ORDER BY N",
       {"1", "2"},
       1,
       1},
      {"an index of the session gone",
       "SELECT N INTO #t FROM #src",
       "DELETE FROM #t; CREATE UNIQUE INDEX u ON #t (N); DELETE FROM #src; INSERT INTO #src VALUES (4), (4)",
       "SELECT N FROM #t",
       {"4", "4"},
       1,
       2},
      {"a column added gone",
       "SELECT N INTO #t FROM #src",
       "ALTER TABLE #t ADD COLUMN X INTEGER",
       "SELECT * FROM #t ORDER BY N",
       {"1", "2"},
       1,
       2},
      {"its own columns, empty, its row ids from 1",
       "DROP TABLE IF EXISTS #r; CREATE TABLE #r (N INTEGER PRIMARY KEY, V INTEGER); INSERT INTO #r (V) "
       "VALUES (7)",
       "INSERT INTO #r (V) VALUES (8)",
       "SELECT N, V FROM #r",
       {"1,7"},
       2,
       1},
      {"its counter from the start",
       "DROP TABLE IF EXISTS #a; CREATE TABLE #a (N INTEGER PRIMARY KEY AUTOINCREMENT, V INTEGER); "
       "INSERT INTO #a (V) VALUES (7)",
       "INSERT INTO #a (V) VALUES (8)",
       "SELECT N, V FROM #a",
       {"1,7"},
       2,
       1},
      {"made anew after another table was",
       "SELECT N INTO #t FROM #src",
       "CREATE TABLE #other (N INTEGER); DROP TABLE #t; CREATE TABLE #t (A TEXT, B TEXT, C TEXT)",
       "SELECT * FROM #t ORDER BY N",
       {"1", "2"},
       1,
       2},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    auto c = Connect();
    const QString sys = QStringLiteral("SYS");
    c->Sql(sys, QStringLiteral("CREATE TABLE #src (N INTEGER); INSERT INTO #src VALUES (1), (2)"));
    c->Sql(sys, QLatin1String(k.make));
    c->Sql(sys, QLatin1String(k.between));
    EXPECT_EQ(c->Sql(sys, QLatin1String(k.make)).RowsAffected, k.changed) << "the count of rows changed";
    const auto reply = c->Sql(sys, QLatin1String(k.check));
    ASSERT_TRUE(reply.HasResult);
    EXPECT_EQ(reply.Cursor.Columns.size(), k.columns);
    EXPECT_EQ(RowTexts(*c, reply.Cursor), k.rows);
  }
}

// The statements a session keeps for a query or for rows it sends again and again follow its tables when
// they are made anew with other columns between two uses.
TEST_F(ServerFixture, TheSameQueryAndRowsFollowATableMadeAnew) {
  auto c = Connect();
  const QString sys = QStringLiteral("SYS");
  QString rows;
  for (int i = 1; i <= 20; ++i) rows += QStringLiteral("%1(%2, 'v%2')").arg(i == 1 ? "" : ",").arg(i);
  const QString insert = QStringLiteral("INSERT INTO #q (A, B) VALUES ") + rows;
  const QString query = QStringLiteral("SELECT * FROM #q WHERE A > 18");
  struct Use {
    const char *make;
    QStringList expected;
  };
  const Use uses[] = {{"CREATE TABLE #q (A INTEGER, B TEXT)", {"19,v19", "20,v20"}},
                      {"DROP TABLE #q; CREATE TABLE #q (Z TEXT, B TEXT, A INTEGER)", {",v19,19", ",v20,20"}}};
  for (const Use &use : uses) {
    SCOPED_TRACE(use.make);
    c->Sql(sys, QLatin1String(use.make));
    EXPECT_EQ(c->Sql(sys, insert).RowsAffected, 20);
    const auto reply = c->Sql(sys, query);
    ASSERT_TRUE(reply.HasResult);
    EXPECT_EQ(RowTexts(*c, reply.Cursor), use.expected);
  }
}

// A session's query and table cursor follow a change of a shared table's columns made by another session,
// and one of its own, whichever of its statements it keeps between its requests.
TEST_F(ServerFixture, QueriesAndTableCursorsFollowTheColumnsOfAChangedTable) {
  auto reader = Connect();
  auto writer = Connect();
  const QString sys = QStringLiteral("SYS");
  struct Change {
    TTestClient *by;
    const char *sql;  // %1: the table
    QStringList expected;
  };
  const Change changes[] = {
      {nullptr, "", {"1,one"}},
      {writer.get(), "ALTER TABLE %1 ADD COLUMN C TEXT DEFAULT 'c'", {"1,one,c"}},
      {reader.get(), "ALTER TABLE %1 ADD COLUMN D INTEGER DEFAULT 4", {"1,one,c,4"}},
      {writer.get(),
       "DROP TABLE %1; CREATE TABLE %1 (B TEXT, A INTEGER); INSERT INTO %1 VALUES ('x', 1)",
       {"x,1"}},
  };
  // Each way of reading the rows, over a table of its own.
  const std::function<QStringList(const QString &)> reads[] = {
      [&](const QString &table) {
        const auto reply = reader->Sql(sys, QStringLiteral("SELECT * FROM %1 WHERE A = 1").arg(table));
        return reply.HasResult ? RowTexts(*reader, reply.Cursor) : QStringList{QStringLiteral("no result")};
      },
      [&](const QString &table) {
        return RowTexts(*reader, nx::DecodeCursorDescriptionBody(reader->Call(
                                     nx::msg::TableOpen, nx::TTableOpenRequest{sys, table}.Encode())));
      },
  };
  for (size_t way = 0; way < std::size(reads); ++way) {
    const QString table = QStringLiteral("Shared%1").arg(way);
    writer->Sql(
        sys,
        QStringLiteral("CREATE TABLE %1 (A INTEGER, B TEXT); INSERT INTO %1 VALUES (1, 'one')").arg(table));
    for (const Change &change : changes) {
      SCOPED_TRACE(QStringLiteral("%1: %2").arg(way).arg(QLatin1String(change.sql)).toStdString());
      if (change.by) change.by->Sql(sys, QString::fromLatin1(change.sql).arg(table));
      EXPECT_EQ(reads[way](table), change.expected);
    }
  }
}

// A batch sent again as it came does again what it did, also after a refused one between; a refused batch,
// an empty one among them, is refused each time it comes.
TEST_F(ServerFixture, ABatchSentAgainDoesWhatItDidAndARefusedOneIsRefusedAgain) {
  auto c = Connect();
  const QString sys = QStringLiteral("SYS");
  c->Sql(sys, QStringLiteral("CREATE TABLE Counted (A INTEGER)"));
  const QString insert = QStringLiteral("INSERT INTO Counted VALUES (1); SELECT COUNT(*) FROM Counted");
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    const auto reply = c->Sql(sys, insert);
    ASSERT_TRUE(reply.HasResult);
    EXPECT_EQ(RowTexts(*c, reply.Cursor), QStringList{QString::number(round)});
    for (const char *refused : {"VACUUM", "VACUUM", "", ""})
      ExpectRefused(*c, {{refused, nx::msg::SqlExecute,
                          nx::TSqlExecuteRequest{sys, QLatin1String(refused)}.Encode(), nx::err::SqlError}});
  }
}

TEST_F(ServerFixture, TwentySessionsWorkAtOnce) {
  constexpr int kSessions = 20;
  std::vector<std::thread> threads;
  std::vector<QString> failures(kSessions);
  for (int i = 0; i < kSessions; ++i) {
    threads.emplace_back([this, i, &failure = failures[static_cast<size_t>(i)]] {
      try {
        TTestClient c;
        if (!c.ConnectTcp(Server->TcpPort()) || c.Login() != 0) {
          failure = QStringLiteral("no session");
          return;
        }
        c.Sql(QStringLiteral("SYS"), QStringLiteral("CREATE TABLE #mine (N INTEGER)"));
        for (int k = 0; k < 10; ++k) {
          c.Sql(QStringLiteral("SYS"), QStringLiteral("INSERT INTO #mine VALUES (%1);"
                                                      "INSERT INTO ServerHistory (Line) VALUES ('s%1')")
                                           .arg(i));
        }
        const auto rows = c.Rows(QStringLiteral("SYS"), QStringLiteral("SELECT N FROM #mine"));
        if (rows.size() != 10) failure = QStringLiteral("%1 rows").arg(rows.size());
        for (const nx::TRow &r : rows)
          if (r[0].Int != i) failure = QStringLiteral("foreign row %1").arg(r[0].Int);
      } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
      }
    });
  }
  for (std::thread &t : threads) t.join();
  for (size_t i = 0; i < failures.size(); ++i)
    EXPECT_TRUE(failures[i].isEmpty()) << i << ": " << failures[i].toStdString();
  auto c = Connect();
  EXPECT_EQ(c->Rows(QStringLiteral("SYS"), QStringLiteral("SELECT * FROM ServerHistory")).size(),
            kSessions * 10);
}

// While another connection holds the shared database's write lock, a batch that writes only the session's
// own tables goes through at once; a write to a shared table still waits for the lock (and here gives up).
class ShortBusyServer : public ServerFixture {
 protected:
  void Configure(TServerSettings &settings) override { settings.BusyTimeoutMs = 200; }
};

TEST_F(ShortBusyServer, SessionTablesDoNotQueueBehindAWriterOfSharedTables) {
  auto c = Connect();
  TSqliteDb other;
  other.Open(QDir(Server->Settings().DataFolder).filePath(QStringLiteral("SYS.db")), 0, false);
  other.Exec(QStringLiteral("BEGIN IMMEDIATE"));
  const QString sessionBatch = QStringLiteral(
      "DROP TABLE IF EXISTS ##recent_client_files;\n"
      "CREATE TABLE ##recent_client_files (FileName VARCHAR(40) NOT NULL PRIMARY KEY, FileDate INTEGER);\n"
      "INSERT INTO ##recent_client_files (FileName, FileDate) VALUES ('A.DLL', 1), ('B.DLL', 2);\n"
      "SELECT FileName INTO #FT1 FROM ##recent_client_files;\n"
      "CREATE INDEX ix ON #FT1 (FileName);\n"
      "UPDATE #FT1 SET FileName = 'C.DLL' WHERE FileName = 'B.DLL';\n"
      "DELETE FROM #FT1 WHERE FileName = 'A.DLL';\n"
      "SELECT FileName FROM #FT1");
  const auto reply = c->Sql(QStringLiteral("SYS"), sessionBatch);
  ASSERT_TRUE(reply.HasResult);
  ASSERT_EQ(reply.Cursor.RecordCount, 1);
  EXPECT_EQ(reply.Cursor.Rows[0][0].Text, QStringLiteral("C.DLL"));
  for (const char *shared : {"CREATE TABLE Shared (A INTEGER)",
                             "SELECT FileName INTO #FT2 FROM ##recent_client_files; "
                             "INSERT INTO ~client_install_image (FileName) VALUES ('X')"}) {
    SCOPED_TRACE(shared);
    const nx::TFrame f = c->Request(
        nx::msg::SqlExecute,
        nx::TSqlExecuteRequest{QStringLiteral("SYS"), QString::fromLatin1(shared), false}.Encode());
    EXPECT_NE(f.Header.ErrorCode, 0);
  }
  other.Exec(QStringLiteral("ROLLBACK"));
  EXPECT_FALSE(c->Sql(QStringLiteral("SYS"), QStringLiteral("CREATE TABLE Shared (A INTEGER)")).HasResult);
}

TEST_F(ServerFixture, LocalSocketServesTheSameProtocol) {
  EXPECT_TRUE(Server->LocalSocketPath().endsWith(QLatin1String("/run/zeltdb3/ZELTDB3-TEST")));
  // Every local account may connect: the socket file is open to all, and nothing is left beside it.
  const QFileInfo socketFile(Server->LocalSocketPath());
  EXPECT_TRUE(socketFile.permissions().testFlags(QFileDevice::ReadOther | QFileDevice::WriteOther));
  EXPECT_EQ(socketFile.dir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
            QStringList{socketFile.fileName()});
  TTestClient c;
  ASSERT_TRUE(c.ConnectLocal(Server->LocalSocketPath()));
  ASSERT_EQ(c.Login(), 0);
  const double now = nx::DecodeDateTimeBody(c.Call(nx::msg::ServerDateTime));
  EXPECT_NEAR(now, NowAsDateTime(), 1.0 / 24);
  EXPECT_TRUE(c.Call(nx::msg::Heartbeat).isEmpty());

  // A second server of the same name does not take the socket of a running one.
  TServerSettings same = TestServerSettings();
  TZeltDBServer second(same);
  QString error;
  EXPECT_FALSE(second.Start(error));
  EXPECT_TRUE(error.contains(QLatin1String("already running")));
}

TEST_F(ServerFixture, StoppingTheServerTellsTheClients) {
  auto c = Connect();
  Server->Stop();
  ASSERT_TRUE(c->WaitPush());
  EXPECT_EQ(c->Pushes[0].Header.MessageId, nx::msg::ServerShutdown);
  EXPECT_TRUE(c->WaitClosed());
}

TEST(DiscoveryTest, TwoServersAnswerOneBroadcastQuery) {
  TServerSettings one = TestServerSettings(QStringLiteral("ONE"));
  one.Discovery = true;
  TZeltDBServer first(one);
  QString error;
  ASSERT_TRUE(first.Start(error)) << error.toStdString();
  TServerSettings two = TestServerSettings(QStringLiteral("Two"));
  two.Discovery = true;
  two.DiscoveryPort = first.DiscoveryPort();
  TZeltDBServer second(two);
  ASSERT_TRUE(second.Start(error)) << error.toStdString();

  // Both send on loopback straight away: no proxy the system names is asked (nor its lookup thread run).
  QUdpSocket client;
  client.setProxy(QNetworkProxy::NoProxy);
  ASSERT_TRUE(client.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0));
  QUdpSocket noise;  // a foreign datagram first: the servers ignore it
  noise.setProxy(QNetworkProxy::NoProxy);
  noise.writeDatagram(QByteArray("hello"), QHostAddress(QStringLiteral("127.255.255.255")),
                      first.DiscoveryPort());
  client.writeDatagram(nx::TDiscoveryQuery{4711}.Encode(), QHostAddress(QStringLiteral("127.255.255.255")),
                       first.DiscoveryPort());
  QMap<QString, quint16> answers;
  while (answers.size() < 2 && client.waitForReadyRead(10000)) {
    while (client.hasPendingDatagrams()) {
      QByteArray data(static_cast<int>(client.pendingDatagramSize()), '\0');
      QHostAddress from;
      client.readDatagram(data.data(), data.size(), &from);
      const auto answer = nx::TDiscoveryAnswer::Decode(data);
      ASSERT_TRUE(answer.has_value());
      EXPECT_EQ(answer->Nonce, 4711u);
      EXPECT_EQ(from.toIPv4Address(), QHostAddress(QStringLiteral("127.0.0.1")).toIPv4Address());
      answers[answer->ServerName] = answer->Port;
    }
  }
  EXPECT_EQ(answers.value(QStringLiteral("ZELTDB3-ONE")), first.TcpPort());
  EXPECT_EQ(answers.value(QStringLiteral("ZELTDB3-Two")), second.TcpPort());
}

namespace {

// A stand-in secured transport: carries each frame XOR-scrambled inside a frame with id 0xFFFF.
class TXorWrapper : public TnxFrameWrapper {
 public:
  static QByteArray Scramble(QByteArray b) {
    for (char &c : b) c = static_cast<char>(c ^ 0x5A);
    return b;
  }
  bool Unwrap(const nx::TFrame &outer, QList<nx::TFrame> &inner, QList<nx::TFrame> &) override {
    if (outer.Header.MessageId != 0xFFFF) return false;
    nx::TFrameReader reader;
    reader.Feed(Scramble(outer.Body));
    nx::TFrame f;
    while (reader.Next(f) == nx::TFrameReader::TResult::Frame) inner.append(f);
    return true;
  }
  nx::TFrame Wrap(const nx::TFrame &inner) override {
    nx::TFrame outer;
    outer.Header = nx::TFrameHeader{0, 0xFFFF, 0, inner.Header.RequestNo, 0, nx::TMessageKind::Reply};
    outer.Body = Scramble(nx::EncodeFrame(inner));
    return outer;
  }
};

// A transport whose reading of a frame fails with an exception of the standard library.
class TThrowingWrapper : public TnxFrameWrapper {
 public:
  explicit TThrowingWrapper(std::function<void()> fail) : FFail(std::move(fail)) {}
  bool Unwrap(const nx::TFrame &, QList<nx::TFrame> &, QList<nx::TFrame> &) override {
    FFail();
    return true;
  }
  nx::TFrame Wrap(const nx::TFrame &inner) override { return inner; }

 private:
  std::function<void()> FFail;
};

}  // namespace

// An exception of the standard library out of a connection's work ends that connection alone, with a line
// that names it; the server serves the next one.
TEST(SecuredHookTest, AStandardExceptionInAConnectionsWorkEndsOnlyThatConnection) {
  const struct {
    const char *Name;
    std::function<void()> Fail;
    const char *Logged;
  } cases[] = {
      {"out_of_range", [] { (void)std::vector<int>().at(3); }, "vector::_M_range_check"},
      {"bad_alloc", [] { throw std::bad_alloc(); }, "std::bad_alloc"},
      {"runtime_error", [] { throw std::runtime_error("the pieces do not add up"); },
       "the pieces do not add up"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    TLogCapture log;
    TServerSettings settings = TestServerSettings();
    settings.SecuredMethods = QStringLiteral("+THROW;+UU;");
    TZeltDBServer server(settings);
    server.RegisterSecuredMethod(QStringLiteral("THROW"),
                                 [fail = c.Fail] { return std::make_shared<TThrowingWrapper>(fail); });
    QString error;
    ASSERT_TRUE(server.Start(error)) << error.toStdString();
    TTestClient session;
    ASSERT_TRUE(session.ConnectTcp(server.TcpPort()));
    ASSERT_EQ(session.Login(), 0);
    TTestClient failing;
    ASSERT_TRUE(failing.ConnectTcp(server.TcpPort()));
    ASSERT_EQ(failing.Login(QStringLiteral("SecuredUserUQ"), QStringLiteral("THROW")), 0);
    failing.SendRaw(nx::EncodeFrame(nx::TFrameHeader{0, 0xFFFF, 0, 2, 0, nx::TMessageKind::Request}, "x"));
    EXPECT_TRUE(failing.WaitClosed(10000));
    EXPECT_FALSE(
        log.WaitFor({QStringLiteral("closing the connection from 127.0.0.1 after a failure in its work"),
                     QLatin1String(c.Logged)},
                    5000)
            .isEmpty());
    // The session from before goes on, and a new one is served.
    EXPECT_NO_THROW(session.Call(nx::msg::ServerDateTime));
    EXPECT_TRUE(LoginSucceedsWithin(server.TcpPort()));
    server.Stop();
  }
}

TEST(SecuredHookTest, AWrapperTakesTheConnectionOverAfterTheRoutingLogin) {
  TServerSettings settings = TestServerSettings();
  settings.SecuredMethods = QStringLiteral("+XOR;+UU;");
  TZeltDBServer server(settings);
  server.RegisterSecuredMethod(QStringLiteral("XOR"), [] { return std::make_unique<TXorWrapper>(); });
  QString error;
  ASSERT_TRUE(server.Start(error)) << error.toStdString();

  TTestClient c;
  ASSERT_TRUE(c.ConnectTcp(server.TcpPort()));
  const nx::TFrame routed =
      c.Request(nx::msg::Login,
                nx::TLoginRequest{QStringLiteral("SecuredUserUQ"), QStringLiteral("XOR"), 47505, 0}.Encode());
  ASSERT_EQ(routed.Header.ErrorCode, 0);
  EXPECT_EQ(routed.Header.SessionId, 0u);

  auto wrappedCall = [&c](uint32_t id, uint32_t session, uint32_t no, const QByteArray &body) {
    const QByteArray inner =
        nx::EncodeFrame(nx::TFrameHeader{0, id, session, no, 0, nx::TMessageKind::Request}, body);
    c.SendRaw(nx::EncodeFrame(nx::TFrameHeader{0, 0xFFFF, 0, no, 0, nx::TMessageKind::Request},
                              TXorWrapper::Scramble(inner)));
    const auto outer = c.ReadFrame();
    EXPECT_TRUE(outer.has_value());
    nx::TFrameReader reader;
    reader.Feed(TXorWrapper::Scramble(outer ? outer->Body : QByteArray()));
    nx::TFrame reply;
    EXPECT_EQ(reader.Next(reply), nx::TFrameReader::TResult::Frame);
    return reply;
  };
  const nx::TFrame login =
      wrappedCall(nx::msg::Login, 0, 2,
                  nx::TLoginRequest{QStringLiteral("tester"), QStringLiteral("secret"), 47505, 0}.Encode());
  ASSERT_EQ(login.Header.ErrorCode, 0);
  ASSERT_NE(login.Header.SessionId, 0u);
  const nx::TFrame sql = wrappedCall(
      nx::msg::SqlExecute, login.Header.SessionId, 3,
      nx::TSqlExecuteRequest{QStringLiteral("SYS"), QStringLiteral("SELECT 6*7"), false}.Encode());
  ASSERT_EQ(sql.Header.ErrorCode, 0);
  EXPECT_EQ(nx::TSqlExecuteReply::Decode(sql.Body).Cursor.Rows[0][0].Int, 42);
}
