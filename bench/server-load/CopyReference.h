// What the machine makes of the same work with many sessions at once, without the server: a reference
// server process with a thread per connection, as ZeltDBServer has, reads, copies and sends every row's
// archive bytes as often as the server does, and its workstations (processes of their own, one per session,
// started as the real ones are) receive and copy them. A reference session goes as an update does: the
// station asks for the next reply and waits; the thread fills one reply (rows up to the fetch budget) and
// sends its row count and its bytes; the station receives them, copies the rows and asks again.
//
// Per row of n bytes the thread, as the server does for a row whose archive goes with it:
//   - reads the row from a file (the rows' bytes, in the run's throw-away root) 4 KiB page by page, as the
//     database reads its pages, and copies each page into a value,
//   - copies the value into a field of its own,
//   - copies the field into the reply, which then goes through the socket whole;
// the station receives the reply whole and copies each row into a field and that into a stream. The reply,
// value, field and stream are allocated per reply or row as the server's and the workstation's are, so the
// reference pays what the allocator and the kernel (pages read, bytes sent and received) cost as they do.
#pragma once

#include <cstdint>
#include <vector>

namespace copyreference {

constexpr int64_t kPageSize = 4096;            // SQLite's page
constexpr int64_t kReplyBudget = 1024 * 1024;  // TServerCursor::kFetchBudget

// The reference server: listens on 127.0.0.1, prints "listening on TCP port N" on standard error, serves
// `sessions` connections (each on a thread of its own) with rows of the given sizes and ends when they
// are all served. Returns the process's exit code.
int Serve(int sessions, const std::vector<int64_t> &rowSizes);

// One reference station: connects to the reference server on 127.0.0.1 at `port` and copies the rows of
// every reply it is told about. Returns the process's exit code (0 when all rows were received).
int Station(int port, const std::vector<int64_t> &rowSizes);

// The rows of one reply from `first` on: at least one, then as many as keep within kReplyBudget.
int RowsInReply(const std::vector<int64_t> &rowSizes, int first);

}  // namespace copyreference
