// One client session of ZeltDBServer.
#include "ZeltDBServer/ServerSession.h"

#include <QDir>
#include <optional>

#include "ZeltDBServer/PlainRows.h"
#include "ZeltDBServer/SqliteIo.h"

using nx::EProtocolError;

namespace {
constexpr int kMaxCursors = 1000;
// A session's connection reads its rows once, in order: a page cache of its own beyond this helps it little
// and costs the server this much per session (SQLite's default is 2 MB).
constexpr int kSessionPageCacheKiB = 512;
// The batches whose rewritten statements a session keeps for the same text next time: how many, and the
// longest, in characters.
constexpr size_t kKeptBatches = 4;
constexpr qsizetype kMaxKeptBatch = 16 * 1024;

}  // namespace

TServerSession::TServerSession(uint32_t id, const QString &dataFolder, int busyTimeoutMs,
                               int statementTimeoutSeconds)
    : FId(id),
      FDataFolder(dataFolder),
      FBusyTimeoutMs(busyTimeoutMs),
      FStatementTimeoutSeconds(statementTimeoutSeconds) {
  FStagingFolder = QDir(dataFolder).filePath(QStringLiteral("staging"));
  QDir().mkpath(FStagingFolder);
  FStreams = std::make_unique<TTableStreams>(FStagingFolder);
}

TServerSession::~TServerSession() {
  AbandonFill();
  FCursors.clear();  // statements and blob handles go before their connections
  for (auto &[db, tables] : FTables) tables.Statements().Clear();
  FDatabases.clear();
}

bool TServerSession::Handles(uint32_t id) {
  switch (id) {
    case nx::msg::GetAliasNames:
    case nx::msg::GetTableNames:
    case nx::msg::SqlExecute:
    case nx::msg::TableOpen:
    case nx::msg::CursorFetch:
    case nx::msg::CursorLocate:
    case nx::msg::CursorPost:
    case nx::msg::CursorDelete:
    case nx::msg::CursorClose:
    case nx::msg::BlobRead:
    case nx::msg::BlobWrite:
    case nx::msg::TableStreamList:
    case nx::msg::TableStreamRead:
    case nx::msg::TableStreamWrite:
      return true;
    default:
      return false;
  }
}

sqlite3 *TServerSession::Database(const QString &alias) {
  const QString key = alias.toUpper();
  auto it = FDatabases.find(key);
  if (it != FDatabases.end()) return it->second->Handle();
  const QString path = FindAliasFile(FDataFolder, alias);
  if (path.isEmpty())
    throw EProtocolError(nx::err::UnknownAlias, QStringLiteral("Alias '%1' not found").arg(alias));
  auto db = std::make_unique<TSqliteDb>();
  db->Open(path, FBusyTimeoutMs, false);
  db->Exec(QStringLiteral("PRAGMA cache_size=-%1").arg(kSessionPageCacheKiB));
  sqlite3 *handle = db->Handle();
  RegisterSessionBlobCopy(handle);
  RegisterBlobPieceRead(handle);
  // A statement that runs past the request's deadline is interrupted: an endless query holds neither the
  // session's thread nor the database's read snapshot for ever.
  sqlite3_progress_handler(
      handle, 10000,
      [](void *self) -> int { return static_cast<TServerSession *>(self)->FDeadline.hasExpired() ? 1 : 0; },
      this);
  FDatabases[key] = std::move(db);
  return handle;
}

void TServerSession::ReleaseBlob() {
  const auto it = FCursors.find(FBlobCursor);
  if (it != FCursors.end()) it->second->ReleaseBlob();
  FBlobCursor = -1;
}

TServerCursor &TServerSession::Cursor(int id) {
  auto it = FCursors.find(id);
  if (it == FCursors.end())
    throw EProtocolError(nx::err::InvalidParameter, QStringLiteral("Unknown cursor %1").arg(id));
  return *it->second;
}

