// The server's SQLite layer: connections, statements, aliases and the tables created at first start.
#include "ZeltDBServer/ServerStore.h"

#include "ZeltDBServer/SqliteIo.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using nx::EProtocolError;
using nx::TValue;
using nx::TValueType;

namespace {

QString DatabaseFileOf(sqlite3 *db) {
  const char *file = db ? sqlite3_db_filename(db, "main") : nullptr;
  return file && *file ? QString::fromUtf8(file) : QStringLiteral("(a database of the server)");
}

// Failures of the storage under the database, as opposed to a statement the client got wrong.
bool IsStorageFailure(int primary) {
  switch (primary) {
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_TOOBIG:
    case SQLITE_NOMEM:
    case SQLITE_PERM:
    case SQLITE_NOLFS:
      return true;
    default:
      return false;
  }
}

// The error of `rc` with SQLite's reason for it, logged where the storage failed or is damaged.
[[noreturn]] void ThrowStorageError(sqlite3 *db, int rc, const QString &reason, const QString &context) {
  const int primary = rc & 0xff;
  const QString text = context.isEmpty() ? reason : context + QStringLiteral(": ") + reason;
  if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) {
    qCritical(
        "ZeltDBServer: the database %s is damaged (%s); stop the server, restore the file from a backup "
        "and start it again",
        qPrintable(DatabaseFileOf(db)), qPrintable(text));
    throw EProtocolError(
        nx::err::SqlError,
        QStringLiteral("The server's database is damaged (%1); the server's log names the file").arg(text));
  }
  if (IsStorageFailure(primary))
    qWarning("ZeltDBServer: %s: %s", qPrintable(DatabaseFileOf(db)), qPrintable(text));
  throw EProtocolError(primary == SQLITE_CONSTRAINT ? nx::err::KeyViolation : nx::err::SqlError, text);
}

}  // namespace

void ThrowSqliteError(sqlite3 *db, int rc, const QString &context) {
  ThrowStorageError(
      db, rc, db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc)), context);
}

void ThrowDatabaseDamaged(sqlite3 *db, const QString &what) {
  ThrowStorageError(db, SQLITE_CORRUPT, what, QString());
}

QStringList WrittenTables(sqlite3 *db, const QString &sql) {
  QStringList tables;
  const auto collect = [](void *out, int action, const char *a, const char *, const char *, const char *) {
    const bool writes = action == SQLITE_INSERT || action == SQLITE_UPDATE || action == SQLITE_DELETE ||
                        action == SQLITE_CREATE_TABLE || action == SQLITE_CREATE_TEMP_TABLE;
    if (writes && a) {
      auto *list = static_cast<QStringList *>(out);
      const QString table = QString::fromUtf8(a);
      if (!table.startsWith(QLatin1String("sqlite_")) && !list->contains(table)) list->append(table);
    }
    return SQLITE_OK;
  };
  sqlite3_set_authorizer(db, collect, &tables);
  const QByteArray utf8 = sql.toUtf8();
  const char *rest = utf8.constData();
  // Every statement of the text, as a batch may be given whole.
  while (rest && *rest) {
    sqlite3_stmt *stmt = nullptr;
    const char *tail = nullptr;
    if (sqlite3_prepare_v2(db, rest, -1, &stmt, &tail) != SQLITE_OK) {
      sqlite3_finalize(stmt);
      break;
    }
    sqlite3_finalize(stmt);
    if (tail == rest) break;
    rest = tail;
  }
  sqlite3_set_authorizer(db, nullptr, nullptr);
  return tables;
}

QString WritingContext(const QStringList &tables, const QString &fallback) {
  if (tables.isEmpty()) return fallback;
  QStringList quoted;
  for (const QString &t : tables) quoted.append(QLatin1Char('"') + t + QLatin1Char('"'));
  return (tables.size() == 1 ? QStringLiteral("Writing table ") : QStringLiteral("Writing tables ")) +
         quoted.join(QStringLiteral(", "));
}

void Commit(sqlite3 *db, const std::function<QStringList()> &writtenTables) {
  int rc = SQLITE_OK;
  {
    // The checkpoint that may follow the commit reads the log in large pieces.
    TSqliteIoScope pieces(false);
    rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
  if (rc == SQLITE_OK) return;
  // The reason is taken before the tables are looked up and the rollback replaces it.
  const QString reason = QString::fromUtf8(sqlite3_errmsg(db)) + QStringLiteral(" (nothing was stored)");
  const QString context = WritingContext(writtenTables(), QStringLiteral("Committing"));
  Rollback(db);
  ThrowStorageError(db, rc, reason, context);
}

bool Rollback(sqlite3 *db) {
  if (sqlite3_get_autocommit(db)) return true;
  const int rc = sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) return true;
  qCritical("ZeltDBServer: %s: the rollback of a failed request failed, its transaction stays open: %s",
            qPrintable(DatabaseFileOf(db)), sqlite3_errmsg(db));
  return false;
}

TSqliteDb::~TSqliteDb() {
  Close();
}

