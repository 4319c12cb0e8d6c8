// Named streams kept with a table.
#include "ZeltDBServer/TableStreams.h"

#include <QRegularExpression>

#include "ZeltDBServer/SqlRewriter.h"

using nx::EProtocolError;

const QString kTableStreamsTable = QStringLiteral("$TableStreams");

namespace {

// The table's own name as the database spells it; 12003 for a table the database does not hold. Session
// tables have no streams: their streams would outlive them.
QString ResolveTable(sqlite3 *db, const QString &tableName) {
  const QString plain = ParseTableName(tableName);
  TStatement stmt(db, QStringLiteral("SELECT name FROM main.sqlite_schema WHERE type = 'table' AND "
                                     "name = ?1 COLLATE NOCASE AND name <> ?2"));
  stmt.BindText(1, plain);
  stmt.BindText(2, kTableStreamsTable);
  if (!stmt.Step())
    throw EProtocolError(nx::err::UnknownTable, QStringLiteral("Table '%1' not found").arg(plain));
  return stmt.Text(0);
}

bool StoreExists(sqlite3 *db) {
  TStatement stmt(db, QStringLiteral("SELECT 1 FROM main.sqlite_schema WHERE type = 'table' AND name = ?1"));
  stmt.BindText(1, kTableStreamsTable);
  return stmt.Step();
}

// Names are compared without regard to case, as table names are.
QString KeyOf(const QString &name) {
  return name.toUpper();
}

void CheckStreamName(const QString &name) {
  if (name.trimmed().isEmpty() || name.size() > 255)
    throw EProtocolError(nx::err::InvalidParameter,
                         QStringLiteral("'%1' is no stream name").arg(name.left(80)));
}

}  // namespace

QStringList TTableStreams::List(sqlite3 *db, const QString &tableName) {
  const QString table = ResolveTable(db, tableName);
  QStringList names;
  if (!StoreExists(db)) return names;
  TStatement stmt(db, QStringLiteral("SELECT StreamName FROM main.%1 WHERE TableKey = ?1 ORDER BY StreamKey")
                          .arg(QuoteIdentifier(kTableStreamsTable)));
  stmt.BindText(1, table);
  while (stmt.Step()) names.append(stmt.Text(0));
  return names;
}

nx::TTableStreamReadReply TTableStreams::Read(sqlite3 *db, const nx::TTableStreamReadRequest &request) {
  const QString table = ResolveTable(db, request.TableName);
  int64_t rowid = 0;
  bool found = false;
  if (StoreExists(db)) {
    TStatement stmt(db, QStringLiteral("SELECT rowid FROM main.%1 WHERE TableKey = ?1 AND StreamKey = ?2")
                            .arg(QuoteIdentifier(kTableStreamsTable)));
    stmt.BindText(1, table);
    stmt.BindText(2, KeyOf(request.StreamName));
    found = stmt.Step();
    if (found) rowid = stmt.Int64(0);
  }
  if (!found)
    throw EProtocolError(
        nx::err::UnknownStream,
        QStringLiteral("Stream '%1' of table '%2' not found").arg(request.StreamName.left(80), table));
  nx::TTableStreamReadReply reply;
  reply.Data = ReadBlobPiece(db, QStringLiteral("main"), kTableStreamsTable, QStringLiteral("Data"), rowid,
                             request.Offset, request.Length, &reply.Size,
                             QStringLiteral("Reading stream %1").arg(request.StreamName.left(80)));
  return reply;
}

