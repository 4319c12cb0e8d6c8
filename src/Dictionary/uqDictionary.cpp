// The dictionary component, its text format reader and the translation rules.
#include "Dictionary/uqDictionary.h"

#include <QCoreApplication>
#include <QStringDecoder>
#include <QtDebug>

#include <exception>

#include "rtl/Classes.h"
#include "rtl/ReadAhead.h"
#include "rtl/SysUtils.h"

namespace {

TuqDictionary *GlobalDictionary = nullptr;
TDictionaryMessageProc MessageProc;
TDictionaryLanguagePicker LanguagePicker;

const QString MagicLine = QStringLiteral("uqDictionary");
const QChar TestOpen(0x2264);
const QChar TestClose(0x2265);
const QChar UntranslatedMark(0x0E4F);
const QChar NoDictionaryOpen(0x00BB);
const QChar NoDictionaryClose(0x00AB);
// Stands for "%%" while the placeholders are expanded.
const QString PercentMarker = QStringLiteral("<~#|>");
// At most this many characters after "<<" are taken as parameters.
constexpr qsizetype MaxParameterText = 100;

// The lines of a text as a string list reads them: CR LF, CR and LF end a line; a last break adds none. They
// are views into the text: a dictionary holds every language, and a load copies only the lines it keeps.
QList<QStringView> SplitLines(const QString &text) {
  QList<QStringView> lines;
  const QStringView all(text);
  qsizetype i = 0;
  while (i < all.size()) {
    const qsizetype start = i;
    while (i < all.size() && all[i] != u'\r' && all[i] != u'\n') ++i;
    lines.append(all.mid(start, i - start));
    if (i < all.size() && all[i] == u'\r') ++i;
    if (i < all.size() && all[i] == u'\n') ++i;
  }
  return lines;
}

// What a version line holds before its first invalid character: blanks, a sign and decimal digits.
int64_t NumberReadFrom(const QString &line) {
  qsizetype end = 0;
  while (end < line.size() && line[end] == u' ') ++end;
  if (end < line.size() && (line[end] == u'-' || line[end] == u'+')) ++end;
  while (end < line.size() && line[end].isDigit() && line[end].unicode() < 0x80) ++end;
  int64_t value = 0;
  return TryStrToInt64(line.left(end), value) ? value : 0;
}

quint16 ReadLE16(const QByteArray &b, qsizetype at) {
  return static_cast<quint16>(static_cast<quint8>(b[at]) | (static_cast<quint8>(b[at + 1]) << 8));
}

quint32 ReadLE32(const QByteArray &b, qsizetype at) {
  return static_cast<quint32>(ReadLE16(b, at)) | (static_cast<quint32>(ReadLE16(b, at + 2)) << 16);
}

// Checks the headers of a Windows bitmap file against its size before the image reader sees it: every
// offset and the pixel rows must lie inside the bytes, and sizes stay small (flags are 16 x 11).
bool IsSoundWindowsBitmap(const QByteArray &b) {
  constexpr qsizetype FileHeader = 14;
  constexpr int MaxSide = 1024;
  if (b.size() < FileHeader + 40 || b[0] != 'B' || b[1] != 'M') return false;
  const qint64 size = b.size();
  const qint64 offBits = ReadLE32(b, 10);
  const qint64 infoSize = ReadLE32(b, 14);
  if (infoSize != 40 && infoSize != 52 && infoSize != 56 && infoSize != 108 && infoSize != 124) return false;
  if (FileHeader + infoSize > size || offBits < FileHeader + infoSize || offBits >= size) return false;
  const qint64 width = static_cast<qint32>(ReadLE32(b, 18));
  const qint64 height = static_cast<qint32>(ReadLE32(b, 22));
  const quint16 planes = ReadLE16(b, 26);
  const quint16 bitCount = ReadLE16(b, 28);
  const quint32 compression = ReadLE32(b, 30);
  const qint64 colorsUsed = ReadLE32(b, 46);
  if (width < 1 || width > MaxSide || height == 0 || height > MaxSide || height < -MaxSide) return false;
  if (planes != 1) return false;
  switch (bitCount) {
    case 1:
    case 4:
    case 8:
      if (compression != 0) return false;
      if (colorsUsed > (qint64{1} << bitCount)) return false;
      if (FileHeader + infoSize + (colorsUsed == 0 ? (qint64{1} << bitCount) : colorsUsed) * 4 > offBits)
        return false;
      break;
    case 16:
    case 24:
    case 32:
      if (compression != 0 && !(compression == 3 && bitCount != 24)) return false;
      // The three colour masks of a bit-field bitmap follow a 40-byte header.
      if (compression == 3 && infoSize == 40 && FileHeader + infoSize + 12 > offBits) return false;
      break;
    default:
      return false;
  }
  const qint64 stride = ((width * bitCount + 31) / 32) * 4;
  return offBits + stride * (height < 0 ? -height : height) <= size;
}

}  // namespace

