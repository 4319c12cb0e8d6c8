// SQLite's files as the server opens them: read ahead and gathered writes within a TSqliteIoScope.
#include "ZeltDBServer/SqliteIo.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// A read that begins at most this far past the end of the one before it follows it: the frames of the
// write-ahead log are a page each behind a header of 24 bytes.
constexpr sqlite3_int64 kFollowingGap = 64;
// The system's file layer writes no more than 128 KiB less one byte in one call (it cuts a longer write
// short, which SQLite takes for a full disk).
constexpr int kWritePieceBytes = 124 * 1024;

struct TIoFile {
  sqlite3_file Base;
  sqlite3_file *Real;
  int Kind;  // the SQLITE_OPEN_* kind of file it was opened as
};

// The files whose reads are read ahead: the databases, the log and the statement journal (the pages a
// statement inside a transaction changes, kept to undo the statement alone). The rollback journals are
// read rarely, and only to undo.
bool ReadsAhead(int kind) {
  return (kind & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_WAL | SQLITE_OPEN_SUBJOURNAL)) != 0;
}

// The files whose writes are gathered: the log, which a transaction's pages go to, and the connection's
// own files (its temporary database and statement journal). The database file itself is written by
// checkpoints, which SQLite orders with its syncs itself.
bool GathersWrites(int kind) {
  return (kind & (SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_WAL | SQLITE_OPEN_SUBJOURNAL)) != 0;
}

thread_local int64_t SystemReadCount = 0;
thread_local int64_t SystemWriteCount = 0;

int RealRead(TIoFile *f, void *to, int amount, sqlite3_int64 offset) {
  ++SystemReadCount;
  return f->Real->pMethods->xRead(f->Real, to, amount, offset);
}

int RealWrite(TIoFile *f, const void *from, int amount, sqlite3_int64 offset) {
  ++SystemWriteCount;
  return f->Real->pMethods->xWrite(f->Real, from, amount, offset);
}

// A piece of a file read ahead, kept as the file is while the writes go on.
struct TReadPiece {
  std::unique_ptr<char[]> Bytes;
  sqlite3_int64 At = 0;
  int Length = 0;
  bool Holds(sqlite3_int64 from, sqlite3_int64 to) const {
    return Length > 0 && from >= At && to <= At + Length;
  }
  const char *Of(sqlite3_int64 offset) const { return Bytes.get() + (offset - At); }
};

// What a scope holds of one file.
struct TFilePieces {
  TIoFile *File = nullptr;
  // The piece read last, and the one before it: the pages a transaction writes back to the log lag
  // behind the ones it reads by the connection's cache, within the piece before.
  TReadPiece Read[2];
  sqlite3_int64 LastReadEnd = -1;
  const TReadPiece *Holding(sqlite3_int64 from, sqlite3_int64 to) const {
    for (const TReadPiece &r : Read)
      if (r.Holds(from, to)) return &r;
    return nullptr;
  }
  std::unique_ptr<char[]> Write;  // gathered
  sqlite3_int64 WriteAt = 0;
  int WriteLength = 0;
};

// The part of [from, from + length) that lies in [at, at + count): its start and length (0 when none).
void Overlap(sqlite3_int64 from, int length, sqlite3_int64 at, int count, sqlite3_int64 &start, int &bytes) {
  start = std::max(from, at);
  const sqlite3_int64 end = std::min(from + length, at + count);
  bytes = end > start ? static_cast<int>(end - start) : 0;
}

}  // namespace

struct TSqliteIoScope::TState {
  bool Gather = false;
  int64_t Budget = 0;  // the bytes that may still be read ahead
  std::vector<TFilePieces> Files;
  int Error = SQLITE_OK;  // of a gathered write that failed where it could not be told
  TState *Outer = nullptr;

  TFilePieces *Find(TIoFile *file, bool make) {
    for (TFilePieces &p : Files)
      if (p.File == file) return &p;
    if (!make) return nullptr;
    Files.emplace_back();
    Files.back().File = file;
    return &Files.back();
  }
  int WriteGathered(TFilePieces &p) {
    if (p.WriteLength == 0) return SQLITE_OK;
    const int rc = RealWrite(p.File, p.Write.get(), p.WriteLength, p.WriteAt);
    p.WriteLength = 0;
    if (rc != SQLITE_OK && Error == SQLITE_OK) Error = rc;
    return rc;
  }
  int WriteAllGathered() {
    int rc = SQLITE_OK;
    for (TFilePieces &p : Files) {
      const int one = WriteGathered(p);
      if (rc == SQLITE_OK) rc = one;
    }
    return rc;
  }
  void DropReads() {
    for (TFilePieces &p : Files) {
      for (TReadPiece &r : p.Read) r.Length = 0;
      p.LastReadEnd = -1;
    }
  }
};

