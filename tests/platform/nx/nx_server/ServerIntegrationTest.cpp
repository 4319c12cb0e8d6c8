// The client components against ZeltDBServer started in-process on 127.0.0.1 with ephemeral ports:
// login, aliases, SQL batches, live result sets, tables, BLOB streaming, relay messages, server
// information, discovery, local sockets and a server that goes away.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDateTime>
#include <QThread>

#include "NxTestSupport.h"
#include "TestSupport.h"
#include "ZeltDBServer/ZeltDBServer.h"
#include "nx/nxDB.h"
#include "nx/nxPlugins.h"

using nxtest::WaitFor;

namespace {

// One server for a test, and a client stack on it: transport, command handler, engine and session.
class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings = DefaultServerSettings();
    settings.Name = QStringLiteral("TEST");
    settings.ListenAddress = QStringLiteral("127.0.0.1");
    settings.Port = 0;
    settings.DiscoveryAddress = QStringLiteral("127.0.0.1");
    settings.DiscoveryPort = 0;
    settings.DataFolder = testsupport::MakeTempFolder(QStringLiteral("data"));
    server = std::make_unique<TZeltDBServer>(settings);
    QString error;
    ASSERT_TRUE(server->Start(error)) << error.toStdString();
  }
  void TearDown() override {
    sessions.clear();
    engines.clear();
    transports.clear();
    if (server) server->Stop();
  }

  // A started session on its own TCP connection.
  TnxSession &Login() {
    auto transport = std::make_unique<TnxWinsockTransport>();
    transport->SetServerNameRuntime(QStringLiteral("ZELTDB3-TEST@127.0.0.1:%1").arg(server->TcpPort()));
    transport->SetCommandHandler(&handler);
    transport->OnConnectionLost = [this](TnxBaseTransport *, uint32_t) { lost.fetch_add(1); };
    auto engine = std::make_unique<TnxRemoteServerEngine>();
    engine->SetTransport(transport.get());
    auto session = std::make_unique<TnxSession>();
    session->SetServerEngine(engine.get());
    session->SetUserName(settings.UserName);
    session->SetPassword(settings.Password);
    session->Open();
    transports.push_back(std::move(transport));
    engines.push_back(std::move(engine));
    sessions.push_back(std::move(session));
    return *sessions.back();
  }

  // A dataset of the session on the alias SYS.
  template <typename T>
  static void OnSys(T &ds, TnxSession &session) {
    ds.SetSession(&session);
    ds.SetAliasName(QStringLiteral("SYS"));
  }

  static QStringList Column(TDataSet &ds, const QString &field) {
    QStringList values;
    for (ds.First(); !ds.Eof(); ds.Next()) values << ds.FieldByName(field)->AsString();
    return values;
  }

  TServerSettings settings;
  std::unique_ptr<TZeltDBServer> server;
  TnxSimpleCommandHandler handler;
  std::atomic<int> lost{0};
  std::vector<std::unique_ptr<TnxBaseTransport>> transports;
  std::vector<std::unique_ptr<TnxRemoteServerEngine>> engines;
  std::vector<std::unique_ptr<TnxSession>> sessions;
};

