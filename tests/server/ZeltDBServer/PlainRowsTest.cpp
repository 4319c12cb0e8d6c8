// Rows of plain values run a few at a time through one prepared statement: which statements take that way,
// and that a statement that does stores, counts and refuses exactly what SQLite does with the statement as
// it came, on two in-memory databases side by side.
#include <sqlite3.h>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "ZeltDBServer/PlainRows.h"
#include "ZeltDBServer/ServerStore.h"

namespace {

class PlainRows : public ::testing::Test {
 protected:
  void SetUp() override {
    for (sqlite3 *&db : {std::ref(rows), std::ref(whole)}) {
      ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
      ASSERT_EQ(sqlite3_exec(db,
                             "CREATE TABLE T (Name VARCHAR(40) NOT NULL PRIMARY KEY, Date INTEGER, "
                             "Note TEXT DEFAULT 'none', Size);"
                             "INSERT INTO T (Name, Date) VALUES ('KEPT.DLL', 1)",
                             nullptr, nullptr, nullptr),
                SQLITE_OK);
    }
  }
  void TearDown() override {
    sqlite3_close(rows);
    sqlite3_close(whole);
  }
  // Every row of T with each value's type, as text.
  static QStringList Dump(sqlite3 *db) {
    TStatement select(db, QStringLiteral("SELECT quote(Name), typeof(Date), quote(Date), quote(Note), "
                                         "typeof(Size), quote(Size) FROM T ORDER BY rowid"));
    QStringList out;
    while (select.Step())
      out.append(QStringList{select.Text(0), select.Text(1), select.Text(2), select.Text(3), select.Text(4),
                             select.Text(5)}
                     .join(u' '));
    return out;
  }
  sqlite3 *rows = nullptr;
  sqlite3 *whole = nullptr;
};

// `count` rows of a name (some of them twice, a quote in some), a number and a NULL or a string.
QString ManyRows(int count) {
  QStringList rows;
  for (int i = 0; i < count; ++i)
    rows.append(QStringLiteral("('N%1%2', %3, %4)")
                    .arg(i % 29)
                    .arg(i % 5 == 0 ? QStringLiteral("''") : QString())
                    .arg(i * 1000 - 7)
                    .arg(i % 3 == 0 ? QStringLiteral("NULL") : QStringLiteral("'s%1'").arg(i)));
  return rows.join(u',');
}

}  // namespace

// Only an INSERT or REPLACE of two rows or more, all as wide, of strings, whole numbers and NULL, with
// nothing after its rows, is read as rows; anything else is run as it came.
TEST(PlainRowsForm, OnlyRowsOfPlainValuesAreReadAsRows) {
  const struct {
    const char *sql;
    int rows;  // 0: not of the form
  } cases[] = {
      {"INSERT INTO T (Name, Date) VALUES ('A', 1), ('B', -2)", 2},
      {"insert into t values ('a''b', NULL),('', 007),  ( 'c' , 123456789012345678 )", 3},
      {"INSERT OR IGNORE INTO \"T\" ([Name], `Date`) VALUES ('A', 1), ('B', 2)", 2},
      {"REPLACE INTO T VALUES ('A', 1), ('B', 2)", 2},
      {"INSERT /* c */ INTO T -- c\n (Name) VALUES\n('A'), -- c\n('B') /* c */", 2},
      {"INSERT INTO T (Name) VALUES ('x''); DROP TABLE T; --'), ('B')", 2},
      {"INSERT INTO T (Name, Date) VALUES ('A', 1)", 0},              // one row
      {"INSERT INTO T (Name, Date) VALUES ('A', 1), ('B')", 0},       // rows of two widths
      {"INSERT INTO T (Name, Date) VALUES ('A', 1.5), ('B', 2)", 0},  // not whole
      {"INSERT INTO T (Name, Date) VALUES ('A', 1e3), ('B', 2)", 0},
      {"INSERT INTO T (Name, Date) VALUES ('A', 0x1F), ('B', 2)", 0},
      {"INSERT INTO T (Name, Date) VALUES ('A', 12ab), ('B', 2)", 0},
      {"INSERT INTO T (Name, Date) VALUES ('A', 1234567890123456789), ('B', 2)", 0},
      {"INSERT INTO T (Name, Date) VALUES ('A', +1), ('B', 2)", 0},
      {"INSERT INTO T (Name, Date) VALUES ('A', - 1), ('B', 2)", 0},
      {"INSERT INTO T (Name, Date) VALUES ('A', TRUE), ('B', 2)", 0},
      {"INSERT INTO T (Name, Size) VALUES ('A', X'00'), ('B', X'01')", 0},
      {"INSERT INTO T (Name, Date) VALUES ('A', 1 + 1), ('B', 2)", 0},
      {"INSERT INTO T (Name, Date) VALUES ('A', ?), ('B', 2)", 0},
      {"INSERT INTO T (Name, Date) VALUES ('A', 1), ('B', 2) ON CONFLICT DO NOTHING", 0},
      {"INSERT INTO T (Name, Date) VALUES ('A', 1), ('B', 2) RETURNING Name", 0},
      {"INSERT INTO T (Name, Date) VALUES ('A', 1), ('B', 2);", 0},
      {"INSERT INTO T (Name, Date) SELECT 'A', 1 UNION ALL VALUES ('B', 2), ('C', 3)", 0},
      {"INSERT INTO T AS U (Name) VALUES ('A'), ('B')", 0},
      {"INSERT INTO T DEFAULT VALUES", 0},
      {"WITH X AS (SELECT 1) INSERT INTO T (Name) VALUES ('A'), ('B')", 0},
      {"UPDATE T SET Date = 1", 0},
      {"INSERT INTO T (Name) VALUES ('A'), ('B", 0},       // an unterminated string
      {"INSERT INTO T (Name) VALUES ('A'), ('B') /*", 0},  // an unterminated comment
  };
  for (const auto &c : cases) {
    TPlainRows rows;
    const bool read = ReadPlainRows(QByteArray(c.sql), rows);
    EXPECT_EQ(read, c.rows > 0) << c.sql;
    if (read && rows.Width > 0) {
      EXPECT_EQ(rows.Values.size() / rows.Width, c.rows) << c.sql;
    }
  }
  // SQLite's text ends at a NUL.
  const char withNul[] = "INSERT INTO T (Name) VALUES ('A'), ('B\0C')";
  TPlainRows rows;
  EXPECT_FALSE(ReadPlainRows(QByteArray(withNul, sizeof withNul - 1), rows));
}

