// Linux implementation of the registry store: key folders below <root>/etc/bramlind/registry/<hive>, each
// with a values file ".values" in a line format of its own ("name"=sz:"text" / "name"=dword:0000002a).
#include "os/Registry.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <set>
#include <vector>

#include "os/PosixAcl.h"
#include "rtl/AtomicFile.h"
#include "rtl/RegularFile.h"
#include "rtl/RootPaths.h"
#include "rtl/WinError.h"

struct TRegKeyData {
  HKEY Root = nullptr;
  QString Path;    // as found on disk, backslash-separated, no leading backslash
  QString Folder;  // the key's folder
  uint32_t Access = KEY_READ;
};

namespace {

const QString kValuesFile = QStringLiteral(".values");
constexpr qint64 kMaxValuesFileSize = 4 * 1024 * 1024;

QMutex &HandleMutex() {
  static QMutex mutex;
  return mutex;
}
std::set<HKEY> &OpenHandles() {
  static std::set<HKEY> handles;
  return handles;
}

bool IsPredefined(HKEY key) {
  return key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE;
}

bool IsOpenHandle(HKEY key) {
  QMutexLocker lock(&HandleMutex());
  return OpenHandles().count(key) != 0;
}

int32_t Fail(int32_t code) {
  SetLastError(code);
  return code;
}

int32_t Succeed() {
  SetLastError(ERROR_SUCCESS);
  return ERROR_SUCCESS;
}

// Key names may hold any character but the backslash; the folder name escapes what a file name cannot
// hold or what would clash with the values file: "%", "/" and a leading ".".
QString EncodeKeyName(const QString &name) {
  QString out;
  for (int i = 0; i < name.size(); ++i) {
    const QChar c = name[i];
    if (c == u'%' || c == u'/' || (i == 0 && c == u'.'))
      out += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QChar(u'0')).toUpper();
    else
      out += c;
  }
  return out;
}

QString DecodeKeyName(const QString &folderName) {
  QString out;
  for (int i = 0; i < folderName.size(); ++i) {
    if (folderName[i] == u'%' && i + 2 < folderName.size()) {
      bool ok = false;
      const int code = folderName.mid(i + 1, 2).toInt(&ok, 16);
      if (ok) {
        out += QChar(code);
        i += 2;
        continue;
      }
    }
    out += folderName[i];
  }
  return out;
}

QStringList SplitKeyPath(const QString &path) {
  return path.split(u'\\', Qt::SkipEmptyParts);
}

// The sub folders of a key folder that hold keys: a key's folder name never begins with "." (that is
// escaped), so a folder at the values file's name, or one set aside from there, is none.
QStringList SubKeyFolders(const QString &folder) {
  QStringList entries =
      QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
  entries.removeIf([](const QString &entry) { return entry.startsWith(u'.'); });
  return entries;
}

// The sub folder of `folder` that holds the key `name` (matched without regard to case); empty if none.
QString FindSubKeyFolder(const QString &folder, const QString &name) {
  for (const QString &entry : SubKeyFolders(folder))
    if (DecodeKeyName(entry).compare(name, Qt::CaseInsensitive) == 0) return entry;
  return {};
}

struct TResolved {
  HKEY Root = nullptr;
  QString Path;
  QString Folder;
};

// Walks from a root or open key down the sub key path; creates missing keys when asked.
int32_t Resolve(HKEY key, const QString &subKey, bool create, TResolved *out) {
  if (IsPredefined(key)) {
    out->Root = key;
    out->Folder = RegistryHiveFolder(key);
    if (out->Folder.isEmpty()) return ERROR_FILE_NOT_FOUND;
    if (create && !QDir().mkpath(out->Folder)) return ERROR_ACCESS_DENIED;
  } else if (IsOpenHandle(key)) {
    out->Root = key->Root;
    out->Path = key->Path;
    out->Folder = key->Folder;
  } else {
    return ERROR_INVALID_HANDLE;
  }
  for (const QString &name : SplitKeyPath(subKey)) {
    // Half of a surrogate pair has no file name of its own: it would be the folder of another key.
    if (name.size() > 255 || name.contains(QChar(u'\0')) || !name.isValidUtf16())
      return ERROR_INVALID_PARAMETER;
    QString entry = FindSubKeyFolder(out->Folder, name);
    if (entry.isEmpty()) {
      if (!create) return QDir(out->Folder).exists() ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
      entry = EncodeKeyName(name);
      // The key's folder is made and given its access list from the descriptor of the folder above, reached
      // one part at a time through no link another account made.
      const int parentFd = OpenFolderByParts(out->Folder);
      if (parentFd < 0) return SetLastErrorFromErrno();
      const QByteArray leaf = QFile::encodeName(entry);
      if (::mkdirat(parentFd, leaf.constData(), 0755) != 0) {
        const int code = errno;
        ::close(parentFd);
        errno = code;
        if (code != EEXIST) return SetLastErrorFromErrno();
      } else {
        InheritFolderAcl(parentFd, leaf);
        ::close(parentFd);
      }
    }
    out->Folder += u'/' + entry;
    out->Path += (out->Path.isEmpty() ? QString() : QStringLiteral("\\")) + DecodeKeyName(entry);
  }
  if (!QDir(out->Folder).exists()) return ERROR_FILE_NOT_FOUND;
  return ERROR_SUCCESS;
}