TEST_F(ServerTest, LoginAliasesAndDatabase) {
  TnxSession &session = Login();
  EXPECT_EQ(session.State(), nxsStarted);
  QStringList aliases;
  session.GetAliasNames(aliases);
  EXPECT_TRUE(aliases.contains(QStringLiteral("SYS"), Qt::CaseInsensitive))
      << aliases.join(',').toStdString();
  EXPECT_TRUE(aliases.contains(QStringLiteral("Client_Home"), Qt::CaseInsensitive));

  TnxDatabase database;
  database.SetSession(&session);
  database.SetAliasName(QStringLiteral("client_home"));
  database.Open();
  EXPECT_TRUE(database.Active());
  // Datasets on the database run in its alias.
  TnxQuery create;
  create.SetDatabase(&database);
  create.SQL() =
      QStringList{QStringLiteral("CREATE TABLE patient_image (id INTEGER PRIMARY KEY, name VARCHAR(20))")};
  create.ExecSQL();
  QStringList tables;
  session.GetTableNames(QStringLiteral("Client_Home"), tables);
  EXPECT_TRUE(tables.contains(QStringLiteral("patient_image"), Qt::CaseInsensitive))
      << tables.join(',').toStdString();
  session.GetTableNames(QStringLiteral("SYS"), tables);
  EXPECT_FALSE(tables.contains(QStringLiteral("patient_image"), Qt::CaseInsensitive));
  TnxTable images;
  images.SetDatabase(&database);
  images.SetTableName(QStringLiteral("patient_image"));
  images.SetIndexFieldNames(QStringLiteral("name"));  // another order than the key's is refused
  EXPECT_THROW(images.Open(), EDatabaseError);
  images.SetIndexFieldNames(QString());
  images.Open();
  EXPECT_EQ(images.RecordCount(), 0);
  // Closing the database closes its datasets; opening one of them opens the database again.
  int afterClose = 0;
  images.AfterClose = [&](TDataSet *) { ++afterClose; };
  database.Close();
  EXPECT_FALSE(images.Active());
  EXPECT_EQ(afterClose, 1);
  images.Open();
  EXPECT_TRUE(database.Active());
  TnxDatabase missing;
  missing.SetSession(&session);
  missing.SetAliasName(QStringLiteral("Client99"));
  try {
    missing.Open();
    FAIL() << "unknown alias opened";
  } catch (const EnxBaseException &e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("12002")));
  }

  // A wrong password: refused with 10036, the session stays closed and no state change is reported.
  TnxWinsockTransport transport;
  transport.SetServerNameRuntime(QStringLiteral("127.0.0.1:%1").arg(server->TcpPort()));
  TnxRemoteServerEngine engine;
  engine.SetTransport(&transport);
  TnxSession wrong;
  wrong.SetServerEngine(&engine);
  wrong.SetUserName(settings.UserName);
  wrong.SetPassword(settings.Password + QStringLiteral("x"));
  QList<TnxState> states;
  wrong.OnStateChanged = [&](TnxSession *s) { states << s->State(); };
  try {
    wrong.Open();
    FAIL() << "wrong password accepted";
  } catch (const EnxBaseException &e) {
    EXPECT_EQ(e.ErrorCode(), 10036) << e.Message().toStdString();
  }
  EXPECT_TRUE(states.isEmpty());

  // Closing reports the stop, then the inactive state; what was open on the session is closed first.
  TnxTable settingsTable;
  OnSys(settingsTable, session);
  settingsTable.SetTableName(QStringLiteral("Zelt_Settings"));
  settingsTable.Open();
  session.OnStateChanged = [&](TnxSession *s) { states << s->State(); };
  session.Close();
  EXPECT_EQ(states, QList<TnxState>({nxsStopped, nxsInactive}));
  EXPECT_FALSE(settingsTable.Active());
  EXPECT_FALSE(images.Active());
  EXPECT_EQ(afterClose, 2);
  EXPECT_FALSE(database.Active());
  EXPECT_THROW(session.GetAliasNames(aliases), EnxBaseException);

  // Opening again reports the start; the session already serves requests inside the handler.
  QStringList inHandler;
  states.clear();
  session.OnStateChanged = [&](TnxSession *s) {
    states << s->State();
    if (s->State() == nxsStarted) s->GetAliasNames(inHandler);
  };
  session.Open();
  EXPECT_EQ(states, QList<TnxState>({nxsStarted}));
  EXPECT_FALSE(inHandler.isEmpty());
  EXPECT_EQ(lost.load(), 0);
}

TEST_F(ServerTest, SqlBatchReturnsTheLastResultSet) {
  TnxSession &session = Login();
  TnxQuery query;
  OnSys(query, session);
  query.SQL() = QStringList{QStringLiteral("CREATE TABLE #t (a INT, b VARCHAR(20), d DATETIME);"),
                            QStringLiteral("INSERT INTO #t VALUES (2, 'zwei', 45352.5);"),
                            QStringLiteral("INSERT INTO #t VALUES (1, 'eins', NULL);"),
                            QStringLiteral("SELECT * FROM #t ORDER BY a")};
  query.Open();
  EXPECT_EQ(query.RecordCount(), 2);
  EXPECT_EQ(Column(query, QStringLiteral("b")),
            QStringList({QStringLiteral("eins"), QStringLiteral("zwei")}));
  query.First();
  EXPECT_EQ(query.FieldByName(QStringLiteral("A"))->AsInteger(), 1);
  EXPECT_TRUE(query.FieldByName(QStringLiteral("d"))->IsNull());
  query.Next();
  EXPECT_DOUBLE_EQ(query.FieldByName(QStringLiteral("d"))->AsDateTime(), 45352.5);
  query.Close();

  // The heartbeat statement runs again and again: its temporary table does not stay behind.
  TnxQuery heartbeat;
  OnSys(heartbeat, session);
  heartbeat.SQL() = QStringList{QStringLiteral("CREATE TABLE #HeartBeatQuery (Dummy INT);"),
                                QStringLiteral("DROP TABLE #HeartBeatQuery;")};
  for (int i = 0; i < 3; ++i) EXPECT_NO_THROW(heartbeat.ExecSQL());

  // An information row, read as the data module reads them: the caption compared upper-cased.
  heartbeat.SQL() = QStringList{QStringLiteral("INSERT INTO \"###Info\" VALUES ('TestCaption', '42')")};
  heartbeat.ExecSQL();
  EXPECT_EQ(heartbeat.RowsAffected(), 1);
  query.SQL() =
      QStringList{QStringLiteral("SELECT Value FROM \"###Info\" WHERE UPPER(Caption) = 'TESTCAPTION'")};
  query.Open();
  ASSERT_EQ(query.RecordCount(), 1);
  EXPECT_EQ(query.FieldByName(QStringLiteral("Value"))->AsString(), QStringLiteral("42"));
  query.Close();

  // Errors: a failing statement rolls back the batch, and a batch without a result set cannot be opened.
  query.SQL() = QStringList{QStringLiteral("SELECT * FROM no_such_table")};
  try {
    query.Open();
    FAIL() << "bad SQL accepted";
  } catch (const EnxBaseException &e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("12001"))) << e.Message().toStdString();
  }
  EXPECT_FALSE(query.Active());
  query.SQL() = QStringList{QStringLiteral("CREATE TABLE #u (a INT)")};
  EXPECT_THROW(query.Open(), EDatabaseError);
  EXPECT_FALSE(query.Active());
}

