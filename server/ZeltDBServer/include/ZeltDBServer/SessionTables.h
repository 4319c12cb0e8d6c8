// The tables of a session that its batches drop and make again with the same statement each time (a
// client that fills a table of its own and compares it, request after request). Making a table changes the
// connection's schema, which SQLite then reads again, and ends every statement prepared on the connection;
// so a table made again as it was is kept and emptied instead, and filled as it would have been made.
#pragma once

#include <sqlite3.h>

#include <QString>
#include <map>

#include "ZeltDBServer/PreparedStatements.h"
#include "ZeltDBServer/SqlRewriter.h"

class TSessionTables {
 public:
  // True when `make` (the statement that follows `drop` in a batch) would make its table as it is now:
  // the same statement made it, no other change of the session's tables or of the shared schema came after
  // it, and it keeps no counter of its own (AUTOINCREMENT). The caller then empties the table and runs
  // `make`'s RefillSql in place of the two. False otherwise, also when anything else changed the session's
  // tables, after which none of them is kept.
  bool CanKeep(sqlite3 *db, const TRewrittenStatement &drop, const TRewrittenStatement &make);
  // After `make` made its table (dropped before by the statement ahead of it).
  void Made(sqlite3 *db, const TRewrittenStatement &make);
  // Empties the kept table of `drop`, its rows changed but SQLite's count of them as making it would
  // leave it; the caller then runs `make`'s RefillSql.
  void Empty(sqlite3 *db, const TRewrittenStatement &drop);
  // After a batch was rolled back: the schema may be as it was before any of the tables made.
  void Forget();
  // The count of rows changed that a statement just run reports: SQLite's, but after a statement that
  // changes no rows (making a table, say) the count that SQLite would have kept had no table been kept.
  int64_t RowsChanged(sqlite3 *db, const TRewrittenStatement &st);
  // Runs `sql` to its end through a statement of Statements(), reset after the run, also on an error.
  void Run(sqlite3 *db, const QString &sql);
  // The statements of the connection prepared once: the tables' upkeep, and what else the session runs
  // again and again.
  TPreparedStatements &Statements() { return FStatements; }

 private:
  struct TMade {
    QString Sql;                // the statement that made the table
    int64_t SharedVersion = 0;  // the shared schema's version then
  };
  std::map<QString, TMade> FTables;  // by name as stored
  int64_t FSessionVersion = -1;      // the session's schema version after the last table was made
  int64_t FRowsChanged = -1;         // the count to report in SQLite's place, -1 for SQLite's own
  TPreparedStatements FStatements;
};