QString RootName(HKEY root) {
  if (root == HKEY_CLASSES_ROOT) return QStringLiteral("HKEY_CLASSES_ROOT");
  if (root == HKEY_LOCAL_MACHINE) return QStringLiteral("HKEY_LOCAL_MACHINE");
  return QStringLiteral("HKEY_CURRENT_USER");
}

// --- the values file ---------------------------------------------------------------------------------

bool IsControl(QChar c) {
  return c.unicode() < 0x20 || c.unicode() == 0x7F;
}

QString EscapedControl(QChar c) {
  return QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QChar(u'0'));
}

QString Quote(const QString &text) {
  QString out = QStringLiteral("\"");
  for (const QChar c : text) {
    switch (c.unicode()) {
      case '\\':
        out += QStringLiteral("\\\\");
        break;
      case '"':
        out += QStringLiteral("\\\"");
        break;
      case '\n':
        out += QStringLiteral("\\n");
        break;
      case '\r':
        out += QStringLiteral("\\r");
        break;
      case '\t':
        out += QStringLiteral("\\t");
        break;
      default:
        if (IsControl(c))
          out += EscapedControl(c);
        else
          out += c;
    }
  }
  return out + u'"';
}

// Reads a quoted text at `pos`; false for a malformed one.
bool Unquote(const QString &line, int &pos, QString *text) {
  if (pos >= line.size() || line[pos] != u'"') return false;
  ++pos;
  text->clear();
  while (pos < line.size()) {
    const QChar c = line[pos++];
    if (c == u'"') return true;
    if (c != u'\\') {
      *text += c;
      continue;
    }
    if (pos >= line.size()) return false;
    const QChar e = line[pos++];
    switch (e.unicode()) {
      case '\\':
        *text += u'\\';
        break;
      case '"':
        *text += u'"';
        break;
      case 'n':
        *text += u'\n';
        break;
      case 'r':
        *text += u'\r';
        break;
      case 't':
        *text += u'\t';
        break;
      case 'u': {
        // Four hex digits of a character that is no half of a surrogate pair: a lone half could not be
        // written back, and the next change of the key would lose the value.
        const QString digits = line.mid(pos, 4);
        bool ok = digits.size() == 4;
        for (const QChar d : digits) ok = ok && d.unicode() < 128 && std::isxdigit(d.unicode());
        const int code = ok ? digits.toInt(&ok, 16) : 0;
        if (!ok || QChar::isSurrogate(static_cast<char32_t>(code))) return false;
        *text += QChar(code);
        pos += 4;
        break;
      }
      default:
        return false;
    }
  }
  return false;
}

bool ParseValueLine(const QString &line, TRegValue *value) {
  int pos = 0;
  if (line.startsWith(u'@')) {
    value->Name.clear();
    pos = 1;
  } else if (!Unquote(line, pos, &value->Name) || value->Name.isEmpty()) {
    return false;
  }
  const QString rest = line.mid(pos);
  if (rest.startsWith(QStringLiteral("=sz:"))) {
    pos += 4;
    value->Type = REG_SZ;
    return Unquote(line, pos, &value->Text) && pos == line.size();
  }
  if (rest.startsWith(QStringLiteral("=dword:"))) {
    const QString hex = rest.mid(7);
    bool ok = false;
    value->Type = REG_DWORD;
    value->Dword = hex.toUInt(&ok, 16);
    return ok && hex.size() == 8;
  }
  return false;
}

