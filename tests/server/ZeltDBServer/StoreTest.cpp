// The statement and transaction helpers every request goes through, on an in-memory database: a bind that
// fails throws instead of leaving the parameter NULL, blob literals are stored or refused as SQLite stores
// or refuses them, a COMMIT that fails is rolled back and reported, and a rollback that fails is logged.
// Then the database files the server makes: a dropped session table, and a large value read from them.
#include <sqlite3.h>
#include <QStringList>
#include <functional>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "ZeltDBServer/ServerStore.h"

namespace {

class Store : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    Exec("PRAGMA foreign_keys = ON");
  }
  void TearDown() override { sqlite3_close(db); }
  void Exec(const char *sql) {
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  }
  int64_t Count(const char *table) {
    TStatement count(db, QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table)));
    EXPECT_TRUE(count.Step());
    return count.Int64(0);
  }
  sqlite3 *db = nullptr;
};

// The messages of the calling thread while it lives.
class TCapturedMessages {
 public:
  TCapturedMessages() { FPrevious = qInstallMessageHandler(&Handler); }
  ~TCapturedMessages() { qInstallMessageHandler(FPrevious); }
  static QStringList &Lines() {
    static QStringList lines;
    return lines;
  }

 private:
  static void Handler(QtMsgType, const QMessageLogContext &, const QString &text) { Lines().append(text); }
  QtMessageHandler FPrevious;
};

}  // namespace

// A bind at an index the statement lacks: each kind of value reaches SQLite and its refusal is thrown.
TEST_F(Store, EveryBindThatSQLiteRefusesThrows) {
  Exec("CREATE TABLE T (A, B)");
  const std::pair<const char *, std::function<void(TStatement &)>> binds[] = {
      {"null", [](TStatement &s) { s.Bind(3, nx::TValue::Null()); }},
      {"int32", [](TStatement &s) { s.Bind(3, nx::TValue::FromInt32(7)); }},
      {"int64", [](TStatement &s) { s.BindInt64(3, 7); }},
      {"double", [](TStatement &s) { s.Bind(3, nx::TValue::FromDouble(1.5)); }},
      {"date", [](TStatement &s) { s.Bind(3, nx::TValue::FromDateTime(45000.25)); }},
      {"text", [](TStatement &s) { s.BindText(3, QStringLiteral("text")); }},
      {"guid", [](TStatement &s) { s.Bind(3, nx::TValue::FromGuid(QUuid::createUuid())); }},
      {"blob", [](TStatement &s) { s.Bind(3, nx::TValue::FromBytes(QByteArray("\x01\x02", 2))); }},
      {"zero blob", [](TStatement &s) { s.BindZeroBlob(3, 16); }},
  };
  for (const auto &[kind, bindIt] : binds) {
    TStatement insert(db, QStringLiteral("INSERT INTO T (A, B) VALUES (?1, ?2)"));
    try {
      bindIt(insert);
      ADD_FAILURE() << kind << ": the bind at index 3 of 2 was taken";
    } catch (const nx::EProtocolError &e) {
      EXPECT_EQ(e.ErrorCode(), nx::err::SqlError) << kind;
      EXPECT_TRUE(e.Text().startsWith(QStringLiteral("Writing table \"T\"")))
          << kind << ": " << e.Text().toStdString();
    }
  }
  EXPECT_EQ(Count("T"), 0);
}

