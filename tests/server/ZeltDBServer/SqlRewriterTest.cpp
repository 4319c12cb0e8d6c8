// The rewriter from the product's SQL dialect to SQLite's.
#include <gtest/gtest.h>

#include "TestClient.h"
#include "ZeltDBServer/SqlRewriter.h"
#include "nxprotocol/nxProtocol.h"

namespace {

QStringList Rewrite(const QString &sql) {
  QStringList out;
  for (const TRewrittenStatement &st : RewriteSqlBatch(sql)) out.append(st.Sql);
  return out;
}

}  // namespace

TEST(SqlRewriterTest, RewritesTheDialect) {
  struct Case {
    const char *name;
    QString in;
    QStringList out;
  };
  const Case cases[] = {
      {"quoted names pass",
       QStringLiteral("SELECT Value FROM \"###Info\" WHERE UPPER(Caption) = 'X'"),
       {QStringLiteral("SELECT Value FROM \"###Info\" WHERE UPPER(Caption) = 'X'")}},
      {"tilde names are quoted",
       QStringLiteral("SELECT * FROM ~client_install_image WHERE FileName = 'A'"),
       {QStringLiteral("SELECT * FROM \"~client_install_image\" WHERE FileName = 'A'")}},
      {"session table created as temporary",
       QStringLiteral("CREATE TABLE #HeartBeatQuery (Dummy INT);\nDROP TABLE #HeartBeatQuery;"),
       {QStringLiteral("CREATE TEMP TABLE \"#HeartBeatQuery\" (Dummy INT)"),
        QStringLiteral("DROP TABLE temp.\"#HeartBeatQuery\"")}},
      {"double hash with IF EXISTS",
       QStringLiteral("DROP TABLE IF EXISTS ##recent_client_files;\nCREATE TABLE ##recent_client_files (\n"
                      "FileName VARCHAR(40) NOT NULL PRIMARY KEY,\nFileDate INTEGER)"),
       {QStringLiteral("DROP TABLE IF EXISTS temp.\"##recent_client_files\""),
        QStringLiteral(
            "CREATE TEMP TABLE \"##recent_client_files\" (\nFileName VARCHAR(40) NOT NULL PRIMARY KEY,\n"
            "FileDate INTEGER)")}},
      {"SELECT INTO a session table",
       QStringLiteral(
           "SELECT FileName INTO #FT2 FROM ~client_install_image WHERE NOT FileName IN (SELECT FileName FROM "
           "##recent_client_files)"),
       {QStringLiteral("DROP TABLE IF EXISTS temp.\"#FT2\""),
        QStringLiteral("CREATE TEMP TABLE \"#FT2\" AS SELECT FileName  FROM \"~client_install_image\" WHERE "
                       "NOT FileName "
                       "IN (SELECT FileName FROM \"##recent_client_files\")")}},
      {"index on a session table",
       QStringLiteral("CREATE INDEX ix ON #t (a)"),
       {QStringLiteral("CREATE INDEX temp.\"ix\" ON \"#t\" (a)")}},
      {"strings and comments are left alone",
       QStringLiteral("INSERT INTO T VALUES ('#a; ~b', 'it''s') -- #c;\n/* ~d; */"),
       {QStringLiteral("INSERT INTO T VALUES ('#a; ~b', 'it''s') -- #c;\n/* ~d; */")}},
      {"a quoted hash name is a shared table",
       QStringLiteral("CREATE TABLE \"###Log\" (a INT); DROP TABLE \"###Log\""),
       {QStringLiteral("CREATE TABLE \"###Log\" (a INT)"), QStringLiteral("DROP TABLE \"###Log\"")}},
      {"empty statements are skipped", QStringLiteral(";; SELECT 1;;"), {QStringLiteral("SELECT 1")}},
      // Statements that need no rewriting, whole or in part.
      {"one statement as written, trimmed",
       QStringLiteral("\n  SELECT a FROM T WHERE b = 'x;y' /* ; */ -- c;\n"),
       {QStringLiteral("SELECT a FROM T WHERE b = 'x;y' /* ; */ -- c;")}},
      {"a trailing semicolon", QStringLiteral("SELECT 1;  "), {QStringLiteral("SELECT 1")}},
      {"several statements as written",
       QStringLiteral("SELECT 1; /* ; */ SELECT 'a;b'"),
       {QStringLiteral("SELECT 1"), QStringLiteral("/* ; */ SELECT 'a;b'")}},
      {"a rewritten name at the end",
       QStringLiteral("DELETE FROM #t"),
       {QStringLiteral("DELETE FROM \"#t\"")}},
      {"one rewritten statement among plain ones",
       QStringLiteral("SELECT 1;INSERT INTO #t VALUES ('#u;');SELECT 2"),
       {QStringLiteral("SELECT 1"), QStringLiteral("INSERT INTO \"#t\" VALUES ('#u;')"),
        QStringLiteral("SELECT 2")}},
      // Names among rows of values, strings, numbers and parentheses.
      {"session names among values",
       QStringLiteral("INSERT INTO #t (a, b) VALUES ('x', 1), ('y;', -2.5e3) , (3, (SELECT c FROM #u));"
                      "SELECT 1"),
       {QStringLiteral("INSERT INTO \"#t\" (a, b) VALUES ('x', 1), ('y;', -2.5e3) , (3, (SELECT c FROM "
                       "\"#u\"))"),
        QStringLiteral("SELECT 1")}},
      {"INTO after parenthesised values",
       QStringLiteral("SELECT a, (1 + (2)), 'x' INTO #t FROM T WHERE b IN ('x', 'y')"),
       {QStringLiteral("DROP TABLE IF EXISTS temp.\"#t\""),
        QStringLiteral(
            "CREATE TEMP TABLE \"#t\" AS SELECT a, (1 + (2)), 'x'  FROM T WHERE b IN ('x', 'y')")}},
  };
  for (const Case &c : cases) {
    try {
      EXPECT_EQ(Rewrite(c.in), c.out) << c.name;
    } catch (const nx::EProtocolError &e) {
      ADD_FAILURE() << c.name << ": " << e.Message().toStdString();
    }
  }
}

