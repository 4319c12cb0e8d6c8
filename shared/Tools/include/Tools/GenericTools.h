// Small value codecs shared by the tool units: the 7-bit escaped text of the ini files, UTF-8, hex texts,
// float rounding and formatting; and the small value types and list templates. The parts that need the
// window layer (the rectangle type, the keyboard state, window subclassing) are in GenericToolsWindow.h.
#pragma once

#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <functional>

#include "rtl/DateUtils.h"
#include "rtl/SysUtils.h"

namespace GenericTools {

// Marks a text in escaped form: "<!ASE2I!>" followed by the escaped body.
extern const QByteArray Ase2iMarker;

// Escape codec. A length below 0 means the characters run up to the terminating NUL. Without a target
// the functions only count; with one they write after the first startPosition characters of the target
// (a target that is too short is lengthened, never written past its end).
qsizetype EscapeText7Bit(const QChar *source, qsizetype length, QByteArray *target, qsizetype startPosition,
                         bool *escaped);
qsizetype UnescapeText7Bit(const char *source, qsizetype length, QString *target);

QByteArray EncodeAse2i(const QChar *source, qsizetype length);
QByteArray EncodeAse2iText(const QString &text);
QString DecodeAse2i(const char *source, qsizetype length);
QString DecodeAse2iText(const QByteArray &text);
bool HasAse2iPrefixA(const char *source, qsizetype length);
bool HasAse2iPrefixW(const QChar *source, qsizetype length);

QString Utf8ToUnicode(const QByteArray &utf8);
QByteArray UnicodeToUtf8(const QString &text);

// prefix + exactly 8 upper-case hex digits of the 32-bit value (two's complement for negative values).
QByteArray IntToHex8(int32_t value, const QByteArray &prefix);
QByteArray ByteToHexA(uint8_t value);

// Date-times as digit texts by mode (clamped to 1..5): 1 yyyymmdd, 2 hhnnss, 3 yyyymmddhhnnss, 4 hhnnss
// and milliseconds, 5 yyyymmddhhnnss and milliseconds.
QByteArray DateTimeToDigits(TDateTime value, int mode);
// Reads a digit text by its length (8, 6, 14, 9, 17 for modes 1..5) and reports the mode; any other
// length gives the default and leaves the mode alone. A field that is not a number or out of range raises
// EConvertError.
TDateTime DigitsToDateTime(const QByteArray &text, TDateTime defaultValue, int *mode = nullptr);

// A text of decimal digits only (no sign, blank or hex prefix) as a number; false when it is anything
// else or does not fit.
bool TryDigitsToInt(const QString &text, int &value);

// Fixed notation with exactly `decimals` decimals (clamped to 0..7) and "." whatever the locale.
QByteArray FloatToText(float value, int decimals);

// Rounds half away from zero; values beyond the result type saturate at its limits.
int32_t RoundFloat(float value);
int64_t RoundFloat64(double value);

// ---- Value types ----

// Two and three IEEE singles; equal only when every part compares equal (a NaN part never does).
struct TFloat2D {
  float x = 0, y = 0;
  TFloat2D() = default;
  TFloat2D(float ax, float ay) : x(ax), y(ay) {}
  bool operator==(const TFloat2D &other) const { return x == other.x && y == other.y; }
  bool operator!=(const TFloat2D &other) const { return !(*this == other); }
};

struct TFloat3D {
  float x = 0, y = 0, z = 0;
  TFloat3D() = default;
  TFloat3D(float ax, float ay, float az) : x(ax), y(ay), z(az) {}
  bool operator==(const TFloat3D &other) const { return x == other.x && y == other.y && z == other.z; }
  bool operator!=(const TFloat3D &other) const { return !(*this == other); }
};

// ---- List templates ----

// What to do with an item the list already holds: answer its index (ignore), add it again (accept), or
// raise EListError (error). Any other value behaves as ignore.
inline constexpr uint8_t dmIgnore = 0;
inline constexpr uint8_t dmAccept = 1;
inline constexpr uint8_t dmError = 2;

// How Assign combines the lists (the platform list's operators).
enum TListAssignOp { laCopy, laAnd, laOr, laXor, laSrcUnbind, laDestUnbind };

// A list of pointers to T that by default owns (destroys) its items. Index arguments out of range give a
// neutral result where one is stated and raise EListError elsewhere; they never reach past the list.
template <typename T>
class TGenericListHost {
 public:
  using TItemList = QList<T *>;
  using TCompare = std::function<int(T *a, T *b)>;

  // With no list the object makes and owns one.
  explicit TGenericListHost(TItemList *list = nullptr)
      : FList(list ? list : new TItemList), FOwnsList(list == nullptr) {}
  TGenericListHost(const TGenericListHost &) = delete;
  TGenericListHost &operator=(const TGenericListHost &) = delete;
  virtual ~TGenericListHost() {
    if (FOwnsList) {
      Clear();
      delete FList;
    }
  }