TEST_F(ServerTest, LiveResultSetTakesAppendedRows) {
  TnxSession &session = Login();
  TnxQuery query;
  OnSys(query, session);
  query.SQL() =
      QStringList{QStringLiteral("DROP TABLE IF EXISTS ##recent_client_files;"),
                  QStringLiteral("CREATE TABLE ##recent_client_files (FileName VARCHAR(40), FileDate INT);")};
  query.ExecSQL();
  query.SetRequestLive(true);
  query.SQL() = QStringList{QStringLiteral("SELECT * FROM ##recent_client_files")};
  query.Open();
  EXPECT_EQ(query.RecordCount(), 0);
  for (const auto &[name, date] : {std::pair{"A.DLL", 100}, std::pair{"B.EXE", 200}}) {
    query.Append();
    query.FieldByName(QStringLiteral("FileName"))->SetAsString(QString::fromLatin1(name));
    query.FieldByName(QStringLiteral("FileDate"))->SetAsInteger(date);
    query.Post();
  }
  EXPECT_EQ(query.RecordCount(), 2);
  query.Close();

  query.SetRequestLive(false);
  query.SQL() =
      QStringList{QStringLiteral("SELECT FileName FROM ##recent_client_files WHERE FileDate > 150")};
  query.Open();
  EXPECT_EQ(Column(query, QStringLiteral("FileName")), QStringList({QStringLiteral("B.EXE")}));
  // A result set that was not asked for live refuses changes; the row stays as it was.
  query.Edit();
  query.FieldByName(QStringLiteral("FileName"))->SetAsString(QStringLiteral("C.EXE"));
  EXPECT_THROW(query.Post(), EDatabaseError);
  query.Cancel();
  EXPECT_EQ(query.FieldByName(QStringLiteral("FileName"))->AsString(), QStringLiteral("B.EXE"));
}

// A result without rows that was not asked for live has no cursor on the server: closing it sends nothing,
// and locating in it asks nothing. One with rows is closed on the server as before.
TEST_F(ServerTest, AResultWithoutRowsIsClosedWithoutAMessage) {
  TnxSession &session = Login();
  transports.back()->SetHeartbeatInterval(0);  // nothing but the test's own messages
  TnxRemoteServerInfoPlugin info;
  info.SetSession(&session);
  info.Open();
  // The messages the server has handled so far, this question included.
  const auto handled = [&info] {
    QStringList stats;
    info.GetStatistics(stats);
    for (const QString &line : stats)
      if (line.startsWith(QStringLiteral("Requests="))) return line.mid(9).toInt();
    ADD_FAILURE() << "no count of requests among " << stats.join(',').toStdString();
    return -1;
  };
  TnxQuery query;
  OnSys(query, session);
  query.SQL() = QStringList{QStringLiteral("CREATE TABLE #t (Name VARCHAR(20), Size INT);"),
                            QStringLiteral("INSERT INTO #t VALUES ('A.DLL', 1);")};
  query.ExecSQL();

  struct TCase {
    const char *sql;
    int records;
    int messages;  // those the server handles from the query's opening to the count after its close
  };
  for (const TCase &c : {TCase{"SELECT * FROM #t WHERE Size > 1", 0, 2},  // the query, the count
                         TCase{"SELECT * FROM #t", 1, 4}}) {  // the query, the locate, the close, the count
    SCOPED_TRACE(c.sql);
    const int before = handled();
    query.SQL() = QStringList{QString::fromLatin1(c.sql)};
    query.Open();
    ASSERT_EQ(query.RecordCount(), c.records);
    EXPECT_EQ(query.Locate(QStringLiteral("Name"), QStringLiteral("A.DLL")), c.records > 0);
    query.Close();
    EXPECT_EQ(handled() - before, c.messages);
  }
}

