// Streams, string lists and components of the run-time library: TStream and its memory, file, resource and
// string descendants, TStrings/TStringList, TComponent with its owner tree and published properties.
#pragma once

#include <QByteArray>
#include <QMetaProperty>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <vector>

#include "rtl/SysUtils.h"

// ---- Streams ----

enum TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

// Text encodings of streams and string lists. ANSI is Windows-1252; Unicode is UTF-16 little-endian.
enum class TEncoding { ANSI, UTF8, Unicode, BigEndianUnicode };

// The encoded bytes of a text (no byte-order mark) and back.
QByteArray EncodeText(const QString &text, TEncoding encoding);
QString DecodeText(const QByteArray &bytes, TEncoding encoding);
// The byte-order mark of an encoding (empty for ANSI).
QByteArray EncodingPreamble(TEncoding encoding);

class TStream {
 public:
  virtual ~TStream() = default;
  TStream() = default;
  TStream(const TStream &) = delete;
  TStream &operator=(const TStream &) = delete;

  // Move up to `count` bytes; the result is the number moved (0 at the end of the stream).
  virtual int64_t Read(void *buffer, int64_t count) = 0;
  virtual int64_t Write(const void *buffer, int64_t count) = 0;
  // The new position from the origin; a position before the start raises EStreamError.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t position) { Seek(position, soBeginning); }
  virtual int64_t Size();
  // Cuts or extends the stream; the position stays unless it would lie behind the new end.
  virtual void SetSize(int64_t size);
  // The bytes between the position and the end (0 when the position is behind the end).
  int64_t Remaining();

  // Exactly `count` bytes or EReadError / EWriteError ("Stream read error", "Stream write error").
  void ReadBuffer(void *buffer, int64_t count);
  void WriteBuffer(const void *buffer, int64_t count);
  // Exactly `count` bytes as an array; a count beyond the remaining bytes raises EReadError before
  // anything is allocated.
  QByteArray ReadBytes(int64_t count);
  // Up to `count` bytes from the position as an array (empty at the end): fewer where the stream hands
  // out its bytes in pieces. A stream that holds a piece as an array already hands it over uncopied.
  virtual QByteArray ReadPiece(int64_t count);
  void WriteBytes(const QByteArray &bytes) { WriteBuffer(bytes.constData(), bytes.size()); }
  // Copies `count` bytes from the source's position (count 0: the whole source from its start); a short
  // source raises EReadError. Returns the count copied.
  int64_t CopyFrom(TStream &source, int64_t count);
};

// A stream in memory. Writing behind the end grows it (a gap left by seeking is filled with zeros).
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;

  int64_t Read(void *buffer, int64_t count) override;
  int64_t Write(const void *buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return FData.size(); }
  void SetSize(int64_t size) override;
  // Room for `capacity` bytes before writing past it allocates again; the size stays as it is.
  void SetCapacity(int64_t capacity);

  char *Memory() { return FData.data(); }
  const char *Memory() const { return FData.constData(); }
  // The content as an array (shares the memory until either side changes).
  const QByteArray &Bytes() const { return FData; }
  void Clear();
  void LoadFromStream(TStream &stream);
  void LoadFromFile(const QString &fileName);
  void SaveToStream(TStream &stream);
  void SaveToFile(const QString &fileName);

 protected:
  QByteArray FData;
  int64_t FPosition = 0;
};

// A memory stream over an array of bytes.
class TBytesStream : public TMemoryStream {
 public:
  explicit TBytesStream(const QByteArray &bytes = QByteArray()) { FData = bytes; }
};

// A memory stream holding a text in an encoding (default UTF-8, no byte-order mark).
class TStringStream : public TBytesStream {
 public:
  explicit TStringStream(const QString &text = QString(), TEncoding encoding = TEncoding::UTF8);
  QString DataString() const { return DecodeText(FData, FEncoding); }
  void WriteString(const QString &text) { WriteBytes(EncodeText(text, FEncoding)); }
  // The rest of the stream from the position (at most `count` bytes) as a text.
  QString ReadString(int64_t count);
  TEncoding Encoding() const { return FEncoding; }

 private:
  TEncoding FEncoding;
};

