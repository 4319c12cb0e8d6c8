#include "rtl/SysUtils.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>

#include "rtl/WinError.h"

const char *Exception::what() const noexcept {
  if (FUtf8.isEmpty()) FUtf8 = FMessage.toUtf8();
  return FUtf8.constData();
}

void Abort() {
  throw EAbort(QStringLiteral("Operation aborted"));
}

// ---- Integer and float conversions ----

QString IntToStr(int64_t value) {
  return QString::number(value);
}

namespace {

// Parses like the run-time library's Val: leading blanks, a sign, then decimal digits or "$"/"0x"/"x" and hex
// digits, nothing after them. Hex texts cover the unsigned range of the target width and wrap, as there.
bool ParseInteger(const QString &text, int bits, int64_t &value) {
  qsizetype i = 0;
  const qsizetype n = text.size();
  while (i < n && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  if (i < n && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  bool hex = false;
  if (i < n && text[i] == u'$') {
    hex = true;
    ++i;
  } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
    hex = true;
    i += 2;
  } else if (i < n && (text[i] == u'x' || text[i] == u'X')) {
    hex = true;
    ++i;
  }
  if (i >= n) return false;
  const uint64_t limit =
      hex ? (bits == 64 ? std::numeric_limits<uint64_t>::max() : 0xFFFFFFFFull)
          : (bits == 64 ? uint64_t(std::numeric_limits<int64_t>::max()) + (negative ? 1 : 0)
                        : uint64_t(std::numeric_limits<int32_t>::max()) + (negative ? 1 : 0));
  const unsigned base = hex ? 16 : 10;
  uint64_t acc = 0;
  for (; i < n; ++i) {
    const char16_t c = text[i].unicode();
    unsigned digit;
    if (c >= u'0' && c <= u'9')
      digit = c - u'0';
    else if (hex && c >= u'a' && c <= u'f')
      digit = c - u'a' + 10;
    else if (hex && c >= u'A' && c <= u'F')
      digit = c - u'A' + 10;
    else
      return false;
    if (acc > (limit - digit) / base) return false;
    acc = acc * base + digit;
  }
  if (hex && bits == 32) acc = uint64_t(int64_t(int32_t(uint32_t(acc))));
  value = negative ? int64_t(0 - acc) : int64_t(acc);
  return true;
}

[[noreturn]] void RaiseInvalidInteger(const QString &text) {
  throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

}  // namespace

bool TryStrToInt64(const QString &text, int64_t &value) {
  return ParseInteger(text, 64, value);
}

bool TryStrToInt(const QString &text, int &value) {
  int64_t v;
  if (!ParseInteger(text, 32, v)) return false;
  value = int(v);
  return true;
}

int StrToInt(const QString &text) {
  int v;
  if (!TryStrToInt(text, v)) RaiseInvalidInteger(text);
  return v;
}

int64_t StrToInt64(const QString &text) {
  int64_t v;
  if (!TryStrToInt64(text, v)) RaiseInvalidInteger(text);
  return v;
}

int StrToIntDef(const QString &text, int fallback) {
  int v;
  return TryStrToInt(text, v) ? v : fallback;
}

int64_t StrToInt64Def(const QString &text, int64_t fallback) {
  int64_t v;
  return TryStrToInt64(text, v) ? v : fallback;
}

QString IntToHex(uint64_t value, int digits) {
  return QStringLiteral("%1").arg(value, std::max(digits, 0), 16, QChar(u'0')).toUpper();
}
QString IntToHex(int64_t value, int digits) {
  return IntToHex(uint64_t(value), digits);
}
QString IntToHex(uint32_t value, int digits) {
  return IntToHex(uint64_t(value), digits);
}
QString IntToHex(int32_t value, int digits) {
  return IntToHex(uint64_t(uint32_t(value)), digits);
}

QString FloatToStr(double value) {
  if (std::isnan(value)) return QStringLiteral("NAN");
  if (std::isinf(value)) return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.15G", value);
  // "1E+20" / "1E-05" become "1E20" / "1E-5".
  QString text = QString::fromLatin1(buffer);
  const qsizetype e = text.indexOf(u'E');
  if (e < 0) return text;
  QString mantissa = text.left(e);
  QString exponent = text.mid(e + 1);
  const bool negative = exponent.startsWith(u'-');
  if (exponent.startsWith(u'+') || negative) exponent.remove(0, 1);
  while (exponent.size() > 1 && exponent.startsWith(u'0')) exponent.remove(0, 1);
  return mantissa + u'E' + (negative ? QStringLiteral("-") : QString()) + exponent;
}

bool TryStrToFloat(const QString &text, double &value) {
  const QString t = Trim(text);
  if (t.isEmpty()) return false;
  bool ok = false;
  const double v = t.toDouble(&ok);  // C locale: '.' separator, exponent allowed
  if (!ok) return false;
  value = v;
  return true;
}

double StrToFloat(const QString &text) {
  double v;
  if (!TryStrToFloat(text, v))
    throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
  return v;
}

QString BoolToStr(bool value, bool useBoolStrs) {
  if (useBoolStrs) return value ? QStringLiteral("True") : QStringLiteral("False");
  return value ? QStringLiteral("-1") : QStringLiteral("0");
}

// ---- Text helpers ----

QString TrimLeft(const QString &text) {
  qsizetype i = 0;
  while (i < text.size() && text[i] <= QChar(u' ')) ++i;
  return text.mid(i);
}

QString TrimRight(const QString &text) {
  qsizetype n = text.size();
  while (n > 0 && text[n - 1] <= QChar(u' ')) --n;
  return text.left(n);
}

QString Trim(const QString &text) {
  return TrimLeft(TrimRight(text));
}

QString UpperCase(const QString &text) {
  QString r = text;
  for (QChar &c : r)
    if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - 32);
  return r;
}

QString LowerCase(const QString &text) {
  QString r = text;
  for (QChar &c : r)
    if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
  return r;
}

QString AnsiUpperCase(const QString &text) {
  // Text of ASCII characters only (file names, mostly) is upper-cased here, many times faster than by
  // Qt's full case mapping, which gives the same for it; any other text goes through that mapping.
  for (const QChar c : text)
    if (c.unicode() >= 0x80) return text.toUpper();
  return UpperCase(text);
}
QString AnsiLowerCase(const QString &text) {
  return text.toLower();
}

int CompareStr(const QString &a, const QString &b) {
  return QString::compare(a, b, Qt::CaseSensitive);
}
int CompareText(const QString &a, const QString &b) {
  return QString::compare(UpperCase(a), UpperCase(b));
}
int AnsiCompareStr(const QString &a, const QString &b) {
  return QString::compare(a, b, Qt::CaseSensitive);
}
int AnsiCompareText(const QString &a, const QString &b) {
  return QString::compare(a, b, Qt::CaseInsensitive);
}
bool SameText(const QString &a, const QString &b) {
  return CompareText(a, b) == 0;
}
bool AnsiSameText(const QString &a, const QString &b) {
  return AnsiCompareText(a, b) == 0;
}

QString AnsiQuotedStr(const QString &text, QChar quote) {
  QString doubled = text;
  doubled.replace(quote, QString(2, quote));
  return quote + doubled + quote;
}

QString AnsiDequotedStr(const QString &text, QChar quote) {
  if (text.size() < 2 || text.front() != quote || text.back() != quote) return text;
  QString inner = text.mid(1, text.size() - 2);
  inner.replace(QString(2, quote), QString(quote));
  return inner;
}

// ---- File names and files ----

QString ExtractFilePath(const QString &fileName) {
  return fileName.left(fileName.lastIndexOf(PathDelim) + 1);
}

QString ExtractFileDir(const QString &fileName) {
  qsizetype i = fileName.lastIndexOf(PathDelim);
  if (i < 0) return QString();
  // Drop the delimiter unless it is the root's (or one of several in a row).
  if (i > 0 && fileName[i - 1] != PathDelim) return fileName.left(i);
  return fileName.left(i + 1);
}

QString ExtractFileName(const QString &fileName) {
  return fileName.mid(fileName.lastIndexOf(PathDelim) + 1);
}

namespace {
qsizetype ExtensionStart(const QString &fileName) {
  const qsizetype dot = fileName.lastIndexOf(ExtensionSeparator);
  return dot > fileName.lastIndexOf(PathDelim) ? dot : -1;
}
}  // namespace

QString ExtractFileExt(const QString &fileName) {
  const qsizetype dot = ExtensionStart(fileName);
  return dot < 0 ? QString() : fileName.mid(dot);
}

QString ChangeFileExt(const QString &fileName, const QString &extension) {
  const qsizetype dot = ExtensionStart(fileName);
  return (dot < 0 ? fileName : fileName.left(dot)) + extension;
}

QString IncludeTrailingPathDelimiter(const QString &path) {
  return path.endsWith(PathDelim) ? path : path + PathDelim;
}

QString ExcludeTrailingPathDelimiter(const QString &path) {
  // The root stays "/": an empty path would name the current folder instead.
  if (path.size() > 1 && path.endsWith(PathDelim)) return path.left(path.size() - 1);
  return path;
}

QByteArray EncodeFileName(const QString &fileName) {
  return QFile::encodeName(fileName);
}

namespace {
bool StatPath(const QString &path, struct stat &st) {
  return !path.isEmpty() && ::stat(EncodeFileName(path).constData(), &st) == 0;
}
}  // namespace

bool FileExists(const QString &fileName) {
  struct stat st;
  return StatPath(fileName, st) && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const QString &path) {
  struct stat st;
  return StatPath(path, st) && S_ISDIR(st.st_mode);
}

bool ForceDirectories(const QString &path) {
  const QString dir = ExcludeTrailingPathDelimiter(path);
  if (dir.isEmpty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  if (DirectoryExists(dir)) return true;
  const QString parent = ExtractFileDir(dir);
  if (!parent.isEmpty() && parent != dir && !ForceDirectories(parent)) return false;
  if (::mkdir(EncodeFileName(dir).constData(), 0777) == 0) return true;
  const int err = errno;
  if (err == EEXIST && DirectoryExists(dir)) return true;  // made meanwhile by someone else
  SetLastError(err == EEXIST ? ERROR_ALREADY_EXISTS : ErrnoToWinError(err));
  return false;
}

bool DeleteFile(const QString &fileName) {
  if (fileName.isEmpty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  if (::unlink(EncodeFileName(fileName).constData()) == 0) return true;
  SetLastErrorFromErrno();
  return false;
}

bool RenameFile(const QString &oldName, const QString &newName) {
  if (oldName.isEmpty() || newName.isEmpty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  // Like the Windows move, an existing target is never replaced.
  struct stat st;
  if (::lstat(EncodeFileName(newName).constData(), &st) == 0) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return false;
  }
  if (::rename(EncodeFileName(oldName).constData(), EncodeFileName(newName).constData()) == 0) return true;
  SetLastErrorFromErrno();
  return false;
}