// Only a statement whose target is a session table counts as writing the session alone; anything that may
// write a shared table takes the shared write lock.
TEST(SqlRewriterTest, TellsWritesOfSessionTablesOnly) {
  const struct {
    const char *sql;
    bool sessionOnly;
  } cases[] = {
      {"CREATE TABLE #t (a INT)", true},
      {"CREATE TABLE IF NOT EXISTS ##t (a INT)", true},
      {"CREATE TABLE Shared AS SELECT * FROM #t", false},
      {"CREATE INDEX ix ON #t (a)", true},
      {"CREATE UNIQUE INDEX IF NOT EXISTS ix ON Shared (a)", false},
      {"DROP TABLE IF EXISTS #t", true},
      {"DROP TABLE \"#t\"", false},
      {"DROP INDEX ix", false},
      {"INSERT INTO #t SELECT * FROM Shared", true},
      {"INSERT OR REPLACE INTO #t VALUES (1)", true},
      {"INSERT INTO Shared SELECT * FROM #t", false},
      {"REPLACE INTO #t VALUES (1)", true},
      {"UPDATE #t SET a = 1", true},
      {"UPDATE OR IGNORE Shared SET a = (SELECT a FROM #t)", false},
      {"DELETE FROM #t WHERE a IN (SELECT a FROM Shared)", true},
      {"DELETE FROM Shared WHERE a IN (SELECT a FROM #t)", false},
      {"ALTER TABLE #t ADD COLUMN b INT", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.sql);
    const QList<TRewrittenStatement> out = RewriteSqlBatch(QString::fromLatin1(c.sql));
    ASSERT_EQ(out.size(), 1);
    EXPECT_TRUE(out[0].Writes);
    EXPECT_EQ(out[0].SessionOnly, c.sessionOnly);
  }
  // SELECT ... INTO #t becomes a drop and a create of the session table.
  for (const TRewrittenStatement &st : RewriteSqlBatch(QStringLiteral("SELECT a INTO #t FROM Shared")))
    EXPECT_TRUE(st.Writes && st.SessionOnly) << st.Sql.toStdString();
  EXPECT_FALSE(RewriteSqlBatch(QStringLiteral("SELECT a FROM #t"))[0].Writes);
}