// A statement's blob literals give the values SQLite gives them, and one SQLite refuses is refused: each
// statement runs through TStatement on one database and as plain SQL through SQLite on another, and the
// two tables must end the same. The literals are long enough to be bound unless said otherwise, and their
// 132 digits pass the sixteen that are read at a time.
TEST_F(Store, BlobLiteralsAreStoredOrRefusedAsSQLiteReadsThem) {
  const QString digits = QStringLiteral("00112233445566778899aabbccddeeffAABBCCDDEEFF").repeated(3);
  const QString other = QStringLiteral("0f1e2d3c4b5a69788796a5b4c3d2e1f0").repeated(4);
  const auto spoilt = [&](qsizetype at, QChar c) {
    QString text = digits;
    text[at] = c;
    return text;
  };
  const auto insertA = [](const QString &literal) {
    return QStringLiteral("INSERT INTO T (A) VALUES (X'%1')").arg(literal);
  };
  const struct {
    const char *label;
    QString sql;  // statements are parted by "; "
    int largestValue = 1000000000;
  } cases[] = {
      {"one literal, both cases", insertA(digits)},
      {"a lower-case x and two rows",
       QStringLiteral("INSERT INTO T (A, B) VALUES (x'%1', 1), (X'%2', x'%1')").arg(digits, other)},
      {"a short literal stays text",
       QStringLiteral("INSERT INTO T (A, B) VALUES (X'0aFF', X'%1')").arg(digits)},
      {"an empty literal", QStringLiteral("INSERT INTO T (A, B) VALUES (X'', X'%1')").arg(digits)},
      {"replace and update", QStringLiteral("REPLACE INTO T (rowid, A) VALUES (1, X'%1'); "
                                            "UPDATE T SET B = X'%2' WHERE rowid = 1")
                                 .arg(digits, other)},
      // The quoted names are one name, and stay so.
      {"in a string, quoted names and comments",
       QStringLiteral("INSERT INTO T (A, B) /* X'%1' */ SELECT 'X''%1''', [X'%1'] || `X'%1`` ` "
                      "FROM (SELECT 5 AS \"X'%1'\", 6 AS `X'%1`` `) -- X'%1'\n")
           .arg(digits)},
      {"after a word ending in x", QStringLiteral("INSERT INTO T (A) SELECT max'%1'").arg(digits)},
      {"a number right after it", QStringLiteral("INSERT INTO T (A) VALUES (X'%1'5)").arg(digits)},
      {"in a statement that makes a table",
       QStringLiteral("CREATE TABLE U (C DEFAULT X'%1'); INSERT INTO U DEFAULT VALUES; "
                      "INSERT INTO T (A) SELECT C FROM U")
           .arg(digits)},
      {"an odd count of digits", insertA(digits.mid(1))},
      {"no digit at the start", insertA(spoilt(0, QLatin1Char('g')))},
      {"no digit within the first sixteen", insertA(spoilt(9, QLatin1Char(' ')))},
      {"no digit near the end", insertA(spoilt(129, QLatin1Char('G')))},
      // Characters whose low byte is a digit or one of the letters.
      {"a letter beyond ASCII", insertA(spoilt(20, QChar(0x0141)))},
      {"a digit beyond ASCII", insertA(spoilt(131, QChar(0x0663)))},
      {"a full-width digit", insertA(spoilt(40, QChar(0xFF11)))},
      {"an unterminated literal", QStringLiteral("INSERT INTO T (A) VALUES (X'%1").arg(digits)},
      {"larger than a value may be", insertA(digits), 50},
  };
  sqlite3 *plain = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &plain), SQLITE_OK);
  const auto rows = [](sqlite3 *in) {
    QStringList out;
    TStatement all(in, QStringLiteral("SELECT quote(A) || ' ' || quote(B) FROM T ORDER BY rowid"));
    while (all.Step()) out << all.Text(0);
    return out;
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    for (sqlite3 *d : {db, plain}) {
      ASSERT_EQ(sqlite3_exec(d, "DROP TABLE IF EXISTS T; DROP TABLE IF EXISTS U; CREATE TABLE T (A, B)",
                             nullptr, nullptr, nullptr),
                SQLITE_OK);
      sqlite3_limit(d, SQLITE_LIMIT_LENGTH, c.largestValue);
    }
    QString error;
    try {
      for (const QString &one : c.sql.split(QStringLiteral("; "))) {
        TStatement statement(db, one);
        while (statement.Step()) {
        }
      }
    } catch (const nx::EProtocolError &e) {
      error = e.Text();
    }
    char *message = nullptr;
    const int rc = sqlite3_exec(plain, c.sql.toUtf8().constData(), nullptr, nullptr, &message);
    const QString plainError = message ? QString::fromUtf8(message) : QString();
    sqlite3_free(message);
    EXPECT_EQ(error.isEmpty(), rc == SQLITE_OK) << error.toStdString() << " / " << plainError.toStdString();
    EXPECT_EQ(rows(db), rows(plain));
  }
  sqlite3_close(plain);
}