// Reads every value of a key folder; ERROR_BADDB for a file that is not in the store's format, and for a
// folder, link, pipe or anything else that is no regular file at its name (the group `users` may write an
// opened key's folder: nothing is read through a link, nor waited on).
int32_t LoadValues(const QString &folder, std::vector<TRegValue> *values) {
  values->clear();
  // A file of absurd size is refused, not read into memory.
  QByteArray bytes;
  if (!ReadSmallRegularFile(folder + u'/' + kValuesFile, kMaxValuesFileSize, bytes, false)) {
    if (errno == ENOENT) return ERROR_SUCCESS;
    if (errno == EISDIR || errno == ELOOP || errno == EINVAL || errno == EFBIG) return ERROR_BADDB;
    return errno == EACCES || errno == EPERM ? ERROR_ACCESS_DENIED : ERROR_OPEN_FAILED;
  }
  // A file saved by an editor that marks its text as UTF-8 reads as the same file without the mark (the
  // writer never puts one).
  if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
  const QString text = QString::fromUtf8(bytes);
  if (text.toUtf8() != bytes) return ERROR_BADDB;
  for (const QString &raw : text.split(u'\n')) {
    const QString line = raw.endsWith(u'\r') ? raw.chopped(1) : raw;
    if (line.isEmpty() || line.startsWith(u';')) continue;
    TRegValue value;
    if (!ParseValueLine(line, &value)) return ERROR_BADDB;
    for (const TRegValue &seen : *values)
      if (seen.Name.compare(value.Name, Qt::CaseInsensitive) == 0) return ERROR_BADDB;
    values->push_back(value);
  }
  return ERROR_SUCCESS;
}

// What stands at a values file's name that makes it unreadable as one; Damaged for a regular file (its
// content is what is wrong), None when nothing is there.
TRegValuesFault ValuesFault(const QString &file) {
  struct stat st {};
  if (::lstat(QFile::encodeName(file).constData(), &st) != 0) return TRegValuesFault::None;
  if (S_ISREG(st.st_mode)) return TRegValuesFault::Damaged;
  if (S_ISDIR(st.st_mode)) return TRegValuesFault::Folder;
  return S_ISLNK(st.st_mode) ? TRegValuesFault::Link : TRegValuesFault::NoFile;
}

QByteArray FormatValues(const QString &keyTitle, const std::vector<TRegValue> &values) {
  // The comment names the key; a key name may hold a line break, which must not end the comment (the rest
  // of the name would read as a value line), so control characters are written as in a quoted text.
  QString text = QStringLiteral("; ");
  for (const QChar c : keyTitle) {
    if (IsControl(c))
      text += EscapedControl(c);
    else
      text += c;
  }
  text += u'\n';
  for (const TRegValue &v : values) {
    text += v.Name.isEmpty() ? QStringLiteral("@") : Quote(v.Name);
    if (v.Type == REG_DWORD)
      text += QStringLiteral("=dword:%1\n").arg(v.Dword, 8, 16, QChar(u'0'));
    else
      text += QStringLiteral("=sz:") + Quote(v.Text) + u'\n';
  }
  return text.toUtf8();
}

std::vector<TRegValue>::iterator FindValue(std::vector<TRegValue> &values, const QString &name) {
  return std::find_if(values.begin(), values.end(),
                      [&](const TRegValue &v) { return v.Name.compare(name, Qt::CaseInsensitive) == 0; });
}

// Holds an exclusive lock on a key folder while its values file is read, changed and replaced, so that
// two writers never lose each other's values.
class TKeyLock {
 public:
  explicit TKeyLock(const QString &folder)
      : FFd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (FFd >= 0) ::flock(FFd, LOCK_EX);
  }
  ~TKeyLock() {
    if (FFd >= 0) ::close(FFd);
  }
  TKeyLock(const TKeyLock &) = delete;
  TKeyLock &operator=(const TKeyLock &) = delete;

 private:
  int FFd;
};