TEST_F(ServerTest, TableLocateAppendEditPost) {
  TnxSession &session = Login();
  TnxTable table;
  OnSys(table, session);
  table.SetTableName(QStringLiteral("Zelt_Settings"));
  int posts = 0;
  table.BeforePost = [&](TDataSet *ds) {
    ++posts;
    ds->FieldByName(QStringLiteral("Change_BY"))->SetAsString(QStringLiteral("tester [PC1]"));
    if (ds->State() == dsInsert)
      ds->FieldByName(QStringLiteral("Create_BY"))->SetAsString(QStringLiteral("creator"));
  };
  table.Open();
  EXPECT_TRUE(table.Locate(QStringLiteral("computer_name"), QStringLiteral("[Global_Default]")));
  EXPECT_FALSE(table.Locate(QStringLiteral("computer_name"), QStringLiteral("[global_default]")));

  const QString settingsText =
      QStringLiteral("[LogHandler]\r\nLevel=4\r\n[Pfad]\r\nBilder=C:\\Bilder \u00c4\u00d6\u00dc");
  table.Append();
  table.FieldByName(QStringLiteral("computer_name"))->SetAsString(QStringLiteral("PC1"));
  table.FieldByName(QStringLiteral("other_settings"))->SetAsString(settingsText);
  table.Post();
  EXPECT_EQ(posts, 1);

  // A fresh cursor sees the row as stored.
  table.Close();
  table.Open();
  ASSERT_TRUE(table.Locate(QStringLiteral("computer_name"), QStringLiteral("pc1"), loCaseInsensitive));
  EXPECT_EQ(table.FieldByName(QStringLiteral("other_settings"))->AsString(), settingsText);
  EXPECT_EQ(table.FieldByName(QStringLiteral("Create_BY"))->AsString(), QStringLiteral("creator"));

  table.Edit();
  table.FieldByName(QStringLiteral("other_settings"))->SetAsString(QStringLiteral("[LogHandler]\r\nLevel=1"));
  table.FieldByName(QStringLiteral("Create_BY"))->SetAsString(QStringLiteral("creator"));  // unchanged value
  table.Post();
  table.Close();
  table.Open();
  ASSERT_TRUE(table.Locate(QStringLiteral("computer_name"), QStringLiteral("PC1")));
  EXPECT_EQ(table.FieldByName(QStringLiteral("other_settings"))->AsString(),
            QStringLiteral("[LogHandler]\r\nLevel=1"));
  EXPECT_EQ(table.FieldByName(QStringLiteral("Create_BY"))->AsString(), QStringLiteral("creator"));
  EXPECT_EQ(table.FieldByName(QStringLiteral("Change_BY"))->AsString(), QStringLiteral("tester [PC1]"));

  // A settings text beyond the inline limit (a 70000-character line) goes and comes back in pieces.
  const QString longText = QStringLiteral("[Application]\r\nKey=") + QString(70000, QChar(0x00e4));
  table.Edit();
  table.FieldByName(QStringLiteral("other_settings"))->SetAsString(longText);
  table.Post();
  table.Close();
  table.Open();
  ASSERT_TRUE(table.Locate(QStringLiteral("computer_name"), QStringLiteral("PC1")));
  EXPECT_TRUE(table.FieldByName(QStringLiteral("other_settings"))->AsString() == longText);

  // A second row with the same key is refused by the server; the dataset stays in insert mode.
  table.Append();
  table.FieldByName(QStringLiteral("computer_name"))->SetAsString(QStringLiteral("PC1"));
  try {
    table.Post();
    FAIL() << "duplicate key accepted";
  } catch (const EnxBaseException &e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("12004"))) << e.Message().toStdString();
  }
  EXPECT_EQ(table.State(), dsInsert);
  table.Cancel();

  // Delete, and a missing table.
  ASSERT_TRUE(table.Locate(QStringLiteral("computer_name"), QStringLiteral("PC1")));
  const int before = table.RecordCount();
  table.Delete();
  EXPECT_EQ(table.RecordCount(), before - 1);
  table.Close();
  table.SetTableName(QStringLiteral("NoSuchTable"));
  EXPECT_THROW(table.Open(), EnxBaseException);
}

QByteArray Pattern(int size) {
  QByteArray bytes(size, Qt::Uninitialized);
  uint32_t x = 12345;
  for (int i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    bytes[i] = static_cast<char>(x >> 24);
  }
  return bytes;
}

TEST_F(ServerTest, BlobValuesTravelInChunks) {
  TnxSession &session = Login();
  TnxTable table;
  OnSys(table, session);
  table.SetTableName(QStringLiteral("~client_install_image"));
  table.Open();
  const QByteArray big = Pattern(3 * 1024 * 1024 + 17);  // several chunks, not a multiple of one
  const QByteArray small("PK\x03\x04", 4);
  for (const auto &[name, data] : {std::pair{"BIG.EXE", big}, std::pair{"SMALL.DLL", small}}) {
    table.Append();
    table.FieldByName(QStringLiteral("FileName"))->SetAsString(QString::fromLatin1(name));
    table.FieldByName(QStringLiteral("FileDate"))->SetAsInteger(1);
    table.FieldByName(QStringLiteral("FileSize"))->SetAsInteger(static_cast<int>(data.size()));
    static_cast<TBlobField *>(table.FieldByName(QStringLiteral("FileZip")))->SetAsBytes(data);
    table.Post();
  }
  table.Close();

  TnxQuery query;
  OnSys(query, session);
  query.SQL() = QStringList{QStringLiteral("SELECT * FROM \"~client_install_image\" ORDER BY FileName")};
  query.Open();
  ASSERT_EQ(query.RecordCount(), 2);
  auto *zip = static_cast<TBlobField *>(query.FieldByName(QStringLiteral("FileZip")));
  EXPECT_EQ(zip->BlobSize(), big.size());
  TMemoryStream copy;
  zip->SaveToStream(copy);
  ASSERT_EQ(copy.Size(), big.size());
  copy.SetPosition(0);
  EXPECT_TRUE(copy.ReadBytes(copy.Size()) == big);
  auto stream = zip->CreateBlobStream();
  stream->SetPosition(2 * 1024 * 1024 - 3);
  EXPECT_EQ(stream->ReadBytes(10), big.mid(2 * 1024 * 1024 - 3, 10));  // across a chunk border
  // Handed out piece by piece: a chunk at most, as it came from the server (shared with the piece the data
  // set keeps, not copied), up to the end.
  stream->SetPosition(5);
  QByteArray pieces;
  for (QByteArray piece; !(piece = stream->ReadPiece(4 * 1024 * 1024)).isEmpty(); pieces += piece) {
    EXPECT_LE(piece.size(), 1024 * 1024);
    if (piece.size() == 1024 * 1024) {
      EXPECT_FALSE(piece.isDetached());
    }
  }
  EXPECT_TRUE(pieces == big.mid(5));
  EXPECT_EQ(stream->Position(), big.size());
  query.Next();
  EXPECT_EQ(static_cast<TBlobField *>(query.FieldByName(QStringLiteral("FileZip")))->AsBytes(), small);
}

