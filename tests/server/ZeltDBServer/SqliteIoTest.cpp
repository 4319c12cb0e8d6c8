// The server's database files read ahead and written in gathered pieces (TSqliteIoScope): a large field is
// read in a few calls into the system, from the log and from the database file alike, and what the pieces
// serve and gather is exactly what SQLite reads and writes one page at a time: fields whose pages lie
// scattered, written back and forth inside one transaction, a statement undone inside it, all read back
// through a connection that opens the file as SQLite does on its own.
#include <sqlite3.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QTemporaryFile>
#include <map>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "ZeltDBServer/ServerStore.h"
#include "ZeltDBServer/SqliteIo.h"

namespace {

QByteArray SeededBytes(int size, int seed) {
  QByteArray bytes(size, Qt::Uninitialized);
  uint32_t x = 2654435761u * static_cast<uint32_t>(seed + 1);
  for (int i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    bytes[i] = static_cast<char>(x >> 23);
  }
  return bytes;
}

QString NewDatabase(const QString &name) {
  return testsupport::MakeTempFolder(QStringLiteral("pieces")) + QLatin1Char('/') + name;
}

// Every row's field as a connection without the server's file layer reads it.
std::map<int64_t, QByteArray> PlainRead(const QString &path) {
  sqlite3 *plain = nullptr;
  EXPECT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &plain, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  std::map<int64_t, QByteArray> rows;
  sqlite3_stmt *stmt = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(plain, "SELECT Id, Data FROM T", -1, &stmt, nullptr), SQLITE_OK);
  while (sqlite3_step(stmt) == SQLITE_ROW)
    rows[sqlite3_column_int64(stmt, 0)] =
        QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, 1)), sqlite3_column_bytes(stmt, 1));
  sqlite3_finalize(stmt);
  EXPECT_EQ(sqlite3_prepare_v2(plain, "PRAGMA integrity_check", -1, &stmt, nullptr), SQLITE_OK);
  EXPECT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)), "ok");
  sqlite3_finalize(stmt);
  sqlite3_close(plain);
  return rows;
}

// Writes `bytes` into the field of row `id` (which holds a zero blob of their size) as a posted row's
// staged value is written.
void WriteField(sqlite3 *db, int64_t id, const QByteArray &bytes) {
  QTemporaryFile staged;
  ASSERT_TRUE(staged.open());
  ASSERT_EQ(staged.write(bytes), bytes.size());
  WriteFileToBlob(db, QStringLiteral("main"), QStringLiteral("T"), QStringLiteral("Data"), id, staged,
                  QString());
}

}  // namespace

// A field of 8 MiB read in pieces of 1 MiB, where SQLite reads a page per call: from the log (before a
// checkpoint) and from the database file. The bytes are the field's, and the reads into the system are a
// few per piece, not one per page (over 2,000).
TEST(PiecedFiles, ALargeFieldIsReadInAFewCallsFromTheLogAndFromTheDatabase) {
  constexpr int kSize = 8 << 20, kPiece = 1 << 20;
  const QByteArray field = SeededBytes(kSize, 1);
  for (const bool checkpointed : {false, true}) {
    SCOPED_TRACE(checkpointed ? "from the database file" : "from the log");
    const QString path = NewDatabase(QStringLiteral("Read.db"));
    TSqliteDb writer;
    writer.Open(path, 1000, true);
    writer.Exec(
        QStringLiteral("PRAGMA wal_autocheckpoint=0; CREATE TABLE T (Id INTEGER PRIMARY KEY, Data BLOB)"));
    {
      TStatement insert(writer.Handle(), QStringLiteral("INSERT INTO T VALUES (1, ?1)"));
      insert.Bind(1, nx::TValue::FromBytes(field));
      insert.Step();
    }
    if (checkpointed) writer.Exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    TSqliteDb db;
    db.Open(path, 1000, false);
    TBlobReader reader;
    QByteArray read;
    const int64_t before = TSqliteIoScope::SystemReads();
    for (int64_t at = 0; at < kSize; at += kPiece) {
      int64_t size = 0;
      read += reader.Read(db.Handle(), QStringLiteral("main"), QStringLiteral("T"), QStringLiteral("Data"), 1,
                          at, kPiece, &size, QString());
      EXPECT_EQ(size, kSize);
    }
    const int64_t reads = TSqliteIoScope::SystemReads() - before;
    EXPECT_TRUE(read == field);
    EXPECT_LT(reads, 100);
  }
}

