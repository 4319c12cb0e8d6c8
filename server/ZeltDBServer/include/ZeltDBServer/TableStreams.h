// Named streams kept with a table: any number of byte streams per table, stored in a hidden table of the
// same database, written in chunks through a staging file and read piece by piece.
#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <functional>
#include <memory>

#include "ZeltDBServer/ServerStore.h"
#include "nxprotocol/nxMessages.h"

// The table that holds the streams of every table of a database; not listed among the tables.
extern const QString kTableStreamsTable;

class TTableStreams {
 public:
  explicit TTableStreams(const QString &stagingFolder) : FStagingFolder(stagingFolder) {}

  // The stream names of the table, sorted without regard to case.
  QStringList List(sqlite3 *db, const QString &tableName);
  // One piece of a stream and the stream's size; 12007 when the table has no such stream.
  nx::TTableStreamReadReply Read(sqlite3 *db, const nx::TTableStreamReadRequest &request);
  // Stages one chunk; the last chunk replaces the stream (or creates it) in one transaction. Returns the
  // bytes staged so far (after the last chunk: the stream's size).
  int64_t Write(sqlite3 *db, const nx::TTableStreamWriteRequest &request);
  // Runs one statement of a batch and keeps the streams with their tables: a renamed table (ALTER TABLE
  // t RENAME TO u) takes them along, a dropped one takes them with it at once, so that a table created
  // later under the old name does not inherit them.
  static void RunFollowingTables(sqlite3 *db, const QString &sql, const std::function<void()> &run);

 private:
  QString FStagingFolder;
  // The stream being written by this session: one at a time.
  QString FStagedAlias;
  QString FStagedTable;
  QString FStagedStream;
  std::unique_ptr<QTemporaryFile> FStaged;
};