QList<TRewrittenStatement> TServerSession::Rewritten(const QString &sql) {
  // A batch sent again as it came (a client that compares or polls with the same few texts in turn) is not
  // rewritten again. Only a few short ones are kept, so that a session holds little for them between its
  // requests.
  const auto kept = FKeptBatches.find(sql);
  if (kept != FKeptBatches.end()) return kept->second;
  QList<TRewrittenStatement> statements = RewriteSqlBatch(sql);
  if (sql.size() <= kMaxKeptBatch) {
    if (FKeptBatches.size() >= kKeptBatches) FKeptBatches.clear();
    FKeptBatches.emplace(sql, statements);
  }
  return statements;
}

QByteArray TServerSession::ExecuteSql(const nx::TSqlExecuteRequest &request) {
  sqlite3 *db = Database(request.Alias);
  const QList<TRewrittenStatement> statements = Rewritten(request.Sql);
  if (FCursors.size() >= kMaxCursors)
    throw EProtocolError(nx::err::InvalidParameter, QStringLiteral("Too many open cursors"));
  const bool fill = !request.FillColumn.isEmpty();
  bool writes = fill;  // the values that follow go to a shared table
  for (const TRewrittenStatement &st : statements) writes = writes || (st.Writes && !st.SessionOnly);
  // A batch that writes shared tables takes the write lock at once: a read transaction that later wants to
  // write cannot wait for the lock and would fail with "database is locked". The session's own tables are
  // private (temporary), so a batch that writes only those does not queue behind other sessions' writes.
  int rc = sqlite3_exec(db, writes ? "BEGIN IMMEDIATE" : "BEGIN", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) ThrowSqliteError(db, rc, QString());
  nx::TSqlExecuteReply reply;
  QByteArray body;
  std::unique_ptr<TServerCursor> cursor;
  TSessionTables &tables = FTables[db];
  TPreparedStatements &prepared = tables.Statements();
  prepared.Trim();
  int index = 0;
  // A batch whose values follow makes their fields' pages (blobs of zeros as large as the values): they
  // go to the log gathered in large writes.
  std::optional<TSqliteIoScope> gathered;
  if (fill) gathered.emplace(true);
  try {
    // The batch's statements are prepared for the schema its transaction reads.
    prepared.ReadSchema(db);
    bool kept = false;  // the statement ahead dropped nothing: its table is kept for this one to fill
    for (const TRewrittenStatement &st : statements) {
      const bool last = index + 1 == statements.size();
      const TRewrittenStatement *next = last ? nullptr : &statements[index + 1];
      const TRewrittenStatement *previous = index > 0 ? &statements[index - 1] : nullptr;
      ++index;
      int64_t changes = -1;  // set by rows run one at a time
      if (last && st.IsQuery) {
        cursor = std::make_unique<TServerCursor>(FNextCursor, db, st, request.RequestLive, FStagingFolder,
                                                 &prepared);
      } else if (kept) {
        kept = false;
        if (!st.RefillSql.isEmpty()) tables.Run(db, st.RefillSql);
      } else if (next && tables.CanKeep(db, st, *next)) {
        kept = true;
        tables.Empty(db, st);
      } else {
        const auto run = [&] {
          // Rows of plain values (a folder's names and dates, say) go in a few rows at a time through one
          // prepared statement; any other statement runs as it came.
          if (st.Writes && RunPlainRowsInsert(db, st.Sql, changes, &prepared)) return;
          TStatement stmt(db, st.Sql);
          while (stmt.Step()) {
          }
        };
        // A table of the session has no streams that would have to follow it.
        if (st.SessionOnly)
          run();
        else
          TTableStreams::RunFollowingTables(db, st.Sql, run);
        if (previous && !st.MakesSessionTable.isEmpty() &&
            previous->DropsSessionTable == st.MakesSessionTable)
          tables.Made(db, st);
      }
      const int64_t counted = tables.RowsChanged(db, st);
      reply.RowsAffected = !st.Writes ? 0 : changes >= 0 ? changes : counted;
    }
    if (fill && !cursor)
      throw EProtocolError(nx::err::InvalidParameter,
                           QStringLiteral("A batch whose values follow must end in a query over one table"));
    if (gathered) {
      const int written = gathered->Finish();
      gathered.reset();
      if (written != SQLITE_OK) ThrowSqliteError(db, written, QStringLiteral("Writing the batch's rows"));
    }
    // A result that is not live and has no rows leaves nothing to fetch, locate or change: its cursor is not
    // kept, and the client is told so by its id.
    bool keep = true;
    if (cursor) {
      reply.HasResult = true;
      reply.Cursor = cursor->Description();
      keep = fill || cursor->Live() || reply.Cursor.RecordCount > 0;
      if (!keep) reply.Cursor.CursorId = nx::kNoCursor;
    }
    // The cursor's first rows are read as the reply is written, in the batch's transaction.
    body = reply.Encode();
    if (!keep) cursor.reset();
    // The transaction of a batch whose values follow stays open until they have come.
    if (fill && BeginFill(db, *cursor, FNextCursor, request.FillColumn)) {
      FCursors[FNextCursor++] = std::move(cursor);
      return body;
    }
    Commit(db, [&] {
      QStringList written;
      for (const TRewrittenStatement &st : statements)
        if (st.Writes) written += WrittenTables(db, st.Sql);
      written.removeDuplicates();
      return written;
    });
  } catch (const EProtocolError &e) {
    // What is gathered goes while the lock is held, before the rollback lets another writer in.
    gathered.reset();
    Rollback(db);
    tables.Forget();
    if (statements.size() == 1) throw;
    throw EProtocolError(e.ErrorCode(), QStringLiteral("Statement %1: %2").arg(index).arg(e.Text()));
  } catch (...) {
    gathered.reset();
    Rollback(db);
    tables.Forget();
    throw;
  }
  if (cursor) FCursors[FNextCursor++] = std::move(cursor);
  return body;
}