// File open modes. The share flags are accepted for compatibility and do not lock anything.
inline constexpr uint16_t fmOpenRead = 0x0000;
inline constexpr uint16_t fmOpenWrite = 0x0001;
inline constexpr uint16_t fmOpenReadWrite = 0x0002;
inline constexpr uint16_t fmShareCompat = 0x0000;
inline constexpr uint16_t fmShareExclusive = 0x0010;
inline constexpr uint16_t fmShareDenyWrite = 0x0020;
inline constexpr uint16_t fmShareDenyRead = 0x0030;
inline constexpr uint16_t fmShareDenyNone = 0x0040;
// Creates the file or empties an existing one, opened for reading and writing.
inline constexpr uint16_t fmCreate = 0xFF00;

// A stream on a file. Opening failures raise EFCreateError / EFOpenError with the system text, and leave
// the Windows code in the per-thread last error.
class TFileStream : public TStream {
 public:
  TFileStream(const QString &fileName, uint16_t mode);
  ~TFileStream() override;

  int64_t Read(void *buffer, int64_t count) override;
  int64_t Write(const void *buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override;
  void SetSize(int64_t size) override;

  const QString &FileName() const { return FFileName; }
  int Handle() const { return FHandle; }
  // Flushes the file's data to the disk; false (last error set) on failure.
  bool FlushToDisk();

 private:
  QString FFileName;
  int FHandle = -1;
};

// A read-only stream over a Qt resource (":/res/NAME" or "NAME", which is looked up as ":/res/NAME").
// A missing resource raises EResNotFound; writing raises EStreamError.
class TResourceStream : public TMemoryStream {
 public:
  explicit TResourceStream(const QString &resourceName);
  int64_t Write(const void *buffer, int64_t count) override;
  void SetSize(int64_t size) override;
};

// ---- String lists ----

enum TDuplicates { dupIgnore, dupAccept, dupError };

class TStrings;
class TStringList;
using TStringsNotifyEvent = std::function<void(TStrings &sender)>;
using TStringListSortCompare = std::function<int(TStringList &list, int index1, int index2)>;

// The abstract list of texts with an attached pointer each. Descendants store the items; everything else
// (text forms, name=value pairs, files and streams) is built here on the few virtual accessors.
class TStrings {
 public:
  TStrings() = default;
  TStrings(const TStrings &) = delete;
  TStrings &operator=(const TStrings &) = delete;
  virtual ~TStrings() = default;

  // ---- Storage of the descendant ----
  virtual int Count() const = 0;
  virtual QString Strings(int index) const = 0;
  virtual void SetStrings(int index, const QString &text);
  virtual void *Objects(int index) const = 0;
  virtual void SetObjects(int index, void *object) = 0;
  virtual void Insert(int index, const QString &text) = 0;
  virtual void InsertObject(int index, const QString &text, void *object);
  virtual void Delete(int index) = 0;
  virtual void Clear() = 0;

  QString operator[](int index) const { return Strings(index); }
  virtual int Add(const QString &text);
  int AddObject(const QString &text, void *object);
  void AddStrings(const TStrings &strings);
  void AddStrings(const QStringList &strings);
  // Replaces the content (texts, objects) with that of another list.
  virtual void Assign(const TStrings &source);
  void Append(const QString &text) { Add(text); }
  virtual void Exchange(int index1, int index2);
  void Move(int curIndex, int newIndex);
  bool Equals(const TStrings &other) const;
  QStringList ToStringList() const;

  virtual int IndexOf(const QString &text) const;
  int IndexOfObject(void *object) const;

  // ---- Name=value pairs ----
  // The part before the first separator; the empty text for an item without one.
  QString Names(int index) const;
  // The value of the first item named `name` (case as CompareStrings decides); the empty text when absent.
  QString Values(const QString &name) const;
  // An empty value deletes the pair; otherwise the pair is replaced or added.
  void SetValues(const QString &name, const QString &value);
  QString ValueFromIndex(int index) const;
  void SetValueFromIndex(int index, const QString &value);
  virtual int IndexOfName(const QString &name) const;
  QChar NameValueSeparator() const { return FNameValueSeparator; }
  void SetNameValueSeparator(QChar c) { FNameValueSeparator = c; }

