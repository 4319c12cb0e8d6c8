// Rewrites the product's SQL dialect into SQLite's.
#include "ZeltDBServer/SqlRewriter.h"

#include <QSet>
#include <algorithm>
#include <exception>
#include <iterator>
#include <type_traits>
#include <utility>

#include "ZeltDBServer/ServerStore.h"
#include "nxprotocol/nxProtocol.h"

namespace {

enum class TTok { Space, Word, Quoted, String, Number, Punct, Semicolon };

struct TToken {
  TTok Kind;
  // As written: a view of the batch's text, which outlives the tokens (nothing made of a token's text
  // keeps it without copying it); a token rewritten gets a text of its own.
  QString Text;
  QString Upper;         // upper-cased word, for keywords; empty for a word longer than any keyword
  int Depth = 0;         // parenthesis depth before the token
  bool Session = false;  // an unquoted name beginning with "#": a table of the session
};

// The longest keyword the rewriter looks for (TEMPORARY, INTERSECT). Upper-casing never makes a word
// shorter, so a longer word is no keyword and is not upper-cased: a batch's names and values are many.
constexpr qsizetype kLongestKeyword = 9;

}  // namespace

// A batch holds a token for every name, value and comma; as the list grows they are moved, not copied.
Q_DECLARE_TYPEINFO(TToken, Q_RELOCATABLE_TYPE);

namespace {

// A statement's stretch of the batch's tokens, indexed as the rewriter's lists are.
template <class T>
class TTokenSpan {
 public:
  TTokenSpan(T *first, T *last) : FFirst(first), FCount(last - first) {}
  template <class U>
  requires std::is_same_v<const U, T> TTokenSpan(const TTokenSpan<U> &other)
      : FFirst(other.begin()), FCount(other.size()) {}
  TTokenSpan(const QList<std::remove_const_t<T>> &list) requires std::is_const_v<T>
      : FFirst(list.constData()), FCount(list.size()) {}
  T &operator[](qsizetype i) const { return FFirst[i]; }
  qsizetype size() const { return FCount; }
  T *begin() const { return FFirst; }
  T *end() const { return FFirst + FCount; }