void TSqliteDb::Open(const QString &path, int busyTimeoutMs, bool create) {
  Close();
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &FDb, flags, ServerSqliteVfs());
  if (rc != SQLITE_OK) {
    const QString text = FDb ? QString::fromUtf8(sqlite3_errmsg(FDb)) : QString::fromUtf8(sqlite3_errstr(rc));
    Close();
    qWarning("ZeltDBServer: cannot open the database %s: %s", qPrintable(path), qPrintable(text));
    throw EProtocolError(
        nx::err::SqlError,
        QStringLiteral("Cannot open the database %1: %2").arg(QFileInfo(path).fileName(), text));
  }
  sqlite3_extended_result_codes(FDb, 1);
  sqlite3_busy_timeout(FDb, busyTimeoutMs);
  // Takes effect in a file without tables only; a file made without the map stays as it is.
  if (create) Exec(QStringLiteral("PRAGMA auto_vacuum=INCREMENTAL"));
  Exec(QStringLiteral("PRAGMA journal_mode=WAL"));
  Exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
  // Rows deleted from the databases are overwritten with zeros (SQLite is built so here), and stay so. The
  // connection's temporary database (its session's "#" tables) is not: its file has no name from the
  // moment it is made, and it goes with the connection, rows and all, without being overwritten; zeroing
  // the pages of a dropped session table kept nothing from anyone and cost writing the table once more.
  Exec(QStringLiteral("PRAGMA temp.secure_delete=OFF"));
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

namespace {

// The value of each ASCII hexadecimal digit; -1 for every other character.
constexpr std::array<int8_t, 128> kHexValues = [] {
  std::array<int8_t, 128> values{};
  values.fill(-1);
  for (size_t c = 0; c < 10; ++c) values['0' + c] = static_cast<int8_t>(c);
  for (size_t c = 0; c < 6; ++c) values['a' + c] = values['A' + c] = static_cast<int8_t>(10 + c);
  return values;
}();

int HexValue(char16_t c) {
  return c < 128 ? kHexValues[c] : -1;
}

// A character SQLite reads as part of a name or number: ASCII letters and digits, "_", "$", and anything
// beyond ASCII.
bool IsSqlWordChar(char16_t c) {
  return c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         c == '_' || c == '$';
}

// The bytes of hexadecimal digits (either case), two per byte, into `out`; false (and `out` empty) when
// `digits` holds anything else or an odd count of them.
bool DecodeHexDigits(QStringView digits, QByteArray &out) {
  if (digits.size() % 2 != 0) return false;
  out.resize(digits.size() / 2);
  const char16_t *in = digits.utf16();
  auto *bytes = reinterpret_cast<unsigned char *>(out.data());
  const qsizetype count = out.size();
  qsizetype k = 0;
  bool ok = true;
#if defined(__SSE2__)
  // Sixteen digits at a time: each narrowed to a byte (anything above 255 becomes 255, no digit), then
  // read as a digit or a letter; a lane that is neither marks the text as no hexadecimal.
  {
    const __m128i zero = _mm_set1_epi8('0'), a = _mm_set1_epi8('a'), lowerCase = _mm_set1_epi8(0x20);
    const __m128i ten = _mm_set1_epi8(10), sign = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i belowTen = _mm_set1_epi8(static_cast<char>(0x80 + 10));
    const __m128i belowSix = _mm_set1_epi8(static_cast<char>(0x80 + 6));
    const __m128i lowByte = _mm_set1_epi16(0xFF);
    __m128i invalid = _mm_setzero_si128();
    for (; k + 8 <= count; k += 8, in += 16) {
      const __m128i chars = _mm_packus_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in)),
                                             _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 8)));
      const __m128i digit = _mm_sub_epi8(chars, zero);
      const __m128i letter = _mm_sub_epi8(_mm_or_si128(chars, lowerCase), a);
      // Unsigned comparisons, made signed by flipping the top bit.
      const __m128i isDigit = _mm_cmplt_epi8(_mm_xor_si128(digit, sign), belowTen);
      const __m128i isLetter = _mm_cmplt_epi8(_mm_xor_si128(letter, sign), belowSix);
      invalid = _mm_or_si128(invalid, _mm_cmpeq_epi8(_mm_or_si128(isDigit, isLetter), _mm_setzero_si128()));
      const __m128i values =
          _mm_or_si128(_mm_and_si128(isDigit, digit), _mm_and_si128(isLetter, _mm_add_epi8(letter, ten)));
      // The first digit of each pair is the high half of its byte.
      const __m128i pairs =
          _mm_or_si128(_mm_slli_epi16(_mm_and_si128(values, lowByte), 4), _mm_srli_epi16(values, 8));
      _mm_storel_epi64(reinterpret_cast<__m128i *>(bytes + k), _mm_packus_epi16(pairs, pairs));
    }
    ok = _mm_movemask_epi8(invalid) == 0;
  }
#endif
  int bad = 0;
  for (; k < count; ++k, in += 2) {
    const int high = HexValue(in[0]), low = HexValue(in[1]);
    bad |= high | low;  // -1 sets the sign bit
    bytes[k] = static_cast<unsigned char>(((high & 0xF) << 4) | (low & 0xF));
  }
  if (ok && bad >= 0) return true;
  out.clear();
  return false;
}

// Literals shorter than this stay in the text: binding them saves nothing worth the pass.
constexpr qsizetype kBoundLiteralBytes = 64;

struct TBlobLiteral {
  qsizetype From = 0;  // the "X"
  qsizetype To = 0;    // past the closing quote
  QByteArray Bytes;
};

