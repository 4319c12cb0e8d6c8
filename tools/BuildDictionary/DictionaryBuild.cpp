// The build step of the program's dictionary: source rows, checks, flags and the dictionary text.
#include "BuildDictionary/DictionaryBuild.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <functional>

#include "Dictionary/uqDictionaryText.h"

namespace dictbuild {
namespace {

const QString SameAsSource = QStringLiteral("-#uq#-");
const QString GermanSeparator = QStringLiteral("|=|");
// The property names that form translators translate.
const QString PropertyLine = QStringLiteral(
    "Hint;Caption;Title;Title.Caption;Prefix.Caption;Suffix.Caption;SimpleText;ButtonCaption;");

QString At(const QString &file, int line) {
  return QStringLiteral("%1:%2").arg(file).arg(line);
}

// What the writer of a cell meant: \n, \t and \\ read left to right. nullopt for any other escape.
std::optional<QString> ReadCellEscapes(const QString &cell) {
  QString result;
  for (qsizetype i = 0; i < cell.size(); ++i) {
    if (cell[i] != u'\\') {
      result += cell[i];
      continue;
    }
    if (i + 1 >= cell.size()) return std::nullopt;
    const QChar next = cell[++i];
    if (next == u'n')
      result += u'\n';
    else if (next == u't')
      result += u'\t';
    else if (next == u'\\')
      result += u'\\';
    else
      return std::nullopt;
  }
  return result;
}

// Checks one cell; answers the fault or an empty text.
QString CheckCell(const QString &cell) {
  for (const QChar c : cell)
    if (c.unicode() < 0x20) return QStringLiteral("a control character in a cell (write \\n or \\t)");
  const std::optional<QString> meant = ReadCellEscapes(cell);
  if (!meant) return QStringLiteral("an escape other than \\n, \\t or \\\\ in \"%1\"").arg(cell);
  // The program unescapes by repeated whole-text replacement, which reads "\\n" or "\\\\" differently.
  if (UnescapeDictionaryText(cell) != *meant)
    return QStringLiteral("\"%1\" would load differently (a backslash before n or t, or two in a row)")
        .arg(cell);
  return QString();
}

// Checks that the program can find the key at all: the lookup drops "&", splits at "<+>" and "<_>",
// takes braced texts and "-" literally and cuts "<<" parameter tails.
QString CheckKeyReachable(const QString &key) {
  if (LookupKeysOf(key) != QStringList{key})
    return QStringLiteral(
               "the key \"%1\" can never be looked up (it holds &, <+>, <_>, a << tail, or is "
               "\"-\" or in braces)")
        .arg(key);
  return QString();
}

QString GermanOf(const QString &key) {
  static const std::pair<const char16_t *, const char16_t *> umlauts[] = {
      {u"(ae)", u"ä"}, {u"(oe)", u"ö"}, {u"(ue)", u"ü"}, {u"(sz)", u"ß"}, {u"(AE)", u"Ä"},
      {u"(OE)", u"Ö"}, {u"(UE)", u"Ü"}, {u"(Ae)", u"Ä"}, {u"(Oe)", u"Ö"}, {u"(Ue)", u"Ü"}};
  QString german = key;
  for (const auto &[from, to] : umlauts) german.replace(QString::fromUtf16(from), QString::fromUtf16(to));
  return german == key ? SameAsSource : german;
}

struct TRgb {
  quint8 R, G, B;
};

constexpr TRgb Rgb(quint32 value) {
  return {static_cast<quint8>(value >> 16), static_cast<quint8>(value >> 8), static_cast<quint8>(value)};
}

constexpr int FlagWidth = 16;
constexpr int FlagHeight = 11;
constexpr TRgb White = Rgb(0xFFFFFF);

// Colour of the pixel whose centre is (x, y), in pixels from the top left, for each flag.
TRgb FlagPixel(int language, double x, double y) {
  const double w = FlagWidth;
  const double h = FlagHeight;
  const auto band = [](double at, double size, TRgb a, TRgb b, TRgb c) {
    return at < size / 3 ? a : (at < 2 * size / 3 ? b : c);
  };
  switch (language) {
    case 1:  // Germany
      return band(y, h, Rgb(0x000000), Rgb(0xDD0000), Rgb(0xFFCE00));
    case 2: {  // United Kingdom
      const double diagonal =
          std::min(std::abs(x * h - y * w), std::abs(x * h - (h - y) * w)) / std::sqrt(w * w + h * h);
      const double cx = std::abs(x - w / 2);
      const double cy = std::abs(y - h / 2);
      if (cx <= 0.6 || cy <= 0.6) return Rgb(0xC8102E);
      if (cx <= 1.6 || cy <= 1.6) return White;
      if (diagonal <= 0.5) return Rgb(0xC8102E);
      if (diagonal <= 1.3) return White;
      return Rgb(0x012169);
    }
    case 3:  // Russia
      return band(y, h, White, Rgb(0x0039A6), Rgb(0xD52B1E));
    case 4:  // Spain: red, yellow twice as high, red
      return (y < h / 4 || y > 3 * h / 4) ? Rgb(0xAA151B) : Rgb(0xF1BF00);
    case 5:  // Italy
      return band(x, w, Rgb(0x009246), White, Rgb(0xCE2B37));
    case 6:  // France
      return band(x, w, Rgb(0x0055A4), White, Rgb(0xEF4135));
    case 7:  // Czech Republic: white over red, blue wedge from the hoist to the centre
      if (x < (w / 2) * (1 - std::abs(y - h / 2) / (h / 2))) return Rgb(0x11457E);
      return y < h / 2 ? White : Rgb(0xD7141A);
    case 8:  // Hungary
      return band(y, h, Rgb(0xCE2939), White, Rgb(0x477050));
    case 9:  // Poland
      return y < h / 2 ? White : Rgb(0xDC143C);
    case 10: {  // Portugal: green and red, the shield on a yellow sphere at the border
      const double r = std::hypot(x - 0.4 * w, y - h / 2);
      if (r <= 1.1) return White;
      if (r <= 1.8) return Rgb(0xFF0000);
      if (r <= 2.8) return Rgb(0xFFFF00);
      return x < 0.4 * w ? Rgb(0x006600) : Rgb(0xFF0000);
    }
    case 11: {  // Norway: red with a blue cross edged in white, shifted to the hoist
      const double cx = std::abs(x - 6.0);
      const double cy = std::abs(y - h / 2);
      if (cx <= 0.75 || cy <= 0.75) return Rgb(0x00205B);
      if (cx <= 1.6 || cy <= 1.6) return White;
      return Rgb(0xBA0C2F);
    }
    default:
      return White;
  }
}

void PutLE(QByteArray &bytes, qsizetype at, quint32 value, int size) {
  for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::vector<TDictionaryRow> ReadDictionarySource(const QString &fileName, const QByteArray &content,
                                                 QStringList &errors) {
  std::vector<TDictionaryRow> rows;
  if (content.startsWith("\xEF\xBB\xBF")) {
    errors << At(fileName, 1) + QStringLiteral(": a byte-order mark; write UTF-8 without one");
    return rows;
  }
  const QString text = QString::fromUtf8(content);
  if (text.toUtf8() != content) {
    errors << fileName + QStringLiteral(": not valid UTF-8");
    return rows;
  }
  const QStringList lines = text.split(u'\n');
  for (qsizetype n = 0; n < lines.size(); ++n) {
    QString line = lines[n];
    if (line.endsWith(u'\r')) line.chop(1);
    if (line.isEmpty()) continue;
    const QString where = At(fileName, static_cast<int>(n + 1));
    QStringList cells = line.split(u'\t');
    if (cells.size() != LanguageCount) {
      errors << where + QStringLiteral(": %1 columns, expected %2").arg(cells.size()).arg(LanguageCount);
      continue;
    }
    TDictionaryRow row;
    row.Where = where;
    QString german;
    const qsizetype separator = cells[0].indexOf(GermanSeparator);
    if (separator >= 0) {
      row.Key = cells[0].left(separator);
      german = cells[0].mid(separator + GermanSeparator.size());
    } else {
      row.Key = cells[0];
      german = GermanOf(row.Key);
    }
    cells[0] = german;
    bool rowSound = true;
    const auto fault = [&](const QString &what) {
      if (what.isEmpty()) return;
      errors << where + QStringLiteral(": ") + what;
      rowSound = false;
    };
    if (row.Key.isEmpty()) fault(QStringLiteral("empty German cell"));
    fault(CheckCell(row.Key));
    for (int c = 0; c < LanguageCount; ++c) {
      if (cells[c].isEmpty() && !row.Key.isEmpty())
        fault(QStringLiteral("empty cell in column %1 (write -#uq#- to keep the text)").arg(c + 1));
      fault(CheckCell(cells[c]));
    }
    if (!rowSound) continue;
    row.PlainKey = UnescapeDictionaryText(row.Key);
    fault(CheckKeyReachable(row.PlainKey));
    if (!rowSound) continue;
    row.Cells = cells;
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<TDictionaryRow> MergeDictionaryRows(std::vector<TDictionaryRow> rows, QStringList &errors) {
  std::stable_sort(rows.begin(), rows.end(), [](const TDictionaryRow &a, const TDictionaryRow &b) {
    return CompareDictionaryKeys(a.PlainKey, b.PlainKey) < 0;
  });
  for (size_t i = 1; i < rows.size(); ++i)
    if (rows[i].PlainKey == rows[i - 1].PlainKey)
      errors << rows[i].Where + QStringLiteral(": the key \"%1\" is already given at %2")
                                    .arg(rows[i].Key, rows[i - 1].Where);
  return rows;
}

QStringList DictionaryLanguageNames() {
  return {QStringLiteral("Deutsch - German"),   QStringLiteral("English"),
          QStringLiteral("Русский - Russian"),  QStringLiteral("Español - Spanish"),
          QStringLiteral("Italiano - Italian"), QStringLiteral("Français - French"),
          QStringLiteral("Čeština - Czech"),    QStringLiteral("Magyar - Hungarian"),
          QStringLiteral("Polski - Polish"),    QStringLiteral("Português - Portuguese"),
          QStringLiteral("Norsk - Norwegian")};
}

QByteArray MakeFlagBitmap(int language) {
  if (language < 1 || language > LanguageCount) return QByteArray();
  constexpr int rowBytes = FlagWidth * 3;  // 48: already a multiple of four
  constexpr int imageBytes = rowBytes * FlagHeight;
  constexpr int offset = 14 + 40;
  QByteArray bmp(offset + imageBytes, '\0');
  bmp[0] = 'B';
  bmp[1] = 'M';
  PutLE(bmp, 2, offset + imageBytes, 4);
  PutLE(bmp, 10, offset, 4);
  PutLE(bmp, 14, 40, 4);
  PutLE(bmp, 18, FlagWidth, 4);
  PutLE(bmp, 22, FlagHeight, 4);  // positive: rows stored bottom-up
  PutLE(bmp, 26, 1, 2);
  PutLE(bmp, 28, 24, 2);
  PutLE(bmp, 34, imageBytes, 4);
  PutLE(bmp, 38, 2835, 4);
  PutLE(bmp, 42, 2835, 4);
  for (int y = 0; y < FlagHeight; ++y)
    for (int x = 0; x < FlagWidth; ++x) {
      const TRgb c = FlagPixel(language, x + 0.5, y + 0.5);
      const qsizetype at = offset + (FlagHeight - 1 - y) * rowBytes + x * 3;
      bmp[at] = static_cast<char>(c.B);
      bmp[at + 1] = static_cast<char>(c.G);
      bmp[at + 2] = static_cast<char>(c.R);
    }
  return bmp;
}

QByteArray WriteDictionaryText(const std::vector<TDictionaryRow> &rows) {
  QStringList lines;
  lines << QStringLiteral("uqDictionary") << QStringLiteral("5") << QString::number(LanguageCount);
  const QStringList names = DictionaryLanguageNames();
  for (int language = 1; language <= LanguageCount; ++language)
    lines << names[language - 1] << EncodeFlagLine(MakeFlagBitmap(language));
  lines << PropertyLine << QString::number(rows.size());
  for (const TDictionaryRow &row : rows) lines << row.Key << row.Cells;
  return (lines.join(u'\n') + u'\n').toUtf8();
}

namespace {

// Reads the C++ string literal whose opening quote is at `at` (escapes \n, \t, \r and \x decoded);
// returns the position behind its closing quote, or -1 when it does not close on its line.
qsizetype ReadLiteral(const QString &source, qsizetype at, QString &text) {
  for (qsizetype i = at + 1; i < source.size(); ++i) {
    const QChar c = source[i];
    if (c == u'"') return i + 1;
    if (c == u'\n') return -1;
    if (c != u'\\' || i + 1 >= source.size()) {
      text += c;
      continue;
    }
    const QChar next = source[++i];
    text += next == u'n' ? QChar(u'\n') : next == u't' ? QChar(u'\t') : next == u'r' ? QChar(u'\r') : next;
  }
  return -1;
}

}  // namespace

QStringList FindTranslatedLiterals(const QString &source) {
  // TranslateText("..."), also with QStringLiteral("...") or u"..." as the first argument. Adjacent
  // literals ("a" "b", also over several lines) are joined as the compiler joins them.
  static const QRegularExpression call(
      QStringLiteral(R"re(\bTranslateText\s*\(\s*(?:QStringLiteral\s*\(\s*|QString\s*\(\s*|u)?")re"));
  QStringList texts;
  for (auto it = call.globalMatch(source); it.hasNext();) {
    qsizetype at = it.next().capturedEnd() - 1;
    QString text;
    for (;;) {
      const qsizetype end = ReadLiteral(source, at, text);
      if (end < 0) break;
      qsizetype next = end;
      while (next < source.size() && source[next].isSpace()) ++next;
      if (next < source.size() && source[next] == u'u' && next + 1 < source.size() &&
          source[next + 1] == u'"')
        ++next;
      if (next >= source.size() || source[next] != u'"') break;
      at = next;
    }
    texts << text;
  }
  return texts;
}

QStringList LookupKeysOf(const QString &text) {
  // The same markup the program's lookup applies, keeping only what reaches the dictionary.
  if (text.isEmpty() || text == QStringLiteral("-")) return {};
  // A text of placeholders and punctuation alone ("%A", "...", ":") has nothing to translate.
  static const QRegularExpression placeholders(QStringLiteral("%[1-5A-Z%]"));
  QString words = text;
  words.remove(placeholders);
  if (std::none_of(words.cbegin(), words.cend(), [](QChar c) { return c.isLetter(); })) return {};
  const qsizetype joined = text.indexOf(QStringLiteral("<+>"));
  const qsizetype spaced = text.indexOf(QStringLiteral("<_>"));
  if (joined >= 0 || spaced >= 0) {
    const qsizetype at = std::max(joined, spaced);
    return LookupKeysOf(text.left(at)) + LookupKeysOf(text.mid(at + 3));
  }
  if (text.size() > 2 && text.startsWith(u'{') && text.endsWith(u'}')) return {};
  QString key = text;
  const qsizetype first = key.indexOf(QStringLiteral("<1>"));
  const qsizetype tail = key.indexOf(QStringLiteral("<<"));
  if (first >= 0 && tail >= 0 && first < tail) key.truncate(tail);
  key.remove(u'&');
  return key.isEmpty() ? QStringList{} : QStringList{key};
}

}  // namespace dictbuild