  // ---- Text forms ----
  // Every item followed by CR LF; setting splits at CR LF, LF or CR (a last line break ends the last item).
  QString Text() const;
  void SetText(const QString &text);
  QString CommaText() const;
  void SetCommaText(const QString &text);
  // Items joined by the delimiter; an item holding a blank or control character (unless StrictDelimiter),
  // the quote or the delimiter is quoted, inner quotes doubled. Reading splits at the delimiter and (unless
  // StrictDelimiter) at blanks and control characters, and undoes the quoting.
  QString DelimitedText() const;
  void SetDelimitedText(const QString &text);
  QChar Delimiter() const { return FDelimiter; }
  void SetDelimiter(QChar c) { FDelimiter = c; }
  QChar QuoteChar() const { return FQuoteChar; }
  void SetQuoteChar(QChar c) { FQuoteChar = c; }
  bool StrictDelimiter() const { return FStrictDelimiter; }
  void SetStrictDelimiter(bool value) { FStrictDelimiter = value; }

  // ---- Files and streams ----
  // Loading takes a byte-order mark when there is one, else the given encoding (ANSI when none is given);
  // the encoding found is kept for saving. Saving writes the byte-order mark of a Unicode encoding when
  // WriteBOM is set.
  void LoadFromStream(TStream &stream);
  void LoadFromStream(TStream &stream, TEncoding encoding);
  void LoadFromFile(const QString &fileName);
  void LoadFromFile(const QString &fileName, TEncoding encoding);
  void SaveToStream(TStream &stream) const { SaveToStream(stream, FEncoding); }
  void SaveToStream(TStream &stream, TEncoding encoding) const;
  void SaveToFile(const QString &fileName) const { SaveToFile(fileName, FEncoding); }
  void SaveToFile(const QString &fileName, TEncoding encoding) const;
  TEncoding Encoding() const { return FEncoding; }
  bool WriteBOM() const { return FWriteBOM; }
  void SetWriteBOM(bool value) { FWriteBOM = value; }

  // ---- Change notification ----
  // OnChange fires after each change while no update is open, and once when the last EndUpdate closes.
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }
  TStringsNotifyEvent OnChange;
  TStringsNotifyEvent OnChanging;

  // <0, 0, >0; TStrings ignores case, TStringList follows CaseSensitive.
  virtual int CompareStrings(const QString &a, const QString &b) const;

 protected:
  [[noreturn]] void Error(const QString &format, int index) const;
  void CheckIndex(int index, int count) const;
  // Called by descendants around a change.
  void Changing();
  void Changed();

 private:
  void LoadFromBytes(const QByteArray &bytes, const TEncoding *encoding);

  QChar FNameValueSeparator = u'=';
  QChar FDelimiter = u',';
  QChar FQuoteChar = u'"';
  bool FStrictDelimiter = false;
  bool FWriteBOM = true;
  TEncoding FEncoding = TEncoding::ANSI;
  int FUpdateCount = 0;
};

class TStringList : public TStrings {
 public:
  TStringList() = default;
  explicit TStringList(const QStringList &strings) { AddStrings(strings); }

  int Count() const override { return int(FItems.size()); }
  QString Strings(int index) const override;
  void SetStrings(int index, const QString &text) override;
  void *Objects(int index) const override;
  void SetObjects(int index, void *object) override;
  void Insert(int index, const QString &text) override;
  void InsertObject(int index, const QString &text, void *object) override;
  void Delete(int index) override;
  void Clear() override;
  int Add(const QString &text) override;
  void Exchange(int index1, int index2) override;
  int IndexOf(const QString &text) const override;
  int CompareStrings(const QString &a, const QString &b) const override;

  // Binary search of a sorted list: true when found; `index` is the first match or the insert position.
  bool Find(const QString &text, int &index) const;
  bool Sorted() const { return FSorted; }
  void SetSorted(bool value);
  TDuplicates Duplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates value) { FDuplicates = value; }
  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool value);
  virtual void Sort();
  // Sorts with the comparison (stable: equal items keep their order). A list kept sorted must use Sort.
  virtual void CustomSort(const TStringListSortCompare &compare);

 private:
  struct TItem {
    QString text;
    void *object = nullptr;
  };
  void InsertItem(int index, const QString &text, void *object);

  std::vector<TItem> FItems;
  bool FSorted = false;
  bool FCaseSensitive = false;
  TDuplicates FDuplicates = dupIgnore;
};