// The blob literals of a statement that writes values, to be bound in their place; none when the text is
// of another statement, holds a parameter of its own, or is not read to its end the way SQLite reads it
// (an unterminated string or comment: SQLite is left to refuse it).
std::vector<TBlobLiteral> BindableBlobLiterals(QStringView sql, int64_t largestValue, int mostParameters) {
  const char16_t *s = sql.utf16();
  const qsizetype n = sql.size();
  qsizetype i = 0;
  while (i < n && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
  qsizetype wordEnd = i;
  while (wordEnd < n && IsSqlWordChar(s[wordEnd])) ++wordEnd;
  const QStringView first = sql.sliced(i, wordEnd - i);
  if (first.compare(QLatin1String("INSERT"), Qt::CaseInsensitive) != 0 &&
      first.compare(QLatin1String("REPLACE"), Qt::CaseInsensitive) != 0 &&
      first.compare(QLatin1String("UPDATE"), Qt::CaseInsensitive) != 0)
    return {};
  std::vector<TBlobLiteral> literals;
  // Past a quoted stretch that begins at `from` and ends with `close` (doubled, it stands for itself,
  // except in brackets); -1 when it does not end.
  const auto quotedEnd = [&](qsizetype from, char16_t close) -> qsizetype {
    for (qsizetype at = sql.indexOf(QChar(close), from + 1); at >= 0;
         at = sql.indexOf(QChar(close), at + 2)) {
      if (close != ']' && at + 1 < n && s[at + 1] == close) continue;
      return at + 1;
    }
    return -1;
  };
  i = wordEnd;
  while (i < n) {
    const char16_t c = s[i];
    if ((c == 'x' || c == 'X') && i + 1 < n && s[i + 1] == '\'') {
      const qsizetype close = sql.indexOf(QLatin1Char('\''), i + 2);
      if (close < 0) return {};
      const qsizetype digits = close - (i + 2);
      TBlobLiteral literal{i, close + 1, {}};
      if (digits / 2 >= kBoundLiteralBytes && digits / 2 <= largestValue &&
          static_cast<qsizetype>(literals.size()) < mostParameters &&
          DecodeHexDigits(sql.sliced(i + 2, digits), literal.Bytes))
        literals.push_back(std::move(literal));
      i = close + 1;
    } else if (c == '?' || c == ':' || c == '@' || c == '$' || c == '#') {
      return {};
    } else if (IsSqlWordChar(c)) {
      while (i < n && IsSqlWordChar(s[i])) ++i;
    } else if (c == '\'' || c == '"' || c == '`' || c == '[') {
      i = quotedEnd(i, c == '[' ? u']' : c);
      if (i < 0) return {};
    } else if (c == '-' && i + 1 < n && s[i + 1] == '-') {
      i = sql.indexOf(QLatin1Char('\n'), i);
      if (i < 0) i = n;
    } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      i = sql.indexOf(QLatin1String("*/"), i + 2);
      if (i < 0) return {};
      i += 2;
    } else {
      ++i;
    }
  }
  return literals;
}

}  // namespace

TStatement::TStatement(sqlite3 *db, const QString &sql) : FDb(db) {
  std::vector<TBlobLiteral> literals = BindableBlobLiterals(
      sql, sqlite3_limit(db, SQLITE_LIMIT_LENGTH, -1), sqlite3_limit(db, SQLITE_LIMIT_VARIABLE_NUMBER, -1));
  QByteArray utf8;
  if (literals.empty()) {
    utf8 = sql.toUtf8();
  } else {
    // Each literal becomes a numbered parameter, followed by a blank so that no digit after it joins it.
    qsizetype at = 0;
    for (size_t k = 0; k < literals.size(); ++k) {
      utf8 += QStringView(sql).sliced(at, literals[k].From - at).toUtf8();
      utf8 += '?' + QByteArray::number(static_cast<qulonglong>(k + 1)) + ' ';
      at = literals[k].To;
    }
    utf8 += QStringView(sql).sliced(at).toUtf8();
  }
  const int rc = sqlite3_prepare_v2(db, utf8.constData(), static_cast<int>(utf8.size()), &FStmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(FStmt);
    FStmt = nullptr;
    ThrowSqliteError(db, rc, QString());
  }
  FLiterals.reserve(literals.size());
  for (TBlobLiteral &literal : literals) FLiterals.push_back(std::move(literal.Bytes));
  try {
    for (size_t k = 0; k < FLiterals.size(); ++k)
      CheckBind(static_cast<int>(k + 1),
                sqlite3_bind_blob64(FStmt, static_cast<int>(k + 1), FLiterals[k].constData(),
                                    static_cast<sqlite3_uint64>(FLiterals[k].size()), SQLITE_STATIC));
  } catch (...) {
    sqlite3_finalize(FStmt);
    FStmt = nullptr;
    throw;
  }
}

TStatement TStatement::TryPrepare(sqlite3 *db, const QString &sql) {
  return TryPrepare(db, sql.toUtf8());
}

TStatement TStatement::TryPrepare(sqlite3 *db, const QByteArray &utf8) {
  TStatement s;
  s.FDb = db;
  if (sqlite3_prepare_v2(db, utf8.constData(), static_cast<int>(utf8.size()), &s.FStmt, nullptr) !=
      SQLITE_OK) {
    sqlite3_finalize(s.FStmt);
    s.FStmt = nullptr;
  }
  return s;
}

TStatement::TStatement(TStatement &&other) noexcept
    : FDb(other.FDb), FStmt(other.FStmt), FLiterals(std::move(other.FLiterals)) {
  other.FStmt = nullptr;
}

TStatement::~TStatement() {
  sqlite3_finalize(FStmt);
}

void TStatement::CheckBind(int index, int rc) {
  if (rc != SQLITE_OK)
    ThrowSqliteError(FDb, rc,
                     WritingContext(WrittenTables(FDb, QString::fromUtf8(sqlite3_sql(FStmt))),
                                    QStringLiteral("Binding value %1").arg(index)));
}

void TStatement::CheckLength(int index, int64_t bytes) {
  const int64_t limit = sqlite3_limit(FDb, SQLITE_LIMIT_LENGTH, -1);
  if (bytes <= limit) return;
  const QString context = WritingContext(WrittenTables(FDb, QString::fromUtf8(sqlite3_sql(FStmt))),
                                         QStringLiteral("Binding value %1").arg(index));
  qWarning("ZeltDBServer: %s: %s: refused a value of %lld bytes (at most %lld are stored)",
           qPrintable(DatabaseFileOf(FDb)), qPrintable(context), static_cast<long long>(bytes),
           static_cast<long long>(limit));
  throw EProtocolError(nx::err::InvalidParameter,
                       QStringLiteral("%1: a value of %2 bytes is larger than the %3 bytes the server stores")
                           .arg(context)
                           .arg(bytes)
                           .arg(limit));
}

