#include "zip/ZipForge.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "os/FileSystem.h"

namespace {

constexpr int64_t kChunk = 64 * 1024;
// A file that is flushed before it takes its name sends each such stretch of its bytes on to the disk as
// soon as it is written: the flush then waits for little more than the last stretch, where otherwise the
// whole file goes to the disk only then.
constexpr int64_t kWriteBehind = 8 * 1024 * 1024;
// A file to be packed up to this size is read whole when it is added (TFileSource::ReadWhole).
constexpr int64_t kReadWholeBytes = 1024 * 1024;

// A character that cannot be shown in an entry name (shown as \xNN instead).
bool IsControlCharacter(QChar c) {
  return c.unicode() < 0x20 || c.unicode() == 0x7F;
}

QString StagedName(const QString &folderName, const QString &leaf) {
  return folderName.isEmpty() ? leaf : folderName + QLatin1Char('/') + leaf;
}

[[noreturn]] void Fail(const QString &text) {
  throw EZipForgeError(text);
}

QString ZipErrorText(zip_error_t *error) {
  return QString::fromUtf8(zip_error_strerror(error));
}

// libzip (1.7) fills two tables of its open call on the first call, one after the other and without a
// lock: a second thread opening at that moment reads a table still empty and is told its new archive is
// read-only. One archive is opened once, before any caller's, while the others wait.
void PrepareLibzip() {
  static const bool prepared = [] {
    zip_error_t error;
    zip_error_init(&error);
    if (zip_source_t *source = zip_source_buffer_create(nullptr, 0, 0, &error)) {
      if (zip_t *zip = zip_open_from_source(source, ZIP_TRUNCATE, &error))
        zip_discard(zip);
      else
        zip_source_free(source);
    }
    zip_error_fini(&error);
    return true;
  }();
  (void)prepared;
}

QString ZipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  QString text = ZipErrorText(&error);
  zip_error_fini(&error);
  return text;
}

QString OsErrorText(int err) {
  return QString::fromLocal8Bit(std::strerror(err));
}

// A file descriptor closed on every way out.
class TFd {
 public:
  explicit TFd(int fd = -1) : FFd(fd) {}
  ~TFd() { Reset(); }
  TFd(const TFd &) = delete;
  TFd &operator=(const TFd &) = delete;
  int Get() const { return FFd; }
  int Release() { return std::exchange(FFd, -1); }
  void Reset(int fd = -1) {
    if (FFd >= 0) ::close(FFd);
    FFd = fd;
  }

 private:
  int FFd;
};

// Permission bits for an extracted file: the entry's own bits when the archive was made on a Unix system,
// without set-id and sticky bits; otherwise an ordinary readable file.
mode_t EntryMode(zip_t *za, zip_uint64_t index, bool isDir) {
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(za, index, 0, &opsys, &attributes) == 0 && opsys == ZIP_OPSYS_UNIX) {
    const mode_t mode = (attributes >> 16) & 0777;
    if (mode != 0) return mode | (isDir ? 0700 : 0600);
  }
  return isDir ? 0755 : 0644;
}

// DOS attribute bits of an entry, where the archive carries them.
int EntryDosAttributes(zip_t *za, zip_uint64_t index, bool isDir) {
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  int result = isDir ? faDirectory : 0;
  if (zip_file_get_external_attributes(za, index, 0, &opsys, &attributes) == 0 &&
      (opsys == ZIP_OPSYS_DOS || opsys == ZIP_OPSYS_WINDOWS_NTFS || opsys == ZIP_OPSYS_VFAT))
    result |= int(attributes & 0xFF);
  return result;
}

