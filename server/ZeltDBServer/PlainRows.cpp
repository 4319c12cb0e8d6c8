// An INSERT of many rows of plain values, run through a statement of a few rows.
#include "ZeltDBServer/PlainRows.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <type_traits>

#include "ZeltDBServer/PreparedStatements.h"
#include "ZeltDBServer/ServerStore.h"

namespace {

// SQLite's blanks and the bytes it reads as part of a name: ASCII letters, digits, "_", "$" and every byte
// beyond ASCII (in the text's UTF-16 form, every unit beyond ASCII, which its bytes are).
template <class Char>
bool IsBlank(Char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

template <class Char>
bool IsNameByte(Char c) {
  using U = std::make_unsigned_t<Char>;
  return static_cast<U>(c) >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
         (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
}

template <class Char>
bool IsDigit(Char c) {
  return c >= '0' && c <= '9';
}

// Reads the statement token by token, as far as the forms of ReadPlainRows need: its UTF-8 bytes, or its
// UTF-16 units to tell the form before the text is converted.
template <class Char>
class TReader {
 public:
  TReader(const Char *text, qsizetype size) : FText(text), FSize(size) {}
  // Past blanks and comments; false on a comment that does not end (SQLite is left to read that).
  bool SkipBlanks() {
    while (FAt < FSize) {
      const Char c = FText[FAt];
      if (IsBlank(c)) {
        ++FAt;
      } else if (c == '-' && FAt + 1 < FSize && FText[FAt + 1] == '-') {
        const Char *end = std::find(FText + FAt, FText + FSize, Char('\n'));
        FAt = end == FText + FSize ? FSize : end - FText + 1;
      } else if (c == '/' && FAt + 1 < FSize && FText[FAt + 1] == '*') {
        qsizetype close = FAt + 2;
        while (close + 1 < FSize && !(FText[close] == '*' && FText[close + 1] == '/')) ++close;
        if (close + 1 >= FSize) return false;
        FAt = close + 2;
      } else {
        return true;
      }
    }
    return true;
  }
  bool AtEnd() const { return FAt >= FSize; }
  qsizetype At() const { return FAt; }
  // The punctuation `c`, after blanks.
  bool Punct(char c) {
    if (!SkipBlanks() || FAt >= FSize || FText[FAt] != c) return false;
    ++FAt;
    return true;
  }
  // The word `upper` in any case, after blanks, not followed by a byte of a name.
  bool Word(const char *upper) {
    if (!SkipBlanks()) return false;
    const auto n = static_cast<qsizetype>(std::strlen(upper));
    if (FSize - FAt < n || (FAt + n < FSize && IsNameByte(FText[FAt + n]))) return false;
    for (qsizetype k = 0; k < n; ++k)
      if ((FText[FAt + k] | 0x20) != (upper[k] | 0x20)) return false;
    FAt += n;
    return true;
  }
  // A name: a word that does not begin with a digit, or a name in "", `` or [].
  bool Name() {
    if (!SkipBlanks() || FAt >= FSize) return false;
    const Char c = FText[FAt];
    if (c == '"' || c == '`' || c == '[') {
      const Char close = c == Char('[') ? Char(']') : c;
      for (qsizetype k = FAt + 1; k < FSize; ++k) {
        if (FText[k] != close) continue;
        if (close != ']' && k + 1 < FSize && FText[k + 1] == close) {
          ++k;
          continue;
        }
        FAt = k + 1;
        return true;
      }
      return false;
    }
    if (!IsNameByte(c) || IsDigit(c) || c == '$') return false;
    while (FAt < FSize && IsNameByte(FText[FAt])) ++FAt;
    return true;
  }
  // One value of a row.
  bool Value(TPlainRows::TValue &value) {
    if (!SkipBlanks() || FAt >= FSize) return false;
    const Char c = FText[FAt];
    if (c == '\'') {
      value.Kind = TPlainRows::TKind::Text;
      value.From = FAt + 1;
      value.Doubled = false;
      for (qsizetype k = FAt + 1; k < FSize;) {
        k = std::find(FText + k, FText + FSize, Char('\'')) - FText;
        if (k == FSize) return false;
        if (k + 1 < FSize && FText[k + 1] == '\'') {
          value.Doubled = true;
          k += 2;
          continue;
        }
        value.Length = k - value.From;
        FAt = k + 1;
        return true;
      }
      return false;
    }
    if (IsDigit(c) || (c == '-' && FAt + 1 < FSize && IsDigit(FText[FAt + 1]))) {
      const qsizetype digits = FAt + (c == '-' ? 1 : 0);
      qsizetype end = digits;
      int64_t number = 0;
      for (; end < FSize && IsDigit(FText[end]); ++end) number = number * 10 + (FText[end] - '0');
      // A number SQLite reads further (1.5, 1e3, 0x1F) or as an error (12ab), or one of more digits than
      // surely fit in 64 bits, is not a whole number of this form.
      if (end - digits > 18 || (end < FSize && (IsNameByte(FText[end]) || FText[end] == '.'))) return false;
      value.Kind = TPlainRows::TKind::Integer;
      value.Integer = c == '-' ? -number : number;
      FAt = end;
      return true;
    }
    if (Word("NULL")) {
      value.Kind = TPlainRows::TKind::Null;
      return true;
    }
    return false;
  }

 private:
  const Char *FText;
  qsizetype FSize;
  qsizetype FAt = 0;
};

// The rows one step of the statement stores: from about this many on, a step of more stores them no faster.
constexpr qsizetype kRowsPerStep = 64;

template <class Char>
bool ReadRows(const Char *text, qsizetype size, TPlainRows &rows) {
  rows = TPlainRows();
  // SQLite's text ends at a NUL.
  if (std::find(text, text + size, Char(0)) != text + size) return false;
  TReader<Char> r(text, size);
  if (r.Word("INSERT")) {
    if (r.Word("OR") && !r.Name()) return false;
  } else if (!r.Word("REPLACE")) {
    return false;
  }
  if (!r.Word("INTO") || !r.Name()) return false;
  if (r.Punct('.') && !r.Name()) return false;
  if (r.Punct('(')) {
    do {
      if (!r.Name()) return false;
    } while (r.Punct(','));
    if (!r.Punct(')')) return false;
  }
  if (!r.Word("VALUES")) return false;
  rows.ValuesEnd = r.At();
  int rowCount = 0;
  do {
    if (!r.Punct('(')) return false;
    int width = 0;
    do {
      if (!r.Value(rows.Values.emplaceBack())) return false;
      ++width;
    } while (r.Punct(','));
    if (!r.Punct(')')) return false;
    if (rowCount++ == 0)
      rows.Width = width;
    else if (width != rows.Width)
      return false;
  } while (r.Punct(','));
  return r.SkipBlanks() && r.AtEnd() && rowCount >= 2;
}

}  // namespace

bool ReadPlainRows(const QByteArray &utf8, TPlainRows &rows) {
  return ReadRows(utf8.constData(), utf8.size(), rows);
}

bool RunPlainRowsInsert(sqlite3 *db, const QString &sql, int64_t &changes, TPreparedStatements *prepared) {
  TPlainRows rows;
  // The form is told from the text as it came; only a statement of that form is converted. A statement of
  // ASCII characters (a folder's names, mostly) has its values where its bytes have them; any other is read
  // again for where they lie in its bytes. A statement that carries files is never copied for this.
  if (!ReadRows(sql.utf16(), sql.size(), rows)) return false;
  const QByteArray utf8 = sql.toUtf8();
  if (utf8.size() != sql.size() && !ReadPlainRows(utf8, rows)) return false;
  if (rows.Width > sqlite3_limit(db, SQLITE_LIMIT_VARIABLE_NUMBER, -1) ||
      utf8.size() > sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, -1))
    return false;
  // A string longer than a value may be is refused by SQLite as it reads the statement; so it stays.
  const int64_t longest = sqlite3_limit(db, SQLITE_LIMIT_LENGTH, -1);
  for (const TPlainRows::TValue &value : rows.Values)
    if (value.Kind == TPlainRows::TKind::Text && value.Length > longest) return false;
  const qsizetype rowCount = rows.Values.size() / rows.Width;
  // Many rows a step: a step of one row costs SQLite more than storing it. The statements of a step's rows
  // and of the rows left at the end.
  const qsizetype perStep = std::min<qsizetype>(
      {kRowsPerStep, rowCount, sqlite3_limit(db, SQLITE_LIMIT_VARIABLE_NUMBER, -1) / rows.Width});
  // A statement kept in `prepared` holds the values bound last until its next use: they are let go after
  // the rows, as they point into this text.
  std::optional<TStatement> ownFull, ownRest;
  const auto prepare = [&](qsizetype rowsOfStatement, std::optional<TStatement> &own) -> TStatement * {
    QByteArray text = utf8.left(rows.ValuesEnd);
    for (qsizetype r = 0; r < rowsOfStatement; ++r) {
      text += r == 0 ? " (?" : ",(?";
      for (int k = 1; k < rows.Width; ++k) text += ",?";
      text += ')';
    }
    TStatement *statement = nullptr;
    if (prepared) {
      statement = prepared->Find(db, QString::fromUtf8(text));
    } else {
      own.emplace(TStatement::TryPrepare(db, text));
      if (own->Ok()) statement = &*own;
    }
    if (!statement || sqlite3_bind_parameter_count(statement->Handle()) != rowsOfStatement * rows.Width)
      return nullptr;
    return statement;
  };
  TStatement *full = prepare(perStep, ownFull);
  const TStatementReset fullReset{full, true};
  const qsizetype left = rowCount % perStep;
  TStatement *rest = left > 0 ? prepare(left, ownRest) : nullptr;
  const TStatementReset restReset{rest, true};
  if (!full || (left > 0 && !rest)) return false;
  changes = 0;
  QByteArray undoubled;
  for (qsizetype at = 0; at < rows.Values.size();) {
    TStatement &statement = rows.Values.size() - at >= perStep * rows.Width ? *full : *rest;
    const int count = sqlite3_bind_parameter_count(statement.Handle());
    statement.Reset();
    for (int k = 0; k < count; ++k, ++at) {
      const TPlainRows::TValue &value = rows.Values[at];
      switch (value.Kind) {
        case TPlainRows::TKind::Null:
          statement.Bind(k + 1, nx::TValue::Null());
          break;
        case TPlainRows::TKind::Integer:
          statement.BindInt64(k + 1, value.Integer);
          break;
        case TPlainRows::TKind::Text:
          if (!value.Doubled) {
            statement.BindUtf8(k + 1, QByteArrayView(utf8.constData() + value.From, value.Length));
          } else {
            // Bound with a copy: the row's next string may need the array.
            undoubled = QByteArray(utf8.constData() + value.From, value.Length).replace("''", "'");
            statement.BindUtf8(k + 1, undoubled, true);
          }
          break;
      }
    }
    while (statement.Step()) {
    }
    changes += sqlite3_changes64(db);
  }
  return true;
}