// Literals up to the most parameters a statement may have are bound and the others stay text; a statement
// with parameters of its own keeps its literals, and its parameters are where the caller binds them.
TEST_F(Store, BlobLiteralsLeaveTheStatementsOwnParametersAndLimitsAsTheyAre) {
  Exec("CREATE TABLE T (A, B, C)");
  const QString digits = QStringLiteral("0123456789abcdef").repeated(8);  // 64 bytes
  const QByteArray bytes = QByteArray::fromHex(digits.toLatin1());
  const auto blob = [](TStatement &s, int col) {
    return QByteArray(static_cast<const char *>(sqlite3_column_blob(s.Handle(), col)),
                      sqlite3_column_bytes(s.Handle(), col));
  };
  const int parameters = sqlite3_limit(db, SQLITE_LIMIT_VARIABLE_NUMBER, 2);
  {
    TStatement insert(db, QStringLiteral("INSERT INTO T VALUES (X'%1', X'%1', X'%1')").arg(digits));
    EXPECT_FALSE(insert.Step());
  }
  sqlite3_limit(db, SQLITE_LIMIT_VARIABLE_NUMBER, parameters);
  {
    TStatement insert(db, QStringLiteral("INSERT INTO T VALUES (X'%1', ?1, X'%1')").arg(digits));
    insert.BindText(1, QStringLiteral("own"));
    EXPECT_FALSE(insert.Step());
  }
  TStatement read(db, QStringLiteral("SELECT A, B, C FROM T ORDER BY rowid"));
  ASSERT_TRUE(read.Step());
  for (int col = 0; col < 3; ++col) EXPECT_EQ(blob(read, col), bytes) << col;
  ASSERT_TRUE(read.Step());
  EXPECT_EQ(blob(read, 0), bytes);
  EXPECT_EQ(read.Text(1), QStringLiteral("own"));
  EXPECT_EQ(blob(read, 2), bytes);
  EXPECT_FALSE(read.Step());
}

// A deferred foreign key is checked by COMMIT itself: the commit fails, nothing is stored, the transaction
// is ended and the tables written are named.
TEST_F(Store, ACommitThatFailsIsRolledBackAndNamesTheTablesWritten) {
  Exec("CREATE TABLE Parent (Id INTEGER PRIMARY KEY)");
  Exec(
      "CREATE TABLE Child (Id INTEGER PRIMARY KEY, "
      "ParentId INTEGER REFERENCES Parent(Id) DEFERRABLE INITIALLY DEFERRED)");
  Exec("BEGIN");
  Exec("INSERT INTO Child VALUES (1, 42)");
  try {
    Commit(db, [] { return QStringList{QStringLiteral("Child")}; });
    ADD_FAILURE() << "a commit that broke a foreign key passed";
  } catch (const nx::EProtocolError &e) {
    EXPECT_EQ(e.ErrorCode(), nx::err::KeyViolation);
    EXPECT_TRUE(e.Text().startsWith(QStringLiteral("Writing table \"Child\""))) << e.Text().toStdString();
    EXPECT_TRUE(e.Text().contains(QStringLiteral("nothing was stored"))) << e.Text().toStdString();
  }
  EXPECT_NE(sqlite3_get_autocommit(db), 0) << "the failed transaction was left open";
  EXPECT_EQ(Count("Child"), 0);
}

