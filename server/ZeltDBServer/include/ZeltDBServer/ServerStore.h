// The server's SQLite layer: connections with WAL and a busy time-out, statements, the aliases of the data
// folder and the tables created at first start.
#pragma once

#include <sqlite3.h>

#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "nxprotocol/nxProtocol.h"

// An error of SQLite as the protocol reports it: 12004 for constraints, 12001 otherwise. `context` says
// what was being done ("Writing table ..."). A failure of the storage itself (full, read-only, I/O, a value
// too large) is also logged with the database file; damage (a malformed file) is told to the client as the
// server's damaged database and logged with the file and what to do.
[[noreturn]] void ThrowSqliteError(sqlite3 *db, int rc, const QString &context);
// Damage met while serving (`what`: where and how), told and logged as ThrowSqliteError tells damage.
[[noreturn]] void ThrowDatabaseDamaged(sqlite3 *db, const QString &what);
// The tables a statement inserts into, updates or deletes from (prepared again to find them; empty when
// it writes none or cannot be prepared).
QStringList WrittenTables(sqlite3 *db, const QString &sql);
// "Writing table \"A\"" (and further tables), or `fallback` when there are none.
QString WritingContext(const QStringList &tables, const QString &fallback);
// Commits the open transaction; on a failure rolls it back and throws, naming the tables written (asked
// of `writtenTables` only then, before the rollback).
void Commit(sqlite3 *db, const std::function<QStringList()> &writtenTables);
// Rolls back the open transaction of a request that failed (none may be open any more: SQLite ends some
// on the failure itself). A rollback that fails leaves the transaction open on the connection: that is
// logged with SQLite's reason, and false is returned.
bool Rollback(sqlite3 *db);

class TSqliteDb {
 public:
  TSqliteDb() = default;
  TSqliteDb(const TSqliteDb &) = delete;
  TSqliteDb &operator=(const TSqliteDb &) = delete;
  ~TSqliteDb();
  // Opens (and with create, creates) the file, in WAL mode, with the busy time-out. A file it creates keeps
  // a map of which page follows which (auto_vacuum=INCREMENTAL; nothing is vacuumed by itself): a large
  // value's piece near its end is then found from that map, where without it every page before the piece
  // is read from the disk once more.
  void Open(const QString &path, int busyTimeoutMs, bool create);
  void Close();
  void Exec(const QString &sql);
  sqlite3 *Handle() const { return FDb; }

 private:
  sqlite3 *FDb = nullptr;
};

class TStatement {
 public:
  // A statement that writes values (INSERT, REPLACE, UPDATE) and has no parameters of its own gets its long
  // blob literals (X'...', hexadecimal digits) as bound values: SQLite then neither reads the digits nor
  // copies them, which for a statement carrying files is most of its work. A literal that is not all
  // hexadecimal digits, or has an odd count of them, or is larger than a value may be, stays in the text
  // for SQLite to read (and refuse) as it always did.
  TStatement(sqlite3 *db, const QString &sql);
  TStatement(const TStatement &) = delete;
  TStatement &operator=(const TStatement &) = delete;
  ~TStatement();
  // Prepares without throwing; Ok() tells whether it worked.
  static TStatement TryPrepare(sqlite3 *db, const QString &sql);
  static TStatement TryPrepare(sqlite3 *db, const QByteArray &utf8);
  TStatement(TStatement &&other) noexcept;
  bool Ok() const { return FStmt != nullptr; }
  sqlite3_stmt *Handle() const { return FStmt; }
  // Every bind is checked: a value SQLite cannot hold is refused (9986) before it is bound, and a bind
  // that fails throws instead of leaving the parameter NULL.
  void Bind(int index, const nx::TValue &value);
  void BindInt64(int index, int64_t v);
  void BindText(int index, const QString &v);
  // Text as UTF-8 bytes, used in place (they must stay until the statement has run) unless `copy`.
  void BindUtf8(int index, QByteArrayView text, bool copy = false);
  // A blob of `size` zero bytes, filled in place afterwards.
  void BindZeroBlob(int index, int64_t size);
  // True while a row is there; throws on an error, naming the tables a failed write was for.
  bool Step();
  void Reset() { sqlite3_reset(FStmt); }
  int64_t Int64(int col) const { return sqlite3_column_int64(FStmt, col); }
  QString Text(int col) const;
  int Type(int col) const { return sqlite3_column_type(FStmt, col); }

