// The string lists (TStrings, TStringList) and the text encodings they load and save with.
#include "rtl/Classes.h"

#include <algorithm>
#include <new>

#include "rtl/Cp1252.h"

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
