// Statements a session's connection runs again and again with the same text (the upkeep of its kept
// tables, the queries that set up its cursors, the steps of its rows of plain values), prepared once each
// and kept by their text. SQLite prepares a kept statement again by itself after a change of the schema.
#pragma once

#include <sqlite3.h>

#include <QString>
#include <map>
#include <memory>

#include "ZeltDBServer/ServerStore.h"

class TPreparedStatements {
 public:
  // The statement of `sql`, prepared the first time; nullptr when SQLite does not prepare it. The caller
  // resets it once done (TStatementReset): a statement left on a row holds the database's read snapshot.
  TStatement *Find(sqlite3 *db, const QString &sql);
  // The same, throwing as TStatement's constructor does when SQLite does not prepare it.
  TStatement &Get(sqlite3 *db, const QString &sql);
  // A statement that is only looked at for its columns, never stepped: kept while the connection's schemas
  // ("main" and "temp") are at the versions they had when it was prepared, and prepared again once either
  // changed (SQLite would prepare a kept one again only as it is stepped). nullptr when SQLite does not
  // prepare it.
  TStatement *Described(sqlite3 *db, const QString &sql);
  // Brings the connection's picture of the shared schema to what its transaction reads. SQLite reads again
  // a schema that another connection changed only once a statement over it steps: a statement prepared
  // before that (one only looked at for its columns, say) describes the tables as they were.
  void ReadSchema(sqlite3 *db);
  // The version of the connection's schema `schema` ("main" or "temp"), as a transaction reads it; -1 when
  // it cannot be read.
  int64_t SchemaVersion(sqlite3 *db, const char *schema);
  // Between requests: lets every statement go once more are kept than a session's work needs (a client
  // that sends ever new texts does not make the session keep a statement for each).
  void Trim();
  // Lets every statement go: before their connection is closed.
  void Clear() {
    FStatements.clear();
    FDescribed.clear();
  }

 private:
  std::map<QString, std::unique_ptr<TStatement>> FStatements;
  struct TDescribed {
    std::unique_ptr<TStatement> Statement;
    int64_t MainVersion = -1;
    int64_t TempVersion = -1;
  };
  std::map<QString, TDescribed> FDescribed;
};

// Resets a kept statement once it is done with, also on an error; with `ClearValues` it also lets go the
// values bound to its parameters (which may point into text that goes before the statement).
struct TStatementReset {
  TStatement *Statement;
  bool ClearValues = false;
  ~TStatementReset() {
    if (!Statement) return;
    Statement->Reset();
    if (ClearValues) sqlite3_clear_bindings(Statement->Handle());
  }
};
