#include "SessionTables.h"

namespace {

// A statement kept for the next use, reset once it is done with, also on an error: a statement left on a
// row would hold the database's read snapshot.
struct TResetAfterRun {
  TStatement &Statement;
  ~TResetAfterRun() { Statement.Reset(); }
};

// More statements than the tables of a session need: a client that names ever new tables does not make
// the session keep a statement for each.
constexpr size_t kMaxPrepared = 64;

}  // namespace

bool TSessionTables::CanKeep(sqlite3 *db, const TRewrittenStatement &drop, const TRewrittenStatement &make) {
  if (drop.DropsSessionTable.isEmpty() || drop.DropsSessionTable != make.MakesSessionTable) return false;
  if (SchemaVersion(db, "temp") != FSessionVersion) {
    Forget();
    return false;
  }
  const auto it = FTables.find(make.MakesSessionTable);
  return it != FTables.end() && it->second.Sql == make.Sql &&
         it->second.SharedVersion == SchemaVersion(db, "main") &&
         !make.Sql.contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive);
}

void TSessionTables::Made(sqlite3 *db, const TRewrittenStatement &make) {
  FTables[make.MakesSessionTable] = {make.Sql, SchemaVersion(db, "main")};
  FSessionVersion = SchemaVersion(db, "temp");
}

void TSessionTables::Empty(sqlite3 *db, const TRewrittenStatement &drop) {
  if (FRowsChanged < 0) FRowsChanged = sqlite3_changes64(db);
  Run(db, QStringLiteral("DELETE FROM temp.") + QuoteIdentifier(drop.DropsSessionTable));
}

int64_t TSessionTables::RowsChanged(sqlite3 *db, const TRewrittenStatement &st) {
  if (st.ChangesRows) FRowsChanged = -1;
  return FRowsChanged >= 0 ? FRowsChanged : sqlite3_changes64(db);
}

void TSessionTables::Forget() {
  FTables.clear();
  FSessionVersion = -1;
  FPrepared.clear();
}

void TSessionTables::Run(sqlite3 *db, const QString &sql) {
  TStatement &statement = Prepared(db, sql);
  const TResetAfterRun reset{statement};
  while (statement.Step()) {
  }
}

void TSessionTables::Close() {
  FPrepared.clear();
}

int64_t TSessionTables::SchemaVersion(sqlite3 *db, const char *schema) {
  TStatement &version = Prepared(db, QStringLiteral("PRAGMA %1.schema_version").arg(QLatin1String(schema)));
  const TResetAfterRun reset{version};
  return version.Step() ? version.Int64(0) : -1;
}

TStatement &TSessionTables::Prepared(sqlite3 *db, const QString &sql) {
  auto it = FPrepared.find(sql);
  if (it != FPrepared.end()) return *it->second;
  if (FPrepared.size() >= kMaxPrepared) FPrepared.clear();
  auto statement = std::make_unique<TStatement>(db, sql);
  return *FPrepared.emplace(sql, std::move(statement)).first->second;
}
