// A result set the server holds for one session.
#include "ZeltDBServer/ServerCursor.h"

#include "ZeltDBServer/SqliteIo.h"

#include <QDateTime>
#include <QRegularExpression>
#include <limits>
#include <unordered_map>

using nx::EProtocolError;
using nx::TColumn;
using nx::TColumnType;
using nx::TRow;
using nx::TValue;
using nx::TValueType;

namespace {

// A result that is not over one table is held in memory; beyond this size the query is refused.
constexpr qsizetype kMaxHeldResult = 256 * 1024 * 1024;

// The column type of a declared SQL type, and the size given in parentheses.
bool ColumnTypeOf(const QString &declared, TColumnType &type, int32_t &size) {
  const QString d = declared.trimmed().toUpper();
  if (d.isEmpty()) return false;
  static const QRegularExpression sizeRe(QStringLiteral("\\(\\s*(\\d+)"));
  const auto m = sizeRe.match(d);
  size = m.hasMatch() ? m.captured(1).toInt() : 0;
  auto has = [&d](const char *w) { return d.contains(QLatin1String(w)); };
  if (has("BOOL"))
    type = TColumnType::Boolean;
  else if (has("DATE") || has("TIME"))
    type = TColumnType::DateTime;
  else if (has("INT"))
    type = TColumnType::Integer;
  else if (has("MEMO") || has("CLOB") || d == QLatin1String("TEXT"))
    type = TColumnType::Memo;
  else if (has("CHAR") || has("TEXT") || has("GUID"))
    type = TColumnType::Text;
  else if (has("BLOB") || has("IMAGE") || has("GRAPHIC") || has("BINARY"))
    type = TColumnType::Blob;
  else if (has("REAL") || has("FLOA") || has("DOUB") || has("NUM") || has("DEC") || has("CURRENCY"))
    type = TColumnType::Float;
  else
    type = TColumnType::Text;
  if (type != TColumnType::Text) size = 0;
  return true;
}

TColumnType ColumnTypeOfStorage(int storage) {
  switch (storage) {
    case SQLITE_INTEGER:
      return TColumnType::Integer;
    case SQLITE_FLOAT:
      return TColumnType::Float;
    case SQLITE_BLOB:
      return TColumnType::Blob;
    default:
      return TColumnType::Text;
  }
}

double DateTimeFromText(const QString &text, bool &ok) {
  QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!dt.isValid()) dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  ok = dt.isValid();
  if (!ok) return 0;
  static const QDate origin(1899, 12, 30);
  return static_cast<double>(origin.daysTo(dt.date())) + dt.time().msecsSinceStartOfDay() / 86400000.0;
}

QString ColumnText(sqlite3_stmt *stmt, int col) {
  const void *p = sqlite3_column_text16(stmt, col);
  const int bytes = sqlite3_column_bytes16(stmt, col);
  return p ? QString(static_cast<const QChar *>(p), bytes / 2) : QString();
}

// One field of the current row, in full, as the column's type asks.
TValue ReadColumn(sqlite3_stmt *stmt, int col, TColumnType type) {
  const int storage = sqlite3_column_type(stmt, col);
  if (storage == SQLITE_NULL) return TValue::Null();
  switch (type) {
    case TColumnType::Integer:
      return TValue::FromInt64(sqlite3_column_int64(stmt, col));
    case TColumnType::Float:
      return TValue::FromDouble(sqlite3_column_double(stmt, col));
    case TColumnType::Boolean:
      return TValue::FromBool(sqlite3_column_int64(stmt, col) != 0);
    case TColumnType::DateTime: {
      if (storage == SQLITE_TEXT) {
        bool ok = false;
        const double v = DateTimeFromText(ColumnText(stmt, col), ok);
        return ok ? TValue::FromDateTime(v) : TValue::Null();
      }
      return TValue::FromDateTime(sqlite3_column_double(stmt, col));
    }
    case TColumnType::Blob: {
      const void *p = sqlite3_column_blob(stmt, col);
      return TValue::FromBytes(QByteArray(static_cast<const char *>(p), sqlite3_column_bytes(stmt, col)));
    }
    case TColumnType::Text:
    case TColumnType::Memo:
      return TValue::FromText(ColumnText(stmt, col));
  }
  return TValue::Null();
}

