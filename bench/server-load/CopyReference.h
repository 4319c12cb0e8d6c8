// What the machine makes of the same copying with many sessions at once, without the server: a reference
// server process with a thread per connection, as ZeltDBServer has, copies every row's archive bytes as
// often and through buffers of the sizes the server uses, and its workstations (processes of their own, one
// per session, started as the real ones are) copy what they receive. A reference session goes as an update
// does: the station asks for the next reply and waits; the thread fills one reply (rows up to the fetch
// budget) and tells the station how many rows it carries; the station copies them and asks again.
//
// Per row of n bytes the thread copies, as the server does for a row whose archive goes with it:
//   - the database's pages (4 KiB pieces of one image all sessions read) into a value,
//   - the value into a field of its own,
//   - the field into the reply (a buffer of the fetch budget);
// the station copies the row from a received reply into a field and that into a stream. Each side's
// buffers have the server's sizes (the largest row, the budget) and are allocated and touched once per
// session: the reference is plain copying, without what the allocator and the kernel's fresh pages cost,
// so it cannot count the server's own allocations as the machine's. Socket traffic is a few bytes per
// reply, so the kernel's part is left out on both sides.
#pragma once

#include <cstdint>
#include <vector>

namespace copyreference {

constexpr int64_t kPageSize = 4096;           // SQLite's page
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
