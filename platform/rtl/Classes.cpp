#include "Classes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <QResource>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "Cp1252.h"
#include "WinError.h"

// ---- Encodings ----

namespace {

QByteArray EncodeUtf16(const QString &text, bool bigEndian) {
  QByteArray bytes(text.size() * 2, Qt::Uninitialized);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    bytes[2 * i + (bigEndian ? 1 : 0)] = char(c & 0xFF);
    bytes[2 * i + (bigEndian ? 0 : 1)] = char(c >> 8);
  }
  return bytes;
}

QString DecodeUtf16(const QByteArray &bytes, bool bigEndian) {
  const qsizetype n = bytes.size() / 2;
  QString text(n, Qt::Uninitialized);
  for (qsizetype i = 0; i < n; ++i) {
    const auto lo = static_cast<unsigned char>(bytes[2 * i + (bigEndian ? 1 : 0)]);
    const auto hi = static_cast<unsigned char>(bytes[2 * i + (bigEndian ? 0 : 1)]);
    text[i] = QChar(char16_t(lo | (hi << 8)));
  }
  if (bytes.size() % 2) text.append(QChar::ReplacementCharacter);  // a cut-off last unit
  return text;
}

}  // namespace

QByteArray EncodeText(const QString &text, TEncoding encoding) {
  switch (encoding) {
    case TEncoding::ANSI:
      return UnicodeToCp1252(text);
    case TEncoding::UTF8:
      return text.toUtf8();
    case TEncoding::Unicode:
      return EncodeUtf16(text, false);
    case TEncoding::BigEndianUnicode:
      return EncodeUtf16(text, true);
  }
  return {};
}

QString DecodeText(const QByteArray &bytes, TEncoding encoding) {
  switch (encoding) {
    case TEncoding::ANSI:
      return Cp1252ToUnicode(bytes);
    case TEncoding::UTF8:
      return QString::fromUtf8(bytes);
    case TEncoding::Unicode:
      return DecodeUtf16(bytes, false);
    case TEncoding::BigEndianUnicode:
      return DecodeUtf16(bytes, true);
  }
  return {};
}