// Each statement stores the same rows with the same types, and counts the same changes, run as rows as run
// whole; a statement that SQLite refuses is left to it.
TEST_F(PlainRows, StoreAndCountWhatTheWholeStatementDoes) {
  const struct {
    const char *label;
    QString sql;
    bool asRows;
  } cases[] = {
      {"strings, numbers and NULL",
       QStringLiteral("INSERT INTO T (Name, Date, Size) VALUES ('A.DLL', 45000, NULL), ('B.EXE', -3, 'x'), "
                      "('C', 0, -0), ('D', 007, 123456789012345678)"),
       true},
      {"quotes, nothing, and text beyond ASCII",
       QStringLiteral("INSERT INTO T (Name, Note) VALUES ('IT''S', ''''''), ('', ''), "
                      "('%1', 'x''%1''y')")
           .arg(QStringLiteral("ÄÖÜ\u00e9\U0001F600\u4e2d")),
       true},
      {"the columns' own types: text that reads as a number, a number into text",
       QStringLiteral("INSERT INTO T (Date, Name, Size) VALUES ('12', 34, '5'), (' 6', 7.5e0, 8)"), false},
      {"the columns' own types, plain",
       QStringLiteral("INSERT INTO T (Date, Name) VALUES ('12', 34), ('x', 56)"), true},
      {"all columns in their order",
       QStringLiteral("INSERT INTO T VALUES ('A', 1, 'n', 2), ('B', 3, 'm', 4)"), true},
      {"ignore counts the rows it stored",
       QStringLiteral("INSERT OR IGNORE INTO T (Name, Date) VALUES ('A', 1), ('KEPT.DLL', 9), ('A', 2), "
                      "('B', 3)"),
       true},
      {"replace takes the place of a row",
       QStringLiteral("REPLACE INTO T (Name, Date) VALUES ('KEPT.DLL', 9), ('A', 1), ('A', 2)"), true},
      {"rows past what one step stores, and the rows left after the last whole step",
       QStringLiteral("INSERT OR IGNORE INTO T (Name, Date, Size) VALUES ") + ManyRows(150), true},
      {"rows of whole steps only, replacing",
       QStringLiteral("REPLACE INTO T (Name, Date, Size) VALUES ") + ManyRows(128), true},
      {"a column that is not there",
       QStringLiteral("INSERT INTO T (Name, Missing) VALUES ('A', 1), ('B', 2)"), false},
      {"more values than columns", QStringLiteral("INSERT INTO T (Name) VALUES ('A', 1), ('B', 2)"), false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    TearDown();
    SetUp();
    int64_t changes = -1;
    bool asRows = false;
    QString rowsError, wholeError;
    try {
      asRows = RunPlainRowsInsert(rows, c.sql, changes);
      if (!asRows) TStatement(rows, c.sql).Step();
    } catch (const nx::EProtocolError &e) {
      rowsError = e.Text();
    }
    EXPECT_EQ(asRows, c.asRows);
    try {
      TStatement statement(whole, c.sql);
      while (statement.Step()) {
      }
    } catch (const nx::EProtocolError &e) {
      wholeError = e.Text();
    }
    EXPECT_EQ(rowsError, wholeError);
    EXPECT_EQ(Dump(rows), Dump(whole));
    if (asRows) {
      EXPECT_EQ(changes, sqlite3_changes64(whole));
    }
  }
}

// A row that breaks a constraint fails the statement with SQLite's own error, as the whole statement fails;
// the rows before it are in the transaction, which the failure rolls back (as the server does for a batch).
TEST_F(PlainRows, ARowThatFailsFailsAsTheWholeStatementFails) {
  const QString sql =
      QStringLiteral("INSERT INTO T (Name, Date) VALUES ('A', 1), ('B', 2), ('KEPT.DLL', 3), ('C', 4)");
  const auto run = [&sql](sqlite3 *db, bool asRows) {
    EXPECT_EQ(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
    try {
      int64_t changes = 0;
      if (asRows)
        EXPECT_TRUE(RunPlainRowsInsert(db, sql, changes));
      else
        TStatement(db, sql).Step();
      ADD_FAILURE() << "the statement should fail";
    } catch (const nx::EProtocolError &e) {
      Rollback(db);
      return std::make_pair(e.ErrorCode(), e.Text());
    }
    Rollback(db);
    return std::make_pair(0, QString());
  };
  const auto failed = run(rows, true);
  EXPECT_EQ(failed.first, nx::err::KeyViolation);
  EXPECT_EQ(failed, run(whole, false));
  EXPECT_EQ(Dump(rows), Dump(whole));
  EXPECT_EQ(Dump(rows).size(), 1);
}
