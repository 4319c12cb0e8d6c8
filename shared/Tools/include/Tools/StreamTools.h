// Typed values on byte streams: fixed-size little-endian primitives, length-prefixed texts and blobs,
// each reporting success as a bool that is true only when exactly the expected bytes moved. Lengths read
// from a stream are checked against the bytes that remain before anything is allocated. Also the stream
// wrappers over files and built-in resources, with a per-thread last stream error (an HRESULT).
#pragma once

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <memory>

#include "Tools/GenericTools.h"
#include "rtl/Classes.h"
#include "rtl/DateUtils.h"

namespace StreamTools {

bool ReadBool(TStream &stream, bool &value);
bool ReadInt8(TStream &stream, int8_t &value);
bool ReadUInt8(TStream &stream, uint8_t &value);
bool ReadInt16(TStream &stream, int16_t &value);
bool ReadUInt16(TStream &stream, uint16_t &value);
bool ReadInt32(TStream &stream, int32_t &value);
bool ReadUInt32(TStream &stream, uint32_t &value);
bool ReadInt64(TStream &stream, int64_t &value);
bool ReadUInt64(TStream &stream, uint64_t &value);
bool ReadFloat(TStream &stream, float &value);
bool ReadDouble(TStream &stream, double &value);
// Data1 (32 bits), Data2 and Data3 (16 bits each), little-endian, then the 8 bytes of Data4.
bool ReadGuid(TStream &stream, QUuid &value);

bool WriteBool(TStream &stream, bool value);
bool WriteInt8(TStream &stream, int8_t value);
bool WriteUInt8(TStream &stream, uint8_t value);
bool WriteInt16(TStream &stream, int16_t value);
bool WriteUInt16(TStream &stream, uint16_t value);
bool WriteInt32(TStream &stream, int32_t value);
bool WriteUInt32(TStream &stream, uint32_t value);
bool WriteInt64(TStream &stream, int64_t value);
bool WriteUInt64(TStream &stream, uint64_t value);
bool WriteFloat(TStream &stream, float value);
bool WriteDouble(TStream &stream, double value);
bool WriteGuid(TStream &stream, QUuid value);
bool WriteGuidRef(TStream &stream, const QUuid &value);

// Two or three singles in member order; the value only changes when all of them were read.
bool ReadFloat2D(TStream &stream, GenericTools::TFloat2D &value);
bool WriteFloat2D(TStream &stream, const GenericTools::TFloat2D &value);
bool ReadFloat3D(TStream &stream, GenericTools::TFloat3D &value);
bool WriteFloat3D(TStream &stream, const GenericTools::TFloat3D &value);

// A signed 32-bit length, then that many bytes. A length below 1 reads as the empty text. A length beyond
// the bytes that remain, or a short body, is a failure and leaves the text unchanged.
bool ReadAnsiText(TStream &stream, QByteArray &text);
bool WriteAnsiText(TStream &stream, QByteArray text);
bool WriteAnsiTextW(TStream &stream, const QByteArray &text);
// The same with the UTF-8 bytes of a text.
bool ReadUtf8Text(TStream &stream, QString &text);
bool WriteUtf8Text(TStream &stream, QString text);
bool WriteUtf8TextW(TStream &stream, const QString &text);

// A date-time as its digit text (mode 1..5) with a length prefix. Reading takes the previous value as the
// default for a text of no known length and reports the mode recognised; digits that form no valid date
// or time raise EConvertError.
bool ReadDigitDateTime(TStream &stream, TDateTime &value, int *mode = nullptr);
bool WriteDigitDateTime(TStream &stream, TDateTime value, int mode);
bool WriteDigitDateTimeW(TStream &stream, const TDateTime &value, int mode);

// A signed 32-bit length, then that many raw bytes, copied into the target at its position. A length
// beyond the bytes that remain is a failure before anything is copied.
bool ReadBlob(TStream &stream, TStream &target);
// Writes the source's size and its bytes from the source's position; a source that cannot give all of
// them from there (not at its start, or larger than a 32-bit length) is a failure before anything is
// written.
bool WriteBlob(TStream &stream, TStream &source);

// HRESULT values of the stream wrappers.
constexpr int32_t S_OK = 0;
constexpr int32_t E_NOTIMPL = static_cast<int32_t>(0x80004001);
constexpr int32_t E_POINTER = static_cast<int32_t>(0x80004003);
constexpr int32_t E_FAIL = static_cast<int32_t>(0x80004005);
constexpr int32_t E_ACCESSDENIED = static_cast<int32_t>(0x80070005);
constexpr int32_t E_OUTOFMEMORY = static_cast<int32_t>(0x8007000E);
constexpr int32_t E_INVALIDARG = static_cast<int32_t>(0x80070057);
// The HRESULT of a Windows error code.
int32_t HResultFromWin32(int32_t code);

// STGM open-mode flags of OpenFileIStream and TIFileStream.
constexpr uint32_t STGM_READ = 0x0;
constexpr uint32_t STGM_WRITE = 0x1;
constexpr uint32_t STGM_READWRITE = 0x2;
constexpr uint32_t STGM_SHARE_DENY_WRITE = 0x20;
constexpr uint32_t STGM_CREATE = 0x1000;

int32_t GetLastStreamError();
// The text of an HRESULT followed by " (" the signed decimal code ")"; unknown codes have only the suffix.
QString HResultToText(int32_t result);
QString GetLastStreamErrorText();
// Opens a stream on a file; the HRESULT goes to the last stream error. True when it is S_OK.
bool OpenFileIStream(const QString &fileName, std::unique_ptr<TStream> &stream, uint32_t mode);
// Frees the stream and clears the reference; the last stream error becomes S_OK.
bool ReleaseIStream(std::unique_ptr<TStream> &stream);

// A stream that passes every operation to another stream: given one it only uses it, created without one
// it owns the stream its descendant opens.
class TIStream : public TStream {
 public:
  explicit TIStream(TStream *stream = nullptr) : FStream(stream) {}
  ~TIStream() override;

  int64_t Read(void *buffer, int64_t count) override;
  int64_t Write(const void *buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override;
  void SetSize(int64_t size) override;

 protected:
  TStream &Target();
  TStream *FStream;
  std::unique_ptr<TStream> FOwnedStream;
};

// A stream on a file; failing to open raises EFOpenError "File <name> can not be opened." with the reason.
class TIFileStream : public TIStream {
 public:
  TIFileStream(const QString &fileName, uint32_t mode);
  const QString &FileName() const { return FFileName; }

 private:
  QString FFileName;
};

// A read-only stream over a copy of a built-in resource, found by its name; the module and the resource
// type have no part in finding it. Missing or empty resources raise EResNotFound; writing raises.
class TIResourceStream : public TIStream {
 public:
  TIResourceStream(quintptr instance, const QString &resourceName, const QString &resourceType);
  int64_t Write(const void *buffer, int64_t count) override;
  void SetSize(int64_t size) override;

 private:
  QString FResourceName;
  QString FResourceType;
};

}  // namespace StreamTools