void TStatement::BindInt64(int index, int64_t v) {
  CheckBind(index, sqlite3_bind_int64(FStmt, index, v));
}

void TStatement::BindText(int index, const QString &v) {
  const int64_t bytes = static_cast<int64_t>(v.size()) * 2;
  CheckLength(index, bytes);
  CheckBind(index, sqlite3_bind_text64(FStmt, index, reinterpret_cast<const char *>(v.utf16()),
                                       static_cast<sqlite3_uint64>(bytes), SQLITE_TRANSIENT, SQLITE_UTF16));
}

void TStatement::BindUtf8(int index, QByteArrayView text, bool copy) {
  CheckLength(index, text.size());
  CheckBind(index, sqlite3_bind_text64(FStmt, index, text.data(), static_cast<sqlite3_uint64>(text.size()),
                                       copy ? SQLITE_TRANSIENT : SQLITE_STATIC, SQLITE_UTF8));
}

void TStatement::BindZeroBlob(int index, int64_t size) {
  if (size < 0) throw EProtocolError(nx::err::InvalidParameter, QStringLiteral("A negative blob size"));
  CheckLength(index, size);
  CheckBind(index, sqlite3_bind_zeroblob64(FStmt, index, static_cast<sqlite3_uint64>(size)));
}

void TStatement::Bind(int index, const TValue &v) {
  switch (v.Type) {
    case TValueType::Null:
    case TValueType::BlobRef:
      CheckBind(index, sqlite3_bind_null(FStmt, index));
      break;
    case TValueType::Int32:
    case TValueType::Int64:
    case TValueType::Bool:
      BindInt64(index, v.Int);
      break;
    case TValueType::Double:
    case TValueType::DateTime:
      CheckBind(index, sqlite3_bind_double(FStmt, index, v.Float));
      break;
    case TValueType::Text16:
    case TValueType::Text8:
      BindText(index, v.Text);
      break;
    case TValueType::Bytes:
      CheckLength(index, v.Bytes.size());
      CheckBind(index, sqlite3_bind_blob64(FStmt, index, v.Bytes.constData(),
                                           static_cast<sqlite3_uint64>(v.Bytes.size()), SQLITE_TRANSIENT));
      break;
    case TValueType::Guid:
      BindText(index, v.Guid.toString(QUuid::WithBraces).toUpper());
      break;
  }
}

