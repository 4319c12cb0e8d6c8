#include "rtl/IniFiles.h"

#include <sys/stat.h>
#include <cerrno>

#include "rtl/AtomicFile.h"
#include "rtl/Cp1252.h"
#include "rtl/LineText.h"
#include "rtl/RegularFile.h"
#include "rtl/WinError.h"

namespace {

// Bigger files are no settings files; refusing them keeps a stray path from filling the memory.
constexpr int64_t kMaxIniFileSize = 64 * 1024 * 1024;

bool IsBlankChar(QChar c) {
  return c == u' ' || c == u'\t';
}

QString TrimBlanks(const QString &text) {
  qsizetype b = 0, e = text.size();
  while (b < e && IsBlankChar(text[b])) ++b;
  while (e > b && IsBlankChar(text[e - 1])) --e;
  return text.mid(b, e - b);
}

}  // namespace

// The lines of an ini file, each with its own line ending, and what each line means.
class TIniContent {
 public:
  enum TKind { lkOther, lkSection, lkKey };
  struct TLine {
    QString text;    // without the line ending
    QString ending;  // "\r\n", "\n", "\r" or "" for a last line without one
    TKind kind = lkOther;
    QString name;   // section or key name, trimmed
    QString value;  // key value as read: trimmed, one pair of enclosing quotes removed
  };

  void Parse(const QByteArray &bytes);
  QByteArray Serialize() const;
  void Clear() { FLines.clear(); }

  // The header line of the first section of that name, or -1; a section's lines run to the next header.
  int FindSection(const QString &name) const;
  int SectionEnd(int header) const;
  int FindKey(int header, const QString &ident) const;

  QString Read(const QString &section, const QString &ident, const QString &defaultValue) const;
  void Write(const QString &section, const QString &ident, const QString &value);
  QStringList Keys(const QString &section) const;
  QStringList Sections() const;
  void EraseSection(const QString &section);
  void DeleteKey(const QString &section, const QString &ident);
  QStringList Lines() const;
  void SetLines(const QStringList &lines);

 private:
  static void Classify(TLine &line);
  QString NewLineEnding() const;
  void InsertLine(int index, const QString &text);

  std::vector<TLine> FLines;
  QByteArray FPrefix;  // a byte-order mark, written back as it was
  bool FUtf16 = false;
  QByteArray FOddTail;  // a last byte of a UTF-16 file that makes no character, kept as it was
};

void TIniContent::Classify(TLine &line) {
  line.kind = lkOther;
  line.name.clear();
  line.value.clear();
  qsizetype i = 0;
  while (i < line.text.size() && IsBlankChar(line.text[i])) ++i;
  if (i >= line.text.size() || line.text[i] == u';') return;
  if (line.text[i] == u'[') {
    const qsizetype close = line.text.indexOf(u']', i + 1);
    if (close < 0) return;
    line.kind = lkSection;
    line.name = TrimBlanks(line.text.mid(i + 1, close - i - 1));
    return;
  }
  const qsizetype eq = line.text.indexOf(u'=', i);
  if (eq < 0) return;
  line.kind = lkKey;
  line.name = TrimBlanks(line.text.mid(i, eq - i));
  QString value = TrimBlanks(line.text.mid(eq + 1));
  if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
    value = value.mid(1, value.size() - 2);
  line.value = value;
}

void TIniContent::Parse(const QByteArray &bytes) {
  FLines.clear();
  FPrefix.clear();
  FOddTail.clear();
  FUtf16 = false;
  QString text;
  if (bytes.startsWith("\xFF\xFE")) {
    FUtf16 = true;
    FPrefix = bytes.left(2);
    QByteArray body = bytes.mid(2);
    if (body.size() % 2) {
      FOddTail = body.right(1);
      body.chop(1);
    }
    text = DecodeText(body, TEncoding::Unicode);
  } else {
    // The bytes are the ANSI code page, whose decoding gives every byte back; a UTF-8 mark is kept aside.
    if (bytes.startsWith("\xEF\xBB\xBF")) FPrefix = bytes.left(3);
    text = Cp1252ToUnicode(bytes.mid(FPrefix.size()));
  }
  qsizetype i = 0;
  while (i < text.size()) {
    const qsizetype start = i;
    while (i < text.size() && text[i] != u'\r' && text[i] != u'\n') ++i;
    TLine line;
    line.text = text.mid(start, i - start);
    const qsizetype endStart = i;
    if (i < text.size() && text[i] == u'\r') ++i;
    if (i < text.size() && text[i] == u'\n') ++i;
    line.ending = text.mid(endStart, i - endStart);
    Classify(line);
    FLines.push_back(std::move(line));
  }
}

