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

void TPreparedStatements::Trim() {
  if (FStatements.size() > kMaxKept) FStatements.clear();
}
