// A result set the server holds for one session. A cursor over one table keeps only the rowids of its rows
// and reads every row (and every large field, piece by piece) from the table when asked; it can also be
// changed (live). Any other result is kept in memory.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "ServerStore.h"
#include "SqlRewriter.h"
#include "nx/protocol/nxMessages.h"

class TFetchBlobs;

class TServerCursor {
 public:
  // Runs the query `st` (already the last statement of its batch) and builds the cursor from its result.
  TServerCursor(int id, sqlite3 *db, const TRewrittenStatement &st, bool requestLive,
                const QString &stagingFolder);
  // A table cursor: all rows of the table, live. A table of the session comes before a shared one of the
  // same name, as in SQL.
  TServerCursor(int id, sqlite3 *db, const QString &table, const QString &stagingFolder);

  int Id() const { return FId; }
  bool Live() const { return FLive; }
  int RecordCount() const;
  const QList<nx::TColumn> &Columns() const { return FColumns; }
  // The rows' bytes one reply carries at most (a single larger row goes alone): with many sessions
  // fetching at once, the server holds about this much per session for the reply.
  static constexpr qsizetype kFetchBudget = 1024 * 1024;
  // A blob up to this size goes with its row in a fetch (elsewhere the protocol's inline limit holds), so
  // a client reading a table of small archives needs no request per archive.
  static constexpr qsizetype kFetchInlineBlobLimit = nx::kMaxBlobChunk;

  // The cursor's columns with its first rows, as many as fit the fetch budget.
  nx::TCursorDescription Description();
  // Rows as they travel: blobs beyond kFetchInlineBlobLimit and memos beyond the inline limit become
  // BlobRef values. Up to `count` rows from firstRow; past the first, rows stop before they exceed
  // byteBudget, and the blobs of the row that would exceed it are not read.
  QList<nx::TRow> Fetch(int firstRow, int count, qsizetype byteBudget = kFetchBudget);
  int Locate(const nx::TCursorLocateRequest &request);
  nx::TCursorPostReply Post(const nx::TCursorPostRequest &request);
  int Delete(int row);
  QByteArray ReadBlob(int row, int column, int64_t offset, int length);
  // Lets go of the field ReadBlob has kept open for its next piece.
  void ReleaseBlob() { FBlobReader.Close(); }
  int64_t StageBlob(int column, int64_t offset, const QByteArray &data);

 private:
  void SetUpTable(const QString &rowIdSql);
  void Materialize(TStatement &stmt);
  // The row's values with every field read in full, except table blobs larger than blobLimit (they give
  // their size). Empty, without reading any blob, when the row as it travels would take more than room.
  // With `blobs`, the blobs are read through its handles where they can be.
  std::optional<nx::TRow> FullRow(int row, qsizetype blobLimit, qsizetype room, TFetchBlobs *blobs = nullptr);
  nx::TRow FullRow(int row);
  std::optional<nx::TRow> WireRow(int row, qsizetype blobLimit, qsizetype room, TFetchBlobs *blobs = nullptr);
  int64_t RowId(int row) const;
  int ColumnIndex(const QString &name) const;
  bool IsRowIdColumn(int column) const;
  void CheckRow(int row) const;
  void CheckColumn(int column) const;
  int LocateInTable(const nx::TCursorLocateRequest &request, const QList<int> &columns);
  void WriteStagedBlobs(int64_t rowid, const QList<int> &columns);
  void Fail(int32_t code, const QString &text) const;
  // A row of the cursor that the table no longer gives: deleted meanwhile, or damaged pages.
  [[noreturn]] void RowMissing(int row) const;

  int FId;
  sqlite3 *FDb;
  bool FLive = false;
  bool FTableBacked = false;
  QString FStagingFolder;
  QList<nx::TColumn> FColumns;
  // Over one table:
  QString FTable;
  QString FSchema;
  QStringList FOrigins;
  std::vector<int64_t> FRowIds;
  std::unique_ptr<TStatement> FRowStatement;  // reads one row by its rowid
  // Per blob column (by index), once needed: reads the field of one row by its rowid.
  std::map<int, std::unique_ptr<TStatement>> FBlobStatements;
  // Held in memory:
  QList<nx::TRow> FRows;
  // Staged blob data per column, for the next post.
  std::map<int, std::unique_ptr<QTemporaryFile>> FStaged;
  TBlobReader FBlobReader;
};
