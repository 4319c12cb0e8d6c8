// The server's SQLite layer: connections, statements, aliases and the tables created at first start.
#include "ServerStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using nx::EProtocolError;
using nx::TValue;
using nx::TValueType;

void ThrowSqliteError(sqlite3 *db, int rc, const QString &context) {
  const int primary = rc & 0xff;
  const QString text = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
  const int32_t code = primary == SQLITE_CONSTRAINT ? nx::err::KeyViolation : nx::err::SqlError;
  throw EProtocolError(code, context.isEmpty() ? text : context + QStringLiteral(": ") + text);
}

TSqliteDb::~TSqliteDb() {
  Close();
}

void TSqliteDb::Open(const QString &path, int busyTimeoutMs, bool create) {
  Close();
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &FDb, flags, nullptr);
  if (rc != SQLITE_OK) {
    const QString text = FDb ? QString::fromUtf8(sqlite3_errmsg(FDb)) : QString::fromUtf8(sqlite3_errstr(rc));
    Close();
    throw EProtocolError(nx::err::SqlError, QStringLiteral("Cannot open the database: %1").arg(text));
  }
  sqlite3_extended_result_codes(FDb, 1);
  sqlite3_busy_timeout(FDb, busyTimeoutMs);
  Exec(QStringLiteral("PRAGMA journal_mode=WAL"));
  Exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
}

void TSqliteDb::Close() {
  if (FDb) sqlite3_close_v2(FDb);
  FDb = nullptr;
}

void TSqliteDb::Exec(const QString &sql) {
  char *message = nullptr;
  const int rc = sqlite3_exec(FDb, sql.toUtf8().constData(), nullptr, nullptr, &message);
  if (message) sqlite3_free(message);
  if (rc != SQLITE_OK) ThrowSqliteError(FDb, rc, QString());
}

TStatement::TStatement(sqlite3 *db, const QString &sql) : FDb(db) {
  const QByteArray utf8 = sql.toUtf8();
  const int rc = sqlite3_prepare_v2(db, utf8.constData(), static_cast<int>(utf8.size()), &FStmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(FStmt);
    FStmt = nullptr;
    ThrowSqliteError(db, rc, QString());
  }
}

TStatement TStatement::TryPrepare(sqlite3 *db, const QString &sql) {
  TStatement s;
  s.FDb = db;
  const QByteArray utf8 = sql.toUtf8();
  if (sqlite3_prepare_v2(db, utf8.constData(), static_cast<int>(utf8.size()), &s.FStmt, nullptr) !=
      SQLITE_OK) {
    sqlite3_finalize(s.FStmt);
    s.FStmt = nullptr;
  }
  return s;
}

TStatement::TStatement(TStatement &&other) noexcept : FDb(other.FDb), FStmt(other.FStmt) {
  other.FStmt = nullptr;
}

TStatement::~TStatement() {
  sqlite3_finalize(FStmt);
}

void TStatement::BindText(int index, const QString &v) {
  sqlite3_bind_text16(FStmt, index, v.utf16(), static_cast<int>(v.size() * 2), SQLITE_TRANSIENT);
}

void TStatement::Bind(int index, const TValue &v) {
  switch (v.Type) {
    case TValueType::Null:
    case TValueType::BlobRef:
      sqlite3_bind_null(FStmt, index);
      break;
    case TValueType::Int32:
    case TValueType::Int64:
    case TValueType::Bool:
      sqlite3_bind_int64(FStmt, index, v.Int);
      break;
    case TValueType::Double:
    case TValueType::DateTime:
      sqlite3_bind_double(FStmt, index, v.Float);
      break;
    case TValueType::Text16:
    case TValueType::Text8:
      BindText(index, v.Text);
      break;
    case TValueType::Bytes:
      sqlite3_bind_blob64(FStmt, index, v.Bytes.constData(), static_cast<sqlite3_uint64>(v.Bytes.size()),
                          SQLITE_TRANSIENT);
      break;
    case TValueType::Guid:
      BindText(index, v.Guid.toString(QUuid::WithBraces).toUpper());
      break;
  }
}

bool TStatement::Step() {
  const int rc = sqlite3_step(FStmt);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  ThrowSqliteError(FDb, rc, QString());
}