QByteArray TServerSession::OpenTable(const nx::TTableOpenRequest &request) {
  sqlite3 *db = Database(request.Alias);
  const QString table = ParseTableName(request.TableName);
  if (FCursors.size() >= kMaxCursors)
    throw EProtocolError(nx::err::InvalidParameter, QStringLiteral("Too many open cursors"));
  FTables[db].Statements().ReadSchema(db);
  auto cursor = std::make_unique<TServerCursor>(FNextCursor, db, table, FStagingFolder);
  const QByteArray body = nx::EncodeCursorDescriptionBody(cursor->Description());
  FCursors[FNextCursor++] = std::move(cursor);
  return body;
}

QByteArray TServerSession::Handle(uint32_t messageId, const QByteArray &body) {
  FDeadline = FStatementTimeoutSeconds > 0 ? QDeadlineTimer(FStatementTimeoutSeconds * 1000LL)
                                           : QDeadlineTimer(QDeadlineTimer::Forever);
  // A field kept open for its next piece holds the connection's read snapshot: anything but the next
  // piece lets it go first, so that no other request sees the database as it was.
  if (messageId != nx::msg::BlobRead) ReleaseBlob();
  // While a batch's values are awaited, only their pieces (and the rows of its cursor) are served.
  if (FFill && messageId != nx::msg::BlobWrite && messageId != nx::msg::CursorFetch) RefuseDuringFill();
  switch (messageId) {
    case nx::msg::GetAliasNames:
      nx::TBodyReader(body).ExpectEnd();
      return nx::EncodeStringListBody(ListAliases(FDataFolder));
    case nx::msg::GetTableNames: {
      sqlite3 *db = Database(nx::DecodeTextBody(body));
      TStatement stmt(db,
                      QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE "
                                     "'sqlite!_%' ESCAPE '!' AND name <> ?1 ORDER BY name"));
      stmt.BindText(1, kTableStreamsTable);
      QStringList names;
      while (stmt.Step()) names.append(stmt.Text(0));
      return nx::EncodeStringListBody(names);
    }
    case nx::msg::SqlExecute:
      return ExecuteSql(nx::TSqlExecuteRequest::Decode(body));
    case nx::msg::TableOpen:
      return OpenTable(nx::TTableOpenRequest::Decode(body));
    case nx::msg::CursorFetch: {
      const auto r = nx::TCursorFetchRequest::Decode(body);
      if (FFill && r.CursorId != FFill->CursorId) RefuseDuringFill();
      if (r.CursorId == nx::kNoCursor) return nx::EncodeRowsBody({});
      nx::TBodyWriter rows;
      Cursor(r.CursorId).Fetch(rows, r.FirstRow, r.Count);
      return rows.Bytes();
    }
    case nx::msg::CursorLocate: {
      const auto r = nx::TCursorLocateRequest::Decode(body);
      if (r.CursorId == nx::kNoCursor) return nx::EncodeInt32Body(-1);
      return nx::EncodeInt32Body(Cursor(r.CursorId).Locate(r));
    }
    case nx::msg::CursorPost: {
      const auto r = nx::TCursorPostRequest::Decode(body);
      return Cursor(r.CursorId).Post(r).Encode();
    }
    case nx::msg::CursorDelete: {
      const auto r = nx::TCursorDeleteRequest::Decode(body);
      return nx::EncodeInt32Body(Cursor(r.CursorId).Delete(r.Row));
    }
    case nx::msg::CursorClose:
      FCursors.erase(nx::DecodeInt32Body(body));
      return QByteArray();
    case nx::msg::BlobRead: {
      const auto r = nx::TBlobReadRequest::Decode(body);
      TServerCursor &cursor = Cursor(r.CursorId);
      if (r.CursorId != FBlobCursor) ReleaseBlob();
      FBlobCursor = r.CursorId;
      nx::TBodyWriter piece;
      cursor.ReadBlob(piece, r.Row, r.Column, r.Offset, r.Length);
      return piece.Bytes();
    }
    case nx::msg::BlobWrite: {
      const auto r = nx::TBlobWriteRequest::Decode(body);
      if (r.Row >= 0) return nx::EncodeInt64Body(WriteFill(r));
      if (FFill) RefuseDuringFill();
      return nx::EncodeInt64Body(Cursor(r.CursorId).StageBlob(r.Column, r.Offset, r.Data));
    }
    case nx::msg::TableStreamList: {
      const auto r = nx::TTableOpenRequest::Decode(body);
      return nx::EncodeStringListBody(FStreams->List(Database(r.Alias), r.TableName));
    }
    case nx::msg::TableStreamRead: {
      const auto r = nx::TTableStreamReadRequest::Decode(body);
      return FStreams->Read(Database(r.Alias), r).Encode();
    }
    case nx::msg::TableStreamWrite: {
      const auto r = nx::TTableStreamWriteRequest::Decode(body);
      return nx::EncodeInt64Body(FStreams->Write(Database(r.Alias), r));
    }
    default:
      throw EProtocolError(nx::err::InvalidParameter, QStringLiteral("Unknown message id %1").arg(messageId));
  }
}

