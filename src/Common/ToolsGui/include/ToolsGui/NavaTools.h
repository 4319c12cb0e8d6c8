// NAVA: the typed named-value tree serialised as a little-endian byte stream ("NAVA", version, then the
// nodes of the root group). The tree in memory is an index of node names, tags and value positions; the
// reader seeks to a node's position for every value it is asked for, and the writer keeps the tree only
// to patch each group's child count when the group is closed.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <memory>
#include <vector>

#include "Tools/GenericTools.h"
#include "rtl/Classes.h"
#include "rtl/DateUtils.h"
#include "vcl/Graphics.h"

namespace NavaTools {

using GenericTools::TFloat2D;
using GenericTools::TFloat3D;
using GenericTools::TGenericValueList;

// "NAVA" read as a little-endian 32-bit integer.
inline constexpr int32_t NavaMagic = 0x4156414E;
inline constexpr int32_t NavaVersion = 1;

// Node tags.
enum : int32_t {
  nvGroup = 1,
  nvArray = 2,
  nvBool = 3,
  nvInt8 = 4,
  nvUInt8 = 5,
  nvInt16 = 6,
  nvUInt16 = 7,
  nvInt32 = 8,
  nvUInt32 = 9,
  nvInt64 = 10,
  nvUInt64 = 11,
  nvFloat = 12,
  nvDouble = 13,
  nvGuid = 14,
  nvAnsiString = 15,
  nvString = 16,
  nvDateTime = 17,
  nvBlob = 18,
  nvColor = 19,
  nvTag20 = 20,
  nvTag21 = 21,
  nvTag22 = 22,
  nvTag23 = 23,
  nvTag24 = 24,
  nvFloat2D = 25,
  nvFloat3D = 26,
};

// The byte width of a fixed-width value of the tag; 0 for groups, arrays, length-prefixed kinds and tags
// that do not exist.
int32_t TagWidth(int32_t tag);

// The component library's colour text: the name of a colour constant where one matches, else "$" and
// eight upper-case hexadecimal digits. StringToColor reads a constant name (any case) or a number and
// raises EConvertError for anything else.
QByteArray ColorToString(TColor color);
TColor StringToColor(const QByteArray &text);

class TNamedValueGroup;

// One node: its name, its tag and the stream position of its value.
class TNamedValue {
 public:
  TNamedValue(TNamedValueGroup *parent, int32_t tag, const QString &name);
  TNamedValue(const TNamedValue &) = delete;
  TNamedValue &operator=(const TNamedValue &) = delete;
  virtual ~TNamedValue() = default;

  // The tag byte and the UTF-8 name with its length; Position then lies behind them. On failure Position
  // stays as it was.
  virtual bool WriteHeader(TStream &stream);

  QString Name;
  TNamedValueGroup *Parent;
  // Kept as 64 bits so that a stream beyond 2 GB cannot patch a count at a wrapped position.
  int64_t Position = 0;
  int32_t Tag;
};

// An array node; its elements all have ElementTag.
class TNamedValueField : public TNamedValue {
 public:
  TNamedValueField(TNamedValueGroup *parent, const QString &name, int32_t elementTag);
  int32_t ElementTag;
};

// A group node; it owns its children and keeps them in the order they were added.
class TNamedValueGroup : public TNamedValue {
 public:
  TNamedValueGroup(TNamedValueGroup *parent, const QString &name, int32_t capacity);
  ~TNamedValueGroup() override;

  virtual int32_t Count() const;
  // None for an index outside 0..Count-1.
  virtual TNamedValue *Child(int32_t index) const;
  // Looks the name up without regard to case, starting behind the child found last and wrapping round,
  // so that names asked for in stored order cost one comparison each and repeated names are found one
  // after the other.
  virtual TNamedValue *Find(const QString &name);
  // Takes ownership; a null node is ignored.
  virtual TNamedValue *Add(TNamedValue *node);
  virtual void Clear();
  virtual TNamedValueGroup *AddGroup(const QString &name, int32_t capacity);
  virtual TNamedValueField *AddField(const QString &name, int32_t elementTag);
  // A leaf of any tag 3..26.
  virtual TNamedValue *AddLeaf(int32_t tag, const QString &name);