// Inside one transaction: fields written in pieces over a database whose free pages lie scattered (rows
// deleted between rows that stay), written over once more, a statement that fails half way and is undone,
// and a field copied from a session table. After the commit, a connection of SQLite's own finds every
// field as written and the file whole; a transaction rolled back leaves nothing of itself.
TEST(PiecedFiles, WhatIsGatheredAndReadAheadIsWhatSQLiteWroteAndRead) {
  const QString path = NewDatabase(QStringLiteral("Write.db"));
  TSqliteDb db;
  db.Open(path, 1000, true);
  sqlite3 *h = db.Handle();
  db.Exec(QStringLiteral(
      "PRAGMA cache_size=-256; CREATE TABLE T (Id INTEGER PRIMARY KEY, Data BLOB, Tag UNIQUE)"));
  RegisterSessionBlobCopy(h);
  std::map<int64_t, QByteArray> expected;
  // Every other row of 40 goes, so that the free pages lie between pages in use.
  db.Exec(QStringLiteral("BEGIN"));
  for (int id = 1; id <= 40; ++id) {
    expected[id] = SeededBytes(100000 + id * 997, id);
    TStatement insert(h, QStringLiteral("INSERT INTO T VALUES (?1, ?2, ?1)"));
    insert.BindInt64(1, id);
    insert.Bind(2, nx::TValue::FromBytes(expected[id]));
    insert.Step();
  }
  Commit(h, [] { return QStringList(); });
  db.Exec(QStringLiteral("DELETE FROM T WHERE Id % 2 = 0"));
  for (int id = 2; id <= 40; id += 2) expected.erase(id);

  db.Exec(QStringLiteral("BEGIN IMMEDIATE"));
  const auto insertZero = [&](int64_t id, int size) {
    TStatement insert(h, QStringLiteral("INSERT INTO T VALUES (?1, zeroblob(?2), NULL)"));
    insert.BindInt64(1, id);
    insert.BindInt64(2, size);
    insert.Step();
  };
  // Larger than all the free pages together: the first field's pages are scattered, then at the end.
  for (int id = 100; id < 104; ++id) {
    insertZero(id, 1500000 + id);
    expected[id] = SeededBytes(1500000 + id, id);
    WriteField(h, id, expected[id]);
  }
  // Written over where it stands.
  expected[101] = SeededBytes(1500101, 7);
  WriteField(h, 101, expected[101]);
  // A statement that fails on its last row is undone alone: the rows it changed first are as they were.
  {
    TStatement clash(h, QStringLiteral("UPDATE T SET Data = zeroblob(length(Data)), Tag = CASE WHEN Id = 103 "
                                       "THEN 1 END WHERE Id >= 100"));
    EXPECT_THROW(clash.Step(), nx::EProtocolError);
  }
  // A field copied from a session table, as a large archive is moved into its table.
  db.Exec(QStringLiteral("CREATE TEMP TABLE S (Data BLOB); INSERT INTO S VALUES (zeroblob(2000000))"));
  const QByteArray session = SeededBytes(2000000, 11);
  {
    QTemporaryFile staged;
    ASSERT_TRUE(staged.open());
    ASSERT_EQ(staged.write(session), session.size());
    WriteFileToBlob(h, QStringLiteral("temp"), QStringLiteral("S"), QStringLiteral("Data"), 1, staged,
                    QString());
  }
  insertZero(200, 2000000);
  {
    TStatement copy(h, QStringLiteral("SELECT COPY_SESSION_BLOB('S', 'Data', 1, 'T', 'Data', 200)"));
    ASSERT_TRUE(copy.Step());
    EXPECT_EQ(copy.Int64(0), 2000000);
  }
  expected[200] = session;
  Commit(h, [] { return QStringList(); });
  EXPECT_TRUE(PlainRead(path) == expected);

  // A transaction rolled back leaves the rows as they were.
  db.Exec(QStringLiteral("BEGIN IMMEDIATE"));
  insertZero(300, 3000000);
  WriteField(h, 300, SeededBytes(3000000, 3));
  WriteField(h, 100, SeededBytes(1500100, 9));
  ASSERT_TRUE(Rollback(h));
  EXPECT_TRUE(PlainRead(path) == expected);
}