  virtual bool GetOwnsItems() const { return FOwnsItems; }
  virtual int32_t GetCapacity() const { return FList ? int32_t(FList->capacity()) : 0; }
  virtual int32_t GetCount() const { return FList ? int32_t(FList->size()) : 0; }
  virtual uint8_t GetDuplicates() const { return FDuplicates; }
  virtual T *GetItem(int32_t index) const { return InRange(index) ? FList->at(index) : nullptr; }
  virtual T *NewItem() { return nullptr; }
  virtual void SetOwnsItems(bool value) { FOwnsItems = value; }
  // Grows the room for items; a capacity below the count is ignored.
  virtual void SetCapacity(int32_t capacity) {
    if (FList && capacity > FList->capacity()) FList->reserve(capacity);
  }
  virtual void SetDuplicates(uint8_t mode) { FDuplicates = mode; }

  virtual T *AddNew() {
    T *item = NewItem();
    Add(item);
    return item;
  }

  // The new index; the index already held (duplicates ignored); -1 without list or item.
  virtual int32_t Add(T *item) {
    if (!FList || !item) return -1;
    if (FDuplicates != dmAccept) {
      const int32_t found = IndexOf(item);
      if (found >= 0) {
        if (FDuplicates == dmError)
          throw EListError(QStringLiteral("TGenericListHost<T>::Add(") + AddressText(item) +
                           QStringLiteral(")\r\nList does not allow duplicates!"));
        return found;
      }
    }
    FList->append(item);
    return int32_t(FList->size() - 1);
  }

  // The platform list's Assign: with a second list, the source is copied first and the operator then
  // applied with the second list; otherwise the operator is applied between this list and the source.
  // Items are shared, not copied: a list that receives another's items should not own them.
  virtual void Assign(const TGenericListHost &source, TListAssignOp op = laCopy,
                      const TGenericListHost *second = nullptr) {
    if (!FList || !source.FList) return;
    const TItemList *with = source.FList;
    if (second) {
      if (!second->FList) return;
      *FList = *source.FList;
      with = second->FList;
    }
    const TItemList mine = *FList;
    const auto in = [](const TItemList &list, T *item) { return list.contains(item); };
    switch (op) {
      case laCopy:
        *FList = *with;
        break;
      case laAnd:
        FList->removeIf([&](T *item) { return !in(*with, item); });
        break;
      case laOr:
        for (T *item : *with)
          if (!in(*FList, item)) FList->append(item);
        break;
      case laXor:
        FList->removeIf([&](T *item) { return in(*with, item); });
        for (T *item : *with)
          if (!in(mine, item)) FList->append(item);
        break;
      case laSrcUnbind:
        FList->removeIf([&](T *item) { return in(*with, item); });
        break;
      case laDestUnbind:
        FList->clear();
        for (T *item : *with)
          if (!in(mine, item)) FList->append(item);
        break;
    }
  }

  // Owned items are taken out and destroyed first, then the list is emptied.
  virtual void Clear() {
    if (!FList) return;
    if (FOwnsItems) {
      while (!FList->isEmpty()) {
        T *item = FList->takeLast();
        DestroyIfGone(item);
      }
    }
    FList->clear();
  }

  // Removes the first `index` items (all when there are fewer), as Delete does.
  virtual void DeleteBefore(int32_t index) {
    for (int32_t i = std::min(index, GetCount()); i > 0; --i) Delete(0);
  }
  virtual void DeleteBefore(T *item) { DeleteBefore(IndexOf(item)); }
  // Removes every item behind the index, as Delete does, by position: an item held twice goes at the right
  // place. A negative index names no item and changes nothing.
  virtual void DeleteAfter(int32_t index) {
    if (index < 0) return;
    while (GetCount() > index + 1) Delete(GetCount() - 1);
  }
  // An item the list does not hold leaves the list as it is.
  virtual void DeleteAfter(T *item) { DeleteAfter(IndexOf(item)); }