QByteArray EncodingPreamble(TEncoding encoding) {
  switch (encoding) {
    case TEncoding::ANSI:
      return {};
    case TEncoding::UTF8:
      return QByteArray("\xEF\xBB\xBF", 3);
    case TEncoding::Unicode:
      return QByteArray("\xFF\xFE", 2);
    case TEncoding::BigEndianUnicode:
      return QByteArray("\xFE\xFF", 2);
  }
  return {};
}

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
void ResizeZeroed(QByteArray &data, int64_t size) {
  if (size < 0 || size > kMaxMemoryStreamSize)
    throw EOutOfMemory(QStringLiteral("Out of memory while expanding memory stream"));
  const qsizetype old = data.size();
  try {
    data.resize(qsizetype(size));
  } catch (const std::bad_alloc &) {
    throw EOutOfMemory(QStringLiteral("Out of memory while expanding memory stream"));
  }
  if (size > old) std::memset(data.data() + old, 0, size_t(size - old));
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
  if (FPosition + count > FData.size()) ResizeZeroed(FData, FPosition + count);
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
  ResizeZeroed(FData, size);
  if (FPosition > size) FPosition = size;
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
  const off_t position = ::lseek(FHandle, off_t(offset), whence);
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
  if (::ftruncate(FHandle, off_t(size)) != 0) {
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
    if (QResource(path).isValid()) throw EReadError(QStringLiteral("Resource %1 is damaged").arg(resourceName));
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

// ---- TStrings ----

namespace {

const QString kListIndexError = QStringLiteral("List index out of bounds (%1)");
const QString kSortedListError = QStringLiteral("Operation not allowed on sorted list");
const QString kDuplicateString = QStringLiteral("String list does not allow duplicates");

// Runs `change` inside BeginUpdate/EndUpdate; EndUpdate also runs when `change` throws.
template <typename Change>
void Updating(TStrings &list, Change change) {
  list.BeginUpdate();
  try {
    change();
  } catch (...) {
    list.EndUpdate();
    throw;
  }
  list.EndUpdate();
}

bool IsBlank(QChar c) {
  return c.unicode() <= u' ';
}

// The quoted item starting at text[i] (the quote): doubled quotes become one, an unclosed item runs to the
// end. `i` ends behind the closing quote.
QString ExtractQuoted(const QString &text, qsizetype &i, QChar quote) {
  QString item;
  ++i;
  while (i < text.size()) {
    if (text[i] == quote) {
      if (i + 1 < text.size() && text[i + 1] == quote) {
        item += quote;
        i += 2;
        continue;
      }
      ++i;
      break;
    }
    item += text[i++];
  }
  return item;
}

}  // namespace

void TStrings::Error(const QString &format, int index) const {
  throw EStringListError(format.arg(index));
}

void TStrings::CheckIndex(int index, int count) const {
  if (index < 0 || index >= count) Error(kListIndexError, index);
}

void TStrings::Changing() {
  if (FUpdateCount == 0 && OnChanging) OnChanging(*this);
}

void TStrings::Changed() {
  if (FUpdateCount == 0 && OnChange) OnChange(*this);
}

void TStrings::BeginUpdate() {
  if (FUpdateCount == 0) Changing();
  ++FUpdateCount;
}

void TStrings::EndUpdate() {
  if (FUpdateCount == 0) return;
  if (--FUpdateCount == 0) Changed();
}

void TStrings::SetStrings(int index, const QString &text) {
  void *object = Objects(index);
  Updating(*this, [&] {
    Delete(index);
    InsertObject(index, text, object);
  });
}

void TStrings::InsertObject(int index, const QString &text, void *object) {
  Updating(*this, [&] {
    Insert(index, text);
    SetObjects(index, object);
  });
}

int TStrings::Add(const QString &text) {
  const int index = Count();
  Insert(index, text);
  return index;
}

int TStrings::AddObject(const QString &text, void *object) {
  int index = -1;
  Updating(*this, [&] {
    index = Add(text);
    SetObjects(index, object);
  });
  return index;
}

void TStrings::AddStrings(const TStrings &strings) {
  Updating(*this, [&] {
    for (int i = 0; i < strings.Count(); ++i) AddObject(strings.Strings(i), strings.Objects(i));
  });
}

void TStrings::AddStrings(const QStringList &strings) {
  Updating(*this, [&] {
    for (const QString &s : strings) Add(s);
  });
}

void TStrings::Assign(const TStrings &source) {
  if (&source == this) return;
  Updating(*this, [&] {
    Clear();
    FNameValueSeparator = source.FNameValueSeparator;
    FDelimiter = source.FDelimiter;
    FQuoteChar = source.FQuoteChar;
    FStrictDelimiter = source.FStrictDelimiter;
    AddStrings(source);
  });
}

void TStrings::Exchange(int index1, int index2) {
  Updating(*this, [&] {
    const QString text = Strings(index1);
    void *object = Objects(index1);
    SetStrings(index1, Strings(index2));
    SetObjects(index1, Objects(index2));
    SetStrings(index2, text);
    SetObjects(index2, object);
  });
}

void TStrings::Move(int curIndex, int newIndex) {
  if (curIndex == newIndex) return;
  CheckIndex(newIndex, Count());
  const QString text = Strings(curIndex);
  void *object = Objects(curIndex);
  // Insert first: when the list refuses the insert (a sorted list), nothing has been deleted yet.
  Updating(*this, [&] {
    if (newIndex > curIndex) {
      InsertObject(newIndex + 1, text, object);
      Delete(curIndex);
    } else {
      InsertObject(newIndex, text, object);
      Delete(curIndex + 1);
    }
  });
}

bool TStrings::Equals(const TStrings &other) const {
  if (Count() != other.Count()) return false;
  for (int i = 0; i < Count(); ++i)
    if (Strings(i) != other.Strings(i)) return false;
  return true;
}

QStringList TStrings::ToStringList() const {
  QStringList list;
  list.reserve(Count());
  for (int i = 0; i < Count(); ++i) list.append(Strings(i));
  return list;
}

int TStrings::CompareStrings(const QString &a, const QString &b) const {
  return AnsiCompareText(a, b);
}

int TStrings::IndexOf(const QString &text) const {
  for (int i = 0; i < Count(); ++i)
    if (CompareStrings(Strings(i), text) == 0) return i;
  return -1;
}

int TStrings::IndexOfObject(void *object) const {
  for (int i = 0; i < Count(); ++i)
    if (Objects(i) == object) return i;
  return -1;
}

QString TStrings::Names(int index) const {
  const QString s = Strings(index);
  const qsizetype p = s.indexOf(FNameValueSeparator);
  return p < 0 ? QString() : s.left(p);
}

int TStrings::IndexOfName(const QString &name) const {
  for (int i = 0; i < Count(); ++i) {
    const QString s = Strings(i);
    const qsizetype p = s.indexOf(FNameValueSeparator);
    if (p >= 0 && CompareStrings(s.left(p), name) == 0) return i;
  }
  return -1;
}

QString TStrings::ValueFromIndex(int index) const {
  if (index < 0) return QString();
  const QString s = Strings(index);
  const qsizetype p = s.indexOf(FNameValueSeparator);
  return p < 0 ? QString() : s.mid(p + 1);
}

QString TStrings::Values(const QString &name) const {
  return ValueFromIndex(IndexOfName(name));
}

void TStrings::SetValues(const QString &name, const QString &value) {
  const int index = IndexOfName(name);
  if (!value.isEmpty()) {
    const QString line = name + FNameValueSeparator + value;
    if (index < 0)
      Add(line);
    else
      SetStrings(index, line);
  } else if (index >= 0) {
    Delete(index);
  }
}

void TStrings::SetValueFromIndex(int index, const QString &value) {
  if (!value.isEmpty()) {
    if (index < 0) index = Add(QString());
    SetStrings(index, Names(index) + FNameValueSeparator + value);
  } else if (index >= 0) {
    Delete(index);
  }
}

QString TStrings::Text() const {
  QString text;
  for (int i = 0; i < Count(); ++i) text += Strings(i) + QStringLiteral("\r\n");
  return text;
}

void TStrings::SetText(const QString &text) {
  Updating(*this, [&] {
    Clear();
    qsizetype i = 0;
    while (i < text.size()) {
      const qsizetype start = i;
      while (i < text.size() && text[i] != u'\r' && text[i] != u'\n') ++i;
      Add(text.mid(start, i - start));
      if (i < text.size() && text[i] == u'\r') ++i;
      if (i < text.size() && text[i] == u'\n') ++i;
    }
  });
}

namespace {
// The separators of a delimited text.
struct TDelimiting {
  QChar delimiter, quote;
  bool strict;
};
const TDelimiting kCommaText{u',', u'"', false};

QString JoinDelimited(const TStrings &list, const TDelimiting &d) {
  if (list.Count() == 1 && list.Strings(0).isEmpty()) return QString(2, d.quote);
  QString result;
  for (int i = 0; i < list.Count(); ++i) {
    QString s = list.Strings(i);
    const bool quote = std::any_of(s.begin(), s.end(), [&d](QChar c) {
      return c == d.quote || c == d.delimiter || (!d.strict && IsBlank(c));
    });
    if (quote) s = AnsiQuotedStr(s, d.quote);
    if (i > 0) result += d.delimiter;
    result += s;
  }
  return result;
}

void SplitDelimited(TStrings &list, const QString &text, const TDelimiting &d) {
  Updating(list, [&] {
    list.Clear();
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto skipBlanks = [&] {
      if (!d.strict)
        while (i < n && IsBlank(text[i])) ++i;
    };
    skipBlanks();
    while (i < n) {
      if (text[i] == d.quote) {
        list.Add(ExtractQuoted(text, i, d.quote));
      } else {
        const qsizetype start = i;
        while (i < n && (d.strict || !IsBlank(text[i])) && text[i] != d.delimiter) ++i;
        list.Add(text.mid(start, i - start));
      }
      skipBlanks();
      if (i < n && text[i] == d.delimiter) {
        if (i + 1 == n) list.Add(QString());  // a closing delimiter ends with an empty item
        ++i;
        skipBlanks();
      }
    }
  });
}

}  // namespace

QString TStrings::DelimitedText() const {
  return JoinDelimited(*this, {FDelimiter, FQuoteChar, FStrictDelimiter});
}

void TStrings::SetDelimitedText(const QString &text) {
  SplitDelimited(*this, text, {FDelimiter, FQuoteChar, FStrictDelimiter});
}

QString TStrings::CommaText() const {
  return JoinDelimited(*this, kCommaText);
}

void TStrings::SetCommaText(const QString &text) {
  SplitDelimited(*this, text, kCommaText);
}

void TStrings::LoadFromBytes(const QByteArray &bytes, const TEncoding *encoding) {
  TEncoding found = encoding ? *encoding : TEncoding::ANSI;
  qsizetype skip = 0;
  if (encoding) {
    const QByteArray preamble = EncodingPreamble(*encoding);
    if (!preamble.isEmpty() && bytes.startsWith(preamble)) skip = preamble.size();
  } else {
    for (TEncoding candidate : {TEncoding::UTF8, TEncoding::Unicode, TEncoding::BigEndianUnicode}) {
      if (bytes.startsWith(EncodingPreamble(candidate))) {
        found = candidate;
        skip = EncodingPreamble(candidate).size();
        break;
      }
    }
  }
  const QString text = DecodeText(bytes.mid(skip), found);
  Updating(*this, [&] {
    SetText(text);
    FEncoding = found;
  });
}

void TStrings::LoadFromStream(TStream &stream) {
  LoadFromBytes(stream.ReadBytes(stream.Remaining()), nullptr);
}

void TStrings::LoadFromStream(TStream &stream, TEncoding encoding) {
  LoadFromBytes(stream.ReadBytes(stream.Remaining()), &encoding);
}

void TStrings::LoadFromFile(const QString &fileName) {
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

void TStrings::LoadFromFile(const QString &fileName, TEncoding encoding) {
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file, encoding);
}

void TStrings::SaveToStream(TStream &stream, TEncoding encoding) const {
  QByteArray bytes = FWriteBOM ? EncodingPreamble(encoding) : QByteArray();
  bytes += EncodeText(Text(), encoding);
  stream.WriteBytes(bytes);
}

void TStrings::SaveToFile(const QString &fileName, TEncoding encoding) const {
  TFileStream file(fileName, fmCreate);
  SaveToStream(file, encoding);
}

// ---- TStringList ----

QString TStringList::Strings(int index) const {
  CheckIndex(index, Count());
  return FItems[size_t(index)].text;
}

void TStringList::SetStrings(int index, const QString &text) {
  if (FSorted) Error(kSortedListError, 0);
  CheckIndex(index, Count());
  Changing();
  FItems[size_t(index)].text = text;
  Changed();
}

void *TStringList::Objects(int index) const {
  CheckIndex(index, Count());
  return FItems[size_t(index)].object;
}

void TStringList::SetObjects(int index, void *object) {
  CheckIndex(index, Count());
  Changing();
  FItems[size_t(index)].object = object;
  Changed();
}

void TStringList::Insert(int index, const QString &text) {
  InsertObject(index, text, nullptr);
}

void TStringList::InsertObject(int index, const QString &text, void *object) {
  if (FSorted) Error(kSortedListError, 0);
  if (index < 0 || index > Count()) Error(kListIndexError, index);
  InsertItem(index, text, object);
}

void TStringList::InsertItem(int index, const QString &text, void *object) {
  Changing();
  FItems.insert(FItems.begin() + index, TItem{text, object});
  Changed();
}

int TStringList::Add(const QString &text) {
  if (!FSorted) {
    InsertItem(Count(), text, nullptr);
    return Count() - 1;
  }
  int index;
  if (Find(text, index)) {
    if (FDuplicates == dupIgnore) return index;
    if (FDuplicates == dupError) throw EStringListError(kDuplicateString);
  }
  InsertItem(index, text, nullptr);
  return index;
}

void TStringList::Delete(int index) {
  CheckIndex(index, Count());
  Changing();
  FItems.erase(FItems.begin() + index);
  Changed();
}

void TStringList::Clear() {
  if (FItems.empty()) return;
  Changing();
  FItems.clear();
  Changed();
}

void TStringList::Exchange(int index1, int index2) {
  CheckIndex(index1, Count());
  CheckIndex(index2, Count());
  Changing();
  std::swap(FItems[size_t(index1)], FItems[size_t(index2)]);
  Changed();
}

int TStringList::CompareStrings(const QString &a, const QString &b) const {
  return FCaseSensitive ? AnsiCompareStr(a, b) : AnsiCompareText(a, b);
}

bool TStringList::Find(const QString &text, int &index) const {
  bool found = false;
  int low = 0, high = Count() - 1;
  while (low <= high) {
    const int mid = (low + high) / 2;
    const int c = CompareStrings(FItems[size_t(mid)].text, text);
    if (c < 0) {
      low = mid + 1;
    } else {
      high = mid - 1;
      if (c == 0) {
        found = true;
        if (FDuplicates != dupAccept) low = mid;
      }
    }
  }
  index = low;
  return found;
}

int TStringList::IndexOf(const QString &text) const {
  if (!FSorted) return TStrings::IndexOf(text);
  int index;
  return Find(text, index) ? index : -1;
}

void TStringList::SetSorted(bool value) {
  if (value == FSorted) return;
  if (value) Sort();
  FSorted = value;
}

void TStringList::SetCaseSensitive(bool value) {
  if (value == FCaseSensitive) return;
  FCaseSensitive = value;
  if (FSorted) {
    FSorted = false;
    SetSorted(true);
  }
}

void TStringList::Sort() {
  CustomSort([](TStringList &list, int a, int b) {
    return list.CompareStrings(list.FItems[size_t(a)].text, list.FItems[size_t(b)].text);
  });
}

void TStringList::CustomSort(const TStringListSortCompare &compare) {
  if (FSorted || Count() < 2) return;
  // A merge sort of positions: the comparison sees the list unchanged while it runs, and an inconsistent
  // comparison can only give an odd order, never a wrong access.
  std::vector<int> order(FItems.size()), scratch(FItems.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
  for (size_t width = 1; width < order.size(); width *= 2) {
    for (size_t left = 0; left < order.size(); left += 2 * width) {
      const size_t mid = std::min(left + width, order.size()),
                   right = std::min(left + 2 * width, order.size());
      size_t a = left, b = mid, out = left;
      while (a < mid && b < right)
        scratch[out++] = compare(*this, order[b], order[a]) < 0 ? order[b++] : order[a++];
      while (a < mid) scratch[out++] = order[a++];
      while (b < right) scratch[out++] = order[b++];
    }
    order.swap(scratch);
  }
  Changing();
  std::vector<TItem> sorted;
  sorted.reserve(FItems.size());
  for (int i : order) sorted.push_back(std::move(FItems[size_t(i)]));
  FItems.swap(sorted);
  Changed();
}

// ---- TComponent ----

namespace {

bool IsValidIdent(const QString &name) {
  if (name.isEmpty()) return false;
  auto isAlpha = [](QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_'; };
  if (!isAlpha(name[0])) return false;
  return std::all_of(name.begin() + 1, name.end(),
                     [&](QChar c) { return isAlpha(c) || (c >= u'0' && c <= u'9'); });
}

void EraseOne(std::vector<TComponent *> &list, TComponent *component) {
  const auto it = std::find(list.begin(), list.end(), component);
  if (it != list.end()) list.erase(it);
}

}  // namespace

TComponent::TComponent(TComponent *owner) : QObject(nullptr) {
  if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
  Destroying();
  // Everyone who asked hears of the end while this component still answers as a TComponent.
  while (!FFreeNotifies.empty()) {
    TComponent *other = FFreeNotifies.back();
    FFreeNotifies.pop_back();
    EraseOne(other->FFreeNotifies, this);
    other->Notification(this, opRemove);
  }
  DestroyComponents();
  if (FOwner) FOwner->RemoveComponent(this);
}

void TComponent::SetName(const QString &name) {
  if (name == FName) return;
  if (!name.isEmpty() && !IsValidIdent(name))
    throw EComponentError(QStringLiteral("''%1'' is not a valid component name").arg(name));
  if (FOwner) FOwner->ValidateRename(this, name);
  FName = name;
  setObjectName(name);
}

void TComponent::ValidateRename(TComponent *component, const QString &newName) const {
  if (newName.isEmpty()) return;
  TComponent *other = FindComponent(newName);
  if (other && other != component)
    throw EComponentError(QStringLiteral("A component named %1 already exists").arg(newName));
}

TComponent *TComponent::Components(int index) const {
  if (index < 0 || index >= ComponentCount())
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
  return FComponents[size_t(index)];
}

int TComponent::ComponentIndex() const {
  if (!FOwner) return -1;
  const auto &list = FOwner->FComponents;
  return int(std::find(list.begin(), list.end(), this) - list.begin());
}

TComponent *TComponent::FindComponent(const QString &name) const {
  if (name.isEmpty()) return nullptr;
  for (TComponent *c : FComponents)
    if (SameText(c->FName, name)) return c;
  return nullptr;
}

void TComponent::InsertComponent(TComponent *component) {
  if (!component || component->FOwner == this) return;
  ValidateRename(component, component->FName);
  if (component->FOwner) component->FOwner->RemoveComponent(component);
  InsertIntoList(component);
  Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent *component) {
  if (!component || component->FOwner != this) return;
  Notification(component, opRemove);
  RemoveFromList(component);
}

void TComponent::InsertIntoList(TComponent *component) {
  FComponents.push_back(component);
  component->FOwner = this;
}

void TComponent::RemoveFromList(TComponent *component) {
  EraseOne(FComponents, component);
  component->FOwner = nullptr;
}

void TComponent::DestroyComponents() {
  while (!FComponents.empty()) {
    TComponent *last = FComponents.back();
    RemoveFromList(last);  // quietly: the owner is going or clears itself
    delete last;
  }
}

void TComponent::BeginLoading() {
  FComponentState |= csLoading | csReading;
  for (TComponent *c : FComponents) c->BeginLoading();
}

void TComponent::EndLoading() {
  Loaded();
  // Loaded may add components; a copy keeps the walk valid.
  const std::vector<TComponent *> owned = FComponents;
  for (TComponent *c : owned)
    if (std::find(FComponents.begin(), FComponents.end(), c) != FComponents.end()) c->EndLoading();
}

void TComponent::Loaded() {
  FComponentState &= ~TComponentState(csLoading | csReading);
}

void TComponent::Destroying() {
  if (HasState(csDestroying)) return;
  FComponentState |= csDestroying;
  for (TComponent *c : FComponents) c->Destroying();
}

void TComponent::FreeNotification(TComponent *component) {
  if (!component || component == this) return;
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), component) == FFreeNotifies.end()) {
    FFreeNotifies.push_back(component);
    component->FFreeNotifies.push_back(this);
  }
}

void TComponent::Unsubscribe(TComponent *component) {
  EraseOne(FFreeNotifies, component);
  EraseOne(component->FFreeNotifies, this);
}

void TComponent::RemoveFreeNotification(TComponent *component) {
  if (component) Unsubscribe(component);
}

void TComponent::Notification(TComponent *component, TOperation operation) {
  if (operation == opRemove && component) Unsubscribe(component);
  // Owned components hear it too (a sibling may point at the one that goes); a copy in case one reacts
  // by freeing another.
  const std::vector<TComponent *> owned = FComponents;
  for (auto it = owned.rbegin(); it != owned.rend(); ++it)
    if (*it != component && std::find(FComponents.begin(), FComponents.end(), *it) != FComponents.end())
      (*it)->Notification(component, operation);
}

// ---- Published properties ----

QMetaProperty FindPublishedProperty(const QObject *object, const QString &name) {
  if (!object || name.isEmpty()) return {};
  const QMetaObject *meta = object->metaObject();
  for (int i = 0; i < meta->propertyCount(); ++i) {
    const QMetaProperty p = meta->property(i);
    if (QString::compare(QLatin1String(p.name()), name, Qt::CaseInsensitive) == 0) return p;
  }
  return {};
}

QVariant GetPropertyByName(const QObject *object, const QString &name) {
  const QMetaProperty p = FindPublishedProperty(object, name);
  if (!p.isValid() || !p.isReadable()) return {};
  return p.read(object);
}

bool SetPropertyByName(QObject *object, const QString &name, const QVariant &value) {
  const QMetaProperty p = FindPublishedProperty(object, name);
  if (!p.isValid() || !p.isWritable()) return false;
  QVariant converted = value;
  // Qt would write a default value for a text that does not convert (e.g. "abc" to int); refuse instead.
  if (p.metaType() != QMetaType::fromType<QVariant>() && converted.metaType() != p.metaType() &&
      !p.isEnumType() && !converted.convert(p.metaType()))
    return false;
  return p.write(object, converted);
}

QStringList PublishedPropertyNames(const QObject *object) {
  QStringList names;
  if (!object) return names;
  const QMetaObject *meta = object->metaObject();
  for (int i = 0; i < meta->propertyCount(); ++i) names.append(QLatin1String(meta->property(i).name()));
  return names;
}