int64_t TTableStreams::Write(sqlite3 *db, const nx::TTableStreamWriteRequest &request) {
  CheckStreamName(request.StreamName);
  const QString table = ResolveTable(db, request.TableName);
  // Chunks of one stream follow each other; a chunk of another stream at an offset past 0 is refused.
  if (request.Offset != 0 && (FStagedAlias != request.Alias.toUpper() || FStagedTable != table ||
                              FStagedStream != KeyOf(request.StreamName)))
    throw EProtocolError(nx::err::InvalidParameter,
                         QStringLiteral("No stream '%1' is being written").arg(request.StreamName.left(80)));
  if (request.Offset == 0) {
    FStagedAlias = request.Alias.toUpper();
    FStagedTable = table;
    FStagedStream = KeyOf(request.StreamName);
  }
  const int64_t staged = StageChunk(FStaged, FStagingFolder, request.Offset, request.Data);
  if (!request.Last) return staged;

  // The staging ends here, stored or not: a failed store is written again from offset 0.
  std::unique_ptr<QTemporaryFile> file = std::move(FStaged);
  FStagedStream.clear();
  int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) ThrowSqliteError(db, rc, QString());
  try {
    TStatement create(db,
                      QStringLiteral("CREATE TABLE IF NOT EXISTS main.%1 (TableKey TEXT NOT NULL, StreamKey "
                                     "TEXT NOT NULL, StreamName TEXT NOT NULL, Data BLOB NOT NULL, "
                                     "PRIMARY KEY (TableKey, StreamKey))")
                          .arg(QuoteIdentifier(kTableStreamsTable)));
    create.Step();
    TStatement stmt(db,
                    QStringLiteral("INSERT OR REPLACE INTO main.%1 (TableKey, StreamKey, StreamName, Data) "
                                   "VALUES (?1, ?2, ?3, zeroblob(?4))")
                        .arg(QuoteIdentifier(kTableStreamsTable)));
    stmt.BindText(1, table);
    stmt.BindText(2, KeyOf(request.StreamName));
    stmt.BindText(3, request.StreamName);
    stmt.BindInt64(4, staged);
    stmt.Step();
    WriteFileToBlob(db, QStringLiteral("main"), kTableStreamsTable, QStringLiteral("Data"),
                    sqlite3_last_insert_rowid(db), *file,
                    QStringLiteral("Writing stream %1").arg(request.StreamName.left(80)));
    Commit(db, [] { return QStringList{kTableStreamsTable}; });
  } catch (...) {
    Rollback(db);
    throw;
  }
  return staged;
}

void TTableStreams::RunFollowingTables(sqlite3 *db, const QString &sql, const std::function<void()> &run) {
  static const QRegularExpression rename(
      QStringLiteral(R"(^\s*ALTER\s+TABLE\s+("(?:[^"]|"")+"|[A-Za-z_][A-Za-z0-9_$]*)\s+RENAME\s+TO\s+)"
                     R"(("(?:[^"]|"")+"|[A-Za-z_][A-Za-z0-9_$]*)\s*$)"),
      QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression drop(QStringLiteral(R"(^\s*DROP\s+TABLE\b)"),
                                       QRegularExpression::CaseInsensitiveOption);
  // Only a statement that may change tables is looked at; the others run as they are.
  const bool store = (sql.trimmed().startsWith(QLatin1String("ALTER"), Qt::CaseInsensitive) ||
                      sql.trimmed().startsWith(QLatin1String("DROP"), Qt::CaseInsensitive)) &&
                     StoreExists(db);
  const QRegularExpressionMatch m = store ? rename.match(sql) : QRegularExpressionMatch();
  QString from;
  if (m.hasMatch()) {
    TStatement stmt(db, QStringLiteral("SELECT name FROM main.sqlite_schema WHERE type = 'table' AND "
                                       "name = ?1 COLLATE NOCASE"));
    stmt.BindText(1, ParseTableName(m.captured(1)));
    if (stmt.Step()) from = stmt.Text(0);
  }
  run();
  if (!from.isEmpty()) {
    TStatement move(db, QStringLiteral("UPDATE main.%1 SET TableKey = ?2 WHERE TableKey = ?1")
                            .arg(QuoteIdentifier(kTableStreamsTable)));
    move.BindText(1, from);
    move.BindText(2, ParseTableName(m.captured(2)));
    move.Step();
  } else if (store && drop.match(sql).hasMatch()) {
    TStatement orphans(db, QStringLiteral("DELETE FROM main.%1 WHERE TableKey NOT IN "
                                          "(SELECT name FROM main.sqlite_schema WHERE type = 'table')")
                               .arg(QuoteIdentifier(kTableStreamsTable)));
    orphans.Step();
  }
}