 private:
  T *FFirst;
  qsizetype FCount;
};
using TTokens = TTokenSpan<TToken>;
using TConstTokens = TTokenSpan<const TToken>;

[[noreturn]] void Refuse(const QString &what) {
  throw nx::EProtocolError(nx::err::SqlError, what);
}

bool IsWordStart(QChar c) {
  return c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char('#') || c == QLatin1Char('~');
}

bool IsWordPart(QChar c) {
  return IsWordStart(c) || c.isDigit() || c == QLatin1Char('$');
}

// Reads a quoted stretch that ends with `close`; a doubled `close` stands for itself.
// The closing character is searched for, not stepped to: a string may hold a file as hexadecimal digits.
qsizetype QuotedEnd(const QString &s, qsizetype from, QChar close, const char *what) {
  for (qsizetype i = s.indexOf(close, from + 1); i >= 0; i = s.indexOf(close, i + 2)) {
    if (i + 1 < s.size() && s[i + 1] == close && close != QLatin1Char(']')) continue;
    return i + 1;
  }
  Refuse(QStringLiteral("Unterminated %1 in the SQL text").arg(QLatin1String(what)));
}

// Reads the token that starts at `i` of `s` into `t` and gives where the next one starts. `depth` is the
// parenthesis depth before it and moves past a parenthesis. Without `keep` only the kind is read: the text
// is checked and nothing is made of it. Refuses an unterminated string, name or comment and a ")" without
// its "(".
qsizetype ReadToken(const QString &s, qsizetype i, int &depth, TToken &t, bool keep = true) {
  const QChar c = s[i];
  qsizetype end = i + 1;
  TTok kind = TTok::Punct;
  if (c.isSpace()) {
    while (end < s.size() && s[end].isSpace()) ++end;
    kind = TTok::Space;
  } else if (c == QLatin1Char('-') && i + 1 < s.size() && s[i + 1] == QLatin1Char('-')) {
    end = s.indexOf(QLatin1Char('\n'), i);
    end = end < 0 ? s.size() : end;
    kind = TTok::Space;
  } else if (c == QLatin1Char('/') && i + 1 < s.size() && s[i + 1] == QLatin1Char('*')) {
    end = s.indexOf(QLatin1String("*/"), i + 2);
    if (end < 0) Refuse(QStringLiteral("Unterminated comment in the SQL text"));
    end += 2;
    kind = TTok::Space;
  } else if (c == QLatin1Char('\'')) {
    end = QuotedEnd(s, i, QLatin1Char('\''), "string");
    kind = TTok::String;
  } else if (c == QLatin1Char('"')) {
    end = QuotedEnd(s, i, QLatin1Char('"'), "quoted name");
    kind = TTok::Quoted;
  } else if (c == QLatin1Char('[')) {
    end = QuotedEnd(s, i, QLatin1Char(']'), "bracketed name");
    kind = TTok::Quoted;
  } else if (c == QLatin1Char('`')) {
    end = QuotedEnd(s, i, QLatin1Char('`'), "quoted name");
    kind = TTok::Quoted;
  } else if (c.isDigit()) {
    while (end < s.size() && (s[end].isLetterOrNumber() || s[end] == QLatin1Char('.'))) ++end;
    kind = TTok::Number;
  } else if (IsWordStart(c)) {
    while (end < s.size() && IsWordPart(s[end])) ++end;
    kind = TTok::Word;
  } else if (c == QLatin1Char(';')) {
    kind = TTok::Semicolon;
  }
  t.Kind = kind;
  t.Depth = depth;
  t.Session = false;
  if (keep) {
    t.Text = QString::fromRawData(s.constData() + i, end - i);
    t.Upper = kind == TTok::Word && t.Text.size() <= kLongestKeyword ? t.Text.toUpper() : QString();
  }
  if (c == QLatin1Char('(') && kind == TTok::Punct) ++depth;
  if (c == QLatin1Char(')') && kind == TTok::Punct) {
    if (--depth < 0) Refuse(QStringLiteral("Unbalanced parentheses in the SQL text"));
    t.Depth = depth;
  }
  return end;
}

// Past the ASCII blanks, commas, parentheses, strings and numbers from `i`, read as ReadToken reads them
// (and refused where it refuses them), with `depth` moved past their parentheses: where the next token of
// another kind begins. `plain` becomes true when anything but a blank was passed. Rows of values are most of
// a long statement, and a character at a time they are read without a token made of each value.
qsizetype ValuesEnd(const QString &s, qsizetype i, int &depth, bool &plain) {
  const char16_t *c = QStringView(s).utf16();
  const qsizetype n = s.size();
  while (i < n) {
    if (c[i] == ' ' || c[i] == '\n' || c[i] == '\r' || c[i] == '\t') {
      ++i;
      continue;
    }
    if (c[i] == ',') {
      ++i;
    } else if (c[i] == '(') {
      ++depth;
      ++i;
    } else if (c[i] == ')') {
      if (--depth < 0) Refuse(QStringLiteral("Unbalanced parentheses in the SQL text"));
      ++i;
    } else if (c[i] == '\'') {
      i = QuotedEnd(s, i, QLatin1Char('\''), "string");
    } else if (c[i] >= '0' && c[i] <= '9') {
      for (++i; i < n && (QChar::isLetterOrNumber(c[i]) || c[i] == '.');) ++i;
    } else {
      break;
    }
    plain = true;
  }
  return i;
}

// Checks the whole text as Tokenize does, without keeping a token.
void CheckTokens(const QString &s) {
  int depth = 0;
  TToken scratch{TTok::Space, QString(), QString()};
  bool plain = false;
  for (qsizetype i = 0; i < s.size();) {
    i = ValuesEnd(s, i, depth, plain);
    if (i < s.size()) i = ReadToken(s, i, depth, scratch, false);
  }
  if (depth != 0) Refuse(QStringLiteral("Unbalanced parentheses in the SQL text"));
}

QList<TToken> Tokenize(const QString &s) {
  CheckTokens(s);
  QList<TToken> tokens;
  int depth = 0;
  for (qsizetype i = 0; i < s.size();) i = ReadToken(s, i, depth, tokens.emplaceBack());
  return tokens;
}

// The name a word or quoted token stands for.
QString NameOf(const TToken &t) {
  if (t.Kind != TTok::Quoted) return QString(t.Text.constData(), t.Text.size());
  QString inner = t.Text.mid(1, t.Text.size() - 2);
  const QChar q = t.Text[0];
  if (q != QLatin1Char('[')) inner.replace(QString(2, q), QString(q));
  return inner;
}

bool IsName(const TToken &t) {
  return t.Kind == TTok::Word || t.Kind == TTok::Quoted;
}
bool IsSessionName(const TToken &t) {
  return t.Session;
}

// Indices of the tokens that are not blanks or comments.
QList<int> Significant(TConstTokens tokens) {
  QList<int> idx;
  for (int i = 0; i < tokens.size(); ++i)
    if (tokens[i].Kind != TTok::Space) idx.append(i);
  return idx;
}

// The tokens' text, trimmed. A batch of one statement that needed no rewriting is given back as it came,
// without a copy; otherwise the text is made in one piece, not grown (a statement that carries files is
// megabytes long).
QString Join(const QString &batch, TConstTokens tokens, int from = 0, int to = -1) {
  if (to < 0) to = static_cast<int>(tokens.size());
  qsizetype size = 0;
  bool asWritten = true;
  for (int i = from; i < to; ++i) {
    asWritten = asWritten && tokens[i].Text.constData() == batch.constData() + size;
    size += tokens[i].Text.size();
  }
  if (asWritten && size == batch.size()) return batch.trimmed();
  QString out(size, Qt::Uninitialized);
  QChar *at = out.data();
  for (int i = from; i < to; ++i) {
    std::copy_n(tokens[i].Text.constData(), tokens[i].Text.size(), at);
    at += tokens[i].Text.size();
  }
  return std::move(out).trimmed();
}

bool IsWord(TConstTokens tokens, const QList<int> &sig, int k, const char *word) {
  return k >= 0 && k < sig.size() && tokens[sig[k]].Kind == TTok::Word &&
         tokens[sig[k]].Upper == QLatin1String(word);
}

void CheckNames(TTokens tokens, const QList<int> &sig) {
  for (int k = 0; k < sig.size(); ++k) {
    TToken &t = tokens[sig[k]];
    if (!IsName(t)) continue;
    // A word is its own name, looked at where it stands; a quoted one is unquoted first.
    const QString unquoted = t.Kind == TTok::Quoted ? NameOf(t) : QString();
    const QStringView name = t.Kind == TTok::Quoted ? QStringView(unquoted) : QStringView(t.Text);
    const bool dotted = k + 1 < sig.size() && tokens[sig[k + 1]].Text == QLatin1String(".");
    if (dotted && (name.compare(QLatin1String("temp"), Qt::CaseInsensitive) == 0 ||
                   name.compare(QLatin1String("main"), Qt::CaseInsensitive) == 0 ||
                   name.compare(QLatin1String("temporary"), Qt::CaseInsensitive) == 0))
      Refuse(QStringLiteral("Schema names such as '%1.' are not supported").arg(name));
    if (name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
      Refuse(QStringLiteral("The name '%1' is reserved").arg(name));
    if (t.Kind == TTok::Word && (name.startsWith(QLatin1Char('#')) || name.startsWith(QLatin1Char('~')))) {
      t.Session = name.startsWith(QLatin1Char('#'));
      t.Text = QuoteIdentifier(name.toString());
      t.Kind = TTok::Quoted;
    }
  }
}

QString TempName(const TToken &t) {
  return QStringLiteral("temp.") + QuoteIdentifier(NameOf(t));
}

// CREATE TABLE #t -> CREATE TEMP TABLE; CREATE INDEX i ON #t -> CREATE INDEX temp.i ON #t.
void RewriteCreate(TTokens tokens, const QList<int> &sig) {
  int k = 1;
  const bool temp = IsWord(tokens, sig, k, "TEMP") || IsWord(tokens, sig, k, "TEMPORARY");
  if (temp) ++k;
  if (IsWord(tokens, sig, k, "TABLE")) {
    int n = k + 1;
    if (IsWord(tokens, sig, n, "IF")) n += 3;
    if (n < sig.size() && IsSessionName(tokens[sig[n]]) && !temp)
      tokens[sig[0]].Text += QStringLiteral(" TEMP");
    return;
  }
  if (IsWord(tokens, sig, k, "UNIQUE")) ++k;
  if (!IsWord(tokens, sig, k, "INDEX")) return;
  int n = k + 1;
  if (IsWord(tokens, sig, n, "IF")) n += 3;
  if (n + 2 < sig.size() && IsWord(tokens, sig, n + 1, "ON") && IsSessionName(tokens[sig[n + 2]]))
    tokens[sig[n]].Text = TempName(tokens[sig[n]]);
}

// DROP TABLE #t -> DROP TABLE temp."#t": a session table is never looked for among the shared ones.
void RewriteDrop(TTokens tokens, const QList<int> &sig) {
  if (!IsWord(tokens, sig, 1, "TABLE")) return;
  int n = 2;
  if (IsWord(tokens, sig, n, "IF")) n += 2;
  if (n < sig.size() && IsSessionName(tokens[sig[n]])) tokens[sig[n]].Text = TempName(tokens[sig[n]]);
}

// Fills the single-table part of a query when it reads from exactly one table.
void AnalyseSingleTable(const QString &batch, TConstTokens tokens, const QList<int> &sig,
                        TRewrittenStatement &st) {
  static const QSet<QString> stop = {
      QStringLiteral("JOIN"),    QStringLiteral("INNER"),     QStringLiteral("LEFT"),
      QStringLiteral("RIGHT"),   QStringLiteral("FULL"),      QStringLiteral("CROSS"),
      QStringLiteral("NATURAL"), QStringLiteral("ON"),        QStringLiteral("USING"),
      QStringLiteral("GROUP"),   QStringLiteral("HAVING"),    QStringLiteral("UNION"),
      QStringLiteral("EXCEPT"),  QStringLiteral("INTERSECT"), QStringLiteral("WINDOW"),
      QStringLiteral("WHERE"),   QStringLiteral("ORDER"),     QStringLiteral("LIMIT"),
      QStringLiteral("INDEXED"), QStringLiteral("NOT")};
  if (!IsWord(tokens, sig, 0, "SELECT") || IsWord(tokens, sig, 1, "DISTINCT")) return;
  int from = -1;
  for (int k = 1; k < sig.size(); ++k)
    if (tokens[sig[k]].Depth == 0 && IsWord(tokens, sig, k, "FROM")) {
      from = k;
      break;
    }
  if (from < 0 || from + 1 >= sig.size()) return;
  const TToken &table = tokens[sig[from + 1]];
  if (!IsName(table)) return;
  int k = from + 2;
  QString ref = table.Text;
  if (IsWord(tokens, sig, k, "AS")) ++k;
  if (k < sig.size() && IsName(tokens[sig[k]]) && !stop.contains(tokens[sig[k]].Upper)) {
    ref = tokens[sig[k]].Text;
    ++k;
  }
  if (k < sig.size() && !IsWord(tokens, sig, k, "WHERE") && !IsWord(tokens, sig, k, "ORDER") &&
      !IsWord(tokens, sig, k, "LIMIT"))
    return;
  for (int r = k; r < sig.size(); ++r) {
    const TToken &t = tokens[sig[r]];
    if (t.Depth == 0 && t.Kind == TTok::Word &&
        (t.Upper == QLatin1String("GROUP") || t.Upper == QLatin1String("HAVING") ||
         t.Upper == QLatin1String("UNION") || t.Upper == QLatin1String("EXCEPT") ||
         t.Upper == QLatin1String("INTERSECT") || t.Upper == QLatin1String("WINDOW")))
      return;
  }
  st.BaseTable = NameOf(table);
  st.BaseSchema = table.Session ? QStringLiteral("temp") : QStringLiteral("main");
  st.RowIdSql =
      QStringLiteral("SELECT ") + ref + QStringLiteral(".rowid FROM ") + Join(batch, tokens, sig[from + 1]);
  st.ColumnsSql = Join(batch, tokens, 0, k < sig.size() ? sig[k] : static_cast<int>(tokens.size()));
}

// True when a writing statement's target is a table of the session: CREATE/DROP TABLE #t, CREATE INDEX
// ... ON #t, INSERT/REPLACE INTO #t, UPDATE #t, DELETE FROM #t.
bool WritesSessionTableOnly(TConstTokens tokens, const QList<int> &sig) {
  auto sessionAt = [&](int k) { return k >= 0 && k < sig.size() && IsSessionName(tokens[sig[k]]); };
  int k = 1;
  if (IsWord(tokens, sig, 0, "CREATE")) {
    if (IsWord(tokens, sig, k, "TEMP") || IsWord(tokens, sig, k, "TEMPORARY")) ++k;
    if (IsWord(tokens, sig, k, "TABLE")) {
      ++k;
      if (IsWord(tokens, sig, k, "IF")) k += 3;
      return sessionAt(k);
    }
    if (IsWord(tokens, sig, k, "UNIQUE")) ++k;
    if (!IsWord(tokens, sig, k, "INDEX")) return false;
    ++k;
    if (IsWord(tokens, sig, k, "IF")) k += 3;
    return IsWord(tokens, sig, k + 1, "ON") && sessionAt(k + 2);
  }
  if (IsWord(tokens, sig, 0, "DROP")) {
    if (!IsWord(tokens, sig, k, "TABLE")) return false;
    ++k;
    if (IsWord(tokens, sig, k, "IF")) k += 2;
    return sessionAt(k);
  }
  if (IsWord(tokens, sig, 0, "INSERT") || IsWord(tokens, sig, 0, "REPLACE") ||
      IsWord(tokens, sig, 0, "UPDATE")) {
    if (IsWord(tokens, sig, k, "OR")) k += 2;
    if (!IsWord(tokens, sig, 0, "UPDATE")) {
      if (!IsWord(tokens, sig, k, "INTO")) return false;
      ++k;
    }
    return sessionAt(k);
  }
  if (IsWord(tokens, sig, 0, "DELETE")) return IsWord(tokens, sig, k, "FROM") && sessionAt(k + 1);
  return false;
}

// The table of the session that DROP TABLE IF EXISTS #t drops, or that CREATE [TEMP] TABLE #t (...) makes
// with columns of its own (the parenthesis may begin a stretch of punctuation read as one token); empty for
// any other statement. Read before the names are rewritten.
QString DroppedSessionTable(TConstTokens tokens, const QList<int> &sig) {
  if (sig.size() == 5 && IsWord(tokens, sig, 0, "DROP") && IsWord(tokens, sig, 1, "TABLE") &&
      IsWord(tokens, sig, 2, "IF") && IsWord(tokens, sig, 3, "EXISTS") && IsSessionName(tokens[sig[4]]))
    return NameOf(tokens[sig[4]]);
  return QString();
}

QString MadeSessionTable(TConstTokens tokens, const QList<int> &sig) {
  if (!IsWord(tokens, sig, 0, "CREATE")) return QString();
  int k = 1;
  if (IsWord(tokens, sig, k, "TEMP") || IsWord(tokens, sig, k, "TEMPORARY")) ++k;
  if (!IsWord(tokens, sig, k, "TABLE") || k + 2 >= sig.size() || !IsSessionName(tokens[sig[k + 1]]) ||
      !QStringView(tokens[sig[k + 2]].Text).trimmed().startsWith(u'('))
    return QString();
  return NameOf(tokens[sig[k + 1]]);
}

void RewriteStatement(const QString &batch, TTokens tokens, QList<TRewrittenStatement> &out) {
  static const QSet<QString> queries = {QStringLiteral("SELECT"), QStringLiteral("WITH"),
                                        QStringLiteral("VALUES")};
  static const QSet<QString> writes = {
      QStringLiteral("INSERT"), QStringLiteral("UPDATE"), QStringLiteral("DELETE"), QStringLiteral("REPLACE"),
      QStringLiteral("CREATE"), QStringLiteral("DROP"),   QStringLiteral("ALTER")};
  // Rewriting changes the text of tokens, never which of them are blanks: their positions hold throughout.
  const QList<int> sig = Significant(tokens);
  if (sig.isEmpty()) return;
  const TToken &first = tokens[sig[0]];
  if (first.Kind != TTok::Word || (!queries.contains(first.Upper) && !writes.contains(first.Upper)))
    Refuse(QStringLiteral("Statement not supported: %1").arg(first.Text.left(40)));
  CheckNames(tokens, sig);
  const QString dropped = DroppedSessionTable(tokens, sig);
  const QString made = MadeSessionTable(tokens, sig);
  if (first.Upper == QLatin1String("CREATE")) RewriteCreate(tokens, sig);
  if (first.Upper == QLatin1String("DROP")) RewriteDrop(tokens, sig);

  if (first.Upper == QLatin1String("SELECT")) {
    for (int k = 1; k < sig.size(); ++k) {
      if (tokens[sig[k]].Depth != 0 || !IsWord(tokens, sig, k, "INTO")) continue;
      if (k + 1 >= sig.size() || !IsSessionName(tokens[sig[k + 1]]))
        Refuse(QStringLiteral("SELECT ... INTO needs a session table (#name)"));
      const TToken target = tokens[sig[k + 1]];
      QList<TToken> select(tokens.begin(), tokens.end());
      select.remove(sig[k], sig[k + 1] - sig[k] + 1);
      TRewrittenStatement drop;
      drop.Sql = QStringLiteral("DROP TABLE IF EXISTS ") + TempName(target);
      drop.Writes = true;
      drop.SessionOnly = true;
      drop.DropsSessionTable = NameOf(target);
      out.append(drop);
      TRewrittenStatement create;
      const QString rows = Join(batch, select);
      create.Sql = QStringLiteral("CREATE TEMP TABLE ") + QuoteIdentifier(NameOf(target)) +
                   QStringLiteral(" AS ") + rows;
      create.Writes = true;
      create.SessionOnly = true;
      create.MakesSessionTable = NameOf(target);
      create.RefillSql = QStringLiteral("INSERT INTO ") + TempName(target) + QLatin1Char(' ') + rows;
      out.append(create);
      return;
    }
  }
  TRewrittenStatement st;
  st.Sql = Join(batch, tokens);
  st.IsQuery = queries.contains(first.Upper);
  st.Writes = !st.IsQuery;
  st.SessionOnly = st.Writes && WritesSessionTableOnly(tokens, sig);
  st.ChangesRows = first.Upper == QLatin1String("INSERT") || first.Upper == QLatin1String("REPLACE") ||
                   first.Upper == QLatin1String("UPDATE") || first.Upper == QLatin1String("DELETE");
  st.DropsSessionTable = dropped;
  st.MakesSessionTable = made;
  if (st.IsQuery) AnalyseSingleTable(batch, tokens, sig, st);
  out.append(st);
}

// A token no rule of the rewriter looks at by itself: blanks, strings, numbers and punctuation but the
// dot (which joins a schema to its name). The rules step over words and names; a stretch of such tokens
// between them reads as one, and a statement's rows of values (thousands of strings, numbers and commas)
// are then a few tokens, not a few for every value.
bool IsInert(const TToken &t, QChar first) {
  return t.Kind == TTok::Space || t.Kind == TTok::String || t.Kind == TTok::Number ||
         (t.Kind == TTok::Punct && first != QLatin1Char('.'));
}

}  // namespace

QList<TRewrittenStatement> RewriteSqlBatch(const QString &sql) {
  // Each statement is read and rewritten in turn, in one list of tokens used again for each: a batch of
  // megabytes (a folder's rows) never holds the tokens of all its statements at once, and is read once. A
  // fault in the text anywhere is refused before any statement's own refusal: a statement refused is
  // rewritten no further, and its refusal is thrown once the rest of the text has been read without fault.
  QList<TRewrittenStatement> out;
  std::exception_ptr refused;
  QList<TToken> statement;
  int depth = 0;
  qsizetype i = 0;
  TToken piece{TTok::Space, QString(), QString()};
  for (;;) {
    statement.clear();
    bool more = false;
    // Once the statement has begun with a word (anything else is refused, its first token named), a stretch
    // of inert tokens is kept as one token of its text, marked a blank only where all of it is blank.
    bool begun = false;
    while (i < sql.size()) {
      if (begun && IsInert(statement.constLast(), statement.constLast().Text.front())) {
        bool plain = false;
        int after = depth;
        qsizetype end = ValuesEnd(sql, i, after, plain);
        if (end == i) {
          end = ReadToken(sql, i, after, piece, false);
          plain = piece.Kind != TTok::Space;
          if (!IsInert(piece, sql[i])) end = i;
        }
        if (end > i) {
          TToken &stretch = statement.last();
          stretch.Text = QString::fromRawData(stretch.Text.constData(),
                                              end - (stretch.Text.constData() - sql.constData()));
          if (plain) stretch.Kind = TTok::Punct;
          depth = after;
          i = end;
          continue;
        }
      }
      i = ReadToken(sql, i, depth, statement.emplaceBack());
      const TToken &read = statement.constLast();
      if (read.Kind == TTok::Semicolon) {
        statement.removeLast();
        more = true;
        break;
      }
      if (!begun && read.Kind != TTok::Space) begun = read.Kind == TTok::Word;
    }
    if (!more && depth != 0) Refuse(QStringLiteral("Unbalanced parentheses in the SQL text"));
    if (!refused) {
      try {
        RewriteStatement(sql, TTokens(statement.data(), statement.data() + statement.size()), out);
      } catch (const nx::EProtocolError &) {
        refused = std::current_exception();
      }
    }
    if (!more) break;
  }
  if (refused) std::rethrow_exception(refused);
  if (out.isEmpty()) Refuse(QStringLiteral("The SQL text holds no statement"));
  return out;
}

QString ParseTableName(const QString &name) {
  const QList<TToken> tokens = Tokenize(name);
  const QList<int> sig = Significant(tokens);
  if (sig.size() != 1 || !IsName(tokens[sig[0]]))
    Refuse(QStringLiteral("'%1' is no table name").arg(name.left(80)));
  const QString plain = NameOf(tokens[sig[0]]);
  if (plain.isEmpty() || plain.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
    Refuse(QStringLiteral("'%1' is no table name").arg(name.left(80)));
  return plain;
}