// A field as it travels: blobs beyond blobLimit and memos beyond the inline limit go as their size.
TValue ToWire(const TValue &v, qsizetype blobLimit) {
  if (v.Type == TValueType::Bytes && v.Bytes.size() > blobLimit) return TValue::FromBlobRef(v.Bytes.size());
  if (v.Type == TValueType::Text16 && v.Text.size() * 3 > nx::kInlineBlobLimit) {
    const qsizetype bytes = v.Text.toUtf8().size();
    if (bytes > nx::kInlineBlobLimit) return TValue::FromBlobRef(bytes);
  }
  return v;
}

qsizetype WireSize(const TRow &row) {
  qsizetype size = 0;
  for (const TValue &v : row) size += 9 + v.Text.size() * 2 + v.Bytes.size();
  return size;
}

// Resets a statement kept for the next use once it is done with, also on an error: a statement left on a
// row would hold the database's read snapshot.
struct TResetAfterUse {
  TStatement &Statement;
  ~TResetAfterUse() { Statement.Reset(); }
};

}  // namespace

// Blob fields read straight from the table into the reply, without SQLite assembling each first. One handle
// per column goes from row to row of one fetch; all are let go when the fetch is done, as an open handle
// holds the session's read snapshot.
class TFetchBlobs {
 public:
  TFetchBlobs(sqlite3 *db, const QString &schema, const QString &table)
      : FDb(db), FSchema(schema.toUtf8()), FTable(table.toUtf8()) {}
  TFetchBlobs(const TFetchBlobs &) = delete;
  TFetchBlobs &operator=(const TFetchBlobs &) = delete;
  ~TFetchBlobs() {
    for (auto &[column, handle] : FHandles) sqlite3_blob_close(handle);
  }

  // Reads the field `origin` of the row with `rowid` into `into` when it holds `length` bytes as a blob
  // handle reads them; false when it cannot be read so (the caller reads it through a statement).
  bool Read(int column, const QString &origin, int64_t rowid, int64_t length, char *into) {
    sqlite3_blob *&handle = FHandles[column];
    if (handle && sqlite3_blob_reopen(handle, rowid) != SQLITE_OK) Drop(column);
    if (!handle && sqlite3_blob_open(FDb, FSchema.constData(), FTable.constData(),
                                     origin.toUtf8().constData(), rowid, 0, &handle) != SQLITE_OK) {
      Drop(column);
      return false;
    }
    if (sqlite3_blob_bytes(handle) != length) return false;
    if (sqlite3_blob_read(handle, into, static_cast<int>(length), 0) != SQLITE_OK) {
      Drop(column);
      return false;
    }
    return true;
  }

 private:
  void Drop(int column) {
    sqlite3_blob_close(FHandles[column]);
    FHandles[column] = nullptr;
  }

  sqlite3 *FDb;
  QByteArray FSchema;
  QByteArray FTable;
  std::map<int, sqlite3_blob *> FHandles;
};