TEST(SqlRewriterTest, RefusesWhatItDoesNotUnderstand) {
  struct Case {
    QString sql;
    const char *reason;
  };
  const Case cases[] = {
      {QStringLiteral("ATTACH DATABASE 'x' AS y"), "Statement not supported"},
      {QStringLiteral("PRAGMA writable_schema = 1"), "Statement not supported"},
      {QStringLiteral("VACUUM"), "Statement not supported"},
      {QStringLiteral("BEGIN; DELETE FROM T; COMMIT"), "Statement not supported"},
      {QStringLiteral("SELECT * FROM T WHERE A = 'open"), "Unterminated string"},
      {QStringLiteral("SELECT 'it''"), "Unterminated string"},
      {QStringLiteral("SELECT \"a\"\" FROM T"), "Unterminated quoted name"},
      {QStringLiteral("SELECT \"open FROM T"), "Unterminated quoted name"},
      {QStringLiteral("SELECT (1 FROM T"), "Unbalanced parentheses"},
      {QStringLiteral("SELECT 1) FROM T"), "Unbalanced parentheses"},
      {QStringLiteral("SELECT 1 /* open"), "Unterminated comment"},
      // A fault of the text is found before any statement is looked at, also when it lies in a later one.
      {QStringLiteral("VACUUM; SELECT 'open"), "Unterminated string"},
      {QStringLiteral("VACUUM; SELECT (1; SELECT 2"), "Unbalanced parentheses"},
      {QStringLiteral("SELECT (1; VACUUM"), "Unbalanced parentheses"},
      {QStringLiteral("SELECT * FROM main.T; SELECT 1 /* open"), "Unterminated comment"},
      // A statement refused refuses the batch, whatever follows it.
      {QStringLiteral("VACUUM; SELECT 1"), "Statement not supported"},
      {QStringLiteral("SELECT 1; SELECT * FROM sqlite_master; VACUUM"), "reserved"},
      {QStringLiteral("SELECT * INTO Shared FROM T"), "session table"},
      {QStringLiteral("SELECT * FROM main.T"), "Schema names"},
      {QStringLiteral("DROP TABLE temp.x"), "Schema names"},
      {QStringLiteral("INSERT INTO T VALUES (1, 'a', (SELECT x FROM main /* the file */ . y))"),
       "Schema names"},
      {QStringLiteral("SELECT * FROM sqlite_master"), "reserved"},
      {QStringLiteral("   "), "no statement"},
  };
  for (const Case &c : cases) {
    try {
      RewriteSqlBatch(c.sql);
      ADD_FAILURE() << c.sql.toStdString() << " was accepted";
    } catch (const nx::EProtocolError &e) {
      EXPECT_EQ(e.ErrorCode(), nx::err::SqlError);
      EXPECT_TRUE(e.Message().contains(QLatin1String(c.reason))) << e.Message().toStdString();
    }
  }
}