// The pieces of a large value that the client asks for ahead of its reading never outlive a change: after
// the session has changed the value, the rest of it, and any part read again, is the new value. So also when
// the change is sent ahead and finished later.
TEST_F(ServerTest, PiecesOfALargeValueReadAheadGiveWayToAChange) {
  TnxSession &session = Login();
  const struct {
    const char *label;
    bool ahead;
    char digit;  // every byte of the changed value
  } cases[] = {{"executed", false, '1'}, {"sent ahead", true, '2'}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    TnxQuery change;
    OnSys(change, session);
    const auto run = [&] {
      if (!c.ahead) return change.ExecSQL();
      const std::unique_ptr<TnxPendingReply> pending = change.StartExecSQL();
      change.FinishExecSQL(*pending);
    };
    change.SetSQL({QStringLiteral("DROP TABLE IF EXISTS Big;"),
                   QStringLiteral("CREATE TABLE Big (Id INTEGER PRIMARY KEY, Data BLOB);"),
                   QStringLiteral("INSERT INTO Big VALUES (1, zeroblob(5242880))")});
    run();
    EXPECT_EQ(change.RowsAffected(), 1);
    TnxQuery query;
    OnSys(query, session);
    query.SetSQL({QStringLiteral("SELECT Data FROM Big")});
    query.Open();
    auto *field = dynamic_cast<TBlobField *>(query.FieldByName(QStringLiteral("Data")));
    ASSERT_NE(field, nullptr);
    auto stream = field->CreateBlobStream();
    constexpr qsizetype kMiB = 1024 * 1024;
    EXPECT_EQ(stream->ReadBytes(kMiB), QByteArray(kMiB, '\0'));
    // Every byte the digit: the hexadecimal text of 2.5 MiB of zeros with each digit replaced.
    change.SetSQL(
        {QStringLiteral("UPDATE Big SET Data = CAST(replace(hex(zeroblob(2621440)), '0', '%1') AS BLOB)")
             .arg(QLatin1Char(c.digit))});
    run();
    EXPECT_EQ(stream->ReadBytes(kMiB), QByteArray(kMiB, c.digit));
    stream->SetPosition(10);
    EXPECT_EQ(stream->ReadBytes(20), QByteArray(20, c.digit));
    stream->SetPosition(5 * kMiB - 7);
    EXPECT_EQ(stream->ReadBytes(7), QByteArray(7, c.digit));
  }
}

// Statements sent ahead that the server refuses raise its error when they are finished, as ExecSQL would.
TEST_F(ServerTest, StatementsSentAheadRaiseTheServersErrorWhenFinished) {
  TnxQuery change;
  OnSys(change, Login());
  change.SetSQL({QStringLiteral("DELETE FROM no_such_table")});
  const std::unique_ptr<TnxPendingReply> failing = change.StartExecSQL();
  try {
    change.FinishExecSQL(*failing);
    FAIL() << "bad SQL accepted";
  } catch (const EnxBaseException &e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("12001"))) << e.Message().toStdString();
  }
}

