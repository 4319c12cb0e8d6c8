// One client session of ZeltDBServer: its own SQLite connection per alias (so "#" tables are its own),
// its cursors, and the database calls of the protocol.
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <map>
#include <memory>

#include "ZeltDBServer/ServerCursor.h"
#include "ZeltDBServer/ServerStore.h"
#include "ZeltDBServer/SessionTables.h"
#include "ZeltDBServer/SqlRewriter.h"
#include "ZeltDBServer/TableStreams.h"

class TServerSession {
 public:
  TServerSession(uint32_t id, const QString &dataFolder, int busyTimeoutMs, int statementTimeoutSeconds = 0);
  ~TServerSession();
  TServerSession(const TServerSession &) = delete;
  TServerSession &operator=(const TServerSession &) = delete;

  uint32_t Id() const { return FId; }
  // True for the message ids this class answers.
  static bool Handles(uint32_t messageId);
  // Runs one database call and gives the reply body. Throws nx::EProtocolError with the reply's code.
  QByteArray Handle(uint32_t messageId, const QByteArray &body);

 private:
  sqlite3 *Database(const QString &alias);
  TServerCursor &Cursor(int id);
  void ReleaseBlob();
  // The statements of the batch `sql`, rewritten or kept from the same text before.
  QList<TRewrittenStatement> Rewritten(const QString &sql);
  QByteArray ExecuteSql(const nx::TSqlExecuteRequest &request);
  QByteArray OpenTable(const nx::TTableOpenRequest &request);

  uint32_t FId;
  QString FDataFolder;
  QString FStagingFolder;
  int FBusyTimeoutMs;
  int FStatementTimeoutSeconds;
  QDeadlineTimer FDeadline;                                  // of the request being handled
  std::map<QString, std::unique_ptr<TSqliteDb>> FDatabases;  // by upper-cased alias
  std::map<int, std::unique_ptr<TServerCursor>> FCursors;
  std::map<sqlite3 *, TSessionTables> FTables;  // of each connection in FDatabases
  int FBlobCursor = -1;                         // the cursor that may hold a field open for its next piece
  int FNextCursor = 1;
  std::unique_ptr<TTableStreams> FStreams;
  std::map<QString, QList<TRewrittenStatement>> FKeptBatches;  // statements by the text of their batch
};