QByteArray TIniContent::Serialize() const {
  QString text;
  for (const TLine &line : FLines) text += line.text + line.ending;
  return FPrefix + (FUtf16 ? EncodeText(text, TEncoding::Unicode) : UnicodeToCp1252(text)) + FOddTail;
}

QString TIniContent::NewLineEnding() const {
  // New lines follow the file's own line ending (the Windows one for a new file).
  for (const TLine &line : FLines)
    if (!line.ending.isEmpty()) return line.ending;
  return QStringLiteral("\r\n");
}

void TIniContent::InsertLine(int index, const QString &text) {
  const QString ending = NewLineEnding();
  // A last line without ending gets one before anything follows it.
  if (index > 0 && FLines[size_t(index - 1)].ending.isEmpty()) FLines[size_t(index - 1)].ending = ending;
  TLine line;
  line.text = text;
  line.ending = ending;
  Classify(line);
  FLines.insert(FLines.begin() + index, std::move(line));
}

int TIniContent::FindSection(const QString &name) const {
  for (size_t i = 0; i < FLines.size(); ++i)
    if (FLines[i].kind == lkSection && FLines[i].name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
  return -1;
}

int TIniContent::SectionEnd(int header) const {
  size_t i = size_t(header) + 1;
  while (i < FLines.size() && FLines[i].kind != lkSection) ++i;
  return int(i);
}

int TIniContent::FindKey(int header, const QString &ident) const {
  const int end = SectionEnd(header);
  for (int i = header + 1; i < end; ++i)
    if (FLines[size_t(i)].kind == lkKey && FLines[size_t(i)].name.compare(ident, Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

QString TIniContent::Read(const QString &section, const QString &ident, const QString &defaultValue) const {
  const int header = FindSection(section);
  const int key = header < 0 ? -1 : FindKey(header, ident);
  return key < 0 ? defaultValue : FLines[size_t(key)].value;
}

void TIniContent::Write(const QString &section, const QString &ident, const QString &value) {
  // Leading blanks of a value would be lost on reading anyway; the Windows writer drops them too.
  qsizetype lead = 0;
  while (lead < value.size() && IsBlankChar(value[lead])) ++lead;
  const QString stored = value.mid(lead);
  const int header = FindSection(section);
  if (header < 0) {
    const int end = int(FLines.size());
    InsertLine(end, QLatin1Char('[') + section + QLatin1Char(']'));
    InsertLine(end + 1, ident + QLatin1Char('=') + stored);
    return;
  }
  const int key = FindKey(header, ident);
  if (key >= 0) {
    TLine &line = FLines[size_t(key)];
    line.text = line.name + QLatin1Char('=') + stored;
    Classify(line);
    return;
  }
  // After the last key of the section (or its header), ahead of trailing comments and blank lines.
  int last = header;
  for (int i = header + 1; i < SectionEnd(header); ++i)
    if (FLines[size_t(i)].kind == lkKey) last = i;
  InsertLine(last + 1, ident + QLatin1Char('=') + stored);
}

QStringList TIniContent::Keys(const QString &section) const {
  QStringList keys;
  const int header = FindSection(section);
  if (header < 0) return keys;
  for (int i = header + 1; i < SectionEnd(header); ++i)
    if (FLines[size_t(i)].kind == lkKey) keys.append(FLines[size_t(i)].name);
  return keys;
}

QStringList TIniContent::Sections() const {
  QStringList names;
  for (const TLine &line : FLines)
    if (line.kind == lkSection && !names.contains(line.name, Qt::CaseInsensitive)) names.append(line.name);
  return names;
}

void TIniContent::EraseSection(const QString &section) {
  for (int header = FindSection(section); header >= 0; header = FindSection(section))
    FLines.erase(FLines.begin() + header, FLines.begin() + SectionEnd(header));
}

void TIniContent::DeleteKey(const QString &section, const QString &ident) {
  const int header = FindSection(section);
  const int key = header < 0 ? -1 : FindKey(header, ident);
  if (key >= 0) FLines.erase(FLines.begin() + key);
}

QStringList TIniContent::Lines() const {
  QStringList lines;
  for (const TLine &line : FLines) lines.append(line.text);
  return lines;
}

void TIniContent::SetLines(const QStringList &lines) {
  FLines.clear();
  for (const QString &text : lines) InsertLine(int(FLines.size()), text);
}

// ---- TCustomIniFile ----

int TCustomIniFile::ReadInteger(const QString &section, const QString &ident, int defaultValue) {
  return StrToIntDef(ReadString(section, ident, QString()), defaultValue);
}

void TCustomIniFile::WriteInteger(const QString &section, const QString &ident, int value) {
  WriteString(section, ident, IntToStr(value));
}

bool TCustomIniFile::ReadBool(const QString &section, const QString &ident, bool defaultValue) {
  return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const QString &section, const QString &ident, bool value) {
  WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

double TCustomIniFile::ReadFloat(const QString &section, const QString &ident, double defaultValue) {
  double value;
  return TryStrToFloat(ReadString(section, ident, QString()), value) ? value : defaultValue;
}

void TCustomIniFile::WriteFloat(const QString &section, const QString &ident, double value) {
  WriteString(section, ident, FloatToStr(value));
}

bool TCustomIniFile::SectionExists(const QString &section) {
  TStringList keys;
  ReadSection(section, keys);
  return keys.Count() > 0;
}

bool TCustomIniFile::ValueExists(const QString &section, const QString &ident) {
  TStringList keys;
  ReadSection(section, keys);
  return keys.IndexOf(ident) >= 0;
}

void TCustomIniFile::CheckWrite(const QString &section, const QString &ident, const QString &value) const {
  // Every name and value stays on its line and reads back as it was written: no line break, tab or other
  // control character, and no broken text; a key holds no "=" and a section name no "]".
  const QString trimmedSection = TrimBlanks(section), trimmedIdent = TrimBlanks(ident);
  QString problem;
  if (trimmedSection.isEmpty() || !IsSingleLineText(section) || section.contains(u']'))
    problem = QStringLiteral("Invalid section name \"%1\"").arg(ShownSingleLine(section));
  else if (trimmedIdent.isEmpty() || !IsSingleLineText(ident) || ident.contains(u'=') ||
           trimmedIdent.startsWith(u'[') || trimmedIdent.startsWith(u';'))
    problem = QStringLiteral("Invalid key name \"%1\"").arg(ShownSingleLine(ident));
  else if (!IsSingleLineText(value))
    problem = QStringLiteral(
                  "A value must not contain a line break, a tab or another control character "
                  "(key \"%1\")")
                  .arg(ident);
  if (!problem.isEmpty())
    throw EIniFileException(QStringLiteral("Unable to write to %1: %2").arg(FileName(), problem));
}

// ---- TIniFileBase ----

namespace {
// The list's content becomes the texts, with one change notification.
void ReplaceStrings(TStrings &strings, const QStringList &texts) {
  strings.BeginUpdate();
  try {
    strings.Clear();
    strings.AddStrings(texts);
  } catch (...) {
    strings.EndUpdate();
    throw;
  }
  strings.EndUpdate();
}
}  // namespace

TIniFileBase::TIniFileBase(const QString &fileName) : TCustomIniFile(fileName), FContent(new TIniContent) {}

TIniFileBase::~TIniFileBase() = default;

QString TIniFileBase::ReadString(const QString &section, const QString &ident, const QString &defaultValue) {
  BeforeUse(false);
  return FContent->Read(TrimBlanks(section), TrimBlanks(ident), defaultValue);
}

void TIniFileBase::WriteString(const QString &section, const QString &ident, const QString &value) {
  CheckWrite(section, ident, value);
  BeforeUse(true);
  FContent->Write(TrimBlanks(section), TrimBlanks(ident), value);
  AfterChange();
}

void TIniFileBase::ReadSection(const QString &section, TStrings &strings) {
  BeforeUse(false);
  ReplaceStrings(strings, FContent->Keys(TrimBlanks(section)));
}

void TIniFileBase::ReadSections(TStrings &strings) {
  BeforeUse(false);
  ReplaceStrings(strings, FContent->Sections());
}

void TIniFileBase::ReadSectionValues(const QString &section, TStrings &strings) {
  BeforeUse(false);
  const QString name = TrimBlanks(section);
  QStringList pairs;
  for (const QString &key : FContent->Keys(name))
    pairs.append(key + u'=' + FContent->Read(name, key, QString()));
  ReplaceStrings(strings, pairs);
}

void TIniFileBase::EraseSection(const QString &section) {
  BeforeUse(true);
  if (FContent->FindSection(TrimBlanks(section)) < 0) return;
  FContent->EraseSection(TrimBlanks(section));
  AfterChange();
}

void TIniFileBase::DeleteKey(const QString &section, const QString &ident) {
  BeforeUse(true);
  const int header = FContent->FindSection(TrimBlanks(section));
  if (header < 0 || FContent->FindKey(header, TrimBlanks(ident)) < 0) return;
  FContent->DeleteKey(TrimBlanks(section), TrimBlanks(ident));
  AfterChange();
}

bool TIniFileBase::ValueExists(const QString &section, const QString &ident) {
  BeforeUse(false);
  const int header = FContent->FindSection(TrimBlanks(section));
  return header >= 0 && FContent->FindKey(header, TrimBlanks(ident)) >= 0;
}

bool TIniFileBase::LoadContent() {
  // Only a regular file is read: a folder, pipe, socket or device at the name is refused without waiting
  // on it; a missing file is an empty one.
  QByteArray bytes;
  if (ReadSmallRegularFile(FileName(), kMaxIniFileSize, bytes)) {
    FContent->Parse(bytes);
    return true;
  }
  if (errno == ENOENT || errno == ENOTDIR) {
    FContent->Clear();
    return true;
  }
  SetLastErrorFromErrno();
  return false;
}

void TIniFileBase::SaveContent() {
  // A new file is made for everyone to read and its owner to write (after the umask), as any new file. A
  // file that is a symbolic link is read through the link but never written: the write is refused.
  if (!WriteFileAtomically(FileName(), FContent->Serialize(), 0666))
    throw EIniFileException(QStringLiteral("Unable to write to %1").arg(FileName()));
}

// ---- TIniFile ----

TIniFile::TIniFile(const QString &fileName) : TIniFileBase(fileName) {}

TIniFile::TStamp TIniFile::CurrentStamp() const {
  struct stat st;
  if (::stat(EncodeFileName(FileName()).constData(), &st) != 0) return {};
  return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec};
}

void TIniFile::Refresh(bool forWrite) {
  const TStamp stamp = CurrentStamp();
  if (FLoaded && stamp == FStamp) return;
  if (LoadContent()) {
    FStamp = stamp;
    FLoaded = true;
    return;
  }
  FLoaded = false;
  // A file that exists but cannot be read is never overwritten with what little we know of it.
  if (forWrite) throw EIniFileException(QStringLiteral("Unable to write to %1").arg(FileName()));
  FContent->Clear();  // the reads see no values, as the Windows functions do
}

void TIniFile::BeforeUse(bool forWrite) {
  Refresh(forWrite);
}

void TIniFile::AfterChange() {
  try {
    SaveContent();
  } catch (...) {
    FLoaded = false;  // the disk still holds the old content; read it again next time
    throw;
  }
  FStamp = CurrentStamp();
}

// ---- TMemIniFile ----

TMemIniFile::TMemIniFile(const QString &fileName) : TIniFileBase(fileName) {
  if (!LoadContent())
    throw EFOpenError(
        QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, SysErrorMessage(GetLastError())));
}

void TMemIniFile::Clear() {
  FContent->Clear();
}

void TMemIniFile::GetStrings(TStrings &strings) {
  ReplaceStrings(strings, FContent->Lines());
}

void TMemIniFile::SetStrings(const TStrings &strings) {
  FContent->SetLines(strings.ToStringList());
}

void TMemIniFile::Rename(const QString &fileName, bool reload) {
  SetFileName(fileName);
  if (reload && !LoadContent())
    throw EFOpenError(
        QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, SysErrorMessage(GetLastError())));
}