// The commands that the read sources of this file answer alike from their read position, their size and
// their error: the error itself, seeking, telling, what they support, and a refusal of any other.
zip_int64_t SeekableSourceCommand(int64_t &position, int64_t size, zip_error_t &error, void *data,
                                  zip_uint64_t length, zip_source_cmd_t command) {
  switch (command) {
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&error, data, length);
    case ZIP_SOURCE_SEEK: {
      const zip_int64_t to =
          zip_source_seek_compute_offset(zip_uint64_t(position), zip_uint64_t(size), data, length, &error);
      if (to < 0) return -1;
      position = to;
      return 0;
    }
    case ZIP_SOURCE_TELL:
      return position;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                            ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, -1);
    default:
      zip_error_set(&error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

// An archive read from a stream that is not in memory (a file, a database field read piece by piece): read
// through a window of the stream where libzip asks, so that a large archive is never held as a whole. What
// the stream raises is kept and raised again for the call that led to it.
class TStreamSource {
 public:
  TStreamSource(TStream &stream, int64_t size) : FStream(stream), FSize(size) { zip_error_init(&FError); }
  ~TStreamSource() { zip_error_fini(&FError); }
  TStreamSource(const TStreamSource &) = delete;
  TStreamSource &operator=(const TStreamSource &) = delete;

  static zip_int64_t Callback(void *state, void *data, zip_uint64_t length, zip_source_cmd_t command) {
    auto *self = static_cast<TStreamSource *>(state);
    switch (command) {
      case ZIP_SOURCE_OPEN:
        self->FPosition = 0;
        return 0;
      case ZIP_SOURCE_READ:
        try {
          return self->Read(static_cast<char *>(data), length);
        } catch (...) {
          self->Failure = std::current_exception();
          zip_error_set(&self->FError, ZIP_ER_READ, EIO);
          return -1;
        }
      case ZIP_SOURCE_CLOSE:
      case ZIP_SOURCE_FREE:
        return 0;
      case ZIP_SOURCE_STAT: {
        auto *st = static_cast<zip_stat_t *>(data);
        zip_stat_init(st);
        st->size = zip_uint64_t(self->FSize);
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
      }
      default:
        return SeekableSourceCommand(self->FPosition, self->FSize, self->FError, data, length, command);
    }
  }

  std::exception_ptr Failure;

  // Reads count bytes from offset, through the same window as libzip's reads.
  QByteArray ReadAt(int64_t offset, int64_t count) {
    QByteArray bytes(qsizetype(count), Qt::Uninitialized);
    FPosition = offset;
    const int64_t got = Read(bytes.data(), zip_uint64_t(count));
    bytes.truncate(qsizetype(got));
    return bytes;
  }

 private:
  static constexpr int64_t kWindow = 1024 * 1024;

  zip_int64_t Read(char *data, zip_uint64_t length) {
    const int64_t wanted =
        std::min<int64_t>(int64_t(std::min<zip_uint64_t>(length, std::numeric_limits<int64_t>::max())),
                          std::max<int64_t>(FSize - FPosition, 0));
    int64_t done = 0;
    while (done < wanted) {
      const int64_t at = FPosition - FWindowStart;
      if (at < 0 || at >= FWindow.size()) {
        // The window reaches as far towards the end as it can: an archive no larger than the window is
        // read once, though libzip reads its directory at the end before the entries at the start.
        FWindow = QByteArray();  // nothing of a window that fails is served
        FWindowStart = std::min(FPosition, std::max<int64_t>(FSize - kWindow, 0));
        const int64_t n = std::min(kWindow, FSize - FWindowStart);
        FStream.SetPosition(FWindowStart);
        // A stream may hand out less than asked (one piece at a time); one that ends early is short. A
        // window that comes as one piece is that piece's array (a database field's piece is not copied).
        QByteArray window;
        while (window.size() < n) {
          QByteArray piece = FStream.ReadPiece(n - window.size());
          if (piece.isEmpty() || piece.size() > n - window.size())
            throw EReadError(QStringLiteral("Stream read error"));
          if (window.isEmpty() && piece.size() == n) {
            window = std::move(piece);
          } else {
            if (window.isEmpty()) window.reserve(qsizetype(n));
            window.append(piece);
          }
        }
        FWindow = std::move(window);
        continue;
      }
      const int64_t n = std::min<int64_t>(wanted - done, FWindow.size() - at);
      std::memcpy(data + done, FWindow.constData() + at, size_t(n));
      done += n;
      FPosition += n;
    }
    return done;
  }

  TStream &FStream;
  const int64_t FSize;
  int64_t FPosition = 0;
  QByteArray FWindow;
  int64_t FWindowStart = 0;
  zip_error_t FError;
};

// A file to be packed, read from its open descriptor while the archive is written. libzip's own file
// source asks the file for its status once more when it is made, and the C library's stream again when it
// first reads; this one answers with the status read when the file was opened, so that the file is asked
// only once for that. It tells libzip what its file source told it (the size and time of a regular file,
// read from start to end), so the archive it writes is the same. Only a file read whole is shipped: its
// size and its modification and change times are read from the descriptor as its reading begins and once
// more at its end, and a file whose status differs, or whose reading ends short of its size, fails the
// archive with `changed`, which CloseArchive raises. It owns the descriptor from the moment it is made.
// A small file may instead be read whole when it is added (ReadWhole), under the same checks; libzip then
// packs it from those bytes, and a failure of that reading fails the archive in the same way.
class TFileSource {
 public:
  TFileSource(int fd, const TFileEntryInfo &info, QString shown, std::exception_ptr &changed)
      : FFd(fd),
        FSize(info.Size),
        FTime(info.ModifiedSeconds),
        FTimeNs(info.ModifiedNanoseconds),
        FShown(std::move(shown)),
        FChanged(changed) {
    zip_error_init(&FError);
  }
  ~TFileSource() { zip_error_fini(&FError); }
  TFileSource(const TFileSource &) = delete;
  TFileSource &operator=(const TFileSource &) = delete;

  static zip_int64_t Callback(void *state, void *data, zip_uint64_t length, zip_source_cmd_t command) {
    auto *self = static_cast<TFileSource *>(state);
    switch (command) {
      case ZIP_SOURCE_OPEN:
        self->FPosition = 0;
        if (self->FRead) return self->FReadFailed ? -1 : 0;
        return self->Begin() ? 0 : -1;
      case ZIP_SOURCE_READ:
        if (self->FRead) {
          const auto n = zip_int64_t(std::min<zip_uint64_t>(
              length, zip_uint64_t(std::max<int64_t>(self->FSize - self->FPosition, 0))));
          if (n == 0) return 0;
          std::memcpy(data, self->FBytes.get() + self->FPosition, size_t(n));
          self->FPosition += n;
          return n;
        }
        return self->Read(static_cast<char *>(data), length);
      case ZIP_SOURCE_CLOSE:
        return 0;
      case ZIP_SOURCE_FREE:
        delete self;
        return 0;
      case ZIP_SOURCE_STAT: {
        auto *st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &self->FError);
        if (!st) return -1;
        zip_stat_init(st);
        st->size = zip_uint64_t(self->FSize);
        st->mtime = time_t(self->FTime);
        st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        return sizeof(zip_stat_t);
      }
      default:
        return SeekableSourceCommand(self->FPosition, self->FSize, self->FError, data, length, command);
    }
  }

  // Reads the whole file now, under the checks its reading while the archive is written has; the bytes
  // are Bytes() from then on. False when it failed: the archive then fails at this file as it would have.
  bool ReadWhole() {
    FRead = true;
    FReadFailed = true;
    if (!Begin()) return false;
    FBytes.reset(new (std::nothrow) unsigned char[size_t(std::max<int64_t>(FSize, 1))]);
    if (!FBytes) {
      zip_error_set(&FError, ZIP_ER_MEMORY, 0);
      return false;
    }
    while (FPosition < FSize) {
      const zip_int64_t n =
          Read(reinterpret_cast<char *>(FBytes.get()) + FPosition, zip_uint64_t(FSize - FPosition));
      if (n < 0) return false;
      if (n == 0) break;  // Read has found the file short and failed it already
    }
    // An empty file has nothing to read, and so no end at which its status is looked at again.
    if (FSize == 0 && !CheckWhole()) return false;
    FReadFailed = FPosition != FSize;
    FPosition = 0;
    return !FReadFailed;
  }
  const unsigned char *Bytes() const { return FBytes.get(); }
  int64_t Size() const { return FSize; }
  // Reads `count` bytes at `offset` without moving the position the archive reads from; false when they
  // cannot all be read (the packing that follows then finds out why).
  bool ReadAt(unsigned char *to, int64_t count, int64_t offset) const {
    for (int64_t done = 0; done < count;) {
      const ssize_t n = ::pread(FFd.Get(), to + done, size_t(count - done), offset + done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += n;
    }
    return true;
  }

 private:
  // The status as the reading begins: the file may have changed between its opening and now already.
  bool Begin() {
    FPosition = 0;
    if (::fstat(FFd.Get(), &FBefore) != 0) {
      zip_error_set(&FError, ZIP_ER_READ, errno);
      return false;
    }
    if (FBefore.st_size != FSize || FBefore.st_mtim.tv_sec != FTime || FBefore.st_mtim.tv_nsec != FTimeNs) {
      Changed();
      return false;
    }
    return true;
  }

  // Up to length bytes from the position on, to the file's end as it is now; at that end the file must
  // have been read whole and unchanged.
  zip_int64_t Read(char *data, zip_uint64_t length) {
    const size_t wanted =
        size_t(std::min<zip_uint64_t>(length, zip_uint64_t(std::numeric_limits<ssize_t>::max())));
    for (;;) {
      const ssize_t n = ::pread(FFd.Get(), data, wanted, FPosition);
      if (n > 0 || (n == 0 && wanted == 0)) {
        FPosition += n;
        // The file's whole size is read: whether libzip asks once more or not, it must be unchanged.
        if (n > 0 && FPosition >= FSize && !CheckWhole()) return -1;
        return n;
      }
      if (n == 0) return CheckWhole() ? 0 : -1;
      if (errno != EINTR) {
        zip_error_set(&FError, ZIP_ER_READ, errno);
        return -1;
      }
    }
  }

  static bool SameTime(const timespec &a, const timespec &b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
  }

  bool CheckWhole() {
    struct stat after {};
    if (::fstat(FFd.Get(), &after) != 0) {
      zip_error_set(&FError, ZIP_ER_READ, errno);
      return false;
    }
    if (FPosition != FSize || after.st_size != FBefore.st_size || !SameTime(after.st_mtim, FBefore.st_mtim) ||
        !SameTime(after.st_ctim, FBefore.st_ctim)) {
      Changed();
      return false;
    }
    return true;
  }

  zip_int64_t Changed() {
    if (!FChanged)
      FChanged = std::make_exception_ptr(
          EZipForgeError(QStringLiteral("The file \"%1\" changed while it was packed.").arg(FShown),
                         EZipForgeError::zfOther, FShown));
    zip_error_set(&FError, ZIP_ER_INCONS, 0);
    return -1;
  }

  TFd FFd;
  const int64_t FSize;
  const int64_t FTime;
  const int64_t FTimeNs;
  const QString FShown;
  std::exception_ptr &FChanged;  // the archive's, which outlives every source of it
  struct stat FBefore {};
  int64_t FPosition = 0;
  zip_error_t FError;
  bool FRead = false;  // read whole by ReadWhole, and packed from FBytes
  bool FReadFailed = false;
  std::unique_ptr<unsigned char[]> FBytes;
};

// Whether deflating the bytes would gain next to nothing: their byte frequencies leave a code of at least
// 97% of a byte per byte. Packed, compressed or encrypted data is so; it is stored as it is, as zip does
// with an entry that deflating does not shrink, and deflating it is spared. Repeats that only deflate's
// matching would find are not looked for: random-looking bytes that repeat long stretches of themselves
// are stored whole too.
bool WouldNotShrink(const unsigned char *data, int64_t size) {
  if (size <= 0) return false;
  // Four tables, so that counting a byte does not wait for the count of the byte before it.
  uint32_t counts[4][256] = {};
  int64_t i = 0;
  for (; i + 4 <= size; i += 4) {
    ++counts[0][data[i]];
    ++counts[1][data[i + 1]];
    ++counts[2][data[i + 2]];
    ++counts[3][data[i + 3]];
  }
  for (; i < size; ++i) ++counts[0][data[i]];
  // The counts of bytes that do not shrink are much alike (about size / 256 each): the code length of a
  // count is worked out once and looked up for the bytes of the same count after it.
  constexpr uint32_t kKnownCounts = 512;
  double lengthOf[kKnownCounts];
  bool known[kKnownCounts] = {};
  double bits = 0;
  for (int byte = 0; byte < 256; ++byte) {
    const uint32_t count = counts[0][byte] + counts[1][byte] + counts[2][byte] + counts[3][byte];
    if (!count) continue;
    if (count >= kKnownCounts) {
      bits += double(count) * std::log2(double(size) / double(count));
      continue;
    }
    if (!known[count]) {
      lengthOf[count] = std::log2(double(size) / double(count));
      known[count] = true;
    }
    bits += double(count) * lengthOf[count];
  }
  return bits >= 0.97 * 8.0 * double(size);
}

// Whether deflating a file too large to be read whole would gain next to nothing: WouldNotShrink of
// pieces taken evenly across it, every one of them. A file that is packed or random throughout (an
// installer, an archive, compressed resources) is stored, as zip stores it, without deflating it all first
// to find that out; one with a piece that shrinks is deflated.
bool SamplesWouldNotShrink(const TFileSource &file) {
  constexpr int kSamples = 16;
  constexpr int64_t kSampleBytes = 64 * 1024;
  const int64_t size = file.Size();
  if (size < kSamples * kSampleBytes) return false;
  std::vector<unsigned char> sample(size_t{kSampleBytes});
  for (int i = 0; i < kSamples; ++i) {
    const int64_t at = (size - kSampleBytes) / (kSamples - 1) * i;
    if (!file.ReadAt(sample.data(), kSampleBytes, at) || !WouldNotShrink(sample.data(), kSampleBytes))
      return false;
  }
  return true;
}

// A created archive written by libzip straight into the caller's stream as it is compressed, so that the
// archive is held once, in the stream, and never a second time in a buffer of libzip's. libzip writes each
// entry's header, then its data, and seeks back to complete the header. What the stream raises is kept and
// raised again by CloseArchive; a write that fails or is rolled back leaves the stream empty.
class TStreamTarget {
 public:
  TStreamTarget(TStream &stream, int64_t maxBytes) : FStream(stream), FMaxBytes(maxBytes) {
    zip_error_init(&FError);
  }
  ~TStreamTarget() { zip_error_fini(&FError); }
  TStreamTarget(const TStreamTarget &) = delete;
  TStreamTarget &operator=(const TStreamTarget &) = delete;

  static zip_int64_t Callback(void *state, void *data, zip_uint64_t length, zip_source_cmd_t command) {
    auto *self = static_cast<TStreamTarget *>(state);
    try {
      return self->Command(data, length, command);
    } catch (...) {
      if (!self->Failure) self->Failure = std::current_exception();
      zip_error_set(&self->FError, ZIP_ER_WRITE, EIO);
      return -1;
    }
  }

  std::exception_ptr Failure;

 private:
  zip_int64_t Command(void *data, zip_uint64_t length, zip_source_cmd_t command) {
    switch (command) {
      case ZIP_SOURCE_OPEN:
      case ZIP_SOURCE_CLOSE:
      case ZIP_SOURCE_FREE:
      case ZIP_SOURCE_COMMIT_WRITE:
        return 0;
      case ZIP_SOURCE_READ:
        return 0;  // the archive starts empty: nothing of it is ever read back
      case ZIP_SOURCE_STAT: {
        auto *st = static_cast<zip_stat_t *>(data);
        zip_stat_init(st);
        st->size = 0;
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&FError, data, length);
      case ZIP_SOURCE_SEEK:
      case ZIP_SOURCE_TELL:
        return 0;
      case ZIP_SOURCE_BEGIN_WRITE:
      case ZIP_SOURCE_ROLLBACK_WRITE:
      case ZIP_SOURCE_REMOVE:
        FStream.SetSize(0);
        FStream.SetPosition(0);
        FSize = 0;
        return 0;
      case ZIP_SOURCE_WRITE: {
        const auto n = static_cast<int64_t>(length);
        if (FMaxBytes > 0 && FStream.Position() + n > FMaxBytes)
          throw EZipForgeError(
              QStringLiteral("The archive grows larger than the %1 bytes it may take.").arg(FMaxBytes));
        FStream.WriteBuffer(data, n);
        FSize = std::max(FSize, FStream.Position());
        return n;
      }
      case ZIP_SOURCE_SEEK_WRITE: {
        const zip_int64_t to = zip_source_seek_compute_offset(zip_uint64_t(FStream.Position()),
                                                              zip_uint64_t(FSize), data, length, &FError);
        if (to < 0) return -1;
        FStream.SetPosition(to);
        return 0;
      }
      case ZIP_SOURCE_TELL_WRITE:
        return FStream.Position();
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(
            ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR,
            ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_BEGIN_WRITE,
            ZIP_SOURCE_COMMIT_WRITE, ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE,
            ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE, -1);
      default:
        zip_error_set(&FError, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  }

  TStream &FStream;
  const int64_t FMaxBytes;  // 0: none
  int64_t FSize = 0;
  zip_error_t FError;
};

}  // namespace

struct TZipForge::Archive {
  TStream *Stream = nullptr;
  bool Created = false;
  // The archive being read: a memory stream's own bytes (shared, not copied), or any other stream read
  // through a window as the archive is read.
  QByteArray Data;
  std::unique_ptr<TStreamSource> Reader;
  std::unique_ptr<TStreamTarget> Writer;  // a created archive
  // The first file added to a created archive that changed while it was read (TFileSource).
  std::exception_ptr FileChanged;
  zip_source_t *Source = nullptr;
  zip_t *Zip = nullptr;
  // The entries of an archive opened for reading, read once: they do not change while it is open, and
  // every read of an entry's time goes through the C library's local-time conversion.
  std::optional<QList<TZipEntryInfo>> Entries;

  // Bytes of the archive as they stand in it (libzip keeps no raw entry names).
  QByteArray ReadAt(int64_t offset, int64_t count) {
    if (Reader) return Reader->ReadAt(offset, count);
    return Data.mid(qsizetype(offset), qsizetype(count));
  }

  // Raises again what the stream raised while libzip read it, if it did (once: a later failure of libzip
  // is its own).
  void RaiseReadFailure() {
    if (Reader && Reader->Failure) std::rethrow_exception(std::exchange(Reader->Failure, nullptr));
  }

  ~Archive() {
    if (Zip) zip_discard(Zip);
    if (Source) zip_source_free(Source);
  }
};

// Extracted files that still have to reach the disk and take their names, finished one after another in
// the order they were written, on a thread of their own: the disk's flush of one file overlaps the reading
// and inflating of the next. A file that cannot be finished is removed (the old file under its name stays),
// so are the files after it, and the failure is kept for the caller's next call.
class TZipForge::Finisher {
 public:
  struct TJob {
    int Fd = -1, DirFd = -1;        // the written file under its temporary name, and its folder; both owned
    QByteArray TempName, LeafName;  // LeafName empty: the file keeps its temporary name
    QString FileName;               // the entry, for the error text
    QString Target;  // the full path the file takes, to wait for before that name is touched again
    // Set by the finisher: the place in the order the files were handed over, and the flush's outcome.
    uint64_t Order = 0;
    bool Discard = false;
    int FlushError = 0;
  };

  Finisher() {
    for (int i = 0; i < kWorkers; ++i) FThreads.emplace_back([this] { Run(); });
  }
  ~Finisher() {
    {
      const std::lock_guard<std::mutex> lock(FMutex);
      FStop = true;
    }
    FWake.notify_all();
    for (std::thread &thread : FThreads) thread.join();  // what was handed over is finished first
  }
  Finisher(const Finisher &) = delete;
  Finisher &operator=(const Finisher &) = delete;

  void Add(TJob job) {
    std::unique_lock<std::mutex> lock(FMutex);
    FRoom.wait(lock, [this] { return FJobs.size() < kMaxJobs; });
    FPending.insert(job.Target);
    job.Order = FNextOrder++;
    FJobs.push_back(std::move(job));
    FWake.notify_one();
  }
  bool IsPending(const QString &target) {
    const std::lock_guard<std::mutex> lock(FMutex);
    return FPending.contains(target);
  }
  // Raises the failure of a file finished since the last call, once, after the files handed over before it
  // became known are removed; the files handed over after that are finished again.
  void RaiseFailure() {
    std::exception_ptr failure;
    {
      std::unique_lock<std::mutex> lock(FMutex);
      if (!FFailure) return;
      FIdle.wait(lock, [this] { return Idle(); });
      failure = std::exchange(FFailure, nullptr);
      FFailed = false;
    }
    std::rethrow_exception(failure);
  }
  // Returns when every file handed over is finished; raises a failure as RaiseFailure does.
  void Wait() {
    {
      std::unique_lock<std::mutex> lock(FMutex);
      FIdle.wait(lock, [this] { return Idle(); });
    }
    RaiseFailure();
  }

 private:
  static constexpr size_t kMaxJobs = 32;  // open files waiting at most
  // Flushes of several files at once: the file system writes them out together (one journal commit for
  // many files) where one after the other each waits for its own. The files still take their names, and
  // a failure stops the files after it, in the order they were handed over.
  static constexpr int kWorkers = 4;

  bool Idle() const { return FJobs.empty() && FInFlight == 0; }

  void Run() {
    std::unique_lock<std::mutex> lock(FMutex);
    for (;;) {
      FWake.wait(lock, [this] { return FStop || !FJobs.empty(); });
      if (FJobs.empty()) return;
      TJob job = std::move(FJobs.front());
      FJobs.pop_front();
      ++FInFlight;
      // A failure that is known now removes this file too (nothing clears it while files are in flight).
      job.Discard = FFailed;
      FRoom.notify_one();
      lock.unlock();
      if (!job.Discard && ::fsync(job.Fd) != 0) job.FlushError = errno;
      lock.lock();
      FFlushed.emplace(job.Order, std::move(job));
      // The files take their names (or are removed) in the order they were handed over, one at a time.
      while (!FCommitting && !FFlushed.empty() && FFlushed.begin()->first == FNextCommit) {
        FCommitting = true;
        TJob next = std::move(FFlushed.begin()->second);
        FFlushed.erase(FFlushed.begin());
        next.Discard = next.Discard || FFailed;
        lock.unlock();
        std::exception_ptr failure = Finish(next);
        lock.lock();
        FCommitting = false;
        ++FNextCommit;
        --FInFlight;
        FPending.remove(next.Target);
        if (failure) {
          FFailed = true;
          FFailure = failure;
        }
      }
      if (Idle()) FIdle.notify_all();
    }
  }

  static std::exception_ptr Finish(TJob &job) {
    std::exception_ptr failure;
    bool discard = job.Discard;
    if (!discard && job.FlushError != 0) {
      failure = std::make_exception_ptr(EZipForgeError(QStringLiteral("The file \"%1\" cannot be written: %2")
                                                           .arg(job.FileName, OsErrorText(job.FlushError)),
                                                       EZipForgeError::zfOther, job.FileName));
      discard = true;
    }
    ::close(job.Fd);
    if (!discard && !job.LeafName.isEmpty() &&
        ::renameat(job.DirFd, job.TempName.constData(), job.DirFd, job.LeafName.constData()) != 0) {
      failure = std::make_exception_ptr(EZipForgeError(
          QStringLiteral("The file \"%1\" cannot be replaced: %2").arg(job.FileName, OsErrorText(errno))));
      discard = true;
    }
    if (discard) ::unlinkat(job.DirFd, job.TempName.constData(), 0);
    ::close(job.DirFd);
    return failure;
  }

  std::mutex FMutex;
  std::condition_variable FWake, FRoom, FIdle;
  std::deque<TJob> FJobs;
  std::map<uint64_t, TJob> FFlushed;  // flushed, waiting for the files before them to take their names
  QSet<QString> FPending;
  uint64_t FNextOrder = 0, FNextCommit = 0;
  int FInFlight = 0;  // taken from the queue and not yet named or removed
  bool FCommitting = false, FStop = false;
  bool FFailed = false;  // until the failure is raised, the files after a failed one are removed
  std::exception_ptr FFailure;
  std::vector<std::thread> FThreads;
};

TZipForge::TZipForge(TComponent *AOwner) : TComponent(AOwner) {}

TZipForge::~TZipForge() = default;

bool TZipForge::Active() const {
  return FArchive != nullptr;
}

void TZipForge::OpenArchive(TStream &stream, bool create) {
  CloseArchive();
  PrepareLibzip();
  auto archive = std::make_unique<Archive>();
  archive->Stream = &stream;
  archive->Created = create;
  zip_error_t error;
  zip_error_init(&error);
  if (create) {
    archive->Writer = std::make_unique<TStreamTarget>(stream, MaxArchiveBytes);
    archive->Source = zip_source_function_create(&TStreamTarget::Callback, archive->Writer.get(), &error);
  } else {
    const int64_t size = stream.Size();
    if (size <= 0) Fail(QStringLiteral("The archive is empty."));
    if (auto *memory = dynamic_cast<TMemoryStream *>(&stream)) {
      archive->Data = memory->Bytes();
      archive->Source = zip_source_buffer_create(archive->Data.constData(), zip_uint64_t(size), 0, &error);
    } else {
      archive->Reader = std::make_unique<TStreamSource>(stream, size);
      archive->Source = zip_source_function_create(&TStreamSource::Callback, archive->Reader.get(), &error);
    }
  }
  if (!archive->Source) {
    const QString text = ZipErrorText(&error);
    zip_error_fini(&error);
    Fail(QStringLiteral("The archive cannot be opened: %1").arg(text));
  }
  archive->Zip =
      zip_open_from_source(archive->Source, create ? ZIP_TRUNCATE : (ZIP_RDONLY | ZIP_CHECKCONS), &error);
  if (!archive->Zip) {
    const QString text = ZipErrorText(&error);
    zip_error_fini(&error);
    archive->RaiseReadFailure();
    Fail(QStringLiteral("The archive cannot be opened: %1").arg(text));
  }
  zip_error_fini(&error);
  // The open archive holds one reference to the source and we keep another: after a created archive is
  // closed its bytes are read back from it.
  zip_source_keep(archive->Source);
  FArchive = std::move(archive);
  if (create) return;
  try {
    CheckRawEntryNames(stream.Size());
  } catch (...) {
    CloseArchive();
    throw;
  }
}

void TZipForge::CheckRawEntryNames(int64_t size) {
  // libzip hands out an entry name with each NUL byte turned into a blank, so a name that holds one is
  // looked at in the archive's own central directory: its end record lies in the last 22 bytes and the
  // comment after it (at most 65535 bytes).
  const int64_t tailSize = std::min<int64_t>(size, 22 + 65535);
  const QByteArray tail = FArchive->ReadAt(size - tailSize, tailSize);
  const auto u16 = [](const QByteArray &b, qsizetype at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8;
  };
  const auto u32 = [&](const QByteArray &b, qsizetype at) { return u16(b, at) | u16(b, at + 2) << 16; };
  qsizetype end = -1;
  for (qsizetype at = tail.size() - 22; at >= 0 && end < 0; --at)
    if (u32(tail, at) == 0x06054b50u) end = at;
  // libzip found the directory; one this reading cannot find (a 64-bit archive) has no names to check here.
  if (end < 0) return;
  const int64_t directorySize = u32(tail, end + 12);
  const int64_t directoryOffset = u32(tail, end + 16);
  if (directoryOffset + directorySize > size) return;
  const QByteArray directory = FArchive->ReadAt(directoryOffset, directorySize);
  for (qsizetype at = 0; at + 46 <= directory.size() && u32(directory, at) == 0x02014b50u;) {
    const qsizetype nameLength = u16(directory, at + 28);
    const QByteArray name = directory.mid(at + 46, nameLength);
    if (name.contains('\0')) {
      QString shown;
      for (const char c : name)
        shown +=
            uint8_t(c) < 0x20 || uint8_t(c) == 0x7F
                ? QStringLiteral("\\x") + QString::number(uint8_t(c), 16).rightJustified(2, u'0').toUpper()
                : QString(QChar::fromLatin1(c));
      throw EZipForgeError(
          QStringLiteral("The archive entry name \"%1\" contains control characters and is refused.")
              .arg(shown),
          EZipForgeError::zfControlCharacters, shown);
    }
    at += 46 + nameLength + u16(directory, at + 30) + u16(directory, at + 32);
  }
}

void TZipForge::CloseArchive() {
  if (!FArchive) return;
  std::unique_ptr<Archive> archive = std::move(FArchive);
  if (!archive->Created) return;  // the destructor discards the read-only archive

  zip_t *za = archive->Zip;
  archive->Zip = nullptr;
  // The entries are compressed while the archive is closed: that is the work the progress shows. The end
  // is reported only once the archive stands in its stream. The handler runs inside libzip, so an
  // exception of it is held, stops the writing and is raised again here.
  struct TCloseProgress {
    TZipForge *Self;
    std::exception_ptr Error;
  } progress{this, nullptr};
  if (OnOverallProgress) {
    zip_register_progress_callback_with_state(
        za, 0.01,
        [](zip_t *, double done, void *data) {
          auto *state = static_cast<TCloseProgress *>(data);
          if (state->Error || done >= 1.0) return;
          try {
            state->Self->ReportProgress(int64_t(done * 1000.0), 1000);
          } catch (...) {
            state->Error = std::current_exception();
          }
        },
        nullptr, &progress);
    zip_register_cancel_callback_with_state(
        za, [](zip_t *, void *data) { return static_cast<TCloseProgress *>(data)->Error ? 1 : 0; }, nullptr,
        &progress);
  }
  if (zip_close(za) != 0) {
    const QString text = QString::fromUtf8(zip_strerror(za));
    zip_discard(za);
    archive->Stream->SetSize(0);
    if (progress.Error) std::rethrow_exception(progress.Error);
    if (archive->FileChanged) std::rethrow_exception(archive->FileChanged);
    if (archive->Writer->Failure) std::rethrow_exception(archive->Writer->Failure);
    Fail(QStringLiteral("The archive cannot be written: %1").arg(text));
  }
  if (progress.Error) {
    archive->Stream->SetSize(0);
    std::rethrow_exception(progress.Error);
  }
  ReportProgress(1, 1);
}

void TZipForge::DiscardArchive() {
  FArchive.reset();
}

QString TZipForge::CheckEntryName(const QString &name) {
  if (name.isEmpty()) Fail(QStringLiteral("An archive entry has no name."));
  // A plain file name, as every client file has, comes back as it is: no folder separator, no control
  // character, no drive, and neither "." nor "..".
  const bool plain = std::none_of(name.cbegin(), name.cend(), [](QChar c) {
    return IsControlCharacter(c) || c == QLatin1Char('/') || c == QLatin1Char('\\');
  });
  if (plain && name != QLatin1String(".") && name != QLatin1String("..") &&
      !(name.size() >= 2 && name[1] == QLatin1Char(':')))
    return name;
  // Control characters cannot be shown and break desktop entries and logs: the name is refused, and shown
  // with each of them written as \xNN.
  const QString shown = ShownEntryName(name);
  if (shown != name)
    throw EZipForgeError(
        QStringLiteral("The archive entry name \"%1\" contains control characters and is refused.")
            .arg(shown),
        EZipForgeError::zfControlCharacters, shown);
  QString path = name;
  path.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (path.startsWith(QLatin1Char('/')))
    Fail(QStringLiteral("The archive entry \"%1\" has an absolute path and is refused.").arg(name));
  if (path.size() >= 2 && path[1] == QLatin1Char(':'))
    Fail(QStringLiteral("The archive entry \"%1\" names a drive and is refused.").arg(name));
  const bool isDir = path.endsWith(QLatin1Char('/'));
  QStringList kept;
  for (const QString &segment : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    if (segment == QLatin1String(".")) continue;
    if (segment == QLatin1String(".."))
      Fail(QStringLiteral("The archive entry \"%1\" leads out of the target folder and is refused.")
               .arg(name));
    kept << segment;
  }
  if (kept.isEmpty()) Fail(QStringLiteral("The archive entry name \"%1\" is not valid.").arg(name));
  // A drive can also come to the front once leading "." segments are gone ("./c:/x").
  if (kept.first().size() >= 2 && kept.first()[1] == QLatin1Char(':'))
    Fail(QStringLiteral("The archive entry \"%1\" names a drive and is refused.").arg(name));
  return kept.join(QLatin1Char('/')) + (isDir ? QStringLiteral("/") : QString());
}

QString TZipForge::ShownEntryName(const QString &name) {
  if (std::none_of(name.cbegin(), name.cend(), IsControlCharacter)) return name;
  QString shown;
  for (const QChar c : name) {
    if (IsControlCharacter(c))
      shown += QStringLiteral("\\x") + QString::number(c.unicode(), 16).rightJustified(2, u'0').toUpper();
    else
      shown += c;
  }
  return shown;
}

bool TZipForge::MatchesMask(const QString &name, const QString &mask) {
  if (mask.isEmpty()) return false;
  if (mask == QLatin1String("*.*") || mask == QLatin1String("*")) return true;
  // "*" and "?" match any characters, folder separators included, as the archive's masks always did.
  QString pattern;
  for (const QChar c : mask) {
    if (c == QLatin1Char('*'))
      pattern += QLatin1String(".*");
    else if (c == QLatin1Char('?'))
      pattern += QLatin1Char('.');
    else
      pattern += QRegularExpression::escape(QString(c));
  }
  const QRegularExpression re(
      QRegularExpression::anchoredPattern(pattern),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
  return re.match(name).hasMatch();
}

QList<TZipEntryInfo> TZipForge::Entries() const {
  if (!FArchive) Fail(QStringLiteral("No archive is open."));
  if (FArchive->Entries) return *FArchive->Entries;
  zip_t *za = FArchive->Zip;
  QList<TZipEntryInfo> result;
  const zip_int64_t count = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, zip_uint64_t(i), Options.OEMFileNames ? ZIP_FL_ENC_STRICT : ZIP_FL_ENC_GUESS,
                       &st) != 0) {
      FArchive->RaiseReadFailure();
      Fail(QStringLiteral("The archive is damaged: %1").arg(QString::fromUtf8(zip_strerror(za))));
    }
    TZipEntryInfo info;
    info.FileName = QString::fromUtf8(st.name ? st.name : "");
    info.IsDirectory = info.FileName.endsWith(QLatin1Char('/')) || info.FileName.endsWith(QLatin1Char('\\'));
    info.UncompressedSize = (st.valid & ZIP_STAT_SIZE) ? int64_t(st.size) : 0;
    info.CompressedSize = (st.valid & ZIP_STAT_COMP_SIZE) ? int64_t(st.comp_size) : 0;
    info.Crc32 = (st.valid & ZIP_STAT_CRC) ? st.crc : 0;
    if (st.valid & ZIP_STAT_MTIME) {
      info.HasModified = true;
      info.ModifiedSeconds = st.mtime;
    }
    result << info;
  }
  if (!FArchive->Created) FArchive->Entries = result;
  return result;
}