template <typename Change>
int32_t ChangeValues(HKEY key, Change change) {
  if (!IsOpenHandle(key)) return Fail(ERROR_INVALID_HANDLE);
  if ((key->Access & KEY_SET_VALUE) == 0) return Fail(ERROR_ACCESS_DENIED);
  TKeyLock lock(key->Folder);
  std::vector<TRegValue> values;
  if (const int32_t rc = LoadValues(key->Folder, &values); rc != ERROR_SUCCESS) return Fail(rc);
  if (const int32_t rc = change(values); rc != ERROR_SUCCESS) return Fail(rc);
  const QString title = RootName(key->Root) + (key->Path.isEmpty() ? QString() : u'\\' + key->Path);
  const QByteArray bytes = FormatValues(title, values);
  // A file the reader would refuse as too large is not written: the key's other values would go with it.
  if (bytes.size() > kMaxValuesFileSize) return Fail(ERROR_INVALID_PARAMETER);
  if (!WriteFileAtomically(key->Folder + u'/' + kValuesFile, bytes)) return GetLastError();
  return Succeed();
}

}  // namespace

QString RegistryHiveFolder(HKEY root) {
  if (root == HKEY_LOCAL_MACHINE || root == HKEY_CLASSES_ROOT)
    return MachinePath(QStringLiteral("/etc/bramlind/registry/") + RootName(root));
  return {};
}

int32_t RegOpenKeyEx(HKEY key, const QString &subKey, uint32_t access, HKEY *result) {
  *result = nullptr;
  TResolved resolved;
  if (const int32_t rc = Resolve(key, subKey, false, &resolved); rc != ERROR_SUCCESS) return Fail(rc);
  if ((access & KEY_QUERY_VALUE) && QFile::exists(resolved.Folder + u'/' + kValuesFile) &&
      !QFileInfo(resolved.Folder + u'/' + kValuesFile).isReadable())
    return Fail(ERROR_ACCESS_DENIED);
  if ((access & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY)) &&
      ::access(QFile::encodeName(resolved.Folder), W_OK) != 0)
    return Fail(ERROR_ACCESS_DENIED);
  auto *data = new TRegKeyData{resolved.Root, resolved.Path, resolved.Folder, access};
  {
    QMutexLocker lock(&HandleMutex());
    OpenHandles().insert(data);
  }
  *result = data;
  return Succeed();
}

int32_t RegCreateKeyEx(HKEY key, const QString &subKey, uint32_t access, HKEY *result) {
  *result = nullptr;
  TResolved resolved;
  if (const int32_t rc = Resolve(key, subKey, true, &resolved); rc != ERROR_SUCCESS) return Fail(rc);
  return RegOpenKeyEx(key, subKey, access, result);
}

int32_t RegCloseKey(HKEY key) {
  if (IsPredefined(key)) return Succeed();
  {
    QMutexLocker lock(&HandleMutex());
    if (OpenHandles().erase(key) == 0) return Fail(ERROR_INVALID_HANDLE);
  }
  delete key;
  return Succeed();
}

int32_t RegQueryValue(HKEY key, const QString &name, TRegValue *value) {
  if (!IsOpenHandle(key)) return Fail(ERROR_INVALID_HANDLE);
  if ((key->Access & KEY_QUERY_VALUE) == 0) return Fail(ERROR_ACCESS_DENIED);
  std::vector<TRegValue> values;
  if (const int32_t rc = LoadValues(key->Folder, &values); rc != ERROR_SUCCESS) return Fail(rc);
  const auto it = FindValue(values, name);
  if (it == values.end()) return Fail(ERROR_FILE_NOT_FOUND);
  *value = *it;
  return Succeed();
}

int32_t RegSetValue(HKEY key, const TRegValue &value) {
  if (value.Type != REG_SZ && value.Type != REG_DWORD) return Fail(ERROR_INVALID_PARAMETER);
  // The values file is UTF-8, where half of a surrogate pair would be written as "?": the text would change,
  // and a name could become that of another value (or twice the same, which no reader accepts).
  if (!value.Name.isValidUtf16() || (value.Type == REG_SZ && !value.Text.isValidUtf16()))
    return Fail(ERROR_INVALID_PARAMETER);
  return ChangeValues(key, [&](std::vector<TRegValue> &values) {
    const auto it = FindValue(values, value.Name);
    if (it == values.end()) {
      values.push_back(value);
    } else {
      const QString keptName = it->Name;
      *it = value;
      it->Name = keptName;
    }
    return ERROR_SUCCESS;
  });
}

