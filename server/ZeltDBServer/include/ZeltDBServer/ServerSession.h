// One client session of ZeltDBServer: its own SQLite connection per alias (so "#" tables are its own),
// its cursors, and the database calls of the protocol.
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <vector>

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
  // Whether a batch's values are awaited (TSqlExecuteRequest::FillColumn): its transaction is open and
  // holds the database's write lock until they have come.
  bool Filling() const { return FFill.has_value(); }
  // Undoes the batch whose values are awaited, and lets go of its lock; its next piece is refused. What
  // the connection does with a session that sent none of them for a while.
  void AbandonFill();

 private:
  sqlite3 *Database(const QString &alias);
  TServerCursor &Cursor(int id);
  void ReleaseBlob();
  // The statements of the batch `sql`, rewritten or kept from the same text before.
  QList<TRewrittenStatement> Rewritten(const QString &sql);
  QByteArray ExecuteSql(const nx::TSqlExecuteRequest &request);
  QByteArray OpenTable(const nx::TTableOpenRequest &request);
  // After a batch whose values follow: sets up FFill for its cursor, or gives false when the rows hold no
  // byte to wait for.
  bool BeginFill(sqlite3 *db, TServerCursor &cursor, int cursorId, const QString &column);
  int64_t WriteFill(const nx::TBlobWriteRequest &request);
  // Refuses a request that is not one of the awaited values' while they are awaited, undoing their batch.
  [[noreturn]] void RefuseDuringFill();
  // Undoes the batch whose values are awaited and lets go of its lock, with nothing to tell its next piece
  // (the caller refuses with its own reason); AbandonFill also keeps why for it.
  void DropFill();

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
  // The batch whose values are awaited: its connection, cursor and column, and per row of the cursor the
  // field's size and the bytes written to it so far.
  struct TFill {
    sqlite3 *Db = nullptr;
    int CursorId = 0;
    int Column = 0;
    std::vector<int64_t> Sizes;
    std::vector<int64_t> Written;
    int64_t Left = 0;
    sqlite3_blob *Blob = nullptr;  // the field written last, kept for its next piece
    int BlobRow = -1;
    // The values are the batch's to finish: they have as long as a statement (the server's time-out for
    // one), however the pieces trickle in.
    QDeadlineTimer Deadline;
  };
  std::optional<TFill> FFill;
  QString FFillAbandoned;  // why the last batch whose values were awaited was undone, told to its next piece
  std::map<QString, QList<TRewrittenStatement>> FKeptBatches;  // statements by the text of their batch
};