// A rollback SQLite refuses (here: the authorizer denies it) is logged and answered false; with no
// transaction open there is nothing to roll back.
TEST_F(Store, ARollbackThatFailsIsLogged) {
  Exec("CREATE TABLE T (A)");
  EXPECT_TRUE(Rollback(db));
  Exec("BEGIN");
  Exec("INSERT INTO T VALUES (1)");
  const auto denyRollback = [](void *, int action, const char *operation, const char *, const char *,
                               const char *) {
    return action == SQLITE_TRANSACTION && operation && QByteArray(operation) == "ROLLBACK" ? SQLITE_DENY
                                                                                            : SQLITE_OK;
  };
  ASSERT_EQ(sqlite3_set_authorizer(db, denyRollback, nullptr), SQLITE_OK);
  {
    const TCapturedMessages messages;
    TCapturedMessages::Lines().clear();
    EXPECT_FALSE(Rollback(db));
    ASSERT_EQ(TCapturedMessages::Lines().size(), 1);
    EXPECT_TRUE(TCapturedMessages::Lines()[0].contains(QStringLiteral("rollback of a failed request failed")))
        << TCapturedMessages::Lines()[0].toStdString();
    EXPECT_TRUE(TCapturedMessages::Lines()[0].contains(QStringLiteral("not authorized")))
        << TCapturedMessages::Lines()[0].toStdString();
  }
  EXPECT_EQ(sqlite3_get_autocommit(db), 0);
  ASSERT_EQ(sqlite3_set_authorizer(db, nullptr, nullptr), SQLITE_OK);
  EXPECT_TRUE(Rollback(db));
  EXPECT_EQ(Count("T"), 0);
}

// Dropping a session's table (the connection's temporary database) does not write its pages once more to
// overwrite them with zeros; the databases' own deleted rows are overwritten as SQLite is built to do.
TEST(StoreFile, ADroppedSessionTableIsNotWrittenAgain) {
  const QString path = testsupport::MakeTempFolder(QStringLiteral("store")) + QStringLiteral("/Session.db");
  TSqliteDb db;
  db.Open(path, 1000, true);
  sqlite3 *plain = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &plain), SQLITE_OK);
  {
    TStatement built(plain, QStringLiteral("PRAGMA secure_delete"));
    ASSERT_TRUE(built.Step());
    TStatement kept(db.Handle(), QStringLiteral("PRAGMA main.secure_delete"));
    ASSERT_TRUE(kept.Step());
    EXPECT_EQ(kept.Int64(0), built.Int64(0));
  }
  sqlite3_close(plain);

  // Over 2,000 pages, four times the temporary database's cache: its file holds most of them.
  db.Exec(
      QStringLiteral("PRAGMA temp.cache_size=500; CREATE TEMP TABLE S (Data BLOB);"
                     "WITH N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 1000) "
                     "INSERT INTO S SELECT randomblob(5000) FROM N"));
  int written = 0, highest = 0;
  ASSERT_EQ(sqlite3_db_status(db.Handle(), SQLITE_DBSTATUS_CACHE_WRITE, &written, &highest, 1), SQLITE_OK);
  db.Exec(QStringLiteral("DROP TABLE S"));
  ASSERT_EQ(sqlite3_db_status(db.Handle(), SQLITE_DBSTATUS_CACHE_WRITE, &written, &highest, 0), SQLITE_OK);
  EXPECT_LT(written, 100);
}