int32_t RegDeleteValue(HKEY key, const QString &name) {
  return ChangeValues(key, [&](std::vector<TRegValue> &values) {
    const auto it = FindValue(values, name);
    if (it == values.end()) return ERROR_FILE_NOT_FOUND;
    values.erase(it);
    return ERROR_SUCCESS;
  });
}

int32_t RegDeleteKey(HKEY key, const QString &subKey) {
  if (SplitKeyPath(subKey).isEmpty()) return Fail(ERROR_INVALID_PARAMETER);
  TResolved resolved;
  if (const int32_t rc = Resolve(key, subKey, false, &resolved); rc != ERROR_SUCCESS) return Fail(rc);
  QDir dir(resolved.Folder);
  if (!dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
    return Fail(ERROR_ACCESS_DENIED);
  const QByteArray values = QFile::encodeName(resolved.Folder + u'/' + kValuesFile);
  if (::unlink(values.constData()) != 0 && errno != ENOENT) return SetLastErrorFromErrno();
  if (::rmdir(QFile::encodeName(resolved.Folder).constData()) != 0) return SetLastErrorFromErrno();
  return Succeed();
}

int32_t RegEnumValueNames(HKEY key, QStringList *names) {
  names->clear();
  if (!IsOpenHandle(key)) return Fail(ERROR_INVALID_HANDLE);
  std::vector<TRegValue> values;
  if (const int32_t rc = LoadValues(key->Folder, &values); rc != ERROR_SUCCESS) return Fail(rc);
  for (const TRegValue &v : values) names->append(v.Name);
  return Succeed();
}

QString RegDamagedValuesFile(HKEY root, const QString &subKey, TRegValuesFault *fault) {
  if (fault) *fault = TRegValuesFault::None;
  HKEY key = nullptr;
  if (RegOpenKeyEx(root, subKey, KEY_READ, &key) != ERROR_SUCCESS) return QString();
  std::vector<TRegValue> values;
  const QString file = LoadValues(key->Folder, &values) == ERROR_BADDB ? RegKeyValuesFile(key) : QString();
  RegCloseKey(key);
  if (fault && !file.isEmpty()) *fault = ValuesFault(file);
  return file;
}

int32_t RegSetAsideMisplacedValues(HKEY root, const QString &subKey, QString *file, QString *setAside,
                                   TRegValuesFault *fault) {
  file->clear();
  setAside->clear();
  *fault = TRegValuesFault::None;
  TResolved resolved;
  if (const int32_t rc = Resolve(root, subKey, false, &resolved); rc != ERROR_SUCCESS)
    return rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND ? Succeed() : Fail(rc);
  const QString values = resolved.Folder + u'/' + kValuesFile;
  *fault = ValuesFault(values);
  if (*fault == TRegValuesFault::None || *fault == TRegValuesFault::Damaged) {
    *fault = TRegValuesFault::None;
    return Succeed();
  }
  *file = values;
  // A name of its own beside it, never one that is there already; like the values file's, it begins with
  // "." and so never reads as a key.
  const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  for (int attempt = 0; attempt < 100; ++attempt) {
    const QString name = values + QStringLiteral(".set-aside-") + stamp +
                         (attempt == 0 ? QString() : QStringLiteral("-%1").arg(attempt));
    if (::renameat2(AT_FDCWD, QFile::encodeName(values).constData(), AT_FDCWD,
                    QFile::encodeName(name).constData(), RENAME_NOREPLACE) == 0) {
      *setAside = name;
      return Succeed();
    }
    if (errno != EEXIST) return SetLastErrorFromErrno();
  }
  return Fail(ERROR_FILE_EXISTS);
}

int32_t RegEnumKeyNames(HKEY key, QStringList *names) {
  names->clear();
  if (!IsOpenHandle(key)) return Fail(ERROR_INVALID_HANDLE);
  for (const QString &entry : SubKeyFolders(key->Folder)) names->append(DecodeKeyName(entry));
  return Succeed();
}

QString RegKeyFolder(HKEY key) {
  return IsOpenHandle(key) ? key->Folder : QString();
}

QString RegKeyValuesFile(HKEY key) {
  return IsOpenHandle(key) ? key->Folder + u'/' + kValuesFile : QString();
}

// --- TRegistry ---------------------------------------------------------------------------------------

TRegistry::TRegistry(uint32_t access) : FAccess(access) {}

TRegistry::~TRegistry() {
  CloseKey();
}

void TRegistry::SetRootKey(HKEY root) {
  CloseKey();
  FRootKey = root;
}

HKEY TRegistry::BaseKeyFor(const QString &key, QString *relative) const {
  *relative = key;
  if (key.startsWith(u'\\') || !FCurrentKey) return FRootKey;
  return FCurrentKey;
}

bool TRegistry::OpenKey(const QString &key, bool canCreate) {
  QString relative;
  const HKEY base = BaseKeyFor(key, &relative);
  HKEY opened = nullptr;
  const int32_t rc = canCreate ? RegCreateKeyEx(base, relative, FAccess, &opened)
                               : RegOpenKeyEx(base, relative, FAccess, &opened);
  if (rc != ERROR_SUCCESS) return false;
  CloseKey();
  FCurrentKey = opened;
  FCurrentPath = opened->Path;
  return true;
}

bool TRegistry::OpenKeyReadOnly(const QString &key) {
  QString relative;
  const HKEY base = BaseKeyFor(key, &relative);
  HKEY opened = nullptr;
  if (RegOpenKeyEx(base, relative, KEY_READ, &opened) != ERROR_SUCCESS) return false;
  CloseKey();
  FCurrentKey = opened;
  FCurrentPath = opened->Path;
  return true;
}

void TRegistry::CloseKey() {
  if (FCurrentKey) RegCloseKey(FCurrentKey);
  FCurrentKey = nullptr;
  FCurrentPath.clear();
}

bool TRegistry::KeyExists(const QString &key) {
  QString relative;
  const HKEY base = BaseKeyFor(key, &relative);
  HKEY opened = nullptr;
  if (RegOpenKeyEx(base, relative, 0, &opened) != ERROR_SUCCESS) return false;
  RegCloseKey(opened);
  return true;
}

bool TRegistry::DeleteKey(const QString &key) {
  QString relative;
  const HKEY base = BaseKeyFor(key, &relative);
  return RegDeleteKey(base, relative) == ERROR_SUCCESS;
}

std::optional<TRegValue> TRegistry::ReadValue(const QString &name) {
  TRegValue value;
  if (!FCurrentKey) {
    SetLastError(ERROR_INVALID_HANDLE);
    return std::nullopt;
  }
  if (RegQueryValue(FCurrentKey, name, &value) != ERROR_SUCCESS) return std::nullopt;
  return value;
}

bool TRegistry::ValueExists(const QString &name) {
  return ReadValue(name).has_value();
}

bool TRegistry::DeleteValue(const QString &name) {
  return FCurrentKey && RegDeleteValue(FCurrentKey, name) == ERROR_SUCCESS;
}

void TRegistry::GetValueNames(QStringList &names) {
  names.clear();
  if (FCurrentKey) RegEnumValueNames(FCurrentKey, &names);
}

void TRegistry::GetKeyNames(QStringList &names) {
  names.clear();
  if (FCurrentKey) RegEnumKeyNames(FCurrentKey, &names);
}

QString TRegistry::ReadString(const QString &name) {
  const std::optional<TRegValue> value = ReadValue(name);
  if (!value) {
    // A missing value (or no key open) reads as the empty text; a store that cannot be read is an error.
    if (GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_INVALID_HANDLE) return {};
    throw ERegistryException(QStringLiteral("Failed to get data for '%1'").arg(name));
  }
  if (value->Type != REG_SZ) throw ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(name));
  return value->Text;
}

int TRegistry::ReadInteger(const QString &name) {
  const std::optional<TRegValue> value = ReadValue(name);
  if (!value || value->Type != REG_DWORD)
    throw ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(name));
  return static_cast<int>(value->Dword);
}

void TRegistry::WriteString(const QString &name, const QString &value) {
  TRegValue v{name, REG_SZ, value, 0};
  if (!FCurrentKey || RegSetValue(FCurrentKey, v) != ERROR_SUCCESS)
    throw ERegistryException(QStringLiteral("Failed to set data for '%1'").arg(name));
}

void TRegistry::WriteInteger(const QString &name, int value) {
  TRegValue v{name, REG_DWORD, {}, static_cast<uint32_t>(value)};
  if (!FCurrentKey || RegSetValue(FCurrentKey, v) != ERROR_SUCCESS)
    throw ERegistryException(QStringLiteral("Failed to set data for '%1'").arg(name));
}
