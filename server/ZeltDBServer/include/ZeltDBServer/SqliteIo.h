// SQLite's files as the server opens them: through a layer over the system's file layer that reads large
// values in large pieces and writes them so, where SQLite itself reads and writes one page at a time.
#pragma once

#include <sqlite3.h>

#include <cstdint>

// The name of the file layer (VFS) the server's connections open their databases with; registered on the
// first call.
const char *ServerSqliteVfs();

// While a scope lives on a thread, SQLite's reads of that thread that follow one another in a file are
// served from pieces of up to kPieceBytes read ahead at once, and, where the scope allows it, its writes
// that follow one another are gathered into pieces of up to 124 KiB (the most the system's file layer
// writes in one call) before they are written. A page of a
// large value is one read or write otherwise: a value of a gigabyte is hundreds of thousands of calls into
// the kernel.
//
// What is read ahead is kept only while the connection's locks stay as they are: SQLite's locks are what
// keep the bytes of the files it reads from changing under it, so any change of them (a transaction begun
// or ended, a checkpoint) drops the pieces; the connection's own writes are copied into them.
//
// Gathered writes are written before any other call on their file but a read elsewhere in it, before the
// log's index is published to other connections (its memory barrier), and at the end of the scope, whose
// Finish gives the failure of that last write. A scope that gathers writes is for work inside a
// transaction of the connection that the work does not end itself: a failure of a gathered write then
// fails the work, and the transaction is rolled back, before anything of it is seen.
//
// A scope made while another lives on the thread writes the other's gathered writes, drops its pieces, and
// gives the other back at its end.
class TSqliteIoScope {
 public:
  static constexpr int kPieceBytes = 1024 * 1024;
  static constexpr int64_t kNoLimit = INT64_MAX;
  // Reads ahead up to readAhead bytes in all (a piece of at most kPieceBytes at a time, and only from a
  // read that follows the one before it); gathers writes with gatherWrites.
  explicit TSqliteIoScope(bool gatherWrites, int64_t readAhead = kNoLimit);
  TSqliteIoScope(const TSqliteIoScope &) = delete;
  TSqliteIoScope &operator=(const TSqliteIoScope &) = delete;
  ~TSqliteIoScope();
  // Writes what is gathered and ends the scope's work; SQLite's code of a failure, SQLITE_OK otherwise.
  int Finish();

  // For tests: the reads and writes the layer has passed to the system's file layer on this thread.
  static int64_t SystemReads();
  static int64_t SystemWrites();

  struct TState;

 private:
  TState *FState;
  TState *FOuter;
};