// A result larger than one fetch: the dataset holds only the rows around the cursor and fetches the others
// as the cursor reaches them, forwards and backwards, with text keys located by the server.
TEST_F(ServerTest, RowsOfALargeResultComeAsTheCursorReachesThem) {
  TnxSession &session = Login();
  TnxQuery query;
  OnSys(query, session);
  constexpr int kRows = 150;  // 60,000-byte values: a fetch of 4 MiB holds fewer than 70 rows
  QStringList values;
  for (int id = 1; id <= kRows; ++id)
    values << QStringLiteral("(%1, 'ROW%2', CAST(printf('%060000d', %1) AS BLOB))")
                  .arg(id)
                  .arg(id, 3, 10, QLatin1Char('0'));
  query.SQL() = QStringList{
      QStringLiteral("CREATE TABLE BigRows (Id INTEGER PRIMARY KEY, Name VARCHAR(20), Data BLOB);"),
      QStringLiteral("INSERT INTO BigRows VALUES ") + values.join(u',')};
  query.ExecSQL();
  auto expectedData = [](int id) {
    return QByteArray(60000 - QByteArray::number(id).size(), '0') + QByteArray::number(id);
  };

  TnxTable table;
  OnSys(table, session);
  table.SetTableName(QStringLiteral("BigRows"));
  table.Open();
  ASSERT_EQ(table.RecordCount(), kRows);
  auto id = [&table] { return table.FieldByName(QStringLiteral("Id"))->AsInteger(); };
  auto data = [&table] {
    return static_cast<TBlobField *>(table.FieldByName(QStringLiteral("Data")))->AsBytes();
  };
  int expected = 1;
  for (table.First(); !table.Eof(); table.Next(), ++expected) {
    ASSERT_EQ(id(), expected);
    ASSERT_EQ(data(), expectedData(expected));
  }
  EXPECT_EQ(expected, kRows + 1);
  expected = kRows;
  for (table.Last(); !table.Bof(); table.Prior(), --expected) {
    ASSERT_EQ(id(), expected);
    ASSERT_EQ(table.FieldByName(QStringLiteral("Name"))->AsString(),
              QStringLiteral("ROW%1").arg(expected, 3, 10, QLatin1Char('0')));
  }
  EXPECT_EQ(expected, 0);

  const struct {
    const char *field;
    QVariant key;
    TLocateOptions options;
    int recNo;  // 0: not found, the position stays
  } cases[] = {
      {"Name", QStringLiteral("ROW120"), 0, 120},
      {"Name", QStringLiteral("row007"), loCaseInsensitive, 7},
      {"Name", QStringLiteral("row007"), 0, 0},
      {"Name", QStringLiteral("ROW14"), loPartialKey, 140},
      {"Id", 99, 0, 99},
      {"Name", QStringLiteral("ROW999"), 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.key.toString().toStdString());
    table.SetRecNo(3);
    EXPECT_EQ(table.Locate(QString::fromLatin1(c.field), c.key, c.options), c.recNo != 0);
    EXPECT_EQ(table.RecNo(), c.recNo ? c.recNo : 3);
    EXPECT_EQ(id(), table.RecNo());
  }

  // A row changed after the cursor has been far away, and a row deleted: the rows behind it move up with
  // their values.
  ASSERT_TRUE(table.Locate(QStringLiteral("Name"), QStringLiteral("ROW005")));
  table.Last();
  table.First();
  table.SetRecNo(5);
  table.Edit();
  table.FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("FIVE"));
  table.Post();
  table.Last();
  ASSERT_TRUE(table.Locate(QStringLiteral("Name"), QStringLiteral("FIVE")));
  EXPECT_EQ(id(), 5);
  EXPECT_EQ(data(), expectedData(5));
  table.SetRecNo(100);
  table.Delete();
  EXPECT_EQ(table.RecordCount(), kRows - 1);
  EXPECT_EQ(id(), 101);
  EXPECT_EQ(data(), expectedData(101));
  table.Last();
  EXPECT_EQ(id(), kRows);
  table.SetRecNo(100);
  EXPECT_EQ(data(), expectedData(101));
}