// A large value in a database file the server made, read from its last piece first (as an archive's
// directory is read before its entries): that piece is found without reading the pages before it.
TEST(StoreFile, TheLastPieceOfALargeValueIsFoundWithoutReadingThePagesBeforeIt) {
  const QString path = testsupport::MakeTempFolder(QStringLiteral("store")) + QStringLiteral("/Large.db");
  constexpr int kPages = 6000, kPiece = 1 << 20, kSize = kPages * 4096;
  {
    TSqliteDb db;
    db.Open(path, 1000, true);
    db.Exec(QStringLiteral("CREATE TABLE T (Id INTEGER PRIMARY KEY, Data BLOB);"
                           "INSERT INTO T VALUES (1, randomblob(%1))")
                .arg(kSize));
  }
  TSqliteDb db;
  db.Open(path, 1000, false);
  int misses = 0, highest = 0;
  ASSERT_EQ(sqlite3_db_status(db.Handle(), SQLITE_DBSTATUS_CACHE_MISS, &misses, &highest, 1), SQLITE_OK);
  TBlobReader reader;
  int64_t size = 0;
  const QByteArray tail = reader.Read(db.Handle(), QStringLiteral("main"), QStringLiteral("T"),
                                      QStringLiteral("Data"), 1, kSize - kPiece, kPiece, &size, QString());
  ASSERT_EQ(sqlite3_db_status(db.Handle(), SQLITE_DBSTATUS_CACHE_MISS, &misses, &highest, 0), SQLITE_OK);
  EXPECT_EQ(size, kSize);
  // The piece's own 256 pages and the map's few pages, where a walk reads all 6,000.
  EXPECT_LT(misses, kPages / 10);
  TStatement expected(db.Handle(), QStringLiteral("SELECT substr(Data, %1) FROM T").arg(kSize - kPiece + 1));
  ASSERT_TRUE(expected.Step());
  EXPECT_TRUE(tail == QByteArray(static_cast<const char *>(sqlite3_column_blob(expected.Handle(), 0)),
                                 sqlite3_column_bytes(expected.Handle(), 0)));
}

// A piece written into a reply's body is the piece Read gives (and SUBSTR), as one Bytes value behind what
// the body held: from the start, the middle, across and past the field's end, and a null field as empty. One
// reader goes from piece to piece and row to row, as a cursor's does.
TEST_F(Store, APieceReadIntoABodyIsThePieceReadOnItsOwn) {
  Exec(
      "CREATE TABLE T (Id INTEGER PRIMARY KEY, Data BLOB);"
      "INSERT INTO T VALUES (1, randomblob(300000)), (2, NULL), (3, x'0102030405')");
  const struct {
    int64_t row, offset;
    int length;
  } cases[] = {
      {1, 0, 1000}, {1, 150000, 65536}, {3, 1, 3}, {1, 299990, 100}, {1, 300000, 10},
      {2, 0, 10},   {1, 1000, 1000},    {3, 5, 1}, {1, 0, 300000},   {1, 999999, 5},
  };
  TBlobReader into, apart;
  for (const auto &c : cases) {
    SCOPED_TRACE(QStringLiteral("row %1 at %2 for %3").arg(c.row).arg(c.offset).arg(c.length).toStdString());
    int64_t size = 0;
    const QByteArray piece = apart.Read(db, QStringLiteral("main"), QStringLiteral("T"),
                                        QStringLiteral("Data"), c.row, c.offset, c.length, &size, QString());
    TStatement substr(db, QStringLiteral("SELECT substr(Data, %1, %2) FROM T WHERE Id = %3")
                              .arg(c.offset + 1)
                              .arg(c.length)
                              .arg(c.row));
    ASSERT_TRUE(substr.Step());
    const QByteArray expected(static_cast<const char *>(sqlite3_column_blob(substr.Handle(), 0)),
                              sqlite3_column_bytes(substr.Handle(), 0));
    EXPECT_TRUE(piece == expected);
    nx::TBodyWriter body;
    body.WriteInt32(77);
    into.ReadInto(body, db, QStringLiteral("main"), QStringLiteral("T"), QStringLiteral("Data"), c.row,
                  c.offset, c.length, QString());
    nx::TBodyReader read(body.Bytes());
    EXPECT_EQ(read.ReadInt32(), 77);
    EXPECT_TRUE(read.ReadBytes() == expected);
    EXPECT_NO_THROW(read.ExpectEnd());
  }
}
