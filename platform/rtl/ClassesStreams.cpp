// The streams: memory, string, file and resource streams on TStream.
#include "rtl/Classes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <QResource>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "rtl/WinError.h"

// ---- TStream ----

namespace {
constexpr int64_t kCopyBlockSize = 61440;
// Beyond any memory this program has; a larger size comes from a bad seek or length, not from real data.
constexpr int64_t kMaxMemoryStreamSize = int64_t(1) << 40;

[[noreturn]] void RaiseReadError() {
  throw EReadError(QStringLiteral("Stream read error"));
}
[[noreturn]] void RaiseWriteError() {
  throw EWriteError(QStringLiteral("Stream write error"));
}
[[noreturn]] void RaiseSeekError(int64_t position) {
  throw EStreamError(QStringLiteral("Invalid stream position %1").arg(position));
}
}  // namespace

int64_t TStream::Size() {
  const int64_t position = Seek(0, soCurrent);
  const int64_t size = Seek(0, soEnd);
  Seek(position, soBeginning);
  return size;
}

void TStream::SetSize(int64_t) {
  throw EStreamError(QStringLiteral("Stream size cannot be changed"));
}

int64_t TStream::Remaining() {
  return std::max<int64_t>(0, Size() - Position());
}

void TStream::ReadBuffer(void *buffer, int64_t count) {
  if (count < 0) RaiseReadError();
  if (count > 0 && Read(buffer, count) != count) RaiseReadError();
}

void TStream::WriteBuffer(const void *buffer, int64_t count) {
  if (count < 0) RaiseWriteError();
  if (count > 0 && Write(buffer, count) != count) RaiseWriteError();
}

QByteArray TStream::ReadBytes(int64_t count) {
  if (count < 0 || count > Remaining()) RaiseReadError();
  QByteArray bytes(count, Qt::Uninitialized);
  ReadBuffer(bytes.data(), count);
  return bytes;
}

QByteArray TStream::ReadPiece(int64_t count) {
  if (count < 0) RaiseReadError();
  QByteArray bytes(std::min(count, Remaining()), Qt::Uninitialized);
  bytes.truncate(qsizetype(bytes.isEmpty() ? 0 : Read(bytes.data(), bytes.size())));
  return bytes;
}

int64_t TStream::CopyFrom(TStream &source, int64_t count) {
  if (count < 0) RaiseReadError();
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  } else if (count > source.Remaining()) {
    RaiseReadError();  // before anything is written
  }
  QByteArray buffer(std::min(count, kCopyBlockSize), Qt::Uninitialized);
  for (int64_t left = count; left > 0;) {
    const int64_t n = std::min(left, kCopyBlockSize);
    source.ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.constData(), n);
    left -= n;
  }
  return count;
}

// ---- TMemoryStream ----

namespace {
// Grows or shrinks the array to size; the new bytes up to zeroEnd read as zeros. A write leaves the part it
// is about to fill unzeroed: clearing a large piece only to copy over it doubles the cost of filling it.
void Resize(QByteArray &data, int64_t size, int64_t zeroEnd) {
  if (size < 0 || size > kMaxMemoryStreamSize)
    throw EOutOfMemory(QStringLiteral("Out of memory while expanding memory stream"));
  const qsizetype old = data.size();
  try {
    data.resize(qsizetype(size));
  } catch (const std::bad_alloc &) {
    throw EOutOfMemory(QStringLiteral("Out of memory while expanding memory stream"));
  }
  const int64_t end = std::min(size, zeroEnd);
  if (end > old) std::memset(data.data() + old, 0, size_t(end - old));
}
}  // namespace

int64_t TMemoryStream::Read(void *buffer, int64_t count) {
  if (count <= 0 || FPosition >= FData.size()) return 0;
  const int64_t n = std::min<int64_t>(count, FData.size() - FPosition);
  std::memcpy(buffer, FData.constData() + FPosition, size_t(n));
  FPosition += n;
  return n;
}

int64_t TMemoryStream::Write(const void *buffer, int64_t count) {
  if (count <= 0) return 0;
  if (count > kMaxMemoryStreamSize || FPosition > kMaxMemoryStreamSize - count)
    throw EOutOfMemory(QStringLiteral("Out of memory while expanding memory stream"));
  if (FPosition + count > FData.size()) Resize(FData, FPosition + count, FPosition);
  std::memcpy(FData.data() + FPosition, buffer, size_t(count));
  FPosition += count;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? FPosition : FData.size();
  int64_t position;
  if (__builtin_add_overflow(base, offset, &position) || position < 0) RaiseSeekError(offset);
  FPosition = position;
  return FPosition;
}

void TMemoryStream::SetSize(int64_t size) {
  Resize(FData, size, size);
  if (FPosition > size) FPosition = size;
}