QString TStatement::Text(int col) const {
  const void *p = sqlite3_column_text16(FStmt, col);
  const int bytes = sqlite3_column_bytes16(FStmt, col);
  return p ? QString(static_cast<const QChar *>(p), bytes / 2) : QString();
}

QStringList ListAliases(const QString &dataFolder) {
  QStringList names;
  const QFileInfoList files =
      QDir(dataFolder).entryInfoList({QStringLiteral("*.db")}, QDir::Files, QDir::Name);
  for (const QFileInfo &f : files) names.append(f.completeBaseName());
  names.sort(Qt::CaseInsensitive);
  return names;
}

QString FindAliasFile(const QString &dataFolder, const QString &alias) {
  for (const QString &name : ListAliases(dataFolder))
    if (name.compare(alias, Qt::CaseInsensitive) == 0)
      return QDir(dataFolder).filePath(name + QStringLiteral(".db"));
  return QString();
}

QString QuoteIdentifier(const QString &name) {
  QString quoted = name;
  quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

void CreateServerDatabases(const QString &dataFolder, int busyTimeoutMs) {
  QDir dir;
  if (!dir.mkpath(dataFolder))
    throw EProtocolError(nx::err::SqlError,
                         QStringLiteral("Cannot create the data folder %1").arg(dataFolder));
  QFile::setPermissions(dataFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  const QString sysPath = QDir(dataFolder).filePath(QStringLiteral("SYS.db"));
  const bool firstStart = !QFileInfo::exists(sysPath);
  TSqliteDb sys;
  sys.Open(sysPath, busyTimeoutMs, true);
  sys.Exec(QStringLiteral(
      "BEGIN IMMEDIATE;"
      "CREATE TABLE IF NOT EXISTS \"###Info\" (Caption VARCHAR(40) NOT NULL PRIMARY KEY, Value VARCHAR(255));"
      "CREATE TABLE IF NOT EXISTS \"###Client\" (Client_No INTEGER NOT NULL PRIMARY KEY, Client_Name "
      "VARCHAR(80));"
      "CREATE TABLE IF NOT EXISTS Zelt_Settings (computer_name VARCHAR(80) NOT NULL PRIMARY KEY, "
      "other_settings MEMO, Change_DT DATETIME, Change_BY VARCHAR(80), Create_DT DATETIME, "
      "Create_BY VARCHAR(80), Sync_Code VARCHAR(10));"
      "CREATE TABLE IF NOT EXISTS ServerHistory (ID INTEGER PRIMARY KEY, Entry_DT DATETIME, "
      "Sender VARCHAR(255), Line MEMO);"
      "CREATE TABLE IF NOT EXISTS \"~client_install_image\" (FileName VARCHAR(40) NOT NULL PRIMARY KEY, "
      "FileDate INTEGER, FileSize INTEGER, FileZip BLOB);"
      "COMMIT;"));
  if (firstStart) {
    sys.Exec(QStringLiteral(
        "BEGIN IMMEDIATE;"
        "INSERT OR IGNORE INTO \"###Info\" VALUES ('ServerVersion', '1');"
        "INSERT OR IGNORE INTO \"###Info\" VALUES ('HomeClient', '1');"
        "INSERT OR IGNORE INTO \"###Info\" VALUES ('HomeClientName', 'Meine Praxis');"
        "INSERT OR IGNORE INTO \"###Client\" VALUES (1, 'Meine Praxis');"
        "INSERT OR IGNORE INTO Zelt_Settings (computer_name, other_settings) VALUES ('[Global_Default]', '');"
        "COMMIT;"));
  }
  TSqliteDb home;
  home.Open(QDir(dataFolder).filePath(QStringLiteral("Client_Home.db")), busyTimeoutMs, true);
}

double NowAsDateTime() {
  const QDateTime now = QDateTime::currentDateTime();
  static const QDate origin(1899, 12, 30);
  return static_cast<double>(origin.daysTo(now.date())) + now.time().msecsSinceStartOfDay() / 86400000.0;
}

namespace {
constexpr int64_t kMaxStagedValue = 1000000000;  // SQLite's largest value
}  // namespace

int64_t StageChunk(std::unique_ptr<QTemporaryFile> &file, const QString &stagingFolder, int64_t offset,
                   const QByteArray &data) {
  if (offset == 0) {
    file = std::make_unique<QTemporaryFile>(stagingFolder + QStringLiteral("/blob-XXXXXX"));
    if (!file->open()) {
      file.reset();
      throw nx::EProtocolError(nx::err::SqlError, QStringLiteral("Cannot stage blob data"));
    }
  }
  const int64_t staged = file ? file->size() : 0;
  if (!file || offset != staged)
    throw nx::EProtocolError(
        nx::err::InvalidParameter,
        QStringLiteral("Blob chunk at %1 where %2 bytes are staged").arg(offset).arg(staged));
  if (staged + data.size() > kMaxStagedValue)
    throw nx::EProtocolError(nx::err::InvalidParameter,
                             QStringLiteral("Blob data larger than %1 bytes").arg(kMaxStagedValue));
  file->seek(staged);
  if (file->write(data) != data.size())
    throw nx::EProtocolError(nx::err::SqlError, QStringLiteral("Cannot stage blob data"));
  return file->size();
}

void WriteFileToBlob(sqlite3 *db, const QString &schema, const QString &table, const QString &column,
                     int64_t rowid, QFile &file, const QString &context) {
  sqlite3_blob *blob = nullptr;
  int rc = sqlite3_blob_open(db, schema.toUtf8().constData(), table.toUtf8().constData(),
                             column.toUtf8().constData(), rowid, 1, &blob);
  if (rc != SQLITE_OK) {
    sqlite3_blob_close(blob);
    ThrowSqliteError(db, rc, context);
  }
  file.seek(0);
  int64_t offset = 0;
  QByteArray chunk;
  while (!(chunk = file.read(nx::kMaxBlobChunk)).isEmpty()) {
    rc =
        sqlite3_blob_write(blob, chunk.constData(), static_cast<int>(chunk.size()), static_cast<int>(offset));
    if (rc != SQLITE_OK) {
      sqlite3_blob_close(blob);
      ThrowSqliteError(db, rc, context);
    }
    offset += chunk.size();
  }
  sqlite3_blob_close(blob);
}

QByteArray ReadBlobPiece(sqlite3 *db, const QString &schema, const QString &table, const QString &column,
                         int64_t rowid, int64_t offset, int length, int64_t *size, const QString &context) {
  TBlobReader reader;
  return reader.Read(db, schema, table, column, rowid, offset, length, size, context);
}

void TBlobReader::Close() {
  if (FBlob) sqlite3_blob_close(FBlob);
  FBlob = nullptr;
  FDb = nullptr;
}

QByteArray TBlobReader::Read(sqlite3 *db, const QString &schema, const QString &table, const QString &column,
                             int64_t rowid, int64_t offset, int length, int64_t *size, const QString &context) {
  *size = 0;
  const QString field = schema + QLatin1Char('\n') + table + QLatin1Char('\n') + column;
  if (FBlob && (FDb != db || FField != field)) Close();
  if (FBlob && FRowId != rowid && sqlite3_blob_reopen(FBlob, rowid) != SQLITE_OK) Close();
  if (!FBlob) {
    if (sqlite3_blob_open(db, schema.toUtf8().constData(), table.toUtf8().constData(),
                          column.toUtf8().constData(), rowid, 0, &FBlob) != SQLITE_OK) {
      sqlite3_blob_close(FBlob);
      FBlob = nullptr;
      return QByteArray();  // a null field reads as empty
    }
    FDb = db;
    FField = field;
  }
  FRowId = rowid;
  *size = sqlite3_blob_bytes(FBlob);
  QByteArray data;
  if (offset < *size) {
    data.resize(static_cast<qsizetype>(std::min<int64_t>(length, *size - offset)));
    const int rc =
        sqlite3_blob_read(FBlob, data.data(), static_cast<int>(data.size()), static_cast<int>(offset));
    if (rc != SQLITE_OK) {
      Close();
      ThrowSqliteError(db, rc, context);
    }
  }
  if (offset + data.size() >= *size) Close();
  return data;
}