void TZipForge::ReportProgress(int64_t done, int64_t total) {
  if (!OnOverallProgress) return;
  const double percent = total > 0 ? double(done) * 100.0 / double(total) : 100.0;
  OnOverallProgress(this, percent > 100.0 ? 100.0 : percent);
}

int TZipForge::ExtractFiles(const QString &fileMask, int searchAttr, const QString &exclusionMask) {
  if (!FArchive) Fail(QStringLiteral("No archive is open."));
  if (FBaseDir.isEmpty()) Fail(QStringLiteral("No target folder is set for extraction."));
  const QList<TZipEntryInfo> entries = Entries();

  // Every name is checked before anything is written, so a hostile entry stops the archive as a whole.
  QList<int64_t> selected;
  int64_t total = 0;
  for (int64_t i = 0; i < entries.size(); ++i) {
    const TZipEntryInfo &info = entries[i];
    CheckEntryName(info.FileName);
    const int attributes = EntryDosAttributes(FArchive->Zip, zip_uint64_t(i), info.IsDirectory);
    if (attributes & ~searchAttr & (faHidden | faSysFile | faDirectory)) continue;
    if (!MatchesMask(info.FileName, fileMask)) continue;
    if (!exclusionMask.isEmpty() && MatchesMask(info.FileName, exclusionMask)) continue;
    selected << i;
    total += info.UncompressedSize;
  }

  // Without deferred flushing, the files of earlier calls have their names before this one starts.
  if (FFinisher && !(Options.FlushBuffers && Options.DeferFolderFlush)) FFinisher->Wait();

  // The base folder is opened once (made first when it is missing); every entry is reached from it.
  TFolderHandle base;
  if (!base.Open(FBaseDir) && base.ErrorCode() == ENOENT) {
    QDir().mkpath(FBaseDir);
    base.Open(FBaseDir);
  }
  if (!base.IsOpen()) Fail(base.ErrorText());

  int written = 0;
  int64_t done = 0;
  for (int64_t index : selected) {
    const TZipEntryInfo &info = entries[index];
    // A file that could not be finished ends the run before anything more is written.
    if (FFinisher) FFinisher->RaiseFailure();
    // Held against the free space before the confirm event, which deletes the old file: an entry that
    // cannot fit leaves everything as it was.
    if (!info.IsDirectory) {
      const int64_t free = base.FreeSpace();
      if (free >= 0 && info.UncompressedSize > free)
        throw EZipForgeError(
            QStringLiteral(
                "The archive entry \"%1\" needs %2 bytes, but the folder \"%3\" has only %4 bytes free.")
                .arg(info.FileName)
                .arg(info.UncompressedSize)
                .arg(FBaseDir)
                .arg(free),
            EZipForgeError::zfNoSpace, info.FileName, FBaseDir, info.UncompressedSize, free);
    }
    // A file of the same name still being finished takes its name before that name is looked at again.
    if (FFinisher && FFinisher->IsPending(FBaseDir + QLatin1Char('/') + CheckEntryName(info.FileName)))
      FFinisher->Wait();
    bool confirm = true;
    if (OnConfirmProcessFile) OnConfirmProcessFile(this, info.FileName, confirm);
    if (!confirm) {
      done += info.UncompressedSize;
      ReportProgress(done, total);
      continue;
    }
    ExtractEntry(base, index, info, done, total);
    if (!info.IsDirectory) ++written;
  }
  if (!Options.DeferFolderFlush) FlushFolders();
  ReportProgress(total, total);
  return written;
}

