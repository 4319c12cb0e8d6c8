#include "Tools/StreamTools.h"

#include <QtEndian>

#include <cstring>
#include <limits>

#include "Tools/GenericTools.h"
#include "rtl/WinError.h"

namespace StreamTools {

namespace {

thread_local int32_t LastStreamError = S_OK;

// Fixed-size values travel in little-endian order; the variable only changes when all bytes arrived.
template <typename T>
bool ReadValue(TStream &stream, T &value) {
  T stored;
  if (stream.Read(&stored, sizeof(T)) != int64_t(sizeof(T))) return false;
  value = qFromLittleEndian(stored);
  return true;
}

template <typename T>
bool WriteValue(TStream &stream, T value) {
  const T stored = qToLittleEndian(value);
  return stream.Write(&stored, sizeof(T)) == int64_t(sizeof(T));
}

bool ReadLength(TStream &stream, int32_t &length) {
  return ReadValue(stream, length);
}

const struct {
  int32_t Code;
  const char *Text;
} kResultTexts[] = {
    {S_OK, "Operation successful."},
    {E_NOTIMPL, "Not implemented."},
    {static_cast<int32_t>(0x80004002), "No such interface supported."},
    {E_POINTER, "Pointer is not valid."},
    {static_cast<int32_t>(0x80004004), "Operation aborted."},
    {E_FAIL, "Unspecified failure."},
    {static_cast<int32_t>(0x8000FFFF), "Unexpected failure."},
    {E_ACCESSDENIED, "General access denied error."},
    {static_cast<int32_t>(0x80070006), "Handle is not valid."},
    {E_OUTOFMEMORY, "Failed to allocate necessary memory."},
    {E_INVALIDARG, "One or more arguments are not valid."},
};

uint16_t FileModeOf(uint32_t mode) {
  if (mode & STGM_CREATE) return fmCreate;
  const uint16_t share = static_cast<uint16_t>(mode & 0x70);  // the share bits have the same values
  switch (mode & 0x3) {
    case STGM_WRITE:
      return fmOpenWrite | share;
    case STGM_READWRITE:
      return fmOpenReadWrite | share;
    default:
      return fmOpenRead | share;
  }
}

}  // namespace

bool ReadBool(TStream &stream, bool &value) {
  uint8_t stored = 0;
  if (!ReadValue(stream, stored)) return false;
  value = stored != 0;
  return true;
}
bool ReadInt8(TStream &stream, int8_t &value) {
  return ReadValue(stream, value);
}
bool ReadUInt8(TStream &stream, uint8_t &value) {
  return ReadValue(stream, value);
}
bool ReadInt16(TStream &stream, int16_t &value) {
  return ReadValue(stream, value);
}
bool ReadUInt16(TStream &stream, uint16_t &value) {
  return ReadValue(stream, value);
}
bool ReadInt32(TStream &stream, int32_t &value) {
  return ReadValue(stream, value);
}
bool ReadUInt32(TStream &stream, uint32_t &value) {
  return ReadValue(stream, value);
}
bool ReadInt64(TStream &stream, int64_t &value) {
  return ReadValue(stream, value);
}
bool ReadUInt64(TStream &stream, uint64_t &value) {
  return ReadValue(stream, value);
}
bool ReadFloat(TStream &stream, float &value) {
  return ReadValue(stream, value);
}
bool ReadDouble(TStream &stream, double &value) {
  return ReadValue(stream, value);
}

bool ReadGuid(TStream &stream, QUuid &value) {
  char bytes[16];
  if (stream.Read(bytes, sizeof bytes) != int64_t(sizeof bytes)) return false;
  const auto *b = reinterpret_cast<const uchar *>(bytes);
  value = QUuid(qFromLittleEndian<uint32_t>(bytes), qFromLittleEndian<uint16_t>(bytes + 4),
                qFromLittleEndian<uint16_t>(bytes + 6), b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return true;
}

bool WriteBool(TStream &stream, bool value) {
  return WriteValue<uint8_t>(stream, value ? 1 : 0);
}
bool WriteInt8(TStream &stream, int8_t value) {
  return WriteValue(stream, value);
}
bool WriteUInt8(TStream &stream, uint8_t value) {
  return WriteValue(stream, value);
}
bool WriteInt16(TStream &stream, int16_t value) {
  return WriteValue(stream, value);
}
bool WriteUInt16(TStream &stream, uint16_t value) {
  return WriteValue(stream, value);
}
bool WriteInt32(TStream &stream, int32_t value) {
  return WriteValue(stream, value);
}
bool WriteUInt32(TStream &stream, uint32_t value) {
  return WriteValue(stream, value);
}
bool WriteInt64(TStream &stream, int64_t value) {
  return WriteValue(stream, value);
}
bool WriteUInt64(TStream &stream, uint64_t value) {
  return WriteValue(stream, value);
}
bool WriteFloat(TStream &stream, float value) {
  return WriteValue(stream, value);
}
bool WriteDouble(TStream &stream, double value) {
  return WriteValue(stream, value);
}

bool WriteGuid(TStream &stream, QUuid value) {
  return WriteGuidRef(stream, value);
}

bool WriteGuidRef(TStream &stream, const QUuid &value) {
  char bytes[16];
  qToLittleEndian<uint32_t>(value.data1, bytes);
  qToLittleEndian<uint16_t>(value.data2, bytes + 4);
  qToLittleEndian<uint16_t>(value.data3, bytes + 6);
  std::memcpy(bytes + 8, value.data4, 8);
  return stream.Write(bytes, sizeof bytes) == int64_t(sizeof bytes);
}

bool ReadFloat2D(TStream &stream, GenericTools::TFloat2D &value) {
  GenericTools::TFloat2D read;
  if (!ReadFloat(stream, read.x) || !ReadFloat(stream, read.y)) return false;
  value = read;
  return true;
}

bool WriteFloat2D(TStream &stream, const GenericTools::TFloat2D &value) {
  return WriteFloat(stream, value.x) && WriteFloat(stream, value.y);
}

bool ReadFloat3D(TStream &stream, GenericTools::TFloat3D &value) {
  GenericTools::TFloat3D read;
  if (!ReadFloat(stream, read.x) || !ReadFloat(stream, read.y) || !ReadFloat(stream, read.z)) return false;
  value = read;
  return true;
}

bool WriteFloat3D(TStream &stream, const GenericTools::TFloat3D &value) {
  return WriteFloat(stream, value.x) && WriteFloat(stream, value.y) && WriteFloat(stream, value.z);
}

bool ReadAnsiText(TStream &stream, QByteArray &text) {
  int32_t length = 0;
  if (!ReadLength(stream, length)) return false;
  if (length < 1) {
    text.clear();
    return true;
  }
  if (length > stream.Remaining()) return false;
  QByteArray body(length, Qt::Uninitialized);
  if (stream.Read(body.data(), length) != length) return false;
  text = body;
  return true;
}

bool WriteAnsiText(TStream &stream, QByteArray text) {
  return WriteAnsiTextW(stream, text);
}

bool WriteAnsiTextW(TStream &stream, const QByteArray &text) {
  if (text.size() > std::numeric_limits<int32_t>::max()) return false;
  const int32_t length = static_cast<int32_t>(text.size());
  if (!WriteValue(stream, length)) return false;
  return length == 0 || stream.Write(text.constData(), length) == length;
}

bool ReadUtf8Text(TStream &stream, QString &text) {
  QByteArray bytes;
  if (!ReadAnsiText(stream, bytes)) return false;
  text = GenericTools::Utf8ToUnicode(bytes);
  return true;
}

bool WriteUtf8Text(TStream &stream, QString text) {
  return WriteUtf8TextW(stream, text);
}

bool WriteUtf8TextW(TStream &stream, const QString &text) {
  return WriteAnsiTextW(stream, GenericTools::UnicodeToUtf8(text));
}

bool ReadDigitDateTime(TStream &stream, TDateTime &value, int *mode) {
  QByteArray digits;
  if (!ReadAnsiText(stream, digits)) return false;
  value = GenericTools::DigitsToDateTime(digits, value, mode);
  return true;
}

bool WriteDigitDateTime(TStream &stream, TDateTime value, int mode) {
  return WriteDigitDateTimeW(stream, value, mode);
}

bool WriteDigitDateTimeW(TStream &stream, const TDateTime &value, int mode) {
  return WriteAnsiTextW(stream, GenericTools::DateTimeToDigits(value, mode));
}

bool ReadBlob(TStream &stream, TStream &target) {
  int32_t length = 0;
  if (!ReadLength(stream, length)) return false;
  if (length < 1) return true;
  if (length > stream.Remaining()) return false;
  return target.CopyFrom(stream, length) == length;
}

bool WriteBlob(TStream &stream, TStream &source) {
  const int64_t size = source.Size();
  if (size < 0 || size > std::numeric_limits<int32_t>::max() || source.Remaining() < size) return false;
  if (!WriteValue(stream, static_cast<int32_t>(size))) return false;
  return size == 0 || stream.CopyFrom(source, size) == size;
}

int32_t HResultFromWin32(int32_t code) {
  return code <= 0 ? code : static_cast<int32_t>(0x80070000u | (static_cast<uint32_t>(code) & 0xFFFFu));
}

int32_t GetLastStreamError() {
  return LastStreamError;
}

QString HResultToText(int32_t result) {
  QString text;
  for (const auto &entry : kResultTexts)
    if (entry.Code == result) text = QString::fromLatin1(entry.Text);
  return text + QStringLiteral(" (") + QString::number(result) + QLatin1Char(')');
}

QString GetLastStreamErrorText() {
  return HResultToText(LastStreamError);
}

bool OpenFileIStream(const QString &fileName, std::unique_ptr<TStream> &stream, uint32_t mode) {
  try {
    stream = std::make_unique<TFileStream>(fileName, FileModeOf(mode));
    LastStreamError = S_OK;
  } catch (const EFileStreamError &) {
    const int32_t code = GetLastError();
    LastStreamError = code > 0 ? HResultFromWin32(code) : E_FAIL;
  }
  return LastStreamError == S_OK;
}

bool ReleaseIStream(std::unique_ptr<TStream> &stream) {
  LastStreamError = S_OK;
  stream.reset();
  return true;
}

// Only a stream actually held is released, so that the reason of a failed opening stays readable.
TIStream::~TIStream() {
  if (FOwnedStream) ReleaseIStream(FOwnedStream);
}

TStream &TIStream::Target() {
  if (!FStream) throw EStreamError(HResultToText(E_POINTER));
  return *FStream;
}

int64_t TIStream::Read(void *buffer, int64_t count) {
  return Target().Read(buffer, count);
}
int64_t TIStream::Write(const void *buffer, int64_t count) {
  return Target().Write(buffer, count);
}
int64_t TIStream::Seek(int64_t offset, TSeekOrigin origin) {
  return Target().Seek(offset, origin);
}
int64_t TIStream::Size() {
  return Target().Size();
}
void TIStream::SetSize(int64_t size) {
  Target().SetSize(size);
}

TIFileStream::TIFileStream(const QString &fileName, uint32_t mode) : FFileName(fileName) {
  if (!OpenFileIStream(fileName, FOwnedStream, mode))
    throw EFOpenError(QStringLiteral("File ") + fileName + QStringLiteral(" can not be opened.\r\n") +
                      GetLastStreamErrorText());
  FStream = FOwnedStream.get();
}

TIResourceStream::TIResourceStream(quintptr instance, const QString &resourceName,
                                   const QString &resourceType)
    : FResourceName(resourceName), FResourceType(resourceType) {
  Q_UNUSED(instance);  // built-in resources belong to the program
  std::unique_ptr<TResourceStream> resource;
  try {
    resource = std::make_unique<TResourceStream>(resourceName);
  } catch (const EResNotFound &) {
    throw EResNotFound(QStringLiteral("Resource ") + resourceName + QStringLiteral(" can not be found."));
  }
  if (resource->Size() == 0)
    throw EResNotFound(QStringLiteral("Size of resource ") + resourceName +
                       QStringLiteral(" can not be determined."));
  FOwnedStream = std::move(resource);
  FStream = FOwnedStream.get();
  LastStreamError = S_OK;
}

int64_t TIResourceStream::Write(const void *, int64_t) {
  throw EStreamError(QStringLiteral("Can not write in read-only resource stream."));
}

void TIResourceStream::SetSize(int64_t) {
  throw EStreamError(QStringLiteral("Can not write in read-only resource stream."));
}

}  // namespace StreamTools