// A walk through a result that is not live gets every row once and in order, also where the server sends
// fewer rows than asked (large values). The rows asked for ahead of the walk never outlive a change the
// session makes: after it, every row not loaded before it is read as the change left it, so also when the
// change is sent ahead and finished later.
TEST_F(ServerTest, RowsAskedForAheadOfAWalkGiveWayToAChange) {
  TnxSession &session = Login();
  TnxQuery change;
  OnSys(change, session);
  constexpr int kRows = 160;
  QStringList values;
  for (int id = 1; id <= kRows; ++id)
    values << QStringLiteral("(%1, 'OLD', CAST(printf('%060000d', %1) AS BLOB))").arg(id);
  change.SetSQL({QStringLiteral("CREATE TABLE Walk (Id INTEGER PRIMARY KEY, Name VARCHAR(10), Data BLOB);"),
                 QStringLiteral("INSERT INTO Walk VALUES ") + values.join(u',')});
  change.ExecSQL();

  {
    SCOPED_TRACE("large rows");
    TnxQuery query;
    OnSys(query, session);
    query.SetSQL({QStringLiteral("SELECT Id, Data FROM Walk ORDER BY Id")});
    query.Open();
    int expected = 1;
    for (query.First(); !query.Eof(); query.Next(), ++expected) {
      ASSERT_EQ(query.FieldByName(QStringLiteral("Id"))->AsInteger(), expected);
      const QByteArray data = static_cast<TBlobField *>(query.FieldByName(QStringLiteral("Data")))->AsBytes();
      ASSERT_EQ(data,
                QByteArray(60000 - QByteArray::number(expected).size(), '0') + QByteArray::number(expected));
    }
    EXPECT_EQ(expected, kRows + 1);
  }

  const struct {
    const char *label;
    bool ahead;
    const char *name;
  } cases[] = {{"executed", false, "NEW1"}, {"sent ahead", true, "NEW2"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    TnxQuery query;
    OnSys(query, session);
    query.SetFetchRows(20);
    query.SetSQL({QStringLiteral("SELECT Id, Name FROM Walk ORDER BY Id")});
    query.Open();
    // The first 100 rows come with the result; the walk fetches rows 101-120 and asks for 121-140 ahead.
    for (query.First(); query.RecNo() < 101; query.Next())
      ASSERT_EQ(query.FieldByName(QStringLiteral("Id"))->AsInteger(), query.RecNo());
    ASSERT_EQ(query.FieldByName(QStringLiteral("Id"))->AsInteger(), 101);
    change.SetSQL({QStringLiteral("UPDATE Walk SET Name = '%1'").arg(QLatin1String(c.name))});
    if (c.ahead) {
      const std::unique_ptr<TnxPendingReply> pending = change.StartExecSQL();
      change.FinishExecSQL(*pending);
    } else {
      change.ExecSQL();
    }
    QStringList names;
    for (; !query.Eof(); query.Next()) names << query.FieldByName(QStringLiteral("Name"))->AsString();
    ASSERT_EQ(names.size(), kRows - 100);
    // Rows 101-120 were loaded before the change; every row after them is read as it is now.
    EXPECT_EQ(names.mid(20), QStringList(kRows - 120, QString::fromLatin1(c.name)));
  }
}

TEST_F(ServerTest, RelayMessagesBetweenTwoClients) {
  TnxSession &first = Login();
  TnxSession &second = Login();
  TnxMessageRelayClient a, b;
  a.SetSession(&first);
  a.SetDescription(QStringLiteral("anna@PC1@Viewer"));
  b.SetSession(&second);
  b.SetDescription(QStringLiteral("bert@PC2@ClientSetup"));
  QList<TnxRelayMessage> toA, toB;
  bool onUiThread = true;
  a.OnMessageReceived = [&](TnxMessageRelayClient *, const TnxRelayMessage &m) {
    onUiThread = onUiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    toA << m;
  };
  b.OnMessageReceived = [&](TnxMessageRelayClient *, const TnxRelayMessage &m) {
    onUiThread = onUiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    toB << m;
  };
  a.Open();
  b.Open();

  // Registration order, the server's own module first.
  const QList<TnxRelayClientInfo> clients = a.GetRegisteredClients();
  ASSERT_EQ(clients.size(), 3);
  EXPECT_TRUE(clients[0].Description.toUpper().contains(QStringLiteral("*ADMIN* ")));
  EXPECT_EQ(clients[1].ClientId, a.ClientId());
  EXPECT_EQ(clients[1].Description, QStringLiteral("anna@PC1@Viewer"));
  EXPECT_EQ(clients[2].ClientId, b.ClientId());

  a.SendMessage(b.ClientId(), QStringLiteral("Hallo \u00dcbung"), QByteArray(1, '\0'));
  ASSERT_TRUE(WaitFor([&] { return toB.size() == 1; }));
  EXPECT_EQ(toB[0].From, a.ClientId());
  EXPECT_EQ(toB[0].Text, QStringLiteral("Hallo \u00dcbung"));
  EXPECT_EQ(toB[0].Data, QByteArray(1, '\0'));

  EXPECT_GE(b.BroadcastMessage(QStringLiteral("alle"), QByteArray(1, '\3')), 2);
  ASSERT_TRUE(WaitFor([&] { return toA.size() == 1; }));
  EXPECT_EQ(toA[0].Text, QStringLiteral("alle"));
  EXPECT_TRUE(toA[0].To.isNull());
  QCoreApplication::processEvents();
  EXPECT_EQ(toB.size(), 1);  // the sender does not get its own broadcast
  EXPECT_TRUE(onUiThread);

  // A promiscuous client also sees what others send to each other; a plain one does not.
  TnxSession &third = Login();
  TnxMessageRelayClient watcher;
  watcher.SetSession(&third);
  watcher.SetPromiscuous(true);
  QList<TnxRelayMessage> seen;
  watcher.OnMessageReceived = [&](TnxMessageRelayClient *, const TnxRelayMessage &m) { seen << m; };
  watcher.Open();
  a.SendMessage(b.ClientId(), QStringLiteral("unter uns"), QByteArray(1, '\0'));
  ASSERT_TRUE(WaitFor([&] { return toB.size() == 2 && seen.size() == 1; }));
  EXPECT_EQ(seen[0].To, b.ClientId());
  EXPECT_EQ(seen[0].Text, QStringLiteral("unter uns"));
  EXPECT_EQ(toA.size(), 1);
  watcher.Close();
  toB.removeLast();

  try {
    a.SendMessage(QUuid::createUuid(), QStringLiteral("x"), QByteArray(1, '\0'));
    FAIL() << "unknown recipient accepted";
  } catch (const EnxBaseException &e) {
    EXPECT_EQ(e.ErrorCode(), 12005);
  }

  // After closing, a client is no longer listed and gets nothing more.
  b.Close();
  EXPECT_EQ(a.GetRegisteredClients().size(), 2);
  a.BroadcastMessage(QStringLiteral("nach"), QByteArray(1, '\0'));
  QCoreApplication::processEvents();
  EXPECT_EQ(toB.size(), 1);

  // The session ends and starts again: the client registers anew under the new session.
  b.Open();
  second.Close();
  EXPECT_FALSE(b.Active());
  second.Open();
  b.Open();
  EXPECT_TRUE(b.Active());
  a.SendMessage(b.ClientId(), QStringLiteral("wieder da"), QByteArray(1, '\0'));
  ASSERT_TRUE(WaitFor([&] { return toB.size() == 2; }));
  EXPECT_EQ(toB[1].Text, QStringLiteral("wieder da"));
  b.Close();

  // A client freed while a message for it is on its way: the message is dropped, nothing is touched.
  int late = 0;
  auto c = std::make_unique<TnxMessageRelayClient>();
  c->SetSession(&second);
  c->OnMessageReceived = [&](TnxMessageRelayClient *, const TnxRelayMessage &) { ++late; };
  c->Open();
  const QUuid cId = c->ClientId();
  for (int i = 0; i < 20; ++i) a.SendMessage(cId, QStringLiteral("spaet"), QByteArray(1, '\0'));
  c.reset();
  QCoreApplication::processEvents();
  EXPECT_EQ(late, 0);
  EXPECT_EQ(a.GetRegisteredClients().size(), 2);  // unregistered when freed
}

TEST_F(ServerTest, ServerInformation) {
  TnxRemoteServerInfoPlugin info;
  EXPECT_THROW(info.Open(), EnxBaseException);  // no session yet
  TnxSession &session = Login();
  info.SetSession(&session);
  info.Open();
  EXPECT_EQ(info.State(), nxsStarted);
  const QDateTime local = QDateTime::currentDateTime();
  const double now =
      static_cast<double>(QDateTime(QDate(1899, 12, 30), QTime(0, 0)).msecsTo(local)) / 86400000.0;
  EXPECT_NEAR(info.GetServerDateTime(), now, 1.0 / 24 / 60);  // the same clock, well within a minute
  QStringList stats;
  info.GetStatistics(stats);
  EXPECT_TRUE(stats.contains(QStringLiteral("ServerName=ZELTDB3-TEST"))) << stats.join(',').toStdString();
  session.Close();
  EXPECT_EQ(info.State(), nxsInactive);
}

TEST_F(ServerTest, DiscoveryAndLocalSocketsOnThisComputer) {
  TnxWinsockTransport tcp;
  tcp.SetBroadcastAddress(QStringLiteral("127.0.0.1"));
  tcp.SetDiscoveryPort(server->DiscoveryPort());
  QStringList names;
  tcp.GetServerNames(names, 500);
  ASSERT_EQ(names, QStringList({QStringLiteral("ZELTDB3-TEST@127.0.0.1")}));
  QStringList stats;
  tcp.SetServerNameRuntime(names.first());  // the port comes from the answer
  tcp.GetStatsValues(stats);
  EXPECT_TRUE(stats.contains(QStringLiteral("ServerName=ZELTDB3-TEST")));

  TnxNamedPipeTransport pipe;
  pipe.GetServerNames(names, 500);
  ASSERT_EQ(names.size(), 1);
  EXPECT_TRUE(names.first().startsWith(QStringLiteral("ZELTDB3-TEST@")));
  pipe.SetServerNameRuntime(names.first());
  TnxRemoteServerEngine engine;
  engine.SetTransport(&pipe);
  TnxSession session;
  session.SetServerEngine(&engine);
  session.SetUserName(settings.UserName);
  session.SetPassword(settings.Password);
  session.Open();
  QStringList aliases;
  session.GetAliasNames(aliases);
  EXPECT_FALSE(aliases.isEmpty());
}

TEST_F(ServerTest, OwnerFreesOpenComponentsInAnyOrder) {
  // Like the data module: one owner holds every component; freeing it while all are open is clean.
  TnxWinsockTransport transport;
  transport.SetServerNameRuntime(QStringLiteral("127.0.0.1:%1").arg(server->TcpPort()));
  transport.SetCommandHandler(&handler);
  auto module = std::make_unique<TComponent>();
  auto *engine = new TnxRemoteServerEngine(module.get());
  engine->SetTransport(&transport);
  auto *session = new TnxSession(module.get());
  session->SetName(QStringLiteral("BaseSession"));
  session->SetServerEngine(engine);
  session->SetUserName(settings.UserName);
  session->SetPassword(settings.Password);
  auto *table = new TnxTable(module.get());
  table->SetSession(session);
  table->SetAliasName(QStringLiteral("SYS"));
  table->SetTableName(QStringLiteral("Zelt_Settings"));
  auto *relay = new TnxMessageRelayClient(module.get());
  relay->SetSession(session);
  session->Open();
  table->Open();
  relay->Open();
  EXPECT_EQ(module->FindComponent(QStringLiteral("basesession")), session);
  module.reset();
  // The server has forgotten the relay client and the session; a new session works.
  TnxSession &other = Login();
  TnxMessageRelayClient probe;
  probe.SetSession(&other);
  EXPECT_EQ(probe.GetRegisteredClients().size(), 1);  // the server's own module only
}

TEST_F(ServerTest, StoppedServerIsALostConnection) {
  TnxSession &session = Login();
  TnxQuery query;
  OnSys(query, session);
  query.SQL() = QStringList{QStringLiteral("SELECT 1 AS x")};
  query.Open();
  query.Close();
  server->Stop();
  ASSERT_TRUE(WaitFor([&] { return lost.load() == 1; }));
  EXPECT_TRUE(transports.front()->IsConnectionLost(session.SessionId()));
  try {
    query.Open();
    FAIL() << "query ran without a server";
  } catch (const EnxBaseException &e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("11276")));
  }
  server.reset();
}

}  // namespace
