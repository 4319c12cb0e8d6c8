// NAVA named-value trees: the index, the reader and the writer.
#include "ToolsGui/NavaTools.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "Tools/StreamTools.h"
#include "rtl/SysUtils.h"

namespace NavaTools {

using namespace StreamTools;

namespace {

// The smallest node a stream can hold: tag, empty name, one value byte.
constexpr int64_t MinNodeSize = 6;

// The component library's colour constants in its own order; the first name of a value is its text.
const struct {
  TColor Value;
  const char *Name;
} kColorNames[] = {
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {0xC0DCC0, "clMoneyGreen"},
    {0xF0CAA6, "clSkyBlue"},
    {0xF0FBFF, "clCream"},
    {0xA4A0A0, "clMedGray"},
    {clActiveBorder, "clActiveBorder"},
    {clActiveCaption, "clActiveCaption"},
    {clAppWorkSpace, "clAppWorkSpace"},
    {clBackground, "clBackground"},
    {clBtnFace, "clBtnFace"},
    {clBtnHighlight, "clBtnHighlight"},
    {clBtnShadow, "clBtnShadow"},
    {clBtnText, "clBtnText"},
    {clCaptionText, "clCaptionText"},
    {clDefault, "clDefault"},
    {clSystemColor | 27, "clGradientActiveCaption"},
    {clSystemColor | 28, "clGradientInactiveCaption"},
    {clGrayText, "clGrayText"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clHotLight, "clHotLight"},
    {clInactiveBorder, "clInactiveBorder"},
    {clInactiveCaption, "clInactiveCaption"},
    {clInactiveCaptionText, "clInactiveCaptionText"},
    {clInfoBk, "clInfoBk"},
    {clInfoText, "clInfoText"},
    {clMenu, "clMenu"},
    {clSystemColor | 30, "clMenuBar"},
    {clSystemColor | 29, "clMenuHighlight"},
    {clMenuText, "clMenuText"},
    {clNone, "clNone"},
    {clScrollBar, "clScrollBar"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clWindowText, "clWindowText"},
};

// Element codecs of the array kinds, each exactly as the scalar value of that kind.
bool ReadElement(TStream &s, bool &v) {
  return ReadBool(s, v);
}
bool ReadElement(TStream &s, int8_t &v) {
  return ReadInt8(s, v);
}
bool ReadElement(TStream &s, uint8_t &v) {
  return ReadUInt8(s, v);
}
bool ReadElement(TStream &s, int16_t &v) {
  return ReadInt16(s, v);
}
bool ReadElement(TStream &s, uint16_t &v) {
  return ReadUInt16(s, v);
}
bool ReadElement(TStream &s, int32_t &v) {
  return ReadInt32(s, v);
}
bool ReadElement(TStream &s, uint32_t &v) {
  return ReadUInt32(s, v);
}
bool ReadElement(TStream &s, int64_t &v) {
  return ReadInt64(s, v);
}
bool ReadElement(TStream &s, uint64_t &v) {
  return ReadUInt64(s, v);
}
bool ReadElement(TStream &s, float &v) {
  return ReadFloat(s, v);
}
bool ReadElement(TStream &s, double &v) {
  return ReadDouble(s, v);
}
bool ReadElement(TStream &s, QUuid &v) {
  return ReadGuid(s, v);
}
bool ReadElement(TStream &s, TFloat2D &v) {
  return ReadFloat2D(s, v);
}
bool ReadElement(TStream &s, TFloat3D &v) {
  return ReadFloat3D(s, v);
}

bool WriteElement(TStream &s, bool v) {
  return WriteBool(s, v);
}
bool WriteElement(TStream &s, int8_t v) {
  return WriteInt8(s, v);
}
bool WriteElement(TStream &s, uint8_t v) {
  return WriteUInt8(s, v);
}
bool WriteElement(TStream &s, int16_t v) {
  return WriteInt16(s, v);
}
bool WriteElement(TStream &s, uint16_t v) {
  return WriteUInt16(s, v);
}
bool WriteElement(TStream &s, int32_t v) {
  return WriteInt32(s, v);
}
bool WriteElement(TStream &s, uint32_t v) {
  return WriteUInt32(s, v);
}
bool WriteElement(TStream &s, int64_t v) {
  return WriteInt64(s, v);
}
bool WriteElement(TStream &s, uint64_t v) {
  return WriteUInt64(s, v);
}
bool WriteElement(TStream &s, float v) {
  return WriteFloat(s, v);
}
bool WriteElement(TStream &s, double v) {
  return WriteDouble(s, v);
}
bool WriteElement(TStream &s, const QUuid &v) {
  return WriteGuidRef(s, v);
}
bool WriteElement(TStream &s, const TFloat2D &v) {
  return WriteFloat2D(s, v);
}
bool WriteElement(TStream &s, const TFloat3D &v) {
  return WriteFloat3D(s, v);
}

// A signed 32-bit length that is neither negative nor beyond the bytes that remain.
bool ReadCheckedLength(TStream &stream, int32_t &length) {
  return ReadInt32(stream, length) && length >= 0 && length <= stream.Remaining();
}

bool SkipBytes(TStream &stream, int64_t count) {
  if (count < 0 || count > stream.Remaining()) return false;
  stream.Seek(count, soCurrent);
  return true;
}

}  // namespace

int32_t TagWidth(int32_t tag) {
  switch (tag) {
    case nvBool:
    case nvInt8:
    case nvUInt8:
    case nvTag20:
    case nvTag21:
      return 1;
    case nvInt16:
    case nvUInt16:
    case nvTag22:
    case nvTag23:
      return 2;
    case nvInt32:
    case nvUInt32:
    case nvFloat:
    case nvTag24:
      return 4;
    case nvInt64:
    case nvUInt64:
    case nvDouble:
    case nvFloat2D:
      return 8;
    case nvFloat3D:
      return 12;
    case nvGuid:
      return 16;
    default:
      return 0;
  }
}

QByteArray ColorToString(TColor color) {
  for (const auto &entry : kColorNames)
    if (entry.Value == color) return QByteArray(entry.Name);
  return "$" + QByteArray::number(uint32_t(color), 16).toUpper().rightJustified(8, '0');
}

TColor StringToColor(const QByteArray &text) {
  for (const auto &entry : kColorNames)
    if (text.compare(entry.Name, Qt::CaseInsensitive) == 0) return entry.Value;
  return StrToInt(QString::fromLatin1(text));
}

// ---- Tree ----

TNamedValue::TNamedValue(TNamedValueGroup *parent, int32_t tag, const QString &name)
    : Name(name), Parent(parent), Tag(tag) {}

bool TNamedValue::WriteHeader(TStream &stream) {
  if (!WriteUInt8(stream, uint8_t(Tag)) || !WriteUtf8TextW(stream, Name)) return false;
  Position = stream.Position();
  return true;
}

TNamedValueField::TNamedValueField(TNamedValueGroup *parent, const QString &name, int32_t elementTag)
    : TNamedValue(parent, nvArray, name), ElementTag(elementTag) {}

TNamedValueGroup::TNamedValueGroup(TNamedValueGroup *parent, const QString &name, int32_t capacity)
    : TNamedValue(parent, nvGroup, name) {
  if (capacity > 0) FItems.reserve(size_t(capacity));
}

TNamedValueGroup::~TNamedValueGroup() {
  Clear();
}

int32_t TNamedValueGroup::Count() const {
  return int32_t(FItems.size());
}

TNamedValue *TNamedValueGroup::Child(int32_t index) const {
  return index >= 0 && index < Count() ? FItems[size_t(index)].get() : nullptr;
}

TNamedValue *TNamedValueGroup::Find(const QString &name) {
  const auto match = [&](int32_t index) {
    TNamedValue *child = Child(index);
    if (!child || child->Name.compare(name, Qt::CaseInsensitive) != 0) return false;
    NextIndex = index + 1;
    return true;
  };
  const int32_t start = NextIndex;
  for (int32_t i = start; i < Count(); ++i)
    if (match(i)) return Child(i);
  // The wrap-round pass includes the child found last, so asking for the same name twice finds it again.
  for (int32_t i = 0; i < start && i < Count(); ++i)
    if (match(i)) return Child(i);
  return nullptr;
}

TNamedValue *TNamedValueGroup::Add(TNamedValue *node) {
  if (node) FItems.emplace_back(node);
  return node;
}

void TNamedValueGroup::Clear() {
  // Descendants are collected on a heap list and destroyed one by one, so that a deeply nested tree does
  // not destroy itself by recursion; none is reachable from the tree while it is destroyed.
  std::vector<std::unique_ptr<TNamedValue>> doomed = std::move(FItems);
  FItems.clear();
  while (!doomed.empty()) {
    std::unique_ptr<TNamedValue> node = std::move(doomed.back());
    doomed.pop_back();
    if (auto *group = dynamic_cast<TNamedValueGroup *>(node.get())) {
      for (auto &child : group->FItems) doomed.push_back(std::move(child));
      group->FItems.clear();
    }
  }
}

TNamedValueGroup *TNamedValueGroup::AddGroup(const QString &name, int32_t capacity) {
  auto *group = new TNamedValueGroup(this, name, capacity);
  Add(group);
  return group;
}

TNamedValueField *TNamedValueGroup::AddField(const QString &name, int32_t elementTag) {
  auto *field = new TNamedValueField(this, name, elementTag);
  Add(field);
  return field;
}

TNamedValue *TNamedValueGroup::AddLeaf(int32_t tag, const QString &name) {
  return Add(new TNamedValue(this, tag, name));
}

TNamedValueStreamer::TNamedValueStreamer(TStream *stream) : Stream(stream) {
  if (!stream) throw Exception(QStringLiteral("TNamedValueStreamer: Stream is NULL."));
  Root = new TNamedValueGroup(nullptr, QString(), 0);
  Current = Root;
}

TNamedValueStreamer::~TNamedValueStreamer() {
  delete Root;
}

// ---- Reader ----

TNamedValueReader::TNamedValueReader(TStream *stream, int64_t endPosition) : TNamedValueStreamer(stream) {
  ErrorCode = erTagNotFound;
  int32_t magic = 0;
  if (!ReadInt32(*Stream, magic) || magic != NavaMagic) return;
  ErrorCode = erUnknownVersion;
  int32_t version = 0;
  if (!ReadInt32(*Stream, version) || version > NavaVersion) return;
  Version = version;
  ErrorCode = erParsingFailed;
  if (endPosition < 0) endPosition = Stream->Size();
  try {
    while (Stream->Position() < endPosition)
      if (!ParseNode(Root)) return;
  } catch (const EStreamError &) {
    return;  // a stream that fails to read or seek is as broken as a malformed one
  }
  ErrorCode = erNone;
}

uint8_t TNamedValueReader::ReadTag() {
  uint8_t tag = 0;
  return ReadUInt8(*Stream, tag) ? tag : 0;
}

bool TNamedValueReader::ParseNode(TNamedValueGroup *group) {
  // One node without its children: a group answers itself and its announced child count.
  const auto parseOne = [this](TNamedValueGroup *into, TNamedValueGroup *&opened, int32_t &children) {
    opened = nullptr;
    children = 0;
    const int32_t tag = ReadTag();
    if (tag < nvGroup || tag > nvFloat3D) return false;
    int32_t nameLength = 0;
    if (!ReadCheckedLength(*Stream, nameLength)) return false;
    const QByteArray nameBytes = Stream->ReadBytes(nameLength);
    const QString name = GenericTools::Utf8ToUnicode(nameBytes);
    if (tag == nvGroup) {
      if (!ReadInt32(*Stream, children) || children < 0) return false;
      // Every child takes at least MinNodeSize bytes: room is made for no more than the stream can hold,
      // and a count beyond that fails once the bytes run out, keeping the children that did arrive.
      opened = into->AddGroup(name, int32_t(std::min<int64_t>(children, Stream->Remaining() / MinNodeSize)));
      return true;
    }
    if (tag == nvArray) {
      const int32_t elementTag = ReadTag();
      TNamedValue *node = into->AddField(name, elementTag);
      node->Position = Stream->Position();
      int32_t byteLength = 0;
      return ReadCheckedLength(*Stream, byteLength) && SkipBytes(*Stream, byteLength);
    }
    TNamedValue *node = into->AddLeaf(tag, name);
    node->Position = Stream->Position();
    if (tag >= nvAnsiString && tag <= nvColor) {
      int32_t length = 0;
      return ReadCheckedLength(*Stream, length) && SkipBytes(*Stream, length);
    }
    return SkipBytes(*Stream, TagWidth(tag));
  };

  // Nesting is kept on a heap stack, so that a deeply nested stream cannot exhaust the call stack.
  struct TOpenGroup {
    TNamedValueGroup *Group;
    int32_t Left;
  };
  std::vector<TOpenGroup> open;
  TNamedValueGroup *opened = nullptr;
  int32_t children = 0;
  if (!parseOne(group, opened, children)) return false;
  if (opened && children > 0) open.push_back({opened, children});
  while (!open.empty()) {
    TOpenGroup &top = open.back();
    if (top.Left == 0) {
      open.pop_back();
      continue;
    }
    --top.Left;
    if (!parseOne(top.Group, opened, children)) return false;
    if (opened && children > 0) open.push_back({opened, children});
  }
  return true;
}

void TNamedValueReader::RaiseError() const {
  const char *message = nullptr;
  switch (ErrorCode) {
    case erTagNotFound:
      message = "Tag not found.";
      break;
    case erUnknownVersion:
      message = "Unknown version.";
      break;
    case erParsingFailed:
      message = "Parsing failed.";
      break;
    default:
      return;
  }
  throw Exception(QStringLiteral("TNamedValueReader: ") + QLatin1String(message) +
                  QStringLiteral(" (Error Code ") + QString::number(ErrorCode) + QLatin1Char(')'));
}

bool TNamedValueReader::OpenGroup(const QString &name) {
  TNamedValue *node = Current->Find(name);
  if (!node || node->Tag != nvGroup) return false;
  Current = static_cast<TNamedValueGroup *>(node);
  return true;
}

bool TNamedValueReader::OpenGroup(int32_t index) {
  TNamedValue *node = Current->Child(index);
  if (!node || node->Tag != nvGroup) return false;
  Current = static_cast<TNamedValueGroup *>(node);
  return true;
}

bool TNamedValueReader::CloseGroup() {
  if (Current == Root || !Current->Parent) return false;
  Current = Current->Parent;
  return true;
}

TNamedValue *TNamedValueReader::Seek(const QString &name, int32_t tag) {
  TNamedValue *node = Current->Find(name);
  if (!node || node->Tag != tag) return nullptr;
  Stream->SetPosition(node->Position);
  return node;
}

template <typename T, typename R>
T TNamedValueReader::GetScalar(const QString &name, int32_t tag, T defaultValue, R read) {
  if (!Seek(name, tag)) return defaultValue;
  T value = defaultValue;
  return read(*Stream, value) ? value : defaultValue;
}

bool TNamedValueReader::GetBool(const QString &name, bool defaultValue) {
  return GetScalar(name, nvBool, defaultValue, ReadBool);
}
int8_t TNamedValueReader::GetInt8(const QString &name, int8_t defaultValue) {
  return GetScalar(name, nvInt8, defaultValue, ReadInt8);
}
uint8_t TNamedValueReader::GetUInt8(const QString &name, uint8_t defaultValue) {
  return GetScalar(name, nvUInt8, defaultValue, ReadUInt8);
}
int16_t TNamedValueReader::GetInt16(const QString &name, int16_t defaultValue) {
  return GetScalar(name, nvInt16, defaultValue, ReadInt16);
}
uint16_t TNamedValueReader::GetUInt16(const QString &name, uint16_t defaultValue) {
  return GetScalar(name, nvUInt16, defaultValue, ReadUInt16);
}
int32_t TNamedValueReader::GetInt32(const QString &name, int32_t defaultValue) {
  return GetScalar(name, nvInt32, defaultValue, ReadInt32);
}
uint32_t TNamedValueReader::GetUInt32(const QString &name, uint32_t defaultValue) {
  return GetScalar(name, nvUInt32, defaultValue, ReadUInt32);
}
int64_t TNamedValueReader::GetInt64(const QString &name, int64_t defaultValue) {
  return GetScalar(name, nvInt64, defaultValue, ReadInt64);
}
uint64_t TNamedValueReader::GetUInt64(const QString &name, uint64_t defaultValue) {
  return GetScalar(name, nvUInt64, defaultValue, ReadUInt64);
}
float TNamedValueReader::GetFloat(const QString &name, float defaultValue) {
  return GetScalar(name, nvFloat, defaultValue, ReadFloat);
}
double TNamedValueReader::GetDouble(const QString &name, double defaultValue) {
  return GetScalar(name, nvDouble, defaultValue, ReadDouble);
}
QUuid TNamedValueReader::GetGuid(const QString &name, const QUuid &defaultValue) {
  return GetScalar(name, nvGuid, defaultValue, ReadGuid);
}
QByteArray TNamedValueReader::GetAnsiString(const QString &name, const QByteArray &defaultValue) {
  return GetScalar(name, nvAnsiString, defaultValue, ReadAnsiText);
}
QString TNamedValueReader::GetString(const QString &name, const QString &defaultValue) {
  return GetScalar(name, nvString, defaultValue, ReadUtf8Text);
}

TDateTime TNamedValueReader::GetDateTime(const QString &name, TDateTime defaultValue, int *mode) {
  TDateTime value = defaultValue;
  if (!Seek(name, nvDateTime) || !ReadDigitDateTime(*Stream, value, mode)) return defaultValue;
  return value;
}

bool TNamedValueReader::GetBlob(const QString &name, TStream &target) {
  return Seek(name, nvBlob) && ReadBlob(*Stream, target);
}

TColor TNamedValueReader::GetColor(const QString &name, TColor defaultValue) {
  QByteArray text;
  if (!Seek(name, nvColor) || !ReadAnsiText(*Stream, text)) return defaultValue;
  return StringToColor(text);
}

bool TNamedValueReader::GetFloat2D(const QString &name, TFloat2D &value) {
  TFloat2D read;
  if (!Seek(name, nvFloat2D) || !ReadElement(*Stream, read)) return false;
  value = read;
  return true;
}

bool TNamedValueReader::GetFloat3D(const QString &name, TFloat3D &value) {
  TFloat3D read;
  if (!Seek(name, nvFloat3D) || !ReadElement(*Stream, read)) return false;
  value = read;
  return true;
}

bool TNamedValueReader::SeekArray(const QString &name, int32_t elementTag, int32_t width, int32_t &count) {
  count = 0;
  auto *field = dynamic_cast<TNamedValueField *>(Current->Find(name));
  if (!field || field->ElementTag != elementTag) return false;
  Stream->SetPosition(field->Position);
  int32_t byteLength = 0;
  if (!ReadInt32(*Stream, byteLength)) return false;
  if (byteLength < 1) return true;
  // The stream is read again here, so its length is checked again before anything is allocated.
  if (byteLength > Stream->Remaining()) return false;
  count = byteLength / width;
  return true;
}

template <typename T>
bool TNamedValueReader::GetArray(const QString &name, int32_t elementTag, int32_t &count,
                                 std::unique_ptr<T[]> &buffer) {
  buffer.reset();
  int32_t elements = 0;
  const bool found = SeekArray(name, elementTag, TagWidth(elementTag), elements);
  count = elements;
  if (!found) return false;
  if (elements == 0) return true;
  buffer.reset(new T[size_t(elements)]());
  for (int32_t i = 0; i < elements; ++i)
    if (!ReadElement(*Stream, buffer[size_t(i)])) return false;
  return true;
}

bool TNamedValueReader::GetBoolArray(const QString &name, int32_t &count, std::unique_ptr<bool[]> &buffer) {
  return GetArray(name, nvBool, count, buffer);
}
bool TNamedValueReader::GetInt8Array(const QString &name, int32_t &count, std::unique_ptr<int8_t[]> &buffer) {
  return GetArray(name, nvInt8, count, buffer);
}
bool TNamedValueReader::GetUInt8Array(const QString &name, int32_t &count,
                                      std::unique_ptr<uint8_t[]> &buffer) {
  return GetArray(name, nvUInt8, count, buffer);
}
bool TNamedValueReader::GetInt16Array(const QString &name, int32_t &count,
                                      std::unique_ptr<int16_t[]> &buffer) {
  return GetArray(name, nvInt16, count, buffer);
}
bool TNamedValueReader::GetUInt16Array(const QString &name, int32_t &count,
                                       std::unique_ptr<uint16_t[]> &buffer) {
  return GetArray(name, nvUInt16, count, buffer);
}
bool TNamedValueReader::GetInt32Array(const QString &name, int32_t &count,
                                      std::unique_ptr<int32_t[]> &buffer) {
  return GetArray(name, nvInt32, count, buffer);
}
bool TNamedValueReader::GetUInt32Array(const QString &name, int32_t &count,
                                       std::unique_ptr<uint32_t[]> &buffer) {
  return GetArray(name, nvUInt32, count, buffer);
}
bool TNamedValueReader::GetInt64Array(const QString &name, int32_t &count,
                                      std::unique_ptr<int64_t[]> &buffer) {
  return GetArray(name, nvInt64, count, buffer);
}
bool TNamedValueReader::GetUInt64Array(const QString &name, int32_t &count,
                                       std::unique_ptr<uint64_t[]> &buffer) {
  return GetArray(name, nvUInt64, count, buffer);
}
bool TNamedValueReader::GetFloatArray(const QString &name, int32_t &count, std::unique_ptr<float[]> &buffer) {
  return GetArray(name, nvFloat, count, buffer);
}
bool TNamedValueReader::GetDoubleArray(const QString &name, int32_t &count,
                                       std::unique_ptr<double[]> &buffer) {
  return GetArray(name, nvDouble, count, buffer);
}
bool TNamedValueReader::GetGuidArray(const QString &name, int32_t &count, std::unique_ptr<QUuid[]> &buffer) {
  return GetArray(name, nvGuid, count, buffer);
}
bool TNamedValueReader::GetFloat2DArray(const QString &name, int32_t &count,
                                        std::unique_ptr<TFloat2D[]> &buffer) {
  return GetArray(name, nvFloat2D, count, buffer);
}
bool TNamedValueReader::GetFloat3DArray(const QString &name, int32_t &count,
                                        std::unique_ptr<TFloat3D[]> &buffer) {
  return GetArray(name, nvFloat3D, count, buffer);
}

template <typename T>
bool TNamedValueReader::GetList(const QString &name, int32_t elementTag, TGenericValueList<T> &list,
                                bool clearFirst) {
  if (clearFirst) list.Clear();
  int32_t count = 0;
  if (!SeekArray(name, elementTag, TagWidth(elementTag), count)) return false;
  list.SetCapacity(list.GetCount() + count);
  for (int32_t i = 0; i < count; ++i) {
    T value{};
    if (!ReadElement(*Stream, value)) return false;
    list.AddValue(value);
  }
  return true;
}

bool TNamedValueReader::GetInt32List(const QString &name, TGenericValueList<int32_t> &list, bool clearFirst) {
  return GetList(name, nvInt32, list, clearFirst);
}
bool TNamedValueReader::GetFloat2DList(const QString &name, TGenericValueList<TFloat2D> &list,
                                       bool clearFirst) {
  return GetList(name, nvFloat2D, list, clearFirst);
}
bool TNamedValueReader::GetFloat3DList(const QString &name, TGenericValueList<TFloat3D> &list,
                                       bool clearFirst) {
  return GetList(name, nvFloat3D, list, clearFirst);
}

// ---- Writer ----

TNamedValueWriter::TNamedValueWriter(TStream *stream) : TNamedValueStreamer(stream) {
  Version = NavaVersion;
  WriteInt32(*Stream, NavaMagic);
  WriteInt32(*Stream, Version);
}

bool TNamedValueWriter::BeginGroup(const QString &name, int32_t capacity) {
  Current = Current->AddGroup(name, capacity);
  if (!Current->WriteHeader(*Stream) || !WriteInt32(*Stream, 0)) return false;
  Current->HasCountSlot = true;
  return true;
}

bool TNamedValueWriter::EndGroup() {
  if (Current == Root) return false;
  TNamedValueGroup *group = Current;
  Current = group->Parent;
  // A group whose header or placeholder never reached the stream has nothing to patch: its Position would
  // point at bytes that belong to something else.
  if (!group->HasCountSlot) return false;
  const int64_t back = Stream->Position();
  Stream->SetPosition(group->Position);
  const bool written = WriteInt32(*Stream, group->Count());
  Stream->SetPosition(back);
  return written;
}

template <typename T, typename W>
bool TNamedValueWriter::PutScalar(int32_t tag, const QString &name, const T &value, W write) {
  TNamedValue *node = Current->AddLeaf(tag, name);
  return node->WriteHeader(*Stream) && write(*Stream, value);
}

bool TNamedValueWriter::PutBool(const QString &name, bool value) {
  return PutScalar(nvBool, name, value, WriteBool);
}
bool TNamedValueWriter::PutInt8(const QString &name, int8_t value) {
  return PutScalar(nvInt8, name, value, WriteInt8);
}
bool TNamedValueWriter::PutUInt8(const QString &name, uint8_t value) {
  return PutScalar(nvUInt8, name, value, WriteUInt8);
}
bool TNamedValueWriter::PutInt16(const QString &name, int16_t value) {
  return PutScalar(nvInt16, name, value, WriteInt16);
}
bool TNamedValueWriter::PutUInt16(const QString &name, uint16_t value) {
  return PutScalar(nvUInt16, name, value, WriteUInt16);
}
bool TNamedValueWriter::PutInt32(const QString &name, int32_t value) {
  return PutScalar(nvInt32, name, value, WriteInt32);
}
bool TNamedValueWriter::PutUInt32(const QString &name, uint32_t value) {
  return PutScalar(nvUInt32, name, value, WriteUInt32);
}
bool TNamedValueWriter::PutInt64(const QString &name, int64_t value) {
  return PutScalar(nvInt64, name, value, WriteInt64);
}
bool TNamedValueWriter::PutUInt64(const QString &name, uint64_t value) {
  return PutScalar(nvUInt64, name, value, WriteUInt64);
}
bool TNamedValueWriter::PutFloat(const QString &name, float value) {
  return PutScalar(nvFloat, name, value, WriteFloat);
}
bool TNamedValueWriter::PutDouble(const QString &name, double value) {
  return PutScalar(nvDouble, name, value, WriteDouble);
}
bool TNamedValueWriter::PutGuid(const QString &name, const QUuid &value) {
  return PutScalar(nvGuid, name, value, WriteGuidRef);
}
bool TNamedValueWriter::PutAnsiString(const QString &name, const QByteArray &value) {
  return PutScalar(nvAnsiString, name, value, WriteAnsiTextW);
}
bool TNamedValueWriter::PutString(const QString &name, const QString &value) {
  return PutScalar(nvString, name, value, WriteUtf8TextW);
}
bool TNamedValueWriter::PutDateTime(const QString &name, TDateTime value, int mode) {
  return PutScalar(nvDateTime, name, value, [mode](TStream &s, TDateTime v) {
    return WriteDigitDateTime(s, v, std::clamp(mode, 1, 5));
  });
}
bool TNamedValueWriter::PutBlob(const QString &name, TStream &source) {
  TNamedValue *node = Current->AddBlob(name);
  if (!node->WriteHeader(*Stream)) return false;
  try {
    return WriteBlob(*Stream, source);
  } catch (const EStreamError &) {
    return false;
  }
}
bool TNamedValueWriter::PutColor(const QString &name, TColor value) {
  return PutScalar(nvColor, name, ColorToString(value), WriteAnsiTextW);
}
bool TNamedValueWriter::PutFloat2D(const QString &name, const TFloat2D &value) {
  return PutScalar(nvFloat2D, name, value, [](TStream &s, const TFloat2D &v) { return WriteElement(s, v); });
}
bool TNamedValueWriter::PutFloat3D(const QString &name, const TFloat3D &value) {
  return PutScalar(nvFloat3D, name, value, [](TStream &s, const TFloat3D &v) { return WriteElement(s, v); });
}

template <typename T>
bool TNamedValueWriter::PutArray(const QString &name, int32_t elementTag, int32_t count, const T *buffer) {
  const int64_t byteLength = int64_t(count) * TagWidth(elementTag);
  if (count < 0 || (count > 0 && !buffer) || byteLength > std::numeric_limits<int32_t>::max()) return false;
  TNamedValue *node = Current->AddField(name, elementTag);
  if (!node->WriteHeader(*Stream) || !WriteUInt8(*Stream, uint8_t(elementTag)) ||
      !WriteInt32(*Stream, int32_t(byteLength)))
    return false;
  for (int32_t i = 0; i < count; ++i)
    if (!WriteElement(*Stream, buffer[i])) return false;
  return true;
}

bool TNamedValueWriter::PutBoolArray(const QString &name, int32_t count, const bool *buffer) {
  return PutArray(name, nvBool, count, buffer);
}
bool TNamedValueWriter::PutInt8Array(const QString &name, int32_t count, const int8_t *buffer) {
  return PutArray(name, nvInt8, count, buffer);
}
bool TNamedValueWriter::PutUInt8Array(const QString &name, int32_t count, const uint8_t *buffer) {
  return PutArray(name, nvUInt8, count, buffer);
}
bool TNamedValueWriter::PutInt16Array(const QString &name, int32_t count, const int16_t *buffer) {
  return PutArray(name, nvInt16, count, buffer);
}
bool TNamedValueWriter::PutUInt16Array(const QString &name, int32_t count, const uint16_t *buffer) {
  return PutArray(name, nvUInt16, count, buffer);
}
bool TNamedValueWriter::PutInt32Array(const QString &name, int32_t count, const int32_t *buffer) {
  return PutArray(name, nvInt32, count, buffer);
}
bool TNamedValueWriter::PutUInt32Array(const QString &name, int32_t count, const uint32_t *buffer) {
  return PutArray(name, nvUInt32, count, buffer);
}
bool TNamedValueWriter::PutInt64Array(const QString &name, int32_t count, const int64_t *buffer) {
  return PutArray(name, nvInt64, count, buffer);
}
bool TNamedValueWriter::PutUInt64Array(const QString &name, int32_t count, const uint64_t *buffer) {
  return PutArray(name, nvUInt64, count, buffer);
}
bool TNamedValueWriter::PutFloatArray(const QString &name, int32_t count, const float *buffer) {
  return PutArray(name, nvFloat, count, buffer);
}
bool TNamedValueWriter::PutDoubleArray(const QString &name, int32_t count, const double *buffer) {
  return PutArray(name, nvDouble, count, buffer);
}
bool TNamedValueWriter::PutGuidArray(const QString &name, int32_t count, const QUuid *buffer) {
  return PutArray(name, nvGuid, count, buffer);
}
bool TNamedValueWriter::PutFloat2DArray(const QString &name, int32_t count, const TFloat2D *buffer) {
  return PutArray(name, nvFloat2D, count, buffer);
}
bool TNamedValueWriter::PutFloat3DArray(const QString &name, int32_t count, const TFloat3D *buffer) {
  return PutArray(name, nvFloat3D, count, buffer);
}

template <typename T>
bool TNamedValueWriter::PutList(const QString &name, int32_t elementTag, const TGenericValueList<T> &list) {
  std::vector<T> values;
  values.reserve(size_t(list.GetCount()));
  for (int32_t i = 0; i < list.GetCount(); ++i) values.push_back(list.GetValues(i));
  return PutArray(name, elementTag, int32_t(values.size()), values.data());
}

bool TNamedValueWriter::PutBoolList(const QString &name, const TGenericValueList<bool> &list) {
  // std::vector<bool> has no element array, so the values go through a plain buffer.
  std::unique_ptr<bool[]> values(new bool[size_t(list.GetCount()) + 1]());
  for (int32_t i = 0; i < list.GetCount(); ++i) values[size_t(i)] = list.GetValues(i);
  return PutArray(name, nvBool, list.GetCount(), values.get());
}
bool TNamedValueWriter::PutInt32List(const QString &name, const TGenericValueList<int32_t> &list) {
  return PutList(name, nvInt32, list);
}
bool TNamedValueWriter::PutFloat2DList(const QString &name, const TGenericValueList<TFloat2D> &list) {
  return PutList(name, nvFloat2D, list);
}
bool TNamedValueWriter::PutFloat3DList(const QString &name, const TGenericValueList<TFloat3D> &list) {
  return PutList(name, nvFloat3D, list);
}

}  // namespace NavaTools