const QString TuqDictionary::SameAsSource = QStringLiteral("-#uq#-");

void SetDictionaryMessageProc(TDictionaryMessageProc proc) {
  MessageProc = std::move(proc);
}

void ShowDictionaryMessage(const QString &text) {
  if (MessageProc)
    MessageProc(text);
  else
    qWarning().noquote() << text;
}

void SetDictionaryLanguagePicker(TDictionaryLanguagePicker picker) {
  LanguagePicker = std::move(picker);
}

TuqDictionary *GetGlobalDictionary() {
  return GlobalDictionary;
}

TuqDictionary::TuqDictionary(TComponent *aOwner) : TComponent(aOwner) {
  if (!GlobalDictionary) GlobalDictionary = this;
}

TuqDictionary::~TuqDictionary() {
  if (GlobalDictionary == this) GlobalDictionary = nullptr;
  Clear();
  ResDic.clear();
}

void TuqDictionary::SetDictionaryName(const QString &value) {
  qsizetype from = 0;
  qsizetype to = value.size();
  while (from < to && value[from] <= u' ') ++from;
  while (to > from && value[to - 1] <= u' ') --to;
  DicName = value.mid(from, to - from);
}

void TuqDictionary::SetMergeStringsAZ(const QStringList &value) {
  if (value.size() > MaxIdioms) {
    ShowDictionaryMessage(QStringLiteral("uqDictionary: Only 26 Idioms supported"));
    return;
  }
  Idioms = value;
}

const QImage *TuqDictionary::LanguageFlag(int32_t language) const {
  if (language < 1 || language >= FlagSlotCount) return nullptr;
  const auto slot = static_cast<size_t>(language);
  if (!FlagLines[slot].isEmpty()) {
    if (auto flag = DecodeFlagLine(FlagLines[slot]))
      LangFlags[slot] = std::make_unique<QImage>(std::move(*flag));
    FlagLines[slot].clear();
  }
  return LangFlags[slot].get();
}

void TuqDictionary::Clear() {
  uqNativeS.clear();
  uqTranslationS.clear();
  uqTransProp.reset();
  LangNames.reset();
  for (auto &flag : LangFlags) flag.reset();
  for (QString &line : FlagLines) line.clear();
  DicSize = 0;
}

int32_t TuqDictionary::FindDictionaryKey(const QString &key) const {
  if (key.isEmpty() || DicSize == 0) return -1;
  int64_t lo = 0;
  int64_t hi = DicSize - 1;
  int64_t mid = 0;
  do {
    mid = (lo + hi) / 2;
    const QString &probe = uqNativeS[static_cast<size_t>(mid)];
    if (probe == key) return static_cast<int32_t>(mid);
    if (CompareDictionaryKeys(key, probe) > 0)
      lo = mid + 1;
    else
      hi = mid - 1;
  } while (lo <= hi);
  return -1;
}

