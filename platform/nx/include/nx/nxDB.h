// Database components of the client: the remote server engine over a transport, the session with its
// login, the database of one alias, and the query and table datasets over the server's cursors.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "nx/DB.h"
#include "nx/nxTransport.h"
#include "nxprotocol/nxMessages.h"

class TnxRemoteServerEngine : public TComponent {
  Q_OBJECT
 public:
  explicit TnxRemoteServerEngine(TComponent *owner = nullptr) : TComponent(owner) {}

  TnxBaseTransport *Transport() const { return FTransport; }
  void SetTransport(TnxBaseTransport *transport) { FTransport = transport; }
  bool EventLogEnabled() const { return FEventLogEnabled; }
  void SetEventLogEnabled(bool value) { FEventLogEnabled = value; }

  // Starts the transport when it is not started yet.
  void Open();
  void Close() { FActive = false; }
  TnxState State() const;

 private:
  QPointer<TnxBaseTransport> FTransport;
  bool FActive = false;
  bool FEventLogEnabled = false;
};

// Components that depend on an open session or database (datasets, databases): closed before it closes,
// as their server cursors end with it.
class TnxDependents {
 public:
  void Attach(QObject *dependent, std::function<void()> close);
  void Detach(QObject *dependent);
  void CloseAll();

 private:
  struct TEntry {
    QPointer<QObject> Dependent;
    std::function<void()> Close;
  };
  QList<TEntry> FEntries;
};

class TnxSession : public TComponent {
  Q_OBJECT
 public:
  using TStateChangedEvent = std::function<void(TnxSession *)>;

  explicit TnxSession(TComponent *owner = nullptr) : TComponent(owner) {}
  ~TnxSession() override;

  TnxRemoteServerEngine *ServerEngine() const { return FServerEngine; }
  void SetServerEngine(TnxRemoteServerEngine *engine) { FServerEngine = engine; }
  QString UserName() const { return FUserName; }
  void SetUserName(const QString &value) { FUserName = value; }
  QString Password() const { return FPassword; }
  void SetPassword(const QString &value) { FPassword = value; }
  // Request time-out in milliseconds.
  int Timeout() const { return FTimeout; }
  void SetTimeout(int value) { FTimeout = value; }
  // How often a refused login is tried again before Open gives up.
  int PasswordRetries() const { return FPasswordRetries; }
  void SetPasswordRetries(int value) { FPasswordRetries = value; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value) { FEnabled = value; }

  TStateChangedEvent OnStateChanged;

  void Open();
  void Close();
  bool Active() const { return FState == nxsStarted; }
  TnxState State() const { return FState; }
  uint32_t SessionId() const { return FSessionId; }

  void GetAliasNames(QStringList &names);
  void GetTableNames(const QString &alias, QStringList &names);
  // Table passwords the session may use; kept for the tables that ask for one.
  void PasswordAdd(const QString &password);
  const QStringList &Passwords() const { return FPasswords; }

  // One request of this session (raises when the session is not started, and on every error reply).
  QByteArray Request(uint32_t messageId, const QByteArray &body);
  void Post(uint32_t messageId, const QByteArray &body);
  // A request sent ahead of the time its reply is used (TnxBaseTransport::BeginRequest); its reply is taken
  // with Wait(Timeout()). Requests sent ahead are not counted in RequestsSent.
  std::unique_ptr<TnxPendingReply> BeginRequest(uint32_t messageId, const QByteArray &body);
  // The same for a request that may change the server's data: it is counted in RequestsSent, as a reply sent
  // ahead before it no longer shows the data as they are.
  std::unique_ptr<TnxPendingReply> BeginChangingRequest(uint32_t messageId, const QByteArray &body);
  // How many requests and posts the session has sent through Request and Post: a reply sent ahead shows
  // the server's data as the caller would have read it only while no other message went out after it.
  uint64_t RequestsSent() const { return FRequestsSent; }
  TnxBaseTransport *Transport() const;