bool TStatement::Step() {
  // A statement that writes inside a transaction it does not end (transaction statements count as
  // reading) has its writes gathered and reads in large pieces.
  std::optional<TSqliteIoScope> pieces;
  if (!sqlite3_stmt_readonly(FStmt) && !sqlite3_get_autocommit(FDb)) pieces.emplace(true);
  int rc = sqlite3_step(FStmt);
  const int written = pieces ? pieces->Finish() : SQLITE_OK;
  const bool stepped = rc == SQLITE_ROW || rc == SQLITE_DONE;
  if (stepped && written == SQLITE_OK) return rc == SQLITE_ROW;
  if (stepped) rc = written;
  // The reason is taken before the tables are looked up, which prepares again.
  const QString reason = QString::fromUtf8(stepped ? sqlite3_errstr(rc) : sqlite3_errmsg(FDb));
  const QString context =
      sqlite3_stmt_readonly(FStmt)
          ? QString()
          : WritingContext(WrittenTables(FDb, QString::fromUtf8(sqlite3_sql(FStmt))), QString());
  ThrowStorageError(FDb, rc, reason, context);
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

namespace {

constexpr char kDamagedAdvice[] =
    "restore it from a backup, or start the server once with --replace-damaged-databases to move it aside "
    "and begin with an empty one";

// What to do about a database file that SQLite refused with `rc`.
QString AdviceFor(int rc) {
  switch (rc & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return QString::fromLatin1(kDamagedAdvice);
    case SQLITE_FULL:
      return QStringLiteral("free space on its file system");
    case SQLITE_IOERR:
      return QStringLiteral("check the disk and its file system (full, failing or read-only)");
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
      return QStringLiteral(
          "make the file and its folder readable and writable for the server's account, on a "
          "file system mounted for writing");
    default:
      return QStringLiteral("check the file");
  }
}

// Moves a damaged file (with its write-ahead log) aside; false with `error` set when that fails.
bool MoveAside(const QString &path, QString &error) {
  const QString suffix =
      QStringLiteral(".damaged-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  for (const QString &extra : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
    const QString from = path + extra;
    if (!QFileInfo::exists(from)) continue;
    if (!QFile::rename(from, path + suffix + extra)) {
      error = QStringLiteral("Cannot move the damaged database file %1 aside to %2")
                  .arg(from, path + suffix + extra);
      return false;
    }
  }
  qWarning(
      "ZeltDBServer: moved the damaged database file %s aside to %s; the server begins with an empty one "
      "in its place",
      qPrintable(path), qPrintable(path + suffix));
  return true;
}

}  // namespace

void CheckDatabaseFolder(const QString &dataFolder) {
  const QDir dir(dataFolder);
  const auto refuse = [](const QString &text) { throw EProtocolError(nx::err::SqlError, text); };
  const auto isDatabaseName = [](const QString &lower) {
    return lower.endsWith(QLatin1String(".db")) || lower.endsWith(QLatin1String(".db-wal")) ||
           lower.endsWith(QLatin1String(".db-shm"));
  };
  // Broken links are listed too (QDir::System): a link to nothing is what must not become a database.
  const QStringList entries =
      dir.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
  std::map<QString, QString> byLowerCase;
  for (const QString &name : entries) {
    const QString lower = name.toLower();
    if (!isDatabaseName(lower)) continue;
    // Aliases are found without regard to case, so two spellings of one name are one alias twice.
    if (const auto other = byLowerCase.find(lower); other != byLowerCase.end())
      refuse(QStringLiteral("The database files %1 and %2 are spellings of one name: remove or rename the "
                            "one that is not in use")
                 .arg(dir.filePath(other->second), dir.filePath(name)));
    byLowerCase.emplace(lower, name);
  }
  // The server's own file and every log and shared-memory file beside a database are spelled as their
  // database is; another spelling would go unseen while the server began afresh beside it.
  const auto expectSpelling = [&](const QString &own) {
    const auto found = byLowerCase.find(own.toLower());
    if (found != byLowerCase.end() && found->second != own)
      refuse(QStringLiteral("The database file %1 is another spelling of %2: rename it to %2 or remove it")
                 .arg(dir.filePath(found->second), QFileInfo(own).fileName()));
  };
  const QString sys = QStringLiteral("SYS.db");
  QStringList databases{sys};
  for (const auto &[lower, name] : byLowerCase)
    if (lower.endsWith(QLatin1String(".db")) && lower != sys.toLower() &&
        QFileInfo(dir.filePath(name)).isFile())
      databases << name;
  for (const QString &database : databases) {
    for (const QString &extra : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
      expectSpelling(database + extra);
      const QString path = dir.filePath(database + extra);
      const QFileInfo info(path);
      if (!info.isSymLink() && !info.exists()) continue;
      // A database may be a link to its file elsewhere, but is never made through one; SQLite's own
      // files beside it are never links.
      if (info.isSymLink() && (!extra.isEmpty() || !info.exists()))
        refuse(QStringLiteral("The database file %1 is a link%2: the server does not use it; make it a "
                              "regular file or remove it")
                   .arg(path, info.exists() ? QString() : QStringLiteral(" to nothing")));
      if (!info.isFile())
        refuse(QStringLiteral("The database file %1 is not a regular file: the server does not use it; "
                              "remove it or put the database file in its place")
                   .arg(path));
    }
  }
}

TDatabaseFileState CheckDatabaseFile(const QString &path, int busyTimeoutMs, QString &problem) {
  const auto damaged = [&](const QString &what) {
    problem =
        QStringLiteral("The database file %1 %2: %3").arg(path, what, QString::fromLatin1(kDamagedAdvice));
    return TDatabaseFileState::Damaged;
  };
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    problem = QStringLiteral(
                  "The database file %1 cannot be read (%2): make it readable and writable for the "
                  "server's account")
                  .arg(path, file.errorString());
    return TDatabaseFileState::NotWritable;
  }
  // Every database begins with this header; a file without it is no database, however SQLite would take it
  // (an empty file it would take as a new database).
  static const QByteArray kHeader("SQLite format 3", 16);
  const QByteArray head = file.read(kHeader.size());
  file.close();
  if (head.isEmpty()) return damaged(QStringLiteral("is empty (0 bytes)"));
  if (head != kHeader) return damaged(QStringLiteral("is not a database"));
  sqlite3 *db = nullptr;
  int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  const auto refused = [&](int code) {
    const QString reason =
        db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(code));
    const bool isDamage = (code & 0xff) == SQLITE_CORRUPT || (code & 0xff) == SQLITE_NOTADB;
    problem =
        QStringLiteral("The database file %1 cannot be used (%2): %3").arg(path, reason, AdviceFor(code));
    sqlite3_close_v2(db);
    return isDamage ? TDatabaseFileState::Damaged : TDatabaseFileState::NotWritable;
  };
  if (rc != SQLITE_OK) return refused(rc);
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, busyTimeoutMs);
  if (sqlite3_db_readonly(db, "main") != 0) {
    problem = QStringLiteral("The database file %1 cannot be opened for writing: %2")
                  .arg(path, AdviceFor(SQLITE_READONLY));
    sqlite3_close_v2(db);
    return TDatabaseFileState::NotWritable;
  }
  sqlite3_stmt *stmt = nullptr;
  rc = sqlite3_prepare_v2(db, "PRAGMA integrity_check(1)", -1, &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return refused(rc);
  }
  rc = sqlite3_step(stmt);
  QString verdict;
  if (rc == SQLITE_ROW) {
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
    verdict = text ? QString::fromUtf8(text) : QString();
  }
  sqlite3_finalize(stmt);
  if (rc != SQLITE_ROW) return refused(rc);
  sqlite3_close_v2(db);
  if (verdict != QLatin1String("ok"))
    return damaged(QStringLiteral("fails the integrity check (%1)").arg(verdict));
  return TDatabaseFileState::Usable;
}