// What a load of one language takes from a dictionary text, read apart from the component (on any thread:
// it shows no message and asks no one) and then put in place by TuqDictionary::Adopt.
struct TDictionaryRead {
  // The whole text and its lines, while it is read.
  QString Text;
  QList<QStringView> Lines;
  int Languages = 0;
  int64_t PropLine = 0;
  bool HeadRead = false;
  // The message the load shows (a text that is no dictionary at all).
  QString Message;
  bool Damaged = true;  // until the text has proved sound
  bool Loaded = false;
  std::optional<QStringList> LangNames;
  std::array<QString, TuqDictionary::FlagSlotCount> FlagLines;
  std::optional<int32_t> Lang;  // from the point where the language was found in the text
  QString LangName;
  std::optional<QStringList> TransProp;
  std::vector<QString> Native;
  std::vector<QString> Translation;
  int32_t Size = 0;
};

namespace {

// The text's magic line, version, languages with their names and flags; false when it is no dictionary of a
// version this reads.
bool ReadDictionaryHead(const QByteArray &DStr, TDictionaryRead &read) {
  read = TDictionaryRead();
  // A byte-order mark stays in the text, so that it spoils the magic line as it should.
  QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
  read.Text = decoder(DStr);
  const qsizetype nul = read.Text.indexOf(QChar(0));
  if (nul >= 0) read.Text.truncate(nul);
  read.Lines = SplitLines(read.Text);
  const QList<QStringView> &lines = read.Lines;
  const int64_t lineCount = lines.size();

  if (lineCount < 4 || lines[0] != MagicLine) {
    read.Message = QStringLiteral("Bad Dictionary");
    return false;
  }
  int version = 0;
  if (!TryStrToInt(lines[1].toString(), version) || version < 0 || version > 5) {
    read.Message =
        QStringLiteral("Dictionary Version %1 not supported").arg(NumberReadFrom(lines[1].toString()));
    return false;
  }
  int languages = 0;
  if (!TryStrToInt(lines[2].toString(), languages) || languages < 0) return false;
  // Flags live in slots 1..100, so a text with flag lines cannot name more languages.
  if (version == 5 && languages >= TuqDictionary::FlagSlotCount) return false;

  // Line of the property names; every language line before it must exist.
  int64_t propLine = 3;
  if (version == 3 || version == 4) propLine = 3 + int64_t{languages};
  if (version == 5) propLine = 3 + 2 * int64_t{languages};
  if (propLine > lineCount) return false;

  read.LangNames.emplace();
  if (version <= 2) {
    *read.LangNames << QStringLiteral("Deutsch") << QStringLiteral("English");
  } else {
    for (int32_t i = 1; i <= languages; ++i) {
      if (version == 5) {
        const qsizetype nameLine = 3 + 2 * (static_cast<qsizetype>(i) - 1);
        read.LangNames->append(lines[nameLine].toString());
        // Decoded when first asked for: only the language chooser shows the flags.
        read.FlagLines[static_cast<size_t>(i)] = lines[nameLine + 1].toString();
      } else {
        read.LangNames->append(lines[2 + static_cast<qsizetype>(i)].toString());
      }
    }
  }
  read.Languages = languages;
  read.PropLine = propLine;
  read.HeadRead = true;
  return true;
}

// The property names and the keys with the cells of one language (and the alternate's for empty ones);
// false when the language is not there or the text is not sound.
bool ReadDictionaryBody(int32_t _Lang, int32_t AlternateLang, TDictionaryRead &read) {
  if (!read.HeadRead) return false;
  const QList<QStringView> &lines = read.Lines;
  const int64_t lineCount = lines.size();
  const int languages = read.Languages;
  const int64_t propLine = read.PropLine;
  if (_Lang < 0 || _Lang > languages) {
    read.Damaged = false;  // not chosen, or not in this dictionary
    return false;
  }
  if (AlternateLang > languages) AlternateLang = -1;

  read.Lang = _Lang;
  if (_Lang == 0)
    read.LangName = QStringLiteral("Native");
  else if (_Lang <= read.LangNames->size())
    read.LangName = read.LangNames->at(_Lang - 1);
  else  // versions 0..2 name two languages whatever the count says
    read.LangName.clear();

  if (propLine >= lineCount) return false;
  read.TransProp.emplace();
  for (const QStringView name : lines[propLine].split(u';')) read.TransProp->append(name.toString());
  // A trailing ";" ends the list; it does not add an empty name.
  if (!read.TransProp->isEmpty() && read.TransProp->last().isEmpty()) read.TransProp->removeLast();

  int entries = 0;
  if (propLine + 1 >= lineCount || !TryStrToInt(lines[propLine + 1].toString(), entries) || entries < 0)
    return false;
  // Both counts are below 2^31, so the product fits in 64 bits.
  const int64_t expected = propLine + 2 + int64_t{entries} * (int64_t{languages} + 1);
  if (expected != lineCount) return false;

  read.Native.reserve(static_cast<size_t>(entries));
  read.Translation.reserve(static_cast<size_t>(entries));
  for (int64_t i = 0; i < entries; ++i) {
    const int64_t first = propLine + 2 + i * (int64_t{languages} + 1);
    read.Native.push_back(UnescapeDictionaryText(lines[first].toString()));
    QString translation = UnescapeDictionaryText(lines[first + _Lang].toString());
    if (translation.isEmpty() && AlternateLang >= 0)
      translation = UnescapeDictionaryText(lines[first + AlternateLang].toString());
    read.Translation.push_back(std::move(translation));
  }
  read.Size = entries;
  read.Damaged = false;
  read.Loaded = true;
  return true;
}

// A load of the built-in dictionary read on a thread of its own, with what it was asked for.
struct TResourceReadAhead {
  int32_t Lang = -1;
  QString Resource;
  int32_t AlternateLang = -1;
  TDictionaryRead Read;
  std::exception_ptr Error;  // what reading the resource raised
};

TReadAhead<TResourceReadAhead> &ResourceReadAhead() {
  static TReadAhead<TResourceReadAhead> load;
  return load;
}

}  // namespace