namespace {

thread_local TSqliteIoScope::TState *Current = nullptr;

// Before any call on a file but a read or write: its gathered writes are written.
int WriteGatheredOf(TIoFile *f) {
  for (TSqliteIoScope::TState *s = Current; s; s = s->Outer)
    if (TFilePieces *p = s->Find(f, false)) {
      const int rc = s->WriteGathered(*p);
      if (rc != SQLITE_OK) return rc;
    }
  return SQLITE_OK;
}

void DropReadsOfAll() {
  for (TSqliteIoScope::TState *s = Current; s; s = s->Outer) s->DropReads();
}

TIoFile *Io(sqlite3_file *file) {
  return reinterpret_cast<TIoFile *>(file);
}

int IoRead(sqlite3_file *file, void *to, int amount, sqlite3_int64 offset) {
  TIoFile *f = Io(file);
  TSqliteIoScope::TState *s = Current;
  if (!s || !ReadsAhead(f->Kind)) return RealRead(f, to, amount, offset);
  TFilePieces &p = *s->Find(f, true);
  sqlite3_int64 start = 0;
  int bytes = 0;
  Overlap(offset, amount, p.WriteAt, p.WriteLength, start, bytes);
  if (bytes > 0) {
    const int rc = s->WriteGathered(p);
    if (rc != SQLITE_OK) return rc;
  }
  if (const TReadPiece *held = p.Holding(offset, offset + amount)) {
    std::memcpy(to, held->Of(offset), static_cast<size_t>(amount));
    p.LastReadEnd = offset + amount;
    return SQLITE_OK;
  }
  const bool follows =
      p.LastReadEnd >= 0 && offset >= p.LastReadEnd && offset - p.LastReadEnd <= kFollowingGap;
  p.LastReadEnd = offset + amount;
  if (!follows || amount >= std::min<int64_t>(s->Budget, TSqliteIoScope::kPieceBytes))
    return RealRead(f, to, amount, offset);
  // Only what the file holds is read ahead: a read past its end would not say how much it found.
  sqlite3_int64 size = 0;
  if (f->Real->pMethods->xFileSize(f->Real, &size) != SQLITE_OK) return RealRead(f, to, amount, offset);
  const int ahead = static_cast<int>(std::clamp<sqlite3_int64>(
      std::min<sqlite3_int64>(size - offset, s->Budget), 0, TSqliteIoScope::kPieceBytes));
  if (ahead <= amount) return RealRead(f, to, amount, offset);
  s->Budget -= ahead;
  // The older piece makes way for the new one.
  std::swap(p.Read[0], p.Read[1]);
  TReadPiece &r = p.Read[0];
  if (!r.Bytes) r.Bytes = std::make_unique_for_overwrite<char[]>(TSqliteIoScope::kPieceBytes);
  if (RealRead(f, r.Bytes.get(), ahead, offset) != SQLITE_OK) {
    r.Length = 0;
    return RealRead(f, to, amount, offset);
  }
  r.At = offset;
  r.Length = ahead;
  // Writes gathered but not yet written are what the file holds for the reader.
  Overlap(r.At, r.Length, p.WriteAt, p.WriteLength, start, bytes);
  if (bytes > 0)
    std::memcpy(r.Bytes.get() + (start - r.At), p.Write.get() + (start - p.WriteAt),
                static_cast<size_t>(bytes));
  std::memcpy(to, r.Bytes.get(), static_cast<size_t>(amount));
  return SQLITE_OK;
}

int IoWrite(sqlite3_file *file, const void *from, int amount, sqlite3_int64 offset) {
  TIoFile *f = Io(file);
  TSqliteIoScope::TState *s = Current;
  if (!s || !ReadsAhead(f->Kind)) return RealWrite(f, from, amount, offset);
  // What is read ahead of the file, here and in the scopes outside, stays as the file now is.
  for (TSqliteIoScope::TState *o = s; o; o = o->Outer) {
    TFilePieces *p = o->Find(f, false);
    if (!p) continue;
    for (TReadPiece &r : p->Read) {
      sqlite3_int64 start = 0;
      int bytes = 0;
      Overlap(offset, amount, r.At, r.Length, start, bytes);
      if (bytes > 0)
        std::memcpy(r.Bytes.get() + (start - r.At), static_cast<const char *>(from) + (start - offset),
                    static_cast<size_t>(bytes));
    }
  }
  TFilePieces &p = *s->Find(f, true);
  if (!s->Gather || !GathersWrites(f->Kind)) {
    const int rc = WriteGatheredOf(f);
    return rc != SQLITE_OK ? rc : RealWrite(f, from, amount, offset);
  }
  constexpr int capacity = kWritePieceBytes;
  if (p.WriteLength > 0) {
    // A page written over in the log where it stands comes without its frame's header: the header's bytes
    // between two such pages are taken from what was read ahead, where it holds them.
    const sqlite3_int64 end = p.WriteAt + p.WriteLength;
    const sqlite3_int64 gap = offset - end;
    const TReadPiece *held = gap > 0 && gap <= kFollowingGap ? p.Holding(end, offset) : nullptr;
    if (held && p.WriteLength + gap + amount <= capacity) {
      std::memcpy(p.Write.get() + p.WriteLength, held->Of(end), static_cast<size_t>(gap));
      p.WriteLength += static_cast<int>(gap);
    }
    if (offset == p.WriteAt + p.WriteLength && p.WriteLength + amount <= capacity) {
      std::memcpy(p.Write.get() + p.WriteLength, from, static_cast<size_t>(amount));
      p.WriteLength += amount;
      return SQLITE_OK;
    }
    if (offset >= p.WriteAt && offset + amount <= p.WriteAt + p.WriteLength) {
      std::memcpy(p.Write.get() + (offset - p.WriteAt), from, static_cast<size_t>(amount));
      return SQLITE_OK;
    }
    const int rc = s->WriteGathered(p);
    if (rc != SQLITE_OK) return rc;
  }
  if (amount >= capacity) return RealWrite(f, from, amount, offset);
  if (!p.Write) p.Write = std::make_unique_for_overwrite<char[]>(capacity);
  std::memcpy(p.Write.get(), from, static_cast<size_t>(amount));
  p.WriteAt = offset;
  p.WriteLength = amount;
  return SQLITE_OK;
}

int IoClose(sqlite3_file *file) {
  TIoFile *f = Io(file);
  const int gathered = WriteGatheredOf(f);
  for (TSqliteIoScope::TState *s = Current; s; s = s->Outer)
    s->Files.erase(
        std::remove_if(s->Files.begin(), s->Files.end(), [f](const TFilePieces &p) { return p.File == f; }),
        s->Files.end());
  const int rc = f->Real->pMethods->xClose(f->Real);
  return gathered != SQLITE_OK ? gathered : rc;
}

int IoTruncate(sqlite3_file *file, sqlite3_int64 size) {
  TIoFile *f = Io(file);
  const int rc = WriteGatheredOf(f);
  DropReadsOfAll();
  return rc != SQLITE_OK ? rc : f->Real->pMethods->xTruncate(f->Real, size);
}

int IoSync(sqlite3_file *file, int flags) {
  TIoFile *f = Io(file);
  const int rc = WriteGatheredOf(f);
  return rc != SQLITE_OK ? rc : f->Real->pMethods->xSync(f->Real, flags);
}

int IoFileSize(sqlite3_file *file, sqlite3_int64 *size) {
  TIoFile *f = Io(file);
  const int rc = WriteGatheredOf(f);
  return rc != SQLITE_OK ? rc : f->Real->pMethods->xFileSize(f->Real, size);
}

int IoLock(sqlite3_file *file, int level) {
  TIoFile *f = Io(file);
  const int rc = WriteGatheredOf(f);
  DropReadsOfAll();
  return rc != SQLITE_OK ? rc : f->Real->pMethods->xLock(f->Real, level);
}

int IoUnlock(sqlite3_file *file, int level) {
  TIoFile *f = Io(file);
  const int rc = WriteGatheredOf(f);
  DropReadsOfAll();
  const int unlocked = f->Real->pMethods->xUnlock(f->Real, level);
  return rc != SQLITE_OK ? rc : unlocked;
}

int IoCheckReservedLock(sqlite3_file *file, int *out) {
  TIoFile *f = Io(file);
  return f->Real->pMethods->xCheckReservedLock(f->Real, out);
}

int IoFileControl(sqlite3_file *file, int op, void *arg) {
  TIoFile *f = Io(file);
  // A file that grows is told its coming size before each page past its end (without effect here, as
  // the system layer only grows a file ahead when it is given a chunk size): that leaves the writes
  // gathered.
  if (op == SQLITE_FCNTL_SIZE_HINT) return f->Real->pMethods->xFileControl(f->Real, op, arg);
  const int rc = WriteGatheredOf(f);
  if (op == SQLITE_FCNTL_VFSNAME) return f->Real->pMethods->xFileControl(f->Real, op, arg);
  return rc != SQLITE_OK ? rc : f->Real->pMethods->xFileControl(f->Real, op, arg);
}

int IoSectorSize(sqlite3_file *file) {
  TIoFile *f = Io(file);
  return f->Real->pMethods->xSectorSize(f->Real);
}

int IoDeviceCharacteristics(sqlite3_file *file) {
  TIoFile *f = Io(file);
  return f->Real->pMethods->xDeviceCharacteristics(f->Real);
}

int IoShmMap(sqlite3_file *file, int page, int pageSize, int extend, void volatile **out) {
  TIoFile *f = Io(file);
  return f->Real->pMethods->xShmMap(f->Real, page, pageSize, extend, out);
}

// The locks of the log's index are the ones that keep the files' bytes from changing under a reader; the
// index itself is published behind a memory barrier, after which other connections read what it names.
int IoShmLock(sqlite3_file *file, int offset, int n, int flags) {
  TIoFile *f = Io(file);
  for (TSqliteIoScope::TState *s = Current; s; s = s->Outer) s->WriteAllGathered();
  DropReadsOfAll();
  return f->Real->pMethods->xShmLock(f->Real, offset, n, flags);
}

void IoShmBarrier(sqlite3_file *file) {
  TIoFile *f = Io(file);
  for (TSqliteIoScope::TState *s = Current; s; s = s->Outer) s->WriteAllGathered();
  f->Real->pMethods->xShmBarrier(f->Real);
}

int IoShmUnmap(sqlite3_file *file, int deleteFlag) {
  TIoFile *f = Io(file);
  return f->Real->pMethods->xShmUnmap(f->Real, deleteFlag);
}

int IoFetch(sqlite3_file *file, sqlite3_int64 offset, int amount, void **out) {
  TIoFile *f = Io(file);
  const int rc = WriteGatheredOf(f);
  if (rc != SQLITE_OK) return rc;
  return f->Real->pMethods->xFetch(f->Real, offset, amount, out);
}

int IoUnfetch(sqlite3_file *file, sqlite3_int64 offset, void *p) {
  TIoFile *f = Io(file);
  return f->Real->pMethods->xUnfetch(f->Real, offset, p);
}

const sqlite3_io_methods kIoMethods = {
    3,
    IoClose,
    IoRead,
    IoWrite,
    IoTruncate,
    IoSync,
    IoFileSize,
    IoLock,
    IoUnlock,
    IoCheckReservedLock,
    IoFileControl,
    IoSectorSize,
    IoDeviceCharacteristics,
    IoShmMap,
    IoShmLock,
    IoShmBarrier,
    IoShmUnmap,
    IoFetch,
    IoUnfetch,
};

// The file object: ours, then the system layer's behind it at an aligned place.
constexpr int kIoFileBytes = static_cast<int>((sizeof(TIoFile) + 15) / 16 * 16);

sqlite3_vfs *RealVfs(sqlite3_vfs *vfs) {
  return static_cast<sqlite3_vfs *>(vfs->pAppData);
}

int VfsOpen(sqlite3_vfs *vfs, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags) {
  TIoFile *f = Io(file);
  f->Real = reinterpret_cast<sqlite3_file *>(reinterpret_cast<char *>(file) + kIoFileBytes);
  f->Kind = flags;
  f->Base.pMethods = nullptr;
  const int rc = RealVfs(vfs)->xOpen(RealVfs(vfs), name, f->Real, flags, outFlags);
  // The system layer's methods of at least the third version (the log's index, mapped reads) are
  // forwarded as they are; an older layer leaves the file as it opened it.
  if (f->Real->pMethods) f->Base.pMethods = f->Real->pMethods->iVersion >= 3 ? &kIoMethods : nullptr;
  if (rc == SQLITE_OK && !f->Base.pMethods) {
    if (f->Real->pMethods) f->Real->pMethods->xClose(f->Real);
    return SQLITE_CANTOPEN;
  }
  return rc;
}

int VfsDelete(sqlite3_vfs *vfs, const char *name, int syncDir) {
  return RealVfs(vfs)->xDelete(RealVfs(vfs), name, syncDir);
}
int VfsAccess(sqlite3_vfs *vfs, const char *name, int flags, int *out) {
  return RealVfs(vfs)->xAccess(RealVfs(vfs), name, flags, out);
}
int VfsFullPathname(sqlite3_vfs *vfs, const char *name, int n, char *out) {
  return RealVfs(vfs)->xFullPathname(RealVfs(vfs), name, n, out);
}
void *VfsDlOpen(sqlite3_vfs *vfs, const char *name) {
  return RealVfs(vfs)->xDlOpen(RealVfs(vfs), name);
}
void VfsDlError(sqlite3_vfs *vfs, int n, char *out) {
  RealVfs(vfs)->xDlError(RealVfs(vfs), n, out);
}
void (*VfsDlSym(sqlite3_vfs *vfs, void *handle, const char *symbol))(void) {
  return RealVfs(vfs)->xDlSym(RealVfs(vfs), handle, symbol);
}
void VfsDlClose(sqlite3_vfs *vfs, void *handle) {
  RealVfs(vfs)->xDlClose(RealVfs(vfs), handle);
}
int VfsRandomness(sqlite3_vfs *vfs, int n, char *out) {
  return RealVfs(vfs)->xRandomness(RealVfs(vfs), n, out);
}
int VfsSleep(sqlite3_vfs *vfs, int microseconds) {
  return RealVfs(vfs)->xSleep(RealVfs(vfs), microseconds);
}
int VfsCurrentTime(sqlite3_vfs *vfs, double *out) {
  return RealVfs(vfs)->xCurrentTime(RealVfs(vfs), out);
}
int VfsGetLastError(sqlite3_vfs *vfs, int n, char *out) {
  return RealVfs(vfs)->xGetLastError(RealVfs(vfs), n, out);
}
int VfsCurrentTimeInt64(sqlite3_vfs *vfs, sqlite3_int64 *out) {
  return RealVfs(vfs)->xCurrentTimeInt64(RealVfs(vfs), out);
}

}  // namespace

