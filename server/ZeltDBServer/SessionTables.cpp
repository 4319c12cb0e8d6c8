#include "ZeltDBServer/SessionTables.h"

bool TSessionTables::CanKeep(sqlite3 *db, const TRewrittenStatement &drop, const TRewrittenStatement &make) {
  if (drop.DropsSessionTable.isEmpty() || drop.DropsSessionTable != make.MakesSessionTable) return false;
  if (FStatements.SchemaVersion(db, "temp") != FSessionVersion) {
    Forget();
    return false;
  }
  const auto it = FTables.find(make.MakesSessionTable);
  return it != FTables.end() && it->second.Sql == make.Sql &&
         it->second.SharedVersion == FStatements.SchemaVersion(db, "main") &&
         !make.Sql.contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive);
}

void TSessionTables::Made(sqlite3 *db, const TRewrittenStatement &make) {
  FTables[make.MakesSessionTable] = {make.Sql, FStatements.SchemaVersion(db, "main")};
  FSessionVersion = FStatements.SchemaVersion(db, "temp");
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
}

void TSessionTables::Run(sqlite3 *db, const QString &sql) {
  TStatement &statement = FStatements.Get(db, sql);
  const TStatementReset reset{&statement};
  while (statement.Step()) {
  }
}