void CreateServerDatabases(const QString &dataFolder, int busyTimeoutMs, bool replaceDamaged) {
  QDir dir;
  if (!dir.mkpath(dataFolder))
    throw EProtocolError(nx::err::SqlError,
                         QStringLiteral("Cannot create the data folder %1").arg(dataFolder));
  QFile::setPermissions(dataFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  CheckDatabaseFolder(dataFolder);
  // A failure while the tables are made names the file and what to do, as the checks below do.
  const auto setUp = [busyTimeoutMs](const QString &path, const QString &sql) {
    TSqliteDb db;
    try {
      db.Open(path, busyTimeoutMs, true);
      if (!sql.isEmpty()) db.Exec(sql);
    } catch (const EProtocolError &e) {
      const int rc = db.Handle() ? sqlite3_errcode(db.Handle()) : SQLITE_CANTOPEN;
      throw EProtocolError(e.ErrorCode(), QStringLiteral("The database file %1 cannot be set up (%2): %3")
                                              .arg(path, e.Text(), AdviceFor(rc)));
    }
  };
  // Every alias is checked before anything is written: a file that exists is never taken as new.
  for (const QString &alias : ListAliases(dataFolder)) {
    const QString path = QDir(dataFolder).filePath(alias + QStringLiteral(".db"));
    QString problem;
    const TDatabaseFileState state = CheckDatabaseFile(path, busyTimeoutMs, problem);
    if (state == TDatabaseFileState::Usable) continue;
    QString error;
    if (state == TDatabaseFileState::Damaged && replaceDamaged) {
      if (!MoveAside(path, error)) throw EProtocolError(nx::err::SqlError, error);
      // The alias stays, empty (SYS is made below, with its tables and default rows).
      if (alias.compare(QLatin1String("SYS"), Qt::CaseInsensitive) != 0) setUp(path, QString());
      continue;
    }
    throw EProtocolError(nx::err::SqlError, problem);
  }
  const QString sysPath = QDir(dataFolder).filePath(QStringLiteral("SYS.db"));
  const bool firstStart = !QFileInfo::exists(sysPath);
  // The tables and, in a new file, the default rows are written in one transaction: a start that fails
  // half-way leaves no file without its default rows behind.
  setUp(
      sysPath,
      QStringLiteral(
          "BEGIN IMMEDIATE;"
          "CREATE TABLE IF NOT EXISTS \"###Info\" (Caption VARCHAR(40) NOT NULL PRIMARY KEY, Value "
          "VARCHAR(255));"
          "CREATE TABLE IF NOT EXISTS \"###Client\" (Client_No INTEGER NOT NULL PRIMARY KEY, Client_Name "
          "VARCHAR(80));"
          "CREATE TABLE IF NOT EXISTS Zelt_Settings (computer_name VARCHAR(80) NOT NULL PRIMARY KEY, "
          "other_settings MEMO, Change_DT DATETIME, Change_BY VARCHAR(80), Create_DT DATETIME, "
          "Create_BY VARCHAR(80), Sync_Code VARCHAR(10));"
          "CREATE TABLE IF NOT EXISTS ServerHistory (ID INTEGER PRIMARY KEY, Entry_DT DATETIME, "
          "Sender VARCHAR(255), Line MEMO);"
          "CREATE TABLE IF NOT EXISTS \"~client_install_image\" (FileName VARCHAR(40) NOT NULL PRIMARY KEY, "
          "FileDate INTEGER, FileSize INTEGER, FileZip BLOB);") +
          (firstStart
               ? QStringLiteral("INSERT OR IGNORE INTO \"###Info\" VALUES ('ServerVersion', '1');"
                                "INSERT OR IGNORE INTO \"###Info\" VALUES ('HomeClient', '1');"
                                "INSERT OR IGNORE INTO \"###Info\" VALUES ('HomeClientName', 'Meine Praxis');"
                                "INSERT OR IGNORE INTO \"###Client\" VALUES (1, 'Meine Praxis');"
                                "INSERT OR IGNORE INTO Zelt_Settings (computer_name, other_settings) VALUES "
                                "('[Global_Default]', '');")
               : QString()) +
          QStringLiteral("COMMIT;"));
  setUp(QDir(dataFolder).filePath(QStringLiteral("Client_Home.db")), QString());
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
  {
    // The field's pages are read and written in large pieces; what is gathered is written before the
    // handle is let go, which in a transaction of its own would commit.
    TSqliteIoScope pieces(!sqlite3_get_autocommit(db));
    while (rc == SQLITE_OK && !(chunk = file.read(nx::kMaxBlobChunk)).isEmpty()) {
      rc = sqlite3_blob_write(blob, chunk.constData(), static_cast<int>(chunk.size()),
                              static_cast<int>(offset));
      offset += chunk.size();
    }
    const int written = pieces.Finish();
    if (rc == SQLITE_OK) rc = written;
  }
  if (rc == SQLITE_OK && offset != file.size()) rc = SQLITE_IOERR_READ;
  if (rc != SQLITE_OK) {
    sqlite3_blob_close(blob);
    ThrowSqliteError(db, rc, context);
  }
  rc = sqlite3_blob_close(blob);
  if (rc != SQLITE_OK) ThrowSqliteError(db, rc, context);
}

namespace {

// What a read of `count` bytes of a field may read ahead: the pages that hold them, with their links and
// a piece of the next field's start at most.
int64_t ReadAheadFor(int64_t count) {
  return count + count / 256 + 64 * 1024;
}

void CopySessionBlob(sqlite3_context *context, int, sqlite3_value **arguments) {
  sqlite3 *db = sqlite3_context_db_handle(context);
  const auto text = [arguments](int i) {
    const unsigned char *value = sqlite3_value_text(arguments[i]);
    return value ? QByteArray(reinterpret_cast<const char *>(value)) : QByteArray();
  };
  sqlite3_blob *from = nullptr;
  sqlite3_blob *to = nullptr;
  const auto fail = [&](int rc, const QByteArray &reason) {
    const QByteArray message = reason.isEmpty() ? QByteArray(sqlite3_errmsg(db)) : reason;
    sqlite3_blob_close(from);
    sqlite3_blob_close(to);
    sqlite3_result_error(context, message.constData(), -1);
    sqlite3_result_error_code(context, rc);
  };
  int rc = sqlite3_blob_open(db, "temp", text(0).constData(), text(1).constData(),
                             sqlite3_value_int64(arguments[2]), 0, &from);
  if (rc != SQLITE_OK) return fail(rc, QByteArray());
  rc = sqlite3_blob_open(db, "main", text(3).constData(), text(4).constData(),
                         sqlite3_value_int64(arguments[5]), 1, &to);
  if (rc != SQLITE_OK) return fail(rc, QByteArray());
  const int size = sqlite3_blob_bytes(from);
  if (sqlite3_blob_bytes(to) != size)
    return fail(SQLITE_MISMATCH,
                QByteArrayLiteral("COPY_SESSION_BLOB: the target field is not of the source's size"));
  std::vector<char> piece(static_cast<size_t>(std::min(size, nx::kMaxBlobChunk)));
  {
    // Both fields' pages are read and written in large pieces; what is gathered is written before the
    // handles are let go.
    TSqliteIoScope pieces(!sqlite3_get_autocommit(db));
    for (int offset = 0; offset < size && rc == SQLITE_OK;) {
      const int n = std::min(size - offset, nx::kMaxBlobChunk);
      rc = sqlite3_blob_read(from, piece.data(), n, offset);
      if (rc == SQLITE_OK) rc = sqlite3_blob_write(to, piece.data(), n, offset);
      offset += n;
    }
    const int written = pieces.Finish();
    if (rc == SQLITE_OK && written != SQLITE_OK)
      return fail(written, QByteArrayLiteral("COPY_SESSION_BLOB: ") + sqlite3_errstr(written));
  }
  if (rc != SQLITE_OK) return fail(rc, QByteArray());
  sqlite3_blob_close(from);
  rc = sqlite3_blob_close(to);
  if (rc != SQLITE_OK) {
    to = from = nullptr;
    return fail(rc, QByteArray());
  }
  sqlite3_result_int64(context, size);
}

// The handle BLOB_PIECE keeps from one row to the next of a statement (as the data of its constant
// first argument): moved to the next row with sqlite3_blob_reopen, where a new handle would compile a
// statement of its own for every row. SQLite lets go of it when the statement ends.
struct TBlobPieceHandle {
  QByteArray Table;
  QByteArray Column;
  QByteArray Schema;
  sqlite3_blob *Blob = nullptr;
  TBlobPieceHandle() = default;
  TBlobPieceHandle(const TBlobPieceHandle &) = delete;
  TBlobPieceHandle &operator=(const TBlobPieceHandle &) = delete;
  ~TBlobPieceHandle() { sqlite3_blob_close(Blob); }
  void Close() {
    sqlite3_blob_close(Blob);
    Blob = nullptr;
  }
};

// The schema of a table as a statement finds it: a session table before a shared one of the same name.
// Empty when neither has the column.
QByteArray BlobPieceSchema(sqlite3 *db, const QByteArray &table, const QByteArray &column) {
  for (const char *schema : {"temp", "main"})
    if (sqlite3_table_column_metadata(db, schema, table.constData(), column.constData(), nullptr, nullptr,
                                      nullptr, nullptr, nullptr) == SQLITE_OK)
      return schema;
  return QByteArray();
}

// Whether the field of the row holds no blob or text for a blob handle to read (null or a number), or the
// row is not there: BLOB_PIECE gives NULL then, as a query of the field would give no bytes.
bool NoBytesToRead(sqlite3 *db, const TBlobPieceHandle &field, int64_t rowid) {
  const QString sql =
      QStringLiteral("SELECT typeof(%1) FROM %2.%3 WHERE rowid = ?1")
          .arg(QuoteIdentifier(QString::fromUtf8(field.Column)), QString::fromUtf8(field.Schema),
               QuoteIdentifier(QString::fromUtf8(field.Table)));
  sqlite3_stmt *stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return false;
  }
  sqlite3_bind_int64(stmt, 1, rowid);
  bool none = false;
  const int rc = sqlite3_step(stmt);
  if (rc == SQLITE_DONE) {
    none = true;
  } else if (rc == SQLITE_ROW) {
    const QByteArray type(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    none = type != "blob" && type != "text";
  }
  sqlite3_finalize(stmt);
  return none;
}

void BlobPiece(sqlite3_context *context, int, sqlite3_value **arguments) {
  sqlite3 *db = sqlite3_context_db_handle(context);
  const auto fail = [context](int rc, const QByteArray &message) {
    sqlite3_result_error(context, message.constData(), -1);
    sqlite3_result_error_code(context, rc);
  };
  const auto text = [arguments](int i) {
    const unsigned char *value = sqlite3_value_text(arguments[i]);
    return value ? QByteArray(reinterpret_cast<const char *>(value)) : QByteArray();
  };
  const QByteArray table = text(0), column = text(1);
  // The tables SQLite keeps for itself stay out of reach, as they do in the statements' text.
  if (table.isEmpty() || column.isEmpty() || table.toLower().startsWith("sqlite_"))
    return fail(SQLITE_ERROR, QByteArrayLiteral("BLOB_PIECE: a table and a column must be named"));
  if (sqlite3_value_type(arguments[2]) == SQLITE_NULL) return sqlite3_result_null(context);
  const int64_t rowid = sqlite3_value_int64(arguments[2]);
  const int64_t offset = sqlite3_value_int64(arguments[3]);
  const int64_t length = sqlite3_value_int64(arguments[4]);
  if (offset < 0 || length < 0 || length > nx::kMaxBlobChunk)
    return fail(SQLITE_RANGE, QByteArrayLiteral("BLOB_PIECE: the offset must not be negative and the length "
                                                "must lie between 0 and 1 MiB"));

  // A handle made for this call is handed to SQLite last, however the call ends: SQLite may let go of it at
  // once (an argument that is no constant).
  struct TKeepForNextRow {
    sqlite3_context *Context;
    std::unique_ptr<TBlobPieceHandle> Made;
    ~TKeepForNextRow() {
      if (Made)
        sqlite3_set_auxdata(Context, 0, Made.release(),
                            [](void *p) { delete static_cast<TBlobPieceHandle *>(p); });
    }
  } keep{context, nullptr};
  auto *kept = static_cast<TBlobPieceHandle *>(sqlite3_get_auxdata(context, 0));
  if (!kept || kept->Table != table || kept->Column != column) {
    auto made = std::make_unique<TBlobPieceHandle>();
    made->Table = table;
    made->Column = column;
    made->Schema = BlobPieceSchema(db, table, column);
    if (made->Schema.isEmpty())
      return fail(SQLITE_ERROR, QByteArrayLiteral("BLOB_PIECE: no such table or column: ") + table +
                                    QByteArrayLiteral(".") + column);
    kept = made.get();
    keep.Made = std::move(made);
  }
  if (kept->Blob && sqlite3_blob_reopen(kept->Blob, rowid) != SQLITE_OK) kept->Close();
  if (!kept->Blob) {
    const int rc = sqlite3_blob_open(db, kept->Schema.constData(), table.constData(), column.constData(),
                                     rowid, 0, &kept->Blob);
    if (rc != SQLITE_OK) {
      const QByteArray message = QByteArrayLiteral("BLOB_PIECE: ") + sqlite3_errmsg(db);
      kept->Close();
      if (NoBytesToRead(db, *kept, rowid)) return sqlite3_result_null(context);
      return fail(rc, message);
    }
  }
  const int64_t size = sqlite3_blob_bytes(kept->Blob);
  const int count = static_cast<int>(std::clamp<int64_t>(size - offset, 0, length));
  void *bytes = sqlite3_malloc(std::max(count, 1));
  if (!bytes) return sqlite3_result_error_nomem(context);
  int rc = SQLITE_OK;
  if (count > 0) {
    TSqliteIoScope pieces(false, ReadAheadFor(count));
    rc = sqlite3_blob_read(kept->Blob, bytes, count, static_cast<int>(offset));
  }
  if (rc != SQLITE_OK) {
    sqlite3_free(bytes);
    kept->Close();
    return fail(rc, QByteArrayLiteral("BLOB_PIECE: ") + sqlite3_errmsg(db));
  }
  sqlite3_result_blob(context, bytes, count, sqlite3_free);
}

}  // namespace

void RegisterSessionBlobCopy(sqlite3 *db) {
  const int rc = sqlite3_create_function_v2(db, "COPY_SESSION_BLOB", 6, SQLITE_UTF8 | SQLITE_DIRECTONLY,
                                            nullptr, &CopySessionBlob, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) ThrowSqliteError(db, rc, QStringLiteral("Registering COPY_SESSION_BLOB"));
}

void RegisterBlobPieceRead(sqlite3 *db) {
  const int rc = sqlite3_create_function_v2(db, "BLOB_PIECE", 5, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr,
                                            &BlobPiece, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) ThrowSqliteError(db, rc, QStringLiteral("Registering BLOB_PIECE"));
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

bool TBlobReader::Open(sqlite3 *db, const QString &schema, const QString &table, const QString &column,
                       int64_t rowid) {
  const QString field = schema + QLatin1Char('\n') + table + QLatin1Char('\n') + column;
  if (FBlob && (FDb != db || FField != field)) Close();
  if (FBlob && FRowId != rowid && sqlite3_blob_reopen(FBlob, rowid) != SQLITE_OK) Close();
  if (!FBlob) {
    if (sqlite3_blob_open(db, schema.toUtf8().constData(), table.toUtf8().constData(),
                          column.toUtf8().constData(), rowid, 0, &FBlob) != SQLITE_OK) {
      sqlite3_blob_close(FBlob);
      FBlob = nullptr;
      return false;
    }
    FDb = db;
    FField = field;
  }
  FRowId = rowid;
  return true;
}

qsizetype TBlobReader::PieceSize(int64_t offset, int length) const {
  const int64_t size = sqlite3_blob_bytes(FBlob);
  return offset < size
             ? static_cast<qsizetype>(std::max<int64_t>(0, std::min<int64_t>(length, size - offset)))
             : 0;
}

void TBlobReader::ReadPiece(char *to, qsizetype count, int64_t offset, const QString &context) {
  sqlite3 *db = FDb;
  if (count > 0) {
    TSqliteIoScope pieces(false, ReadAheadFor(count));
    const int rc = sqlite3_blob_read(FBlob, to, static_cast<int>(count), static_cast<int>(offset));
    if (rc != SQLITE_OK) {
      Close();
      ThrowSqliteError(db, rc, context);
    }
  }
  if (offset + count >= sqlite3_blob_bytes(FBlob)) Close();
}

QByteArray TBlobReader::Read(sqlite3 *db, const QString &schema, const QString &table, const QString &column,
                             int64_t rowid, int64_t offset, int length, int64_t *size,
                             const QString &context) {
  *size = 0;
  if (!Open(db, schema, table, column, rowid)) return QByteArray();  // a null field reads as empty
  *size = sqlite3_blob_bytes(FBlob);
  QByteArray data(PieceSize(offset, length), Qt::Uninitialized);
  ReadPiece(data.data(), data.size(), offset, context);
  return data;
}

void TBlobReader::ReadInto(nx::TBodyWriter &out, sqlite3 *db, const QString &schema, const QString &table,
                           const QString &column, int64_t rowid, int64_t offset, int length,
                           const QString &context) {
  if (!Open(db, schema, table, column, rowid)) {
    out.WriteBytes(QByteArray());  // a null field reads as empty
    return;
  }
  const qsizetype count = PieceSize(offset, length);
  ReadPiece(out.WriteBytesInPlace(count), count, offset, context);
}
