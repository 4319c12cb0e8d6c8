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

#include "ZeltDBServer/PreparedStatements.h"
#include "ZeltDBServer/ServerStore.h"
#include "ZeltDBServer/SqlRewriter.h"
#include "nxprotocol/nxMessages.h"

class TFetchBlobs;

class TServerCursor {
 public:
  // Runs the query `st` (already the last statement of its batch) and builds the cursor from its result.
  // The statement that lists the rows of a query over one table comes from `prepared` when given (a client
  // that runs the same query again and again), else is prepared for this cursor alone.
  TServerCursor(int id, sqlite3 *db, const TRewrittenStatement &st, bool requestLive,
                const QString &stagingFolder, TPreparedStatements *prepared = nullptr);
  // A table cursor: all rows of the table, live. A table of the session comes before a shared one of the
  // same name, as in SQL.
  TServerCursor(int id, sqlite3 *db, const QString &table, const QString &stagingFolder);

  int Id() const { return FId; }
  bool Live() const { return FLive; }
  const QString &Table() const { return FTable; }
  int RecordCount() const;
  const QList<nx::TColumn> &Columns() const { return FColumns; }
  // The rows' bytes one reply carries at most (a single larger row goes alone): with many sessions
  // fetching at once, the server holds about this much per session for the reply.
  static constexpr qsizetype kFetchBudget = 1024 * 1024;
  // A blob up to this size goes with its row in a fetch (elsewhere the protocol's inline limit holds), so
  // a client reading a table of small archives needs no request per archive.
  static constexpr qsizetype kFetchInlineBlobLimit = nx::kMaxBlobChunk;

  // The cursor's columns with its first rows, as many as fit the fetch budget. The rows are read when the
  // description is written, straight into the body that carries it: the description is written before the
  // cursor changes or goes, in the snapshot its rows were listed in.
  nx::TCursorDescription Description();
  // Writes rows as they travel (a count, then their values): blobs beyond kFetchInlineBlobLimit and memos
  // beyond the inline limit become BlobRef values. Up to `count` rows from firstRow; past the first, rows
  // stop before they exceed byteBudget, and the blobs of the row that would exceed it are not read. A table's
  // blobs are read straight into the body. Throws (with part of the rows written) when a row cannot be read.
  void Fetch(nx::TBodyWriter &body, int firstRow, int count, qsizetype byteBudget = kFetchBudget);
  int Locate(const nx::TCursorLocateRequest &request);
  nx::TCursorPostReply Post(const nx::TCursorPostRequest &request);
  int Delete(int row);
  // Writes up to `length` bytes of the field from `offset` to `out`, as one Bytes value.
  void ReadBlob(nx::TBodyWriter &out, int row, int column, int64_t offset, int length);
  // Lets go of the field ReadBlob has kept open for its next piece.
  void ReleaseBlob() { FBlobReader.Close(); }
  int64_t StageBlob(int column, int64_t offset, const QByteArray &data);
  // For a batch whose values follow: the index of the cursor's column `name`, which must come straight
  // from the cursor's one table, and the size of that field in each row (0 where it holds no bytes).
  int FillSizes(const QString &name, std::vector<int64_t> &sizes);
  // Writes `data` at `offset` into the field of `column` of the row, which holds a blob of its final size,
  // through `blob`: opened here, or moved to the row unless it is there (onRow), and kept for the next piece
  // (a handle knows where the pages of its field lie; a new one would look for them from the field's start).
  // The caller closes it.
  void WriteIntoField(sqlite3_blob *&blob, bool onRow, int row, int column, int64_t offset,
                      const QByteArray &data);

 private:
  // Sets the cursor up over the one table of `st` from the columns of the prepared `columns` and the rowids
  // its RowIdSql lists; false, with nothing set, when they are not all of that table or the rowids cannot
  // be listed so.
  bool SetUpTable(sqlite3_stmt *columns, const TRewrittenStatement &st, bool requestLive,
                  TPreparedStatements *prepared);
  void Materialize(TStatement &stmt);
  // The row's values with every field read in full, except table blobs larger than blobLimit (they give
  // their size). Empty, without reading any blob, when the row as it travels would take more than room.
  std::optional<nx::TRow> FullRow(int row, qsizetype blobLimit, qsizetype room);
  nx::TRow FullRow(int row);
  std::optional<nx::TRow> WireRow(int row, qsizetype blobLimit, qsizetype room);
  // The fields of the table row `row` as its row statement gives them: all but blobs in full, every blob as a
  // BlobRef of its length. `use` gets them, the columns of the blobs up to blobLimit (to be read) and the
  // row's size as it travels with them, while the statement is still on the row (so the blobs read then
  // belong to the same snapshot as their lengths). False, without calling `use`, when that size is over
  // `room`.
  template <class TUse>
  bool WithTableRow(int row, qsizetype blobLimit, qsizetype room, TUse use);
  // The blob in `column` of the table row `row` read through a statement, for a field its blob handle cannot
  // read (a value that is no blob, say).
  nx::TValue StatementBlob(int row, int column);
  // Writes the row as it travels (WireRow's values) into `rows`; -1 when it does not fit `room`, else its
  // size as it travels. `rowsLeft` rows at most follow in the same reply, this one among them.
  qsizetype WriteWireRow(nx::TRowsWriter &rows, int row, qsizetype room, qsizetype budget, int rowsLeft,
                         TFetchBlobs *blobs);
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