TEST(SqlRewriterTest, FindsQueriesOverOneTable) {
  struct Case {
    QString sql;
    QString table;  // empty: not a single-table query
    QString rowIds;
    QString columns;  // the query without its conditions and order
  };
  const Case cases[] = {
      {QStringLiteral("SELECT * FROM ##recent_client_files"), QStringLiteral("##recent_client_files"),
       QStringLiteral("SELECT \"##recent_client_files\".rowid FROM \"##recent_client_files\""),
       QStringLiteral("SELECT * FROM \"##recent_client_files\"")},
      {QStringLiteral("SELECT * FROM ~client_install_image S WHERE S.FileName IN (SELECT FileName FROM #FT1) "
                      "ORDER BY 1"),
       QStringLiteral("~client_install_image"),
       QStringLiteral(
           "SELECT S.rowid FROM \"~client_install_image\" S WHERE S.FileName IN (SELECT FileName FROM "
           "\"#FT1\") ORDER BY 1"),
       QStringLiteral("SELECT * FROM \"~client_install_image\" S")},
      {QStringLiteral("SELECT Value FROM \"###Info\" AS I WHERE I.Caption = 'x'"), QStringLiteral("###Info"),
       QStringLiteral("SELECT I.rowid FROM \"###Info\" AS I WHERE I.Caption = 'x'"),
       QStringLiteral("SELECT Value FROM \"###Info\" AS I")},
      {QStringLiteral("SELECT 'a;', (1 + 2) * 3 FROM Img WHERE x IN (1, 'b') ORDER BY 1"),
       QStringLiteral("Img"), QStringLiteral("SELECT Img.rowid FROM Img WHERE x IN (1, 'b') ORDER BY 1"),
       QStringLiteral("SELECT 'a;', (1 + 2) * 3 FROM Img")},
      {QStringLiteral("SELECT a FROM Img LIMIT 3"), QStringLiteral("Img"),
       QStringLiteral("SELECT Img.rowid FROM Img LIMIT 3"), QStringLiteral("SELECT a FROM Img")},
      {QStringLiteral("SELECT * FROM A, B"), QString(), QString(), QString()},
      {QStringLiteral("SELECT * FROM A JOIN B ON A.x = B.x"), QString(), QString(), QString()},
      {QStringLiteral("SELECT DISTINCT x FROM A"), QString(), QString(), QString()},
      {QStringLiteral("SELECT x, COUNT(*) FROM A GROUP BY x"), QString(), QString(), QString()},
      {QStringLiteral("SELECT x FROM A UNION SELECT x FROM B"), QString(), QString(), QString()},
      {QStringLiteral("SELECT 1"), QString(), QString(), QString()},
  };
  for (const Case &c : cases) {
    const auto st = RewriteSqlBatch(c.sql);
    ASSERT_EQ(st.size(), 1);
    EXPECT_TRUE(st[0].IsQuery);
    EXPECT_EQ(st[0].BaseTable, c.table) << c.sql.toStdString();
    EXPECT_EQ(st[0].RowIdSql, c.rowIds) << c.sql.toStdString();
    EXPECT_EQ(st[0].ColumnsSql, c.columns) << c.sql.toStdString();
  }
}

// A statement that needs no rewriting is given back as it came, without a copy of its text (a statement
// that carries files is megabytes long).
TEST(SqlRewriterTest, GivesAStatementThatNeedsNoRewritingWithoutACopy) {
  const QString sql = QStringLiteral("INSERT INTO T (a) VALUES (X'00ff'), (X'0102')");
  const QList<TRewrittenStatement> out = RewriteSqlBatch(sql);
  ASSERT_EQ(out.size(), 1);
  EXPECT_EQ(out[0].Sql, sql);
  EXPECT_EQ(out[0].Sql.constData(), sql.constData());
}

// The tokens look into the text they were read from; what is given back must not, as the text may go
// before the results do.
TEST(SqlRewriterTest, KeepsNothingOfTheTextItWasGiven) {
  QList<TRewrittenStatement> out;
  QString table;
  {
    QString sql = QStringLiteral("SELECT 1; SELECT b FROM Img WHERE b > 0");
    sql.detach();
    out = RewriteSqlBatch(sql);
    QString name = QStringLiteral(" Zelt_Settings ");
    name.detach();
    table = ParseTableName(name);
    sql.fill(QLatin1Char('x'));
    name.fill(QLatin1Char('x'));
  }
  ASSERT_EQ(out.size(), 2);
  EXPECT_EQ(out[1].Sql, QStringLiteral("SELECT b FROM Img WHERE b > 0"));
  EXPECT_EQ(out[1].BaseTable, QStringLiteral("Img"));
  EXPECT_EQ(out[1].RowIdSql, QStringLiteral("SELECT Img.rowid FROM Img WHERE b > 0"));
  EXPECT_EQ(table, QStringLiteral("Zelt_Settings"));
}