namespace {

bool Matches(const TValue &field, const TValue &wanted, int32_t options) {
  if (field.IsNull() || wanted.IsNull()) return field.IsNull() && wanted.IsNull();
  QString a = field.ToText();
  QString b = wanted.ToText();
  if (field.Type == TValueType::Bytes && wanted.Type == TValueType::Bytes) {
    a = QString::fromLatin1(field.Bytes.toHex());
    b = QString::fromLatin1(wanted.Bytes.toHex());
  }
  const Qt::CaseSensitivity cs =
      (options & nx::kLocateCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
  if (options & nx::kLocatePartialKey) return a.startsWith(b, cs);
  return a.compare(b, cs) == 0;
}

}  // namespace

void TServerCursor::Fail(int32_t code, const QString &text) const {
  throw EProtocolError(code, text);
}

void TServerCursor::RowMissing(int row) const {
  // Another session may have deleted the row since the cursor was made; but a row listed in the same
  // transaction, or a table that fails its check, means damaged pages, which the server's log must name.
  QString verdict = QStringLiteral("ok");
  if (sqlite3_get_autocommit(FDb) == 0) {
    verdict = QStringLiteral("a row listed in this transaction cannot be read");
  } else {
    TStatement check(FDb, QStringLiteral("PRAGMA %1.quick_check(%2)").arg(FSchema, QuoteIdentifier(FTable)));
    if (check.Step()) verdict = check.Text(0);
  }
  if (verdict == QLatin1String("ok"))
    Fail(nx::err::InvalidParameter, QStringLiteral("Row %1 no longer exists").arg(row));
  ThrowDatabaseDamaged(FDb, QStringLiteral("table \"%1\", row %2: %3").arg(FTable).arg(row).arg(verdict));
}

TServerCursor::TServerCursor(int id, sqlite3 *db, const TRewrittenStatement &st, bool requestLive,
                             const QString &stagingFolder, TPreparedStatements *prepared)
    : FId(id), FDb(db), FStagingFolder(stagingFolder) {
  // A query that may be over one table is first looked at without its conditions: when it is, its rows are
  // only listed by their rowids, and the whole query is never prepared; otherwise it runs as it came.
  // The columns' statement is only looked at, never stepped: a kept one serves while the schema is as it
  // was prepared for.
  if (!st.RowIdSql.isEmpty() && !st.ColumnsSql.isEmpty()) {
    std::optional<TStatement> own;
    const TStatement *columns = prepared ? prepared->Described(db, st.ColumnsSql)
                                         : &own.emplace(TStatement::TryPrepare(db, st.ColumnsSql));
    if (columns && columns->Ok() && SetUpTable(columns->Handle(), st, requestLive, prepared)) return;
  }
  TStatement stmt(db, st.Sql);
  if (st.ColumnsSql.isEmpty() && SetUpTable(stmt.Handle(), st, requestLive, nullptr)) return;
  Materialize(stmt);
}

bool TServerCursor::SetUpTable(sqlite3_stmt *h, const TRewrittenStatement &st, bool requestLive,
                               TPreparedStatements *prepared) {
  const int n = sqlite3_column_count(h);
  bool single = !st.RowIdSql.isEmpty() && n > 0;
  for (int c = 0; c < n && single; ++c) {
    const char *table = sqlite3_column_table_name(h, c);
    const char *schema = sqlite3_column_database_name(h, c);
    if (!table || !schema || QString::fromUtf8(table).compare(st.BaseTable, Qt::CaseInsensitive) != 0 ||
        (c > 0 && QString::fromUtf8(schema) != FSchema)) {
      single = false;
      break;
    }
    FTable = QString::fromUtf8(table);
    FSchema = QString::fromUtf8(schema);
    FOrigins.append(QString::fromUtf8(sqlite3_column_origin_name(h, c)));
  }
  if (single) {
    for (int c = 0; c < n; ++c) {
      TColumn col;
      col.Name = QString::fromUtf8(sqlite3_column_name(h, c));
      if (!ColumnTypeOf(QString::fromUtf8(sqlite3_column_decltype(h, c)), col.Type, col.Size))
        col.Type = TColumnType::Text;
      int notNull = 0, primaryKey = 0;
      if (sqlite3_table_column_metadata(FDb, FSchema.toUtf8().constData(), FTable.toUtf8().constData(),
                                        FOrigins[c].toUtf8().constData(), nullptr, nullptr, &notNull,
                                        &primaryKey, nullptr) == SQLITE_OK)
        col.Flags = (notNull ? nx::kColumnRequired : 0) | (primaryKey ? nx::kColumnPrimaryKey : 0);
      FColumns.append(col);
    }
    std::optional<TStatement> own;
    TStatement *rowIds = nullptr;
    if (prepared) {
      rowIds = prepared->Find(FDb, st.RowIdSql);
    } else {
      own.emplace(TStatement::TryPrepare(FDb, st.RowIdSql));
      if (own->Ok()) rowIds = &*own;
    }
    if (rowIds) {
      const TStatementReset reset{rowIds};
      while (rowIds->Step()) FRowIds.push_back(rowIds->Int64(0));
      FTableBacked = true;
      FLive = requestLive;
      return true;
    }
  }
  FColumns.clear();
  FOrigins.clear();
  FTable.clear();
  FSchema.clear();
  return false;
}

namespace {

// The query of a table cursor: all rows in primary-key order, in insertion order without one.
TRewrittenStatement TableQuery(sqlite3 *db, const QString &table) {
  auto exists = [db, &table](const char *schema) {
    return sqlite3_table_column_metadata(db, schema, table.toUtf8().constData(), nullptr, nullptr, nullptr,
                                         nullptr, nullptr, nullptr) == SQLITE_OK;
  };
  const QString schema = exists("temp") ? QStringLiteral("temp") : QStringLiteral("main");
  if (schema == QLatin1String("main") && !exists("main"))
    throw EProtocolError(nx::err::UnknownTable, QStringLiteral("Table '%1' not found").arg(table));
  const QString from = schema + QLatin1Char('.') + QuoteIdentifier(table);
  QStringList keys;
  TStatement info(db, QStringLiteral("SELECT name FROM pragma_table_info(?1, ?2) WHERE pk > 0 ORDER BY pk"));
  info.BindText(1, table);
  info.BindText(2, schema);
  while (info.Step()) keys.append(QuoteIdentifier(info.Text(0)));
  const QString order =
      QStringLiteral(" ORDER BY ") + (keys.isEmpty() ? QStringLiteral("rowid") : keys.join(u','));
  TRewrittenStatement st;
  st.Sql = QStringLiteral("SELECT * FROM ") + from + order;
  st.IsQuery = true;
  st.BaseTable = table;
  st.BaseSchema = schema;
  st.RowIdSql = QStringLiteral("SELECT rowid FROM ") + from + order;
  return st;
}

}  // namespace

TServerCursor::TServerCursor(int id, sqlite3 *db, const QString &table, const QString &stagingFolder)
    : TServerCursor(id, db, TableQuery(db, table), true, stagingFolder) {}

void TServerCursor::Materialize(TStatement &stmt) {
  sqlite3_stmt *h = stmt.Handle();
  const int n = sqlite3_column_count(h);
  QList<bool> typed;
  for (int c = 0; c < n; ++c) {
    TColumn col;
    col.Name = QString::fromUtf8(sqlite3_column_name(h, c));
    typed.append(ColumnTypeOf(QString::fromUtf8(sqlite3_column_decltype(h, c)), col.Type, col.Size));
    FColumns.append(col);
  }
  qsizetype held = 0;
  while (stmt.Step()) {
    TRow row;
    for (int c = 0; c < n; ++c) {
      if (!typed[c] && sqlite3_column_type(h, c) != SQLITE_NULL) {
        FColumns[c].Type = ColumnTypeOfStorage(sqlite3_column_type(h, c));
        typed[c] = true;
      }
      row.append(ReadColumn(h, c, FColumns[c].Type));
    }
    held += WireSize(row);
    if (held > kMaxHeldResult)
      Fail(nx::err::SqlError,
           QStringLiteral("The result is larger than %1 MiB; read large fields through a query "
                          "over one table")
               .arg(kMaxHeldResult / (1024 * 1024)));
    FRows.append(row);
  }
}

int TServerCursor::RecordCount() const {
  return static_cast<int>(FTableBacked ? static_cast<qsizetype>(FRowIds.size()) : FRows.size());
}

void TServerCursor::CheckRow(int row) const {
  if (row < 0 || row >= RecordCount())
    Fail(nx::err::InvalidParameter,
         QStringLiteral("Row %1 is not in the cursor (%2 rows)").arg(row).arg(RecordCount()));
}

void TServerCursor::CheckColumn(int column) const {
  if (column < 0 || column >= FColumns.size())
    Fail(nx::err::InvalidParameter, QStringLiteral("Column %1 is not in the cursor").arg(column));
}

int64_t TServerCursor::RowId(int row) const {
  CheckRow(row);
  return FRowIds[static_cast<size_t>(row)];
}

bool TServerCursor::IsRowIdColumn(int column) const {
  // SQLite makes a single INTEGER PRIMARY KEY column the rowid itself.
  int keys = 0;
  for (const TColumn &c : FColumns) keys += (c.Flags & nx::kColumnPrimaryKey) ? 1 : 0;
  const char *declared = nullptr;
  if (keys != 1 || !(FColumns[column].Flags & nx::kColumnPrimaryKey) ||
      sqlite3_table_column_metadata(FDb, FSchema.toUtf8().constData(), FTable.toUtf8().constData(),
                                    FOrigins[column].toUtf8().constData(), &declared, nullptr, nullptr,
                                    nullptr, nullptr) != SQLITE_OK)
    return false;
  return declared && QString::fromUtf8(declared).compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0;
}

int TServerCursor::ColumnIndex(const QString &name) const {
  for (int c = 0; c < FColumns.size(); ++c)
    if (FColumns[c].Name.compare(name, Qt::CaseInsensitive) == 0) return c;
  Fail(nx::err::InvalidParameter, QStringLiteral("Field '%1' not found").arg(name));
  return -1;
}

template <class TUse>
bool TServerCursor::WithTableRow(int row, qsizetype blobLimit, qsizetype room, TUse use) {
  const QString from = FSchema + QLatin1Char('.') + QuoteIdentifier(FTable);
  if (!FRowStatement) {
    // Blob columns give only their length here: a large field is never read as a whole.
    QStringList exprs;
    for (int c = 0; c < FColumns.size(); ++c) {
      const QString name = QuoteIdentifier(FOrigins[c]);
      exprs.append(FColumns[c].Type == TColumnType::Blob ? QStringLiteral("length(%1)").arg(name) : name);
    }
    FRowStatement = std::make_unique<TStatement>(
        FDb, QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?1").arg(exprs.join(u','), from));
  }
  TStatement &stmt = *FRowStatement;
  // While it is on the row, the blobs read by `use` belong to the same snapshot as the lengths.
  const TResetAfterUse resetter{stmt};
  stmt.BindInt64(1, RowId(row));
  if (!stmt.Step()) RowMissing(row);
  TRow values;
  values.reserve(FColumns.size());
  QList<int> toRead;
  qsizetype size = 0;
  for (int c = 0; c < FColumns.size(); ++c) {
    if (FColumns[c].Type != TColumnType::Blob) {
      values.append(ReadColumn(stmt.Handle(), c, FColumns[c].Type));
      size += WireSize({ToWire(values.last(), blobLimit)});
      continue;
    }
    const int64_t length = stmt.Type(c) == SQLITE_NULL ? -1 : stmt.Int64(c);
    values.append(length < 0 ? TValue::Null() : TValue::FromBlobRef(length));
    size += WireSize({values.last()});
    if (length >= 0 && length <= blobLimit) {
      toRead.append(c);
      size += static_cast<qsizetype>(length);
    }
  }
  if (size > room) return false;
  use(values, toRead, size);
  return true;
}

TValue TServerCursor::StatementBlob(int row, int column) {
  std::unique_ptr<TStatement> &blob = FBlobStatements[column];
  if (!blob)
    blob = std::make_unique<TStatement>(
        FDb, QStringLiteral("SELECT %1 FROM %2.%3 WHERE rowid = ?1")
                 .arg(QuoteIdentifier(FOrigins[column]), FSchema, QuoteIdentifier(FTable)));
  const TResetAfterUse blobResetter{*blob};
  blob->BindInt64(1, RowId(row));
  if (!blob->Step()) RowMissing(row);
  return ReadColumn(blob->Handle(), 0, TColumnType::Blob);
}

std::optional<TRow> TServerCursor::FullRow(int row, qsizetype blobLimit, qsizetype room) {
  CheckRow(row);
  if (!FTableBacked) return FRows[row];
  std::optional<TRow> full;
  WithTableRow(row, blobLimit, room, [&](TRow &values, const QList<int> &toRead, qsizetype) {
    for (int c : toRead) values[c] = StatementBlob(row, c);
    full = std::move(values);
  });
  return full;
}

TRow TServerCursor::FullRow(int row) {
  return *FullRow(row, nx::kInlineBlobLimit, std::numeric_limits<qsizetype>::max());
}

std::optional<TRow> TServerCursor::WireRow(int row, qsizetype blobLimit, qsizetype room) {
  std::optional<TRow> values = FullRow(row, blobLimit, room);
  if (!values) return std::nullopt;
  for (TValue &v : *values) v = ToWire(v, blobLimit);
  if (!FTableBacked && WireSize(*values) > room) return std::nullopt;
  return values;
}

qsizetype TServerCursor::WriteWireRow(nx::TRowsWriter &rows, int row, qsizetype room, qsizetype budget,
                                      int rowsLeft, TFetchBlobs *blobs) {
  nx::TBodyWriter &body = rows.Body();
  // The reply's room is taken once, from its first row: up to the budget, or this row alone when it is
  // larger.
  const auto reserve = [&](qsizetype size) {
    body.Reserve(rows.Count() > 0 || size >= budget ? size : std::min(budget, size * rowsLeft));
  };
  constexpr qsizetype limit = kFetchInlineBlobLimit;
  if (!blobs) {
    const std::optional<TRow> values = WireRow(row, limit, room);
    if (!values) return -1;
    const qsizetype size = WireSize(*values);
    reserve(size);
    for (const TValue &v : *values) body.WriteValue(v);
    rows.RowWritten();
    return size;
  }
  qsizetype written = -1;
  WithTableRow(row, limit, room, [&](const TRow &values, const QList<int> &toRead, qsizetype size) {
    reserve(size);
    for (int c = 0; c < values.size(); ++c) {
      if (!toRead.contains(c)) {
        body.WriteValue(ToWire(values[c], limit));
        continue;
      }
      const qsizetype at = body.Size();
      char *into = body.WriteBytesInPlace(static_cast<qsizetype>(values[c].Int));
      if (!blobs->Read(c, FOrigins[c], RowId(row), values[c].Int, into)) {
        body.Truncate(at);
        body.WriteValue(ToWire(StatementBlob(row, c), limit));
      }
    }
    written = size;
  });
  if (written >= 0) rows.RowWritten();
  return written;
}

void TServerCursor::Fetch(nx::TBodyWriter &body, int firstRow, int count, qsizetype byteBudget) {
  nx::TRowsWriter rows(body);
  qsizetype size = 0;
  std::optional<TFetchBlobs> blobs;
  if (FTableBacked) blobs.emplace(FDb, FSchema, FTable);
  const int last = static_cast<int>(std::min<int64_t>(RecordCount(), int64_t{firstRow} + count));
  for (int r = firstRow; r < last; ++r) {
    // The first row goes whatever its size; the client fetches again from the row that did not fit.
    const qsizetype room = rows.Count() == 0 ? std::numeric_limits<qsizetype>::max() : byteBudget - size;
    const qsizetype rowSize = WriteWireRow(rows, r, room, byteBudget, last - r, blobs ? &*blobs : nullptr);
    if (rowSize < 0) break;
    size += rowSize;
  }
}

nx::TCursorDescription TServerCursor::Description() {
  nx::TCursorDescription d;
  d.CursorId = FId;
  d.Live = FLive;
  d.RecordCount = RecordCount();
  d.Columns = FColumns;
  d.WriteFirstRows = [this](nx::TBodyWriter &body) { Fetch(body, 0, nx::kDescriptionRows); };
  return d;
}

int TServerCursor::Locate(const nx::TCursorLocateRequest &request) {
  QList<int> columns;
  for (const QString &f : request.Fields) columns.append(ColumnIndex(f));
  if (request.Values.size() != columns.size())
    Fail(nx::err::InvalidParameter, QStringLiteral("Locate: key fields and values differ in count"));
  bool blobKey = false;
  for (int c : columns) blobKey = blobKey || FColumns[c].Type == TColumnType::Blob;
  if (FTableBacked && !blobKey) return LocateInTable(request, columns);
  for (int r = request.FromRow; r < RecordCount(); ++r) {
    const TRow row = FullRow(r);
    bool all = true;
    for (int i = 0; i < columns.size() && all; ++i)
      all = Matches(row[columns[i]], request.Values[i], request.Options);
    if (all) return r;
  }
  return -1;
}

// One pass over the table that reads only the key fields; the first match in the cursor's order wins.
int TServerCursor::LocateInTable(const nx::TCursorLocateRequest &request, const QList<int> &columns) {
  std::unordered_map<int64_t, int> indexOf;
  indexOf.reserve(FRowIds.size());
  for (int r = std::max(request.FromRow, 0); r < RecordCount(); ++r) indexOf.emplace(FRowIds[size_t(r)], r);
  if (indexOf.empty()) return -1;
  QStringList names;
  for (int c : columns) names.append(QuoteIdentifier(FOrigins[c]));
  TStatement stmt(
      FDb,
      QStringLiteral("SELECT rowid, %1 FROM %2.%3").arg(names.join(u','), FSchema, QuoteIdentifier(FTable)));
  int best = -1;
  while (stmt.Step()) {
    const auto it = indexOf.find(stmt.Int64(0));
    if (it == indexOf.end() || (best >= 0 && it->second >= best)) continue;
    bool all = true;
    for (int k = 0; k < columns.size() && all; ++k)
      all = Matches(ReadColumn(stmt.Handle(), k + 1, FColumns[columns[k]].Type), request.Values[k],
                    request.Options);
    if (all) best = it->second;
  }
  return best;
}

void TServerCursor::WriteStagedBlobs(int64_t rowid, const QList<int> &columns) {
  for (int c : columns)
    WriteFileToBlob(FDb, FSchema, FTable, FOrigins[c], rowid, *FStaged.at(c),
                    QStringLiteral("Writing field %1 of table \"%2\"").arg(FColumns[c].Name, FTable));
}

nx::TCursorPostReply TServerCursor::Post(const nx::TCursorPostRequest &request) {
  if (!FLive) Fail(nx::err::InvalidParameter, QStringLiteral("The cursor cannot be changed (not live)"));
  const bool insert = request.Mode == nx::kPostInsert;
  if (!insert) CheckRow(request.Row);
  QStringList names;
  QList<int> stagedColumns;
  for (int i = 0; i < request.Fields.size(); ++i) {
    const int c = ColumnIndex(request.Fields[i]);
    names.append(QuoteIdentifier(FOrigins[c]));
    if (request.Values[i].Type == TValueType::BlobRef) {
      if (!FStaged.count(c) || !FStaged.at(c) || FStaged.at(c)->size() != request.Values[i].Int)
        Fail(nx::err::InvalidParameter, QStringLiteral("No staged data of %1 bytes for field '%2'")
                                            .arg(request.Values[i].Int)
                                            .arg(request.Fields[i]));
      stagedColumns.append(c);
    }
  }
  const QString table = FSchema + QLatin1Char('.') + QuoteIdentifier(FTable);
  QString sql;
  if (insert && names.isEmpty()) {
    sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table);
  } else if (insert) {
    QStringList marks;
    for (int i = 1; i <= names.size(); ++i) marks.append(QStringLiteral("?%1").arg(i));
    sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, names.join(u','), marks.join(u','));
  } else {
    QStringList sets;
    for (int i = 0; i < names.size(); ++i) sets.append(QStringLiteral("%1 = ?%2").arg(names[i]).arg(i + 1));
    sql = QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?%3")
              .arg(table, sets.isEmpty() ? names.value(0, QStringLiteral("rowid = rowid")) : sets.join(u','))
              .arg(names.size() + 1);
  }
  const int begun = sqlite3_exec(FDb, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (begun != SQLITE_OK) ThrowSqliteError(FDb, begun, QString());
  int64_t rowid = 0;
  try {
    TStatement stmt(FDb, sql);
    for (int i = 0; i < request.Values.size(); ++i) {
      if (request.Values[i].Type == TValueType::BlobRef)
        stmt.BindZeroBlob(i + 1, request.Values[i].Int);
      else
        stmt.Bind(i + 1, request.Values[i]);
    }
    if (!insert) stmt.BindInt64(static_cast<int>(names.size()) + 1, RowId(request.Row));
    stmt.Step();
    rowid = insert ? sqlite3_last_insert_rowid(FDb) : RowId(request.Row);
    // A changed INTEGER PRIMARY KEY is the row's rowid: the cursor follows the row to its new key.
    for (int i = 0; !insert && i < request.Fields.size(); ++i) {
      const int c = ColumnIndex(request.Fields[i]);
      if (IsRowIdColumn(c) &&
          (request.Values[i].Type == TValueType::Int32 || request.Values[i].Type == TValueType::Int64))
        rowid = request.Values[i].Int;
    }
    WriteStagedBlobs(rowid, stagedColumns);
    Commit(FDb, [this] { return QStringList{FTable}; });
  } catch (...) {
    Rollback(FDb);
    throw;
  }
  FStaged.clear();
  nx::TCursorPostReply reply;
  if (insert) {
    FRowIds.push_back(rowid);
    reply.Row = RecordCount() - 1;
  } else {
    FRowIds[static_cast<size_t>(request.Row)] = rowid;
    reply.Row = request.Row;
  }
  reply.Values = *WireRow(reply.Row, nx::kInlineBlobLimit, std::numeric_limits<qsizetype>::max());
  return reply;
}

int TServerCursor::Delete(int row) {
  if (!FLive) Fail(nx::err::InvalidParameter, QStringLiteral("The cursor cannot be changed (not live)"));
  TStatement stmt(FDb,
                  QStringLiteral("DELETE FROM %1.%2 WHERE rowid = ?1").arg(FSchema, QuoteIdentifier(FTable)));
  stmt.BindInt64(1, RowId(row));
  stmt.Step();
  FRowIds.erase(FRowIds.begin() + row);
  return RecordCount();
}

void TServerCursor::ReadBlob(nx::TBodyWriter &out, int row, int column, int64_t offset, int length) {
  CheckColumn(column);
  const TColumnType type = FColumns[column].Type;
  if (type != TColumnType::Blob && type != TColumnType::Memo)
    Fail(nx::err::InvalidParameter,
         QStringLiteral("Field '%1' is no blob or memo").arg(FColumns[column].Name));
  if (FTableBacked && type == TColumnType::Blob) {
    // Straight from the table into the reply, piece by piece: a large field is never read as a whole.
    FBlobReader.ReadInto(out, FDb, FSchema, FTable, FOrigins[column], RowId(row), offset, length,
                         QStringLiteral("Reading field %1").arg(FColumns[column].Name));
    return;
  }
  const TValue v = FullRow(row)[column];
  const QByteArray all = v.Type == TValueType::Bytes ? v.Bytes : v.Text.toUtf8();
  out.WriteBytes(offset >= all.size() ? QByteArray() : all.mid(static_cast<qsizetype>(offset), length));
}

int64_t TServerCursor::StageBlob(int column, int64_t offset, const QByteArray &data) {
  if (!FLive) Fail(nx::err::InvalidParameter, QStringLiteral("The cursor cannot be changed (not live)"));
  CheckColumn(column);
  const TColumnType type = FColumns[column].Type;
  if (type != TColumnType::Blob && type != TColumnType::Memo)
    Fail(nx::err::InvalidParameter,
         QStringLiteral("Field '%1' is no blob or memo").arg(FColumns[column].Name));
  return StageChunk(FStaged[column], FStagingFolder, offset, data);
}

int TServerCursor::FillSizes(const QString &name, std::vector<int64_t> &sizes) {
  if (!FTableBacked)
    Fail(nx::err::InvalidParameter,
         QStringLiteral("A batch whose values follow must end in a query over one table"));
  const int column = ColumnIndex(name);
  if (FOrigins[column].isEmpty())
    Fail(nx::err::InvalidParameter, QStringLiteral("Field '%1' is no field of the table").arg(name));
  sizes.assign(FRowIds.size(), 0);
  sqlite3_blob *blob = nullptr;
  for (size_t r = 0; r < FRowIds.size(); ++r) {
    // A field without bytes (NULL, or a number) has none to wait for; a blob or a text has its length.
    const int rc = blob ? sqlite3_blob_reopen(blob, FRowIds[r])
                        : sqlite3_blob_open(FDb, FSchema.toUtf8().constData(), FTable.toUtf8().constData(),
                                            FOrigins[column].toUtf8().constData(), FRowIds[r], 1, &blob);
    if (rc != SQLITE_OK) {
      sqlite3_blob_close(blob);
      blob = nullptr;
      if (rc == SQLITE_ERROR) continue;
      ThrowSqliteError(FDb, rc, QStringLiteral("Reading field %1").arg(FColumns[column].Name));
    }
    sizes[r] = sqlite3_blob_bytes(blob);
  }
  sqlite3_blob_close(blob);
  return column;
}

void TServerCursor::WriteIntoField(sqlite3_blob *&blob, bool onRow, int row, int column, int64_t offset,
                                   const QByteArray &data) {
  CheckColumn(column);
  const QString context =
      QStringLiteral("Writing field %1 of table \"%2\"").arg(FColumns[column].Name, FTable);
  int rc = SQLITE_OK;
  if (blob && !onRow) rc = sqlite3_blob_reopen(blob, RowId(row));
  if (!blob)
    rc = sqlite3_blob_open(FDb, FSchema.toUtf8().constData(), FTable.toUtf8().constData(),
                           FOrigins[column].toUtf8().constData(), RowId(row), 1, &blob);
  if (rc == SQLITE_OK) {
    // The pages the piece fills go to the log gathered in large writes.
    TSqliteIoScope pieces(true);
    rc = sqlite3_blob_write(blob, data.constData(), static_cast<int>(data.size()), static_cast<int>(offset));
    const int written = pieces.Finish();
    if (rc == SQLITE_OK) rc = written;
  }
  if (rc != SQLITE_OK) ThrowSqliteError(FDb, rc, context);
}