bool TuqDictionary::InitFromUTF8String(int32_t _Lang, const QByteArray &DStr, int32_t AlternateLang) {
  TDictionaryRead read;
  std::array<std::unique_ptr<QImage>, FlagSlotCount> decodedFlags;
  if (ReadDictionaryHead(DStr, read) && _Lang < 0) {
    // The picker sees the names and flags of the text being loaded; the flags it decoded stay.
    Clear();
    FDamaged = true;
    LangNames = read.LangNames;
    FlagLines = read.FlagLines;
    TuqUntransModi mode = TMode;
    _Lang = LanguagePicker ? LanguagePicker(*LangNames, *this, mode) : -1;
    if (_Lang >= 0) TMode = mode;
    read.FlagLines = FlagLines;
    decodedFlags = std::move(LangFlags);
  }
  ReadDictionaryBody(_Lang, AlternateLang, read);
  const bool loaded = Adopt(std::move(read));
  for (size_t i = 0; i < decodedFlags.size(); ++i)
    if (decodedFlags[i]) LangFlags[i] = std::move(decodedFlags[i]);
  return loaded;
}

bool TuqDictionary::Adopt(TDictionaryRead &&read) {
  Clear();
  FDamaged = read.Damaged;
  LangNames = std::move(read.LangNames);
  FlagLines = std::move(read.FlagLines);
  if (read.Lang) {
    Lang = *read.Lang;
    LangName = std::move(read.LangName);
  }
  uqTransProp = std::move(read.TransProp);
  uqNativeS = std::move(read.Native);
  uqTranslationS = std::move(read.Translation);
  DicSize = read.Size;
  if (!read.Message.isEmpty()) ShowDictionaryMessage(read.Message);
  return read.Loaded;
}

bool TuqDictionary::InitFromResource(int32_t _Lang, const QString &RN, int32_t AlternateLang) {
  // A read of this very load started ahead is taken (waited for if need be); one of another goes unused.
  if (std::optional<TResourceReadAhead> ahead = ResourceReadAhead().Take();
      ahead && ahead->Lang == _Lang && ahead->Resource == RN && ahead->AlternateLang == AlternateLang) {
    if (ahead->Error) std::rethrow_exception(ahead->Error);
    return Adopt(std::move(ahead->Read));
  }
  QByteArray content;
  {
    const TResourceStream resource(RN);  // raises EResNotFound when there is none
    content = resource.Bytes();
  }
  return InitFromUTF8String(_Lang, content, AlternateLang);
}