// String lists travel in QVariants (published properties of type TStrings *, e.g. a memo's Lines).
Q_DECLARE_METATYPE(TStrings *)
Q_DECLARE_METATYPE(TStringList *)

// ---- Components ----

enum TOperation { opInsert, opRemove };

// Flags of TComponent::ComponentState.
enum TComponentStateFlag : uint32_t {
  csLoading = 0x0001,
  csReading = 0x0002,
  csWriting = 0x0004,
  csDestroying = 0x0008,
  csDesigning = 0x0010,
  csUpdating = 0x0020,
};
using TComponentState = uint32_t;

// A component: a QObject with a name, an owner that destroys it, a list of the components it owns, a tag,
// load and destroy states and free notification. Ownership is the component tree only; the QObject parent
// is left to the visual layer. Published properties are the Q_PROPERTYs of the class.
class TComponent : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString Name READ Name WRITE SetName)
  Q_PROPERTY(qint64 Tag READ Tag WRITE SetTag)

 public:
  // The owner (may be null) takes the component into its list and destroys it (with delete) with itself, so
  // an owned component is created with new.
  explicit TComponent(TComponent *owner = nullptr);
  // Marks the tree as destroying, tells every component on the free-notification list, destroys the owned
  // components (the last first) and leaves the owner, which tells its other components (opRemove).
  ~TComponent() override;

  QString Name() const { return FName; }
  // The name must be empty or an identifier (letter or '_', then letters, digits, '_') that no other
  // component of the same owner has, ignoring case; otherwise EComponentError.
  void SetName(const QString &name);
  qint64 Tag() const { return FTag; }
  void SetTag(qint64 tag) { FTag = tag; }

  TComponent *Owner() const { return FOwner; }
  int ComponentCount() const { return int(FComponents.size()); }
  // EListError "List index out of bounds (%d)" outside 0..ComponentCount()-1.
  TComponent *Components(int index) const;
  // The position in the owner's list; -1 without an owner.
  int ComponentIndex() const;
  // The owned component of that name (ignoring case), or null.
  TComponent *FindComponent(const QString &name) const;
  // Moves a component into this one's list (out of its former owner's).
  void InsertComponent(TComponent *component);
  void RemoveComponent(TComponent *component);
  void DestroyComponents();

  TComponentState ComponentState() const { return FComponentState; }
  bool HasState(TComponentStateFlag flag) const { return (FComponentState & flag) != 0; }
  // The loading bracket: BeginLoading marks this component and everything it owns (at any depth) as loading;
  // EndLoading calls Loaded on this component and then on the owned ones, in list order.
  void BeginLoading();
  void EndLoading();
  // Marks this component and everything it owns as destroying; a descendant's destructor may call it first.
  void Destroying();

  // `component` is told (Notification with opRemove) when this one is destroyed, and the other way round.
  void FreeNotification(TComponent *component);
  void RemoveFreeNotification(TComponent *component);

 protected:
  // After loading: the base clears csLoading and csReading.
  virtual void Loaded();
  // A component was inserted into / removed from this one's list, or a component on the free-notification
  // list is going. The base forgets a removed component and passes the news to every owned component.
  virtual void Notification(TComponent *component, TOperation operation);

 private:
  void ValidateRename(TComponent *component, const QString &newName) const;
  void InsertIntoList(TComponent *component);
  void RemoveFromList(TComponent *component);
  void Unsubscribe(TComponent *component);

  QString FName;
  qint64 FTag = 0;
  TComponent *FOwner = nullptr;
  std::vector<TComponent *> FComponents;
  std::vector<TComponent *> FFreeNotifies;
  TComponentState FComponentState = 0;
};

// Published properties by name, ignoring case (Qt's own lookup is case-sensitive). The property of a
// null object or an unknown name is invalid.
QMetaProperty FindPublishedProperty(const QObject *object, const QString &name);
// The value, or an invalid QVariant when there is no readable property of that name.
QVariant GetPropertyByName(const QObject *object, const QString &name);
// False when there is no writable property of that name or the value does not convert to its type.
bool SetPropertyByName(QObject *object, const QString &name, const QVariant &value);
// The names of the object's published properties in declaration order (base classes first).
QStringList PublishedPropertyNames(const QObject *object);
