// Exceptions of the run-time library. Every exception carries a QString message; what() gives it as UTF-8.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <exception>

class Exception : public std::exception {
 public:
  explicit Exception(const QString &message) : FMessage(message) {}
  ~Exception() override = default;

  const QString &Message() const { return FMessage; }
  void SetMessage(const QString &message) {
    FMessage = message;
    FUtf8.clear();
  }
  const char *what() const noexcept override;
  // The class name as the product shows it in error reports ("Exception", "EConvertError", ...).
  virtual QString ClassName() const { return QStringLiteral("Exception"); }

 private:
  QString FMessage;
  mutable QByteArray FUtf8;
};

#define BRAMLIND_DECLARE_EXCEPTION(Name, Base)                           \
  class Name : public Base {                                             \
   public:                                                               \
    using Base::Base;                                                    \
    QString ClassName() const override { return QStringLiteral(#Name); } \
  };

BRAMLIND_DECLARE_EXCEPTION(EAbort, Exception)
BRAMLIND_DECLARE_EXCEPTION(EConvertError, Exception)
BRAMLIND_DECLARE_EXCEPTION(EArgumentException, Exception)
BRAMLIND_DECLARE_EXCEPTION(EArgumentOutOfRangeException, EArgumentException)
BRAMLIND_DECLARE_EXCEPTION(EInvalidOperation, Exception)
BRAMLIND_DECLARE_EXCEPTION(EInvalidPointer, Exception)
BRAMLIND_DECLARE_EXCEPTION(EListError, Exception)
BRAMLIND_DECLARE_EXCEPTION(EStringListError, EListError)
BRAMLIND_DECLARE_EXCEPTION(ERangeError, Exception)
BRAMLIND_DECLARE_EXCEPTION(EOutOfMemory, Exception)
BRAMLIND_DECLARE_EXCEPTION(ENotSupportedException, Exception)
BRAMLIND_DECLARE_EXCEPTION(EOSError, Exception)
BRAMLIND_DECLARE_EXCEPTION(EStreamError, Exception)
BRAMLIND_DECLARE_EXCEPTION(EFileStreamError, EStreamError)
BRAMLIND_DECLARE_EXCEPTION(EFCreateError, EFileStreamError)
BRAMLIND_DECLARE_EXCEPTION(EFOpenError, EFileStreamError)
BRAMLIND_DECLARE_EXCEPTION(EReadError, EStreamError)
BRAMLIND_DECLARE_EXCEPTION(EWriteError, EStreamError)
BRAMLIND_DECLARE_EXCEPTION(EResNotFound, Exception)
BRAMLIND_DECLARE_EXCEPTION(EIniFileException, Exception)
BRAMLIND_DECLARE_EXCEPTION(EComponentError, Exception)
BRAMLIND_DECLARE_EXCEPTION(EPropertyError, Exception)
BRAMLIND_DECLARE_EXCEPTION(EDatabaseError, Exception)

// Raises EAbort, the silent exception that ends an operation without an error box.
[[noreturn]] void Abort();

// ---- Integer and float conversions (the decimal separator is always '.') ----
QString IntToStr(int64_t value);
// Accepts optional leading blanks, a sign, decimal digits or hex as "$FF" / "0xFF"; throws EConvertError
// ("'x' is not a valid integer value") otherwise, also when the value does not fit.
int StrToInt(const QString &text);
int64_t StrToInt64(const QString &text);
int StrToIntDef(const QString &text, int fallback);
int64_t StrToInt64Def(const QString &text, int64_t fallback);
bool TryStrToInt(const QString &text, int &value);
bool TryStrToInt64(const QString &text, int64_t &value);
// Upper-case hex digits, at least `digits` of them; a negative value shows the two's complement of its own
// width (IntToHex(-1, 2) of a 32-bit value is "FFFFFFFF").
QString IntToHex(int32_t value, int digits);
QString IntToHex(int64_t value, int digits);
QString IntToHex(uint32_t value, int digits);
QString IntToHex(uint64_t value, int digits);
// Shortest text that reads back as the same value with 15 significant digits, e.g. "1.5", "1E20".
QString FloatToStr(double value);
double StrToFloat(const QString &text);
bool TryStrToFloat(const QString &text, double &value);
QString BoolToStr(bool value, bool useBoolStrs = false);

// ---- Text helpers ----
// Trim removes leading and trailing characters up to and including the blank (control characters too).
QString Trim(const QString &text);
QString TrimLeft(const QString &text);
QString TrimRight(const QString &text);
// UpperCase/LowerCase change only a..z / A..Z; the Ansi forms change every letter.
QString UpperCase(const QString &text);
QString LowerCase(const QString &text);
QString AnsiUpperCase(const QString &text);
QString AnsiLowerCase(const QString &text);
// Comparisons give <0, 0 or >0; the Text forms ignore case.
int CompareStr(const QString &a, const QString &b);
int CompareText(const QString &a, const QString &b);
int AnsiCompareStr(const QString &a, const QString &b);
int AnsiCompareText(const QString &a, const QString &b);
bool SameText(const QString &a, const QString &b);
bool AnsiSameText(const QString &a, const QString &b);
// The text in quotes with each quote inside doubled; AnsiDequotedStr undoes it (text unchanged when it is
// not quoted).
QString AnsiQuotedStr(const QString &text, QChar quote);
QString AnsiDequotedStr(const QString &text, QChar quote);

// ---- File names and files ----
inline constexpr char16_t PathDelim = u'/';
inline constexpr char16_t ExtensionSeparator = u'.';
// The folder part with its trailing delimiter ("/a/b/" of "/a/b/c.txt").
QString ExtractFilePath(const QString &fileName);
// The folder part without trailing delimiter, except for the root ("/a/b", "/").
QString ExtractFileDir(const QString &fileName);
QString ExtractFileName(const QString &fileName);
// The extension with its dot (".txt"); empty when the name part has no dot.
QString ExtractFileExt(const QString &fileName);
QString ChangeFileExt(const QString &fileName, const QString &extension);
QString IncludeTrailingPathDelimiter(const QString &path);
QString ExcludeTrailingPathDelimiter(const QString &path);
// FileExists is false for a folder; both follow symbolic links.
bool FileExists(const QString &fileName);
bool DirectoryExists(const QString &path);
// Creates the folder and its missing parents; false (with the per-thread last error set) on failure.
bool ForceDirectories(const QString &path);
// Delete a file / rename a file or folder; false with the per-thread last error set on failure.
bool DeleteFile(const QString &fileName);
bool RenameFile(const QString &oldName, const QString &newName);
// The path as the file system wants it (the local 8-bit encoding of the name).
QByteArray EncodeFileName(const QString &fileName);