void StartDictionaryResourceReadAhead(int32_t _Lang, const QString &RN, int32_t AlternateLang) {
  // The read uses Qt's types: started before the application, its thread would become Qt's main thread.
  // A language still to be asked for is read where it is asked.
  if (!QCoreApplication::instance() || _Lang < 0) return;
  ResourceReadAhead().Start([_Lang, RN, AlternateLang] {
    TResourceReadAhead ahead{_Lang, RN, AlternateLang, {}, {}};
    try {
      QByteArray content;
      {
        const TResourceStream resource(RN);
        content = resource.Bytes();
      }
      if (ReadDictionaryHead(content, ahead.Read)) ReadDictionaryBody(_Lang, AlternateLang, ahead.Read);
      // Only the lines kept were copied out of the whole text.
      ahead.Read.Lines.clear();
      ahead.Read.Text.clear();
    } catch (...) {
      // Raised where the load is taken, as a load in place raises it.
      ahead.Error = std::current_exception();
    }
    return ahead;
  });
}

bool DictionaryResourceReadAheadStarted() {
  return ResourceReadAhead().Started();
}

bool TuqDictionary::InitEmbedded(int32_t _Lang, int32_t AlternateLang) {
  return InitFromUTF8String(_Lang, ResDic, AlternateLang);
}

bool TuqDictionary::Init(int32_t _Lang, int32_t AlternateLang) {
  Clear();
  if (DicName.isEmpty())
    DicName = ChangeFileExt(QCoreApplication::applicationFilePath().trimmed(), QStringLiteral(".uqd"));
  if (!FileExists(DicName)) return true;
  QByteArray content;
  try {
    TMemoryStream file;
    file.LoadFromFile(DicName);
    content = file.Bytes();
  } catch (const Exception &) {
    return true;  // an unreadable file leaves the dictionary empty, without a message
  }
  if (!content.startsWith(MagicLine.toUtf8())) content = DescrambleDictionaryText(content);
  return InitFromUTF8String(_Lang, content, AlternateLang);
}

// ---------------------------------------------------------------------------------------------------------
// Translation rules

QString TuqDictionary::uqTrans(const QString &Native) const {
  // The markers split the text into halves translated on their own. The left half of a split holds at
  // most the other kind of marker, so only right halves can repeat; they are handled in this loop.
  QString result;
  QString rest = Native;
  for (;;) {
    if (rest == QStringLiteral("-")) return result + rest;
    const qsizetype joined = rest.indexOf(QStringLiteral("<+>"));
    const qsizetype spaced = rest.indexOf(QStringLiteral("<_>"));
    if (joined < 0 && spaced < 0) return result + TranslatePiece(rest);
    if (joined > spaced) {
      result += uqTrans(rest.left(joined));
      rest = rest.mid(joined + 3);
    } else {
      result += uqTrans(rest.left(spaced)) + u' ';
      rest = rest.mid(spaced + 3);
    }
  }
}

QString TuqDictionary::TranslatePiece(const QString &piece) const {
  if (piece.size() > 2 && piece.startsWith(u'{') && piece.endsWith(u'}')) {
    const QString literal = piece.mid(1, piece.size() - 2);
    return TMode == uqTMTest ? TestOpen + literal + TestClose : literal;
  }

  QString S = piece;
  QStringList parameters;
  const qsizetype first = S.indexOf(QStringLiteral("<1>"));
  const qsizetype tail = S.indexOf(QStringLiteral("<<"));
  const bool hasParameters = first >= 0 && tail >= 0 && first < tail;
  if (hasParameters) {
    QString text = S.mid(tail + 2, MaxParameterText);
    text.replace(QStringLiteral("<<"), QStringLiteral("\n"));
    for (const QStringView line : SplitLines(text)) parameters.append(line.toString());
    parameters.append(QString());
    S.truncate(tail);
  }

  QString key = S;
  key.remove(u'&');
  const int32_t index = FindDictionaryKey(key);
  QString result;
  if (index >= 0 && !uqTranslationS[static_cast<size_t>(index)].isEmpty()) {
    const QString &translation = uqTranslationS[static_cast<size_t>(index)];
    result = translation == SameAsSource ? S : translation;
    if (TMode == uqTMTest) result = TestOpen + result + TestClose;
  } else {
    result = TranslateUntranslated(S);
  }

  for (qsizetype i = 1; i <= parameters.size(); ++i)
    result = ReplaceAllText(result, QStringLiteral("<%1>").arg(i), parameters[i - 1]);
  return result;
}

