#include "SessionTables.h"

#include "ServerStore.h"

namespace {

int64_t SchemaVersion(sqlite3 *db, const char *schema) {
  TStatement version(db, QStringLiteral("PRAGMA %1.schema_version").arg(QLatin1String(schema)));
  return version.Step() ? version.Int64(0) : -1;
}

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
  TStatement empty(db, QStringLiteral("DELETE FROM temp.") + QuoteIdentifier(drop.DropsSessionTable));
  while (empty.Step()) {
  }
}

int64_t TSessionTables::RowsChanged(sqlite3 *db, const TRewrittenStatement &st) {
  if (st.ChangesRows) FRowsChanged = -1;
  return FRowsChanged >= 0 ? FRowsChanged : sqlite3_changes64(db);
}

void TSessionTables::Forget() {
  FTables.clear();
  FSessionVersion = -1;
}