  TNamedValue *AddBool(const QString &name) { return AddLeaf(nvBool, name); }
  TNamedValue *AddInt8(const QString &name) { return AddLeaf(nvInt8, name); }
  TNamedValue *AddUInt8(const QString &name) { return AddLeaf(nvUInt8, name); }
  TNamedValue *AddInt16(const QString &name) { return AddLeaf(nvInt16, name); }
  TNamedValue *AddUInt16(const QString &name) { return AddLeaf(nvUInt16, name); }
  TNamedValue *AddInt32(const QString &name) { return AddLeaf(nvInt32, name); }
  TNamedValue *AddUInt32(const QString &name) { return AddLeaf(nvUInt32, name); }
  TNamedValue *AddInt64(const QString &name) { return AddLeaf(nvInt64, name); }
  TNamedValue *AddUInt64(const QString &name) { return AddLeaf(nvUInt64, name); }
  TNamedValue *AddFloat(const QString &name) { return AddLeaf(nvFloat, name); }
  TNamedValue *AddDouble(const QString &name) { return AddLeaf(nvDouble, name); }
  TNamedValue *AddGuid(const QString &name) { return AddLeaf(nvGuid, name); }
  TNamedValue *AddAnsiString(const QString &name) { return AddLeaf(nvAnsiString, name); }
  TNamedValue *AddString(const QString &name) { return AddLeaf(nvString, name); }
  TNamedValue *AddDateTime(const QString &name) { return AddLeaf(nvDateTime, name); }
  TNamedValue *AddBlob(const QString &name) { return AddLeaf(nvBlob, name); }
  TNamedValue *AddColor(const QString &name) { return AddLeaf(nvColor, name); }
  TNamedValue *AddTag20(const QString &name) { return AddLeaf(nvTag20, name); }
  TNamedValue *AddTag21(const QString &name) { return AddLeaf(nvTag21, name); }
  TNamedValue *AddTag22(const QString &name) { return AddLeaf(nvTag22, name); }
  TNamedValue *AddTag23(const QString &name) { return AddLeaf(nvTag23, name); }
  TNamedValue *AddTag24(const QString &name) { return AddLeaf(nvTag24, name); }
  TNamedValue *AddFloat2D(const QString &name) { return AddLeaf(nvFloat2D, name); }
  TNamedValue *AddFloat3D(const QString &name) { return AddLeaf(nvFloat3D, name); }

  // One past the index of the child Find returned last.
  int32_t NextIndex = 0;
  // Set by the writer once the group's child-count placeholder is in the stream.
  bool HasCountSlot = false;

 private:
  std::vector<std::unique_ptr<TNamedValue>> FItems;
};

// The stream (not owned), the tree (owned) and the group that lookups and writes work on.
class TNamedValueStreamer {
 public:
  // A null stream raises Exception "TNamedValueStreamer: Stream is NULL.".
  explicit TNamedValueStreamer(TStream *stream);
  TNamedValueStreamer(const TNamedValueStreamer &) = delete;
  TNamedValueStreamer &operator=(const TNamedValueStreamer &) = delete;
  virtual ~TNamedValueStreamer();

  TStream *Stream;
  TNamedValueGroup *Root;
  TNamedValueGroup *Current;
  int32_t Version = 0;
};

// Indexes a whole stream on construction and then reads values by name from the current group. A broken
// stream is only recorded in ErrorCode; what was indexed before the fault stays readable. No length or
// count from the stream is trusted: negative ones and any that reach past the stream's end stop the index
// pass before anything is allocated or skipped, and nesting is walked without recursion.
class TNamedValueReader : public TNamedValueStreamer {
 public:
  // Starts at the stream's position; endPosition below 0 means the stream's size.
  TNamedValueReader(TStream *stream, int64_t endPosition = -1);

  enum : int32_t { erNone = 0, erTagNotFound = 1, erUnknownVersion = 2, erParsingFailed = 3 };
  int32_t ErrorCode = erTagNotFound;

  virtual bool IsOK() const { return ErrorCode == erNone; }
  virtual uint8_t ReadTag();
  // Indexes one node, with everything inside it, into the group.
  virtual bool ParseNode(TNamedValueGroup *group);
  // Raises Exception "TNamedValueReader: <message> (Error Code <n>)" for a broken stream.
  virtual void RaiseError() const;

  virtual bool OpenGroup(const QString &name);
  virtual bool OpenGroup(int32_t index);
  virtual bool CloseGroup();