  // Datasets and databases open on this session; Close closes them first.
  TnxDependents &Dependents() { return FDependents; }

 private:
  void SetState(TnxState state);

  QPointer<TnxRemoteServerEngine> FServerEngine;
  QString FUserName;
  QString FPassword;
  int FTimeout = 30000;
  int FPasswordRetries = 3;
  bool FEnabled = true;
  TnxState FState = nxsInactive;
  uint32_t FSessionId = 0;
  uint64_t FRequestsSent = 0;
  QStringList FPasswords;
  TnxDependents FDependents;
};

class TnxDatabase : public TComponent {
  Q_OBJECT
 public:
  explicit TnxDatabase(TComponent *owner = nullptr) : TComponent(owner) {}

  TnxSession *Session() const { return FSession; }
  void SetSession(TnxSession *session) { FSession = session; }
  QString AliasName() const { return FAliasName; }
  void SetAliasName(const QString &value);

  // Opens the database of the alias; an alias the server does not publish is refused.
  void Open();
  // Closes the datasets open on the database first.
  void Close();
  bool Active() const { return FActive; }
  TnxDependents &Dependents() { return FDependents; }

 private:
  QPointer<TnxSession> FSession;
  QString FAliasName;
  bool FActive = false;
  TnxDependents FDependents;
};

// A dataset over a server cursor. It holds the rows of one fetch at a time: the first ones come when it
// opens, the others in batches as the cursor reaches them, and BLOB values larger than the inline limit stay
// on the server until they are read. Posts and deletes go to the server first; text keys are located there.
class TnxDataSet : public TDataSet {
  Q_OBJECT
 public:
  explicit TnxDataSet(TComponent *owner = nullptr) : TDataSet(owner) {}
  ~TnxDataSet() override;

  TnxSession *Session() const;
  void SetSession(TnxSession *session) { FSession = session; }
  TnxDatabase *Database() const { return FDatabase; }
  void SetDatabase(TnxDatabase *database) { FDatabase = database; }
  // The alias used when no database is set.
  QString AliasName() const { return FAliasName; }
  void SetAliasName(const QString &value) { FAliasName = value; }
  // The most records one fetch of the cursor asks for (at least 1). A caller that goes to chosen records
  // only sets 1, so that the records it passes over (and their BLOB values) do not travel.
  int FetchRows() const { return FFetchRows; }
  void SetFetchRows(int value) { FFetchRows = std::clamp(value, 1, nx::kMaxFetchRows); }

 protected:
  QString ResolvedAlias() const;
  TnxSession &CheckedSession() const;
  // Opens the server cursor; returns its description with the first rows.
  virtual nx::TCursorDescription OpenCursor() = 0;
  void InternalOpen() override;
  void InternalClose() override;
  int InternalPost(TRecord &record, int index) override;
  void InternalDelete(int index) override;
  QByteArray ReadBlob(const TBlobHandle &handle, int64_t offset, int64_t count) override;
  void LoadRecord(int index) override;
  int InternalLocate(const QVector<TField *> &fields, const QVariantList &values,
                     TLocateOptions options) override;
  // Loads a cursor description into the field definitions and records.
  void LoadCursor(const nx::TCursorDescription &cursor);
  void ReleaseCursor();

 private:
  // A piece of a large BLOB value asked for ahead of its reading (ReadBlob).
  struct TBlobPiece {
    int Row = 0, Column = 0;
    int64_t Offset = 0, Length = 0;
    uint64_t SentAfter = 0;  // the session's RequestsSent when it was asked for
    std::unique_ptr<TnxPendingReply> Reply;
    QByteArray Data;  // once the reply is taken
  };

  TRecord RowToRecord(const nx::TRow &row, int rowIndex) const;
  nx::TValue FieldToValue(int column, const QVariant &value);
  // Asks for the piece at offset, ending at `end` at the latest; returns it.
  TBlobPiece AskBlobPiece(TnxSession &session, const TBlobHandle &handle, int64_t offset, int64_t end);
  // The bytes of the piece from offset on, at most count (its reply is taken first where it is still due).
  QByteArray TakeFromPiece(TnxSession &session, TBlobPiece &piece, int64_t offset, int64_t count);
  void DropBlobPieces();