const char *ServerSqliteVfs() {
  static sqlite3_vfs vfs;
  static std::once_flag once;
  static const char *name = nullptr;
  std::call_once(once, [] {
    sqlite3_vfs *real = sqlite3_vfs_find(nullptr);
    // Without a system layer of the version these methods forward to, connections use it as it is.
    if (!real || real->iVersion < 2 || !real->xCurrentTimeInt64) return;
    vfs.iVersion = 2;
    vfs.szOsFile = kIoFileBytes + real->szOsFile;
    vfs.mxPathname = real->mxPathname;
    vfs.zName = "zeltdb-pieces";
    vfs.pAppData = real;
    vfs.xOpen = VfsOpen;
    vfs.xDelete = VfsDelete;
    vfs.xAccess = VfsAccess;
    vfs.xFullPathname = VfsFullPathname;
    vfs.xDlOpen = VfsDlOpen;
    vfs.xDlError = VfsDlError;
    vfs.xDlSym = VfsDlSym;
    vfs.xDlClose = VfsDlClose;
    vfs.xRandomness = VfsRandomness;
    vfs.xSleep = VfsSleep;
    vfs.xCurrentTime = VfsCurrentTime;
    vfs.xGetLastError = VfsGetLastError;
    vfs.xCurrentTimeInt64 = VfsCurrentTimeInt64;
    if (sqlite3_vfs_register(&vfs, 0) == SQLITE_OK) name = vfs.zName;
  });
  return name;
}

TSqliteIoScope::TSqliteIoScope(bool gatherWrites, int64_t readAhead) : FState(new TState), FOuter(Current) {
  FState->Gather = gatherWrites;
  FState->Budget = std::max<int64_t>(readAhead, 0);
  FState->Outer = FOuter;
  // The outer scope's writes go now and its pieces are let go: this scope's work may change the files.
  if (FOuter) {
    FOuter->WriteAllGathered();
    FOuter->DropReads();
  }
  Current = FState;
}

TSqliteIoScope::~TSqliteIoScope() {
  Finish();
  Current = FOuter;
  delete FState;
}

int TSqliteIoScope::Finish() {
  const int rc = FState->WriteAllGathered();
  FState->DropReads();
  return rc != SQLITE_OK ? rc : FState->Error;
}

int64_t TSqliteIoScope::SystemReads() {
  return SystemReadCount;
}

int64_t TSqliteIoScope::SystemWrites() {
  return SystemWriteCount;
}