 private:
  TStatement() = default;
  void CheckBind(int index, int rc);
  void CheckLength(int index, int64_t bytes);
  sqlite3 *FDb = nullptr;
  sqlite3_stmt *FStmt = nullptr;
  std::vector<QByteArray> FLiterals;  // the blob literals bound in the text's place, bound without a copy
};

// The alias names of the data folder (one "<alias>.db" file each), sorted without regard to case.
QStringList ListAliases(const QString &dataFolder);
// The file of an alias (compared without case), or empty when the server has no such alias.
QString FindAliasFile(const QString &dataFolder, const QString &alias);

// Checks the data folder's database files by name and kind before any is opened: no two spellings of one
// database or of the server's own "SYS.db" (nor of the log and shared-memory files beside them), every one
// a regular file, the log and shared-memory files no links, and no link in the place of a database that
// would be made through it. Throws EProtocolError naming the file otherwise.
void CheckDatabaseFolder(const QString &dataFolder);

// What is wrong with an existing database file at start; Usable when nothing is.
enum class TDatabaseFileState { Usable, Damaged, NotWritable };
// Checks an existing database file: not empty, a database, writable, and whole (SQLite's integrity
// check). Anything else gives its state with `problem` saying what is wrong and what to do.
TDatabaseFileState CheckDatabaseFile(const QString &path, int busyTimeoutMs, QString &problem);

// Creates the data folder, the aliases SYS and Client_Home and the system tables, after checking every
// database file of the folder. A new file is made only where none exists: a file that is damaged is
// refused (with replaceDamaged, moved aside to "<name>.damaged-<time>" and made afresh, with a warning in
// the log), as is one that cannot be written. The default rows are written only when SYS is new. Throws
// nx::EProtocolError with a message naming the file.
void CreateServerDatabases(const QString &dataFolder, int busyTimeoutMs, bool replaceDamaged = false);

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
// Offers the connection the SQL function COPY_SESSION_BLOB(sessionTable, sessionColumn, sessionRowId, table,
// column, rowId): copies the blob field of a row of a session table (the temporary schema) piece by piece
// into the field of a row of a table of the database, which must already hold a blob of the same size
// (zeroblob), and gives the bytes copied. A large value thus moves from a session's staging table into its
// table within one batch, one transaction, without being held in memory as a whole as INSERT ... SELECT
// holds it.
void RegisterSessionBlobCopy(sqlite3 *db);
// Offers the connection the SQL function BLOB_PIECE(table, column, rowId, offset, length): up to `length`
// bytes (at most 1 MiB) of the blob field of a row from `offset`, read through a blob handle, so that only
// the pages of that piece are read and never the field as a whole (as SUBSTR reads it); empty at or past the
// field's end, NULL for a null or numeric field and a row that is not there. A session table comes before
// a shared table of the same name.
void RegisterBlobPieceRead(sqlite3 *db);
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
  // The same piece, written to `out` as one Bytes value whose bytes are read straight into the body.
  void ReadInto(nx::TBodyWriter &out, sqlite3 *db, const QString &schema, const QString &table,
                const QString &column, int64_t rowid, int64_t offset, int length, const QString &context);
  void Close();

 private:
  // Opens the field's handle (false: the field is null) and gives the piece's size from `offset`.
  bool Open(sqlite3 *db, const QString &schema, const QString &table, const QString &column, int64_t rowid);
  qsizetype PieceSize(int64_t offset, int length) const;
  // Reads the piece into `to` (its size as PieceSize gave it); closes the handle after the field's end.
  void ReadPiece(char *to, qsizetype count, int64_t offset, const QString &context);

  sqlite3_blob *FBlob = nullptr;
  sqlite3 *FDb = nullptr;
  QString FField;  // schema, table and column of the open handle
  int64_t FRowId = 0;
};