void TMemoryStream::SetCapacity(int64_t capacity) {
  if (capacity <= FData.capacity()) return;
  if (capacity > kMaxMemoryStreamSize)
    throw EOutOfMemory(QStringLiteral("Out of memory while expanding memory stream"));
  try {
    FData.reserve(qsizetype(capacity));
  } catch (const std::bad_alloc &) {
    throw EOutOfMemory(QStringLiteral("Out of memory while expanding memory stream"));
  }
}

void TMemoryStream::Clear() {
  FData.clear();
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream &stream) {
  stream.SetPosition(0);
  FData = stream.ReadBytes(stream.Size());
  FPosition = 0;
}

void TMemoryStream::LoadFromFile(const QString &fileName) {
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

void TMemoryStream::SaveToStream(TStream &stream) {
  stream.WriteBytes(FData);
}

void TMemoryStream::SaveToFile(const QString &fileName) {
  TFileStream file(fileName, fmCreate);
  SaveToStream(file);
}

// ---- TStringStream ----

TStringStream::TStringStream(const QString &text, TEncoding encoding)
    : TBytesStream(EncodeText(text, encoding)), FEncoding(encoding) {}

QString TStringStream::ReadString(int64_t count) {
  return DecodeText(ReadBytes(std::clamp<int64_t>(count, 0, Remaining())), FEncoding);
}

// ---- TFileStream ----

TFileStream::TFileStream(const QString &fileName, uint16_t mode) : FFileName(fileName) {
  const bool create = (mode & 0xFF00) == fmCreate;
  int flags = O_CLOEXEC;
  if (create)
    flags |= O_RDWR | O_CREAT | O_TRUNC;
  else
    flags |= (mode & 3) == fmOpenWrite ? O_WRONLY : (mode & 3) == fmOpenReadWrite ? O_RDWR : O_RDONLY;
  int err = 0;
  if (fileName.isEmpty()) {
    err = ENOENT;
  } else {
    do FHandle = ::open(EncodeFileName(fileName).constData(), flags, 0666);
    while (FHandle < 0 && errno == EINTR);
    if (FHandle < 0) {
      err = errno;
    } else {
      struct stat st;
      if (::fstat(FHandle, &st) == 0 && S_ISDIR(st.st_mode)) err = EISDIR;  // a folder is no file
    }
  }
  if (err == 0) return;
  if (FHandle >= 0) ::close(FHandle);
  FHandle = -1;
  const int32_t code = ErrnoToWinError(err);
  SetLastError(code);
  const QString text = SysErrorMessage(code);
  if (create) throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, text));
  throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, text));
}

TFileStream::~TFileStream() {
  if (FHandle >= 0) ::close(FHandle);
}

int64_t TFileStream::Read(void *buffer, int64_t count) {
  int64_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(FHandle, static_cast<char *>(buffer) + done, size_t(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) SetLastErrorFromErrno();
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t TFileStream::Write(const void *buffer, int64_t count) {
  int64_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(FHandle, static_cast<const char *>(buffer) + done, size_t(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) SetLastErrorFromErrno();
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
  const off_t position = ::lseek(FHandle, offset, whence);
  if (position < 0) {
    SetLastErrorFromErrno();
    RaiseSeekError(offset);
  }
  return position;
}

int64_t TFileStream::Size() {
  struct stat st;
  if (::fstat(FHandle, &st) != 0) {
    SetLastErrorFromErrno();
    RaiseLastOSError();
  }
  return st.st_size;
}

void TFileStream::SetSize(int64_t size) {
  if (size < 0) RaiseSeekError(size);
  const int64_t position = Position();
  if (::ftruncate(FHandle, size) != 0) {
    SetLastErrorFromErrno();
    RaiseLastOSError();
  }
  if (position > size) SetPosition(size);
}

bool TFileStream::FlushToDisk() {
  if (::fsync(FHandle) == 0) return true;
  SetLastErrorFromErrno();
  return false;
}

// ---- TResourceStream ----

TResourceStream::TResourceStream(const QString &resourceName) {
  const QString path = resourceName.startsWith(u':') ? resourceName : QStringLiteral(":/res/") + resourceName;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    // A resource that is there but cannot be read (its compressed data is broken) is damaged, not missing.
    if (QResource(path).isValid())
      throw EReadError(QStringLiteral("Resource %1 is damaged").arg(resourceName));
    throw EResNotFound(QStringLiteral("Resource %1 not found").arg(resourceName));
  }
  FData = file.readAll();
}

int64_t TResourceStream::Write(const void *, int64_t) {
  throw EStreamError(QStringLiteral("Can't write to a read-only resource stream"));
}

void TResourceStream::SetSize(int64_t) {
  throw EStreamError(QStringLiteral("Can't write to a read-only resource stream"));
}