QString TuqDictionary::TranslateUntranslated(const QString &text) const {
  QString result = text;
  switch (TMode) {
    case uqTMAllUp:
      for (QChar &c : result)
        if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - 32);
      return result;
    case uqTMAllLow:
      for (QChar &c : result)
        if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
      return result;
    case uqTMUpLow:
      // Positions count from 1: odd positions lower case, even ones upper case.
      for (qsizetype i = 0; i < result.size(); ++i) {
        const QChar c = result[i];
        if (i % 2 == 0 && c >= u'A' && c <= u'Z') result[i] = QChar(c.unicode() + 32);
        if (i % 2 == 1 && c >= u'a' && c <= u'z') result[i] = QChar(c.unicode() - 32);
      }
      return result;
    case uqTMAddAt:
      return u'@' + result + u'@';
    case uqTMEmpty:
      return QString();
    case uqTMTest:
      return UntranslatedMark + result + UntranslatedMark;
    case uqTMUseNative:
    default:
      // "#x_" in front marks a text kept for the program's own use.
      if (result.size() > 3 && result[0] == u'#' && result[2] == u'_') result.remove(0, 3);
      return result;
  }
}

QString LookupTranslation(const TuqDictionary *dictionary, const QString &text) {
  if (text.isEmpty()) return QString();
  if (!dictionary) return NoDictionaryOpen + text + NoDictionaryClose;
  return dictionary->uqTrans(text);
}

QString ExpandTranslationPlaceholders(const QString &text, const TuqDictionary *dictionary, const QString &P1,
                                      const QString &P2, const QString &P3, const QString &P4,
                                      const QString &P5) {
  QString result = ReplaceAllText(text, QStringLiteral("%%"), PercentMarker);
  const QString *arguments[] = {&P1, &P2, &P3, &P4, &P5};
  for (int i = 0; i < 5; ++i) result = ReplaceAllText(result, u'%' + QString::number(i + 1), *arguments[i]);
  if (dictionary) {
    const QStringList idioms = dictionary->MergeStringsAZ();
    for (qsizetype i = 0; i < idioms.size(); ++i)
      result = ReplaceAllText(result, u'%' + QChar(static_cast<char16_t>(u'A' + i)), idioms[i]);
  }
  return ReplaceAllText(result, PercentMarker, QStringLiteral("%"));
}

QString TranslateText(const QString &S, const QString &P1, const QString &P2, const QString &P3,
                      const QString &P4, const QString &P5) {
  const TuqDictionary *dictionary = GetGlobalDictionary();
  return ExpandTranslationPlaceholders(LookupTranslation(dictionary, S), dictionary, P1, P2, P3, P4, P5);
}

int32_t GetCurrentLanguage() {
  return GlobalDictionary ? GlobalDictionary->Language() : -2;
}

QString GetCurrentLanguageName() {
  return GlobalDictionary ? GlobalDictionary->LanguageName() : QString();
}

std::optional<QImage> DecodeFlagLine(const QString &line) {
  const std::optional<QByteArray> bytes = DecodeFlagDigits(line);
  if (!bytes || !IsSoundWindowsBitmap(*bytes)) return std::nullopt;
  QImage image;
  if (!image.loadFromData(*bytes, "BMP") || image.isNull()) return std::nullopt;
  return image;
}