QString TZipForge::NewTemporaryName() {
  // A tag drawn once per process and a counter: unique to the run and to the file within it.
  static const QString tag = QString::number(QRandomGenerator::system()->generate(), 36);
  static std::atomic<uint64_t> counter{0};
  return TemporaryPrefix() + tag + QLatin1Char('.') + QString::number(++counter, 36);
}

void TZipForge::DiscardStaged() {
  if (FFinisher) {
    try {
      FFinisher->Wait();
    } catch (...) {
      // A file that could not be finished is removed already; the failure was the caller's to report.
    }
  }
  for (const TZipStagedFile &file : std::exchange(FStaged, {})) {
    TFolderHandle base;
    if (base.Open(file.BaseDir)) base.DeleteFile(file.TempName);
  }
}

int TZipForge::FlushFolders() {
  // The files still being finished take their names first; one that failed is raised once the folders
  // of those that did are durable.
  std::exception_ptr failure;
  if (FFinisher) {
    try {
      FFinisher->Wait();
    } catch (...) {
      failure = std::current_exception();
    }
  }
  const QMap<QString, QSet<QString>> pending = std::exchange(FPendingFolders, {});
  int synced = 0;
  for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
    TFolderHandle base;
    if (!base.Open(it.key())) continue;  // gone since: nothing of it is left to make durable
    for (const QString &relative : it.value()) {
      TFolderHandle folder;
      if (!relative.isEmpty() && !base.OpenFolder(relative, folder)) continue;
      TFolderHandle &target = relative.isEmpty() ? base : folder;
      if (!target.Sync()) {
        if (failure) std::rethrow_exception(failure);
        Fail(target.ErrorText());
      }
      ++synced;
    }
  }
  if (failure) std::rethrow_exception(failure);
  return synced;
}