  // Scalars: the caller's default when the name is missing, holds another tag or cannot be read.
  virtual bool GetBool(const QString &name, bool defaultValue);
  virtual int8_t GetInt8(const QString &name, int8_t defaultValue);
  virtual uint8_t GetUInt8(const QString &name, uint8_t defaultValue);
  virtual int16_t GetInt16(const QString &name, int16_t defaultValue);
  virtual uint16_t GetUInt16(const QString &name, uint16_t defaultValue);
  virtual int32_t GetInt32(const QString &name, int32_t defaultValue);
  virtual uint32_t GetUInt32(const QString &name, uint32_t defaultValue);
  virtual int64_t GetInt64(const QString &name, int64_t defaultValue);
  virtual uint64_t GetUInt64(const QString &name, uint64_t defaultValue);
  virtual float GetFloat(const QString &name, float defaultValue);
  virtual double GetDouble(const QString &name, double defaultValue);
  virtual QUuid GetGuid(const QString &name, const QUuid &defaultValue);
  virtual QByteArray GetAnsiString(const QString &name, const QByteArray &defaultValue);
  virtual QString GetString(const QString &name, const QString &defaultValue);
  // A stored text that is no date-time of any mode also gives the default; mode is set only for a text
  // that is one.
  virtual TDateTime GetDateTime(const QString &name, TDateTime defaultValue, int *mode = nullptr);
  // Copies the stored bytes into the target at its position; true when all of them arrived.
  virtual bool GetBlob(const QString &name, TStream &target);
  // A text that names no colour raises EConvertError.
  virtual TColor GetColor(const QString &name, TColor defaultValue);
  virtual bool GetFloat2D(const QString &name, TFloat2D &value);
  virtual bool GetFloat3D(const QString &name, TFloat3D &value);

  // Arrays: count and buffer are emptied first; a new buffer is handed to the caller even when a later
  // element cannot be read (the result is then false).
  template <typename T>
  bool GetArray(const QString &name, int32_t elementTag, int32_t &count, std::unique_ptr<T[]> &buffer);
  bool GetBoolArray(const QString &name, int32_t &count, std::unique_ptr<bool[]> &buffer);
  bool GetInt8Array(const QString &name, int32_t &count, std::unique_ptr<int8_t[]> &buffer);
  bool GetUInt8Array(const QString &name, int32_t &count, std::unique_ptr<uint8_t[]> &buffer);
  bool GetInt16Array(const QString &name, int32_t &count, std::unique_ptr<int16_t[]> &buffer);
  bool GetUInt16Array(const QString &name, int32_t &count, std::unique_ptr<uint16_t[]> &buffer);
  bool GetInt32Array(const QString &name, int32_t &count, std::unique_ptr<int32_t[]> &buffer);
  bool GetUInt32Array(const QString &name, int32_t &count, std::unique_ptr<uint32_t[]> &buffer);
  bool GetInt64Array(const QString &name, int32_t &count, std::unique_ptr<int64_t[]> &buffer);
  bool GetUInt64Array(const QString &name, int32_t &count, std::unique_ptr<uint64_t[]> &buffer);
  bool GetFloatArray(const QString &name, int32_t &count, std::unique_ptr<float[]> &buffer);
  bool GetDoubleArray(const QString &name, int32_t &count, std::unique_ptr<double[]> &buffer);
  bool GetGuidArray(const QString &name, int32_t &count, std::unique_ptr<QUuid[]> &buffer);
  bool GetFloat2DArray(const QString &name, int32_t &count, std::unique_ptr<TFloat2D[]> &buffer);
  bool GetFloat3DArray(const QString &name, int32_t &count, std::unique_ptr<TFloat3D[]> &buffer);

  // Lists: elements read before a failure stay in the list.
  bool GetInt32List(const QString &name, TGenericValueList<int32_t> &list, bool clearFirst);
  bool GetFloat2DList(const QString &name, TGenericValueList<TFloat2D> &list, bool clearFirst);
  bool GetFloat3DList(const QString &name, TGenericValueList<TFloat3D> &list, bool clearFirst);