  QPointer<TnxSession> FSession;
  QPointer<TnxDatabase> FDatabase;
  QString FAliasName;
  int32_t FCursorId = 0;
  bool FHasCursor = false;
  bool FLive = false;
  int FFetchRows = nx::kMaxFetchRows;
  std::vector<int> FLoaded;  // the records that hold their values (the others are fetched when read)
  std::deque<TBlobPiece> FBlobPieces;  // in the order of their offsets, the one read now first
  // The last piece of a value whose end was read first (an archive's directory): kept while the value is
  // read from its start, so that its bytes are not asked for a second time when the reading reaches them.
  std::optional<TBlobPiece> FBlobTail;
  // The batch of rows after the one loaded last, asked for while a walk from record to record reads the
  // records before it: the walk then waits for no fetch but its first (LoadRecord). Only a result that is
  // not live is read ahead, only for more than one row a fetch, and only while nothing else went to the
  // server after it.
  struct TRowsAhead {
    int First = 0, Count = 0;
    uint64_t SentAfter = 0;  // the session's RequestsSent when it was asked for
    std::unique_ptr<TnxPendingReply> Reply;
  };
  std::optional<TRowsAhead> FRowsAhead;
  int FWalkNext = -1;  // the record after the rows loaded last: a load there goes on with a walk
};

class TnxQuery : public TnxDataSet {
  Q_OBJECT
 public:
  explicit TnxQuery(TComponent *owner = nullptr) : TnxDataSet(owner) {}

  QStringList &SQL() { return FSQL; }
  void SetSQL(const QStringList &lines) { FSQL = lines; }
  bool RequestLive() const { return FRequestLive; }
  void SetRequestLive(bool value) { FRequestLive = value; }
  // Runs the statements without keeping a result set.
  void ExecSQL();
  // ExecSQL in two halves: the statements are sent, and the caller may do its own work before it waits for
  // their end with FinishExecSQL, which raises what ExecSQL would. Nothing else goes out on the session
  // between the two (the server answers a session's requests in their order).
  std::unique_ptr<TnxPendingReply> StartExecSQL();
  void FinishExecSQL(TnxPendingReply &pending);
  int64_t RowsAffected() const { return FRowsAffected; }

 protected:
  nx::TCursorDescription OpenCursor() override;

 private:
  nx::TSqlExecuteRequest ExecuteRequest() const;
  nx::TSqlExecuteReply Execute();
  void Executed(const nx::TSqlExecuteReply &reply);

  QStringList FSQL;
  bool FRequestLive = false;
  int64_t FRowsAffected = 0;
};

class TnxTable : public TnxDataSet {
  Q_OBJECT
 public:
  explicit TnxTable(TComponent *owner = nullptr) : TnxDataSet(owner) {}

  QString TableName() const { return FTableName; }
  void SetTableName(const QString &value);
  // The rows come in the order of the table's primary key. Another index order is not offered: a table
  // asked for one refuses to open (a query with ORDER BY gives any order).
  QString IndexName() const { return FIndexName; }
  void SetIndexName(const QString &value) { FIndexName = value; }
  QString IndexFieldNames() const { return FIndexFieldNames; }
  void SetIndexFieldNames(const QString &value) { FIndexFieldNames = value; }

  // Named streams the server keeps with the table; the table must be open. Names are compared without
  // regard to case.
  void GetStreamList(QStringList &names);
  // Appends the whole stream at the target's position, read in chunks. A missing stream raises the
  // server's error 12007.
  void ReadStream(const QString &name, TStream &target);
  // Replaces (or creates) the stream with the whole content of the source, sent in chunks.
  void WriteStream(const QString &name, TStream &source);

 protected:
  nx::TCursorDescription OpenCursor() override;

 private:
  QString FTableName;
  QString FIndexName;
  QString FIndexFieldNames;
};