  virtual void Delete(int32_t index) {
    CheckIndex(index, GetCount());
    T *item = FList->takeAt(index);
    if (FOwnsItems) DestroyIfGone(item);
  }
  virtual void Exchange(int32_t index1, int32_t index2) {
    CheckIndex(index1, GetCount());
    CheckIndex(index2, GetCount());
    FList->swapItemsAt(index1, index2);
  }
  // Makes room for more items when the list is full.
  virtual void Expand() {
    if (FList && FList->size() == FList->capacity())
      FList->reserve(std::max<qsizetype>(16, 2 * FList->size()));
  }
  virtual T *First() const { return GetItem(0); }
  virtual int32_t IndexOf(T *item) const { return FList ? int32_t(FList->indexOf(item)) : -1; }
  // Inserts at 0..count; an index outside raises EListError.
  virtual void Insert(int32_t index, T *item) {
    if (!FList || !item) return;
    if (FDuplicates != dmAccept && IndexOf(item) >= 0) {
      if (FDuplicates == dmError)
        throw EListError(QStringLiteral("TGenericListHost<T>::Insert(") + QString::number(index) +
                         QStringLiteral(", ") + AddressText(item) +
                         QStringLiteral(")\r\nList does not allow duplicates!"));
      return;
    }
    CheckIndex(index, GetCount() + 1);
    FList->insert(index, item);
  }
  virtual T *Last() const { return GetItem(GetCount() - 1); }
  // The item moves to the new place; the others keep their order.
  virtual void Move(int32_t from, int32_t to) {
    CheckIndex(from, GetCount());
    CheckIndex(to, GetCount());
    FList->move(from, to);
  }
  // Drops empty places.
  virtual void Pack() {
    if (FList) FList->removeAll(nullptr);
  }
  // Takes out the first occurrence and answers its former index (-1 when absent); an owning list destroys
  // the given item in either case, unless the list still holds it elsewhere.
  virtual int32_t Remove(T *item) {
    const int32_t index = IndexOf(item);
    if (index >= 0) FList->removeAt(index);
    if (FOwnsItems) DestroyIfGone(item);
    return index;
  }
  virtual void Reverse() {
    const int32_t count = GetCount();
    for (int32_t i = 0; i < count / 2; ++i) FList->swapItemsAt(i, count - 1 - i);
  }
  // Orders by the comparison (below 0: a first); items that compare equal keep their order.
  virtual void Sort(const TCompare &compare) {
    if (!FList || !compare) return;
    std::stable_sort(FList->begin(), FList->end(), [&](T *a, T *b) { return compare(a, b) < 0; });
  }

 protected:
  bool InRange(int32_t index) const { return FList && index >= 0 && index < FList->size(); }
  static void CheckIndex(int32_t index, int32_t limit) {
    if (index < 0 || index >= limit)
      throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
  }
  static QString AddressText(const T *item) {
    return QString::fromLatin1(IntToHex8(int32_t(reinterpret_cast<uintptr_t>(item)), "0x"));
  }
  // An item that appears twice must not be destroyed while the list still holds it.
  void DestroyIfGone(T *item) {
    if (item && (!FList || !FList->contains(item))) delete item;
  }

  TItemList *FList;
  bool FOwnsList;
  bool FOwnsItems = true;
  uint8_t FDuplicates = dmAccept;
};

template <typename T>
class TGenericList : public TGenericListHost<T> {
 public:
  using TGenericListHost<T>::TGenericListHost;
};

// A list of copies of values of T, which it owns.
template <typename T>
class TGenericValueList : public TGenericList<T> {
  using TBase = TGenericList<T>;

 public:
  using TBase::TBase;

  virtual uint8_t GetValueDuplicates() const { return FValueDuplicates; }
  virtual void SetValueDuplicates(uint8_t mode) { FValueDuplicates = mode; }

  virtual T GetValues(int32_t index) const { return *CheckedItem(index, "GetValues"); }
  virtual void SetValues(int32_t index, const T &value) { *CheckedItem(index, "SetValues") = value; }

  virtual int32_t AddValue(const T &value) {
    if (FValueDuplicates != dmAccept) {
      const int32_t found = IndexOfValue(value);
      if (found >= 0) {
        if (FValueDuplicates == dmError)
          throw EListError(QStringLiteral(
              "TGenericValueList<T>::AddValue(T Value)\r\nList does not allow value duplicates!"));
        return found;
      }
    }
    return this->Add(new T(value));
  }

  // The first index whose value is not unequal to the given one; -1 when none is.
  virtual int32_t IndexOfValue(const T &value) const {
    for (int32_t i = 0; i < this->GetCount(); ++i)
      if (!(*this->GetItem(i) != value)) return i;
    return -1;
  }

  virtual void InsertValue(int32_t index, const T &value) {
    if (FValueDuplicates != dmAccept && IndexOfValue(value) >= 0) {
      if (FValueDuplicates == dmError)
        throw EListError(QStringLiteral("TGenericValueList<T>::InsertValue(") + QString::number(index) +
                         QStringLiteral(", T Value)\r\nList does not allow value duplicates!"));
      return;
    }
    this->CheckIndex(index, this->GetCount() + 1);
    this->Insert(index, new T(value));
  }

  // Deletes the first equal value; its former index, or -1.
  virtual int32_t RemoveValue(const T &value) {
    const int32_t index = IndexOfValue(value);
    if (index >= 0) this->Delete(index);
    return index;
  }

 private:
  T *CheckedItem(int32_t index, const char *operation) const {
    T *item = this->GetItem(index);
    if (!item)
      throw EListError(QStringLiteral("TGenericValueList<T>::%1(%2)\r\nIndex out of bounds!")
                           .arg(QLatin1String(operation))
                           .arg(index));
    return item;
  }

  uint8_t FValueDuplicates = dmAccept;
};

using TFloat2DValueList = TGenericValueList<TFloat2D>;

}  // namespace GenericTools