 protected:
  // The node of the name when it carries the tag, with the stream positioned at its value.
  TNamedValue *Seek(const QString &name, int32_t tag);
  // The array node of the name with the element tag; the stream is positioned behind its byte length,
  // and count is the number of whole elements, never more than the bytes that remain can hold.
  bool SeekArray(const QString &name, int32_t elementTag, int32_t width, int32_t &count);
  template <typename T, typename R>
  T GetScalar(const QString &name, int32_t tag, T defaultValue, R read);
  template <typename T>
  bool GetList(const QString &name, int32_t elementTag, TGenericValueList<T> &list, bool clearFirst);
};

// Writes a stream front to back; the header goes out on construction. Every writer returns false when a
// write fails and leaves the stream as far as it got; the node it added stays in the tree.
class TNamedValueWriter : public TNamedValueStreamer {
 public:
  explicit TNamedValueWriter(TStream *stream);

  // The new group is current afterwards even when its header could not be written, so that the matching
  // EndGroup stays paired; such a group has no count to patch.
  virtual bool BeginGroup(const QString &name, int32_t capacity = 0);
  // Patches the current group's child count and returns to its parent; false at the root.
  virtual bool EndGroup();

  virtual bool PutBool(const QString &name, bool value);
  virtual bool PutInt8(const QString &name, int8_t value);
  virtual bool PutUInt8(const QString &name, uint8_t value);
  virtual bool PutInt16(const QString &name, int16_t value);
  virtual bool PutUInt16(const QString &name, uint16_t value);
  virtual bool PutInt32(const QString &name, int32_t value);
  virtual bool PutUInt32(const QString &name, uint32_t value);
  virtual bool PutInt64(const QString &name, int64_t value);
  virtual bool PutUInt64(const QString &name, uint64_t value);
  virtual bool PutFloat(const QString &name, float value);
  virtual bool PutDouble(const QString &name, double value);
  virtual bool PutGuid(const QString &name, const QUuid &value);
  virtual bool PutAnsiString(const QString &name, const QByteArray &value);
  virtual bool PutString(const QString &name, const QString &value);
  // The mode is clamped into 1..5.
  virtual bool PutDateTime(const QString &name, TDateTime value, int mode);
  // The source's size, then exactly that many bytes from its start; a source that is not at its start
  // fails before anything but the node header is written.
  virtual bool PutBlob(const QString &name, TStream &source);
  virtual bool PutColor(const QString &name, TColor value);
  virtual bool PutFloat2D(const QString &name, const TFloat2D &value);
  virtual bool PutFloat3D(const QString &name, const TFloat3D &value);

  // Arrays: element tag, byte length (count times width), the elements. A negative count fails before
  // anything is written.
  bool PutBoolArray(const QString &name, int32_t count, const bool *buffer);
  bool PutInt8Array(const QString &name, int32_t count, const int8_t *buffer);
  bool PutUInt8Array(const QString &name, int32_t count, const uint8_t *buffer);
  bool PutInt16Array(const QString &name, int32_t count, const int16_t *buffer);
  bool PutUInt16Array(const QString &name, int32_t count, const uint16_t *buffer);
  bool PutInt32Array(const QString &name, int32_t count, const int32_t *buffer);
  bool PutUInt32Array(const QString &name, int32_t count, const uint32_t *buffer);
  bool PutInt64Array(const QString &name, int32_t count, const int64_t *buffer);
  bool PutUInt64Array(const QString &name, int32_t count, const uint64_t *buffer);
  bool PutFloatArray(const QString &name, int32_t count, const float *buffer);
  bool PutDoubleArray(const QString &name, int32_t count, const double *buffer);
  bool PutGuidArray(const QString &name, int32_t count, const QUuid *buffer);
  bool PutFloat2DArray(const QString &name, int32_t count, const TFloat2D *buffer);
  bool PutFloat3DArray(const QString &name, int32_t count, const TFloat3D *buffer);

  bool PutBoolList(const QString &name, const TGenericValueList<bool> &list);
  bool PutInt32List(const QString &name, const TGenericValueList<int32_t> &list);
  bool PutFloat2DList(const QString &name, const TGenericValueList<TFloat2D> &list);
  bool PutFloat3DList(const QString &name, const TGenericValueList<TFloat3D> &list);

 protected:
  template <typename T, typename W>
  bool PutScalar(int32_t tag, const QString &name, const T &value, W write);
  template <typename T>
  bool PutArray(const QString &name, int32_t elementTag, int32_t count, const T *buffer);
  template <typename T>
  bool PutList(const QString &name, int32_t elementTag, const TGenericValueList<T> &list);
};

}  // namespace NavaTools