void TZipForge::ExtractEntry(TFolderHandle &base, int64_t index, const TZipEntryInfo &info,
                             int64_t &doneBytes, int64_t totalBytes) {
  zip_t *za = FArchive->Zip;
  const QString relative = CheckEntryName(info.FileName);
  QStringList segments = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  const QString leaf = info.IsDirectory ? QString() : segments.takeLast();
  const QString folderName = segments.join(QLatin1Char('/'));

  // Down from BaseDir one folder at a time without following a symbolic link, creating folders as needed,
  // so that no link inside the tree can redirect a write elsewhere.
  const mode_t dirMode = EntryMode(za, zip_uint64_t(index), true);
  TFolderHandle folder;
  if (!segments.isEmpty() && !base.OpenFolder(folderName, folder, true, info.IsDirectory ? dirMode : 0755))
    throw EZipForgeError(
        QStringLiteral("The archive entry \"%1\" cannot be written: %2").arg(info.FileName, base.ErrorText()),
        base.BlockingLink().isEmpty() ? EZipForgeError::zfOther : EZipForgeError::zfLinkOnTheWay,
        info.FileName, base.BlockingLink());
  if (info.IsDirectory) return;
  TFolderHandle &dir = segments.isEmpty() ? base : folder;
  const int dirFd = dir.Descriptor();

  const QByteArray leafName = QFile::encodeName(leaf);
  if (Options.OverwriteMode == omNever) {
    struct stat st;
    if (::fstatat(dirFd, leafName.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      doneBytes += info.UncompressedSize;
      return;
    }
  }

  zip_file_t *zf = zip_fopen_index(za, zip_uint64_t(index), 0);
  if (!zf) FArchive->RaiseReadFailure();
  if (!zf)
    Fail(QStringLiteral("The archive entry \"%1\" cannot be read: %2")
             .arg(info.FileName, QString::fromUtf8(zip_strerror(za))));
  struct ZipFileCloser {
    zip_file_t *f;
    ~ZipFileCloser() { zip_fclose(f); }
  } closer{zf};

  // The entry is written to a temporary name beside its target and renamed over it only when complete and
  // its checksum matched: a damaged entry never leaves a half-written file behind.
  // Its name is the component's own and never longer than a few bytes, so that any name the file system
  // takes for the file can be written.
  const QString tempLeaf = NewTemporaryName();
  const QByteArray tempName = QFile::encodeName(tempLeaf);
  TFd out(::openat(dirFd, tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   EntryMode(za, zip_uint64_t(index), false)));
  if (out.Get() < 0)
    Fail(QStringLiteral("The file \"%1\" cannot be written: %2").arg(info.FileName, OsErrorText(errno)));
  auto discard = [&](const QString &text, EZipForgeError::TFault fault = EZipForgeError::zfOther) {
    out.Reset();
    ::unlinkat(dirFd, tempName.constData(), 0);
    throw EZipForgeError(text, fault, info.FileName, QString(), info.UncompressedSize);
  };

  char buffer[kChunk];
  int64_t written = 0;
  int64_t sentOn = 0;  // the bytes handed on to the disk (kWriteBehind)
  bool writeBehind = Options.FlushBuffers;
  for (;;) {
    // Never more than one byte past the declared size is asked for: data that runs past it is refused
    // before any of the excess reaches the disk.
    const int64_t allowed = info.UncompressedSize - written;
    const zip_int64_t n = zip_fread(zf, buffer, zip_uint64_t(std::min<int64_t>(kChunk, allowed + 1)));
    if (n < 0 && FArchive->Reader && FArchive->Reader->Failure) {
      out.Reset();
      ::unlinkat(dirFd, tempName.constData(), 0);
      FArchive->RaiseReadFailure();
    }
    if (n < 0) {
      const zip_error_t *err = zip_file_get_error(zf);
      const int code = zip_error_code_zip(err);
      if (code == ZIP_ER_CRC && ExtractCorruptedFiles) break;
      discard(
          QStringLiteral("The archive entry \"%1\" is damaged: %2").arg(info.FileName, ZipErrorText(code)));
    }
    if (n == 0) break;
    if (n > allowed)
      discard(QStringLiteral("The archive entry \"%1\" holds more data than its declared size of %2 bytes.")
                  .arg(info.FileName)
                  .arg(info.UncompressedSize),
              EZipForgeError::zfSizeExceeded);
    for (zip_int64_t off = 0; off < n;) {
      const ssize_t w = ::write(out.Get(), buffer + off, size_t(n - off));
      if (w < 0) {
        if (errno == EINTR) continue;
        discard(
            QStringLiteral("The file \"%1\" cannot be written: %2").arg(info.FileName, OsErrorText(errno)));
      }
      off += w;
    }
    written += n;
    if (writeBehind && written - sentOn >= kWriteBehind) {
      // Only starts the writing, without waiting for it; the flush below tells whether the bytes reached
      // the disk. Where the file system cannot start it, the flush does it all as before.
      writeBehind = ::sync_file_range(out.Get(), sentOn, written - sentOn, SYNC_FILE_RANGE_WRITE) == 0;
      sentOn = written;
    }
    doneBytes += n;
    ReportProgress(doneBytes, totalBytes);
  }
  if (written != info.UncompressedSize && !ExtractCorruptedFiles)
    discard(QStringLiteral("The archive entry \"%1\" is damaged: %2 of %3 bytes.")
                .arg(info.FileName)
                .arg(written)
                .arg(info.UncompressedSize));
  if (info.HasModified) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(info.ModifiedSeconds), 0}};
    ::futimens(out.Get(), times);
  }
  // The file itself is durable before it takes its name; its folder entry follows with FlushFolders.
  if (Options.FlushBuffers && Options.DeferFolderFlush) {
    const int dirCopy = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (dirCopy < 0)
      discard(QStringLiteral("The file \"%1\" cannot be written: %2").arg(info.FileName, OsErrorText(errno)));
    if (!FFinisher) FFinisher = std::make_unique<Finisher>();
    FPendingFolders[FBaseDir].insert(folderName);
    if (Options.StageFiles) FStaged.append({FBaseDir, StagedName(folderName, tempLeaf), relative});
    FFinisher->Add({out.Release(), dirCopy, tempName, Options.StageFiles ? QByteArray() : leafName,
                    info.FileName, FBaseDir + QLatin1Char('/') + relative});
    return;
  }
  if (Options.FlushBuffers && ::fsync(out.Get()) != 0)
    discard(QStringLiteral("The file \"%1\" cannot be written: %2").arg(info.FileName, OsErrorText(errno)));
  out.Reset();
  if (Options.StageFiles) {
    FStaged.append({FBaseDir, StagedName(folderName, tempLeaf), relative});
    if (Options.FlushBuffers) FPendingFolders[FBaseDir].insert(folderName);
    return;
  }
  if (::renameat(dirFd, tempName.constData(), dirFd, leafName.constData()) != 0) {
    const int err = errno;
    ::unlinkat(dirFd, tempName.constData(), 0);
    Fail(QStringLiteral("The file \"%1\" cannot be replaced: %2").arg(info.FileName, OsErrorText(err)));
  }
  if (Options.FlushBuffers) FPendingFolders[FBaseDir].insert(folderName);
}

