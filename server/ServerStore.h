// The server's SQLite layer: connections with WAL and a busy time-out, statements, the aliases of the data
// folder and the tables created at first start.
#pragma once

#include <sqlite3.h>

#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <cstdint>
#include <memory>

#include "nxProtocol.h"

// An error of SQLite as the protocol reports it: 12004 for constraints, 12001 otherwise.
[[noreturn]] void ThrowSqliteError(sqlite3 *db, int rc, const QString &context);

class TSqliteDb {
 public:
  TSqliteDb() = default;
  TSqliteDb(const TSqliteDb &) = delete;
  TSqliteDb &operator=(const TSqliteDb &) = delete;
  ~TSqliteDb();
  // Opens (and with create, creates) the file, in WAL mode, with the busy time-out.
  void Open(const QString &path, int busyTimeoutMs, bool create);
  void Close();
  void Exec(const QString &sql);
  sqlite3 *Handle() const { return FDb; }

 private:
  sqlite3 *FDb = nullptr;
};

class TStatement {
 public:
  TStatement(sqlite3 *db, const QString &sql);
  TStatement(const TStatement &) = delete;
  TStatement &operator=(const TStatement &) = delete;
  ~TStatement();
  // Prepares without throwing; Ok() tells whether it worked.
  static TStatement TryPrepare(sqlite3 *db, const QString &sql);
  TStatement(TStatement &&other) noexcept;
  bool Ok() const { return FStmt != nullptr; }
  sqlite3_stmt *Handle() const { return FStmt; }
  void Bind(int index, const nx::TValue &value);
  void BindInt64(int index, int64_t v) { sqlite3_bind_int64(FStmt, index, v); }
  void BindText(int index, const QString &v);
  // True while a row is there; throws on an error.
  bool Step();
  void Reset() { sqlite3_reset(FStmt); }
  int64_t Int64(int col) const { return sqlite3_column_int64(FStmt, col); }
  QString Text(int col) const;
  int Type(int col) const { return sqlite3_column_type(FStmt, col); }

 private:
  TStatement() = default;
  sqlite3 *FDb = nullptr;
  sqlite3_stmt *FStmt = nullptr;
};

// The alias names of the data folder (one "<alias>.db" file each), sorted without regard to case.
QStringList ListAliases(const QString &dataFolder);
// The file of an alias (compared without case), or empty when the server has no such alias.
QString FindAliasFile(const QString &dataFolder, const QString &alias);

// Creates the data folder, the aliases SYS and Client_Home and the system tables. The default rows are
// written only when SYS did not exist before.
void CreateServerDatabases(const QString &dataFolder, int busyTimeoutMs);

// The current local date and time as a day count since 1899-12-30.
double NowAsDateTime();

// Quotes an identifier for SQLite.
QString QuoteIdentifier(const QString &name);

// Large values arrive in chunks and wait in a temporary file of the staging folder until they are stored.
// A chunk at offset 0 starts a new file; any other offset must equal the bytes staged so far. Returns the
// bytes staged; refuses (9986) a wrong offset and more than SQLite's largest value.
int64_t StageChunk(std::unique_ptr<QTemporaryFile> &file, const QString &stagingFolder, int64_t offset,
                   const QByteArray &data);
// Copies the staged file piece by piece into the blob field of a row (which already has the file's size).
void WriteFileToBlob(sqlite3 *db, const QString &schema, const QString &table, const QString &column,
                     int64_t rowid, QFile &file, const QString &context);
// Up to `length` bytes of a blob field from `offset` (empty at or past its end, and for a null field);
// `size` gets the field's whole size. The field is never read as a whole.
QByteArray ReadBlobPiece(sqlite3 *db, const QString &schema, const QString &table, const QString &column,
                         int64_t rowid, int64_t offset, int length, int64_t *size, const QString &context);

// Reads blob fields piece by piece (as ReadBlobPiece) through one handle that stays open from one piece to
// the next of the same field: SQLite then finds a piece from the pages it has already passed, where a new
// handle per piece walks the field's pages from its start every time (a large field read in pieces would
// cost the square of its size). The handle holds the connection's read snapshot, so its owner closes it
// as soon as anything else happens on the connection; it closes itself after a field's last piece.
class TBlobReader {
 public:
  TBlobReader() = default;
  TBlobReader(const TBlobReader &) = delete;
  TBlobReader &operator=(const TBlobReader &) = delete;
  ~TBlobReader() { Close(); }

  QByteArray Read(sqlite3 *db, const QString &schema, const QString &table, const QString &column,
                  int64_t rowid, int64_t offset, int length, int64_t *size, const QString &context);
  void Close();

 private:
  sqlite3_blob *FBlob = nullptr;
  sqlite3 *FDb = nullptr;
  QString FField;  // schema, table and column of the open handle
  int64_t FRowId = 0;
};