bool TServerSession::BeginFill(sqlite3 *db, TServerCursor &cursor, int cursorId, const QString &column) {
  TFill fill;
  fill.Db = db;
  fill.CursorId = cursorId;
  fill.Column = cursor.FillSizes(column, fill.Sizes);
  fill.Written.assign(fill.Sizes.size(), 0);
  for (int64_t size : fill.Sizes) fill.Left += size;
  if (fill.Left == 0) return false;
  fill.Deadline = FDeadline;
  FFill = std::move(fill);
  FFillAbandoned.clear();
  return true;
}

int64_t TServerSession::WriteFill(const nx::TBlobWriteRequest &request) {
  if (!FFill)
    throw EProtocolError(
        nx::err::InvalidParameter,
        FFillAbandoned.isEmpty()
            ? QStringLiteral("No values are awaited: the piece for row %1 is refused").arg(request.Row)
            : FFillAbandoned);
  TFill &fill = *FFill;
  const auto refuse = [this](const QString &text) {
    DropFill();
    throw EProtocolError(nx::err::InvalidParameter,
                         text + QStringLiteral("; nothing of the batch was stored"));
  };
  if (request.CursorId != fill.CursorId || request.Column != fill.Column)
    refuse(QStringLiteral("A piece for cursor %1, column %2, where the values of cursor %3, column %4 are "
                          "awaited")
               .arg(request.CursorId)
               .arg(request.Column)
               .arg(fill.CursorId)
               .arg(fill.Column));
  if (fill.Deadline.hasExpired())
    refuse(QStringLiteral("The values did not all come within the server's time-out of %1 s for a statement")
               .arg(FStatementTimeoutSeconds));
  if (static_cast<size_t>(request.Row) >= fill.Sizes.size())
    refuse(
        QStringLiteral("A piece for row %1 of a cursor of %2 rows").arg(request.Row).arg(fill.Sizes.size()));
  const auto row = static_cast<size_t>(request.Row);
  if (request.Offset != fill.Written[row])
    refuse(QStringLiteral("A piece at %1 of row %2, where %3 bytes of it are written")
               .arg(request.Offset)
               .arg(request.Row)
               .arg(fill.Written[row]));
  if (request.Data.size() > fill.Sizes[row] - fill.Written[row])
    refuse(QStringLiteral("A piece of %1 bytes at %2 of row %3, beyond the %4 bytes announced")
               .arg(request.Data.size())
               .arg(request.Offset)
               .arg(request.Row)
               .arg(fill.Sizes[row]));
  try {
    Cursor(fill.CursorId)
        .WriteIntoField(fill.Blob, fill.BlobRow == request.Row, request.Row, fill.Column, request.Offset,
                        request.Data);
    fill.BlobRow = request.Row;
  } catch (...) {
    DropFill();
    throw;
  }
  fill.Written[row] += request.Data.size();
  fill.Left -= request.Data.size();
  const int64_t written = fill.Written[row];
  if (fill.Left == 0) {
    sqlite3 *db = fill.Db;
    const QString table = Cursor(fill.CursorId).Table();
    const int closed = sqlite3_blob_close(fill.Blob);
    FFill.reset();
    if (closed != SQLITE_OK) {
      Rollback(db);
      ThrowSqliteError(db, closed, QStringLiteral("Writing table \"%1\"").arg(table));
    }
    Commit(db, [&] { return QStringList{table}; });
  }
  return written;
}

void TServerSession::RefuseDuringFill() {
  DropFill();
  throw EProtocolError(nx::err::InvalidParameter,
                       QStringLiteral("The values of the batch before were not all written: nothing of it "
                                      "was stored"));
}

void TServerSession::DropFill() {
  if (!FFill) return;
  sqlite3 *db = FFill->Db;
  const auto it = FCursors.find(FFill->CursorId);
  sqlite3_blob_close(FFill->Blob);
  FFill.reset();
  if (it != FCursors.end()) FCursors.erase(it);
  Rollback(db);
  FTables[db].Forget();
  FFillAbandoned.clear();
}

void TServerSession::AbandonFill() {
  if (!FFill) return;
  const auto rows = static_cast<qsizetype>(FFill->Sizes.size());
  DropFill();
  FFillAbandoned = QStringLiteral(
                       "The values of the batch before (%1 rows) did not all come in time: nothing of it was "
                       "stored")
                       .arg(rows);
}