void TZipForge::AddFile(const QString &sourcePath, const QString &entryName) {
  if (!FArchive || !FArchive->Created) Fail(QStringLiteral("No archive is open for adding files."));
  const QFileInfo path(sourcePath);
  TFolderHandle folder;
  if (!folder.Open(path.path())) Fail(folder.ErrorText());
  AddFile(folder, path.fileName(), entryName);
}

void TZipForge::AddFile(TFolderHandle &folder, const QString &fileName, const QString &entryName,
                        TFileEntryInfo *opened, bool listedRegular) {
  if (!FArchive || !FArchive->Created) Fail(QStringLiteral("No archive is open for adding files."));
  const QString name = CheckEntryName(entryName);
  zip_t *za = FArchive->Zip;
  TFileEntryInfo info;
  TFd fd(folder.OpenRegularFile(fileName, info, listedRegular));
  if (fd.Get() < 0)
    throw EZipForgeError(
        folder.ErrorText(),
        folder.BlockingLink().isEmpty() ? EZipForgeError::zfOther : EZipForgeError::zfLinkOnTheWay, fileName,
        folder.BlockingLink());
  const QString shown = folder.Path() + QLatin1Char('/') + fileName;
  // The opened file itself is what is read: whatever takes its name afterwards is not.
  auto *file = new TFileSource(fd.Release(), info, shown, FArchive->FileChanged);
  // A small file is read now, so that its bytes show whether deflating them is worth it.
  bool store = CompressionLevel == TZipCompressionLevel::clNone;
  if (!store && info.Size <= kReadWholeBytes && file->ReadWhole())
    store = WouldNotShrink(file->Bytes(), file->Size());
  else if (!store && info.Size > kReadWholeBytes)
    store = SamplesWouldNotShrink(*file);
  zip_source_t *src = zip_source_function(za, &TFileSource::Callback, file);
  if (!src) {
    delete file;
    Fail(QStringLiteral("The file \"%1\" cannot be added: %2")
             .arg(shown, QString::fromUtf8(zip_strerror(za))));
  }
  const QByteArray utf8 = name.toUtf8();
  bool ascii = true;
  for (char c : utf8) ascii = ascii && (static_cast<unsigned char>(c) < 0x80);
  const zip_int64_t idx = zip_file_add(za, utf8.constData(), src,
                                       ZIP_FL_OVERWRITE | (ascii ? ZIP_FL_ENC_GUESS : ZIP_FL_ENC_UTF_8));
  if (idx < 0) {
    zip_source_free(src);
    Fail(QStringLiteral("The file \"%1\" cannot be added: %2")
             .arg(shown, QString::fromUtf8(zip_strerror(za))));
  }
  const zip_uint32_t level = CompressionLevel == TZipCompressionLevel::clFastest ? 1
                             : CompressionLevel == TZipCompressionLevel::clMax   ? 9
                                                                                 : 6;
  zip_set_file_compression(za, zip_uint64_t(idx), store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, store ? 0 : level);
  zip_file_set_mtime(za, zip_uint64_t(idx), info.ModifiedSeconds, 0);
  const zip_uint32_t mode = (info.Mode & S_IXUSR) ? 0100755 : 0100644;
  zip_file_set_external_attributes(za, zip_uint64_t(idx), 0, ZIP_OPSYS_UNIX, mode << 16);
  if (opened) *opened = info;
}

