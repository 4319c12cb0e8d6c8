#include "ZeltDBServer/PreparedStatements.h"

namespace {

// Far more than the statements of one session's usual work.
constexpr size_t kMaxKept = 64;

}  // namespace

TStatement *TPreparedStatements::Find(sqlite3 *db, const QString &sql) {
  const auto it = FStatements.find(sql);
  if (it != FStatements.end()) return it->second.get();
  TStatement statement = TStatement::TryPrepare(db, sql);
  if (!statement.Ok()) return nullptr;
  return FStatements.emplace(sql, std::make_unique<TStatement>(std::move(statement))).first->second.get();
}

TStatement &TPreparedStatements::Get(sqlite3 *db, const QString &sql) {
  const auto it = FStatements.find(sql);
  if (it != FStatements.end()) return *it->second;
  return *FStatements.emplace(sql, std::make_unique<TStatement>(db, sql)).first->second;
}

TStatement *TPreparedStatements::Described(sqlite3 *db, const QString &sql) {
  const int64_t mainVersion = SchemaVersion(db, "main");
  const int64_t tempVersion = SchemaVersion(db, "temp");
  TDescribed &described = FDescribed[sql];
  if (!described.Statement || mainVersion < 0 || tempVersion < 0 || described.MainVersion != mainVersion ||
      described.TempVersion != tempVersion) {
    described = TDescribed();
    TStatement statement = TStatement::TryPrepare(db, sql);
    if (!statement.Ok()) {
      FDescribed.erase(sql);
      return nullptr;
    }
    described.Statement = std::make_unique<TStatement>(std::move(statement));
    described.MainVersion = mainVersion;
    described.TempVersion = tempVersion;
  }
  return described.Statement.get();
}

void TPreparedStatements::ReadSchema(sqlite3 *db) {
  // Stepping a statement over the shared schema compares the schema's version with the one the statement
  // was prepared for; on a change SQLite reads the schema again and prepares the statement anew.
  TStatement &probe = Get(db, QStringLiteral("SELECT 1 FROM main.sqlite_schema LIMIT 0"));
  const TStatementReset reset{&probe};
  while (probe.Step()) {
  }
}

int64_t TPreparedStatements::SchemaVersion(sqlite3 *db, const char *schema) {
  TStatement &version = Get(db, QStringLiteral("PRAGMA %1.schema_version").arg(QLatin1String(schema)));
  const TStatementReset reset{&version};
  return version.Step() ? version.Int64(0) : -1;
}

void TPreparedStatements::Trim() {
  if (FStatements.size() > kMaxKept) FStatements.clear();
  if (FDescribed.size() > kMaxKept) FDescribed.clear();
}