QString TZipForge::StoreFile(const QString &fileName) {
  QString entryName = fileName;
  bool accept = true;
  if (OnStoreFile) OnStoreFile(this, entryName, accept);
  if (!accept) return QString();
  AddFile(QDir(FBaseDir).filePath(fileName), entryName);
  return entryName;
}

QString TZipForge::AddFileFromBaseDir(const QString &fileName) {
  if (!FArchive || !FArchive->Created) Fail(QStringLiteral("No archive is open for adding files."));
  // One plain name inside BaseDir: a folder part could reach a file outside it.
  if (fileName.isEmpty() || fileName.contains(QLatin1Char('/')) || fileName.contains(QChar(0)) ||
      fileName == QLatin1String(".") || fileName == QLatin1String(".."))
    Fail(QStringLiteral("\"%1\" is not the name of a file in \"%2\".").arg(fileName, FBaseDir));
  return StoreFile(fileName);
}

int TZipForge::AddFiles(const QString &fileMask) {
  if (!FArchive || !FArchive->Created) Fail(QStringLiteral("No archive is open for adding files."));
  const QStringList names =
      QDir(FBaseDir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
  int added = 0;
  for (const QString &fileName : names)
    if (MatchesMask(fileName, fileMask) && !StoreFile(fileName).isEmpty()) ++added;
  return added;
}
