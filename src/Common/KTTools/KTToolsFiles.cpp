#include "KTToolsFiles.h"

#include <QDir>
#include <QHash>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <ctime>

#include "Classes.h"
#include "DesktopEntry.h"
#include "FileTools.h"
#include "FileTypes.h"
#include "KTToolsProgram.h"
#include "KTToolsText.h"
#include "MessageTools.h"
#include "Registry.h"
#include "WinError.h"

namespace KTTools {

namespace {

const QString kDefaultDeleteMessage =
    QStringLiteral("Kann Datei %1 nicht l(oe)schen!\nBitte ggf. Schreibschutz entfernen!");

QByteArray Native(const QString &path) {
  return QFile::encodeName(path);
}

// The names a mask matches, without regard to case; "*" and "*.*" match every name.
QRegularExpression MaskPattern(const QString &mask) {
  if (mask == QLatin1String("*.*") || mask == QLatin1String("*"))
    return QRegularExpression(QStringLiteral(".*"));
  return QRegularExpression(QRegularExpression::wildcardToRegularExpression(mask),
                            QRegularExpression::CaseInsensitiveOption);
}

// Opens the file (never through a symbolic link) and takes an exclusive lock without waiting.
bool OpenExclusively(const QString &fileName, int access) {
  const int fd = ::open(Native(fileName).constData(), access | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    SetLastErrorFromErrno();
    return false;
  }
  const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (!locked) SetLastError(ERROR_SHARING_VIOLATION);
  ::close(fd);
  return locked;
}

// Adds write permission for the owner to a regular file or folder (the counterpart of clearing the
// read-only attribute); links are left alone.
void MakeWritable(const QString &path) {
  struct stat st {};
  if (::lstat(Native(path).constData(), &st) == 0 && !S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR))
    ::chmod(Native(path).constData(), (st.st_mode & 07777) | S_IWUSR | (S_ISDIR(st.st_mode) ? S_IXUSR : 0));
}

QString Unquoted(const QString &program) {
  QString text = program.trimmed();
  if (text.size() >= 2 && text.startsWith(u'"') && text.endsWith(u'"')) text = text.mid(1, text.size() - 2);
  return text;
}

QString OpenCommand(const QString &program) {
  return program + QStringLiteral(" \"%1\"");
}

// The default value of a key of HKEY_CLASSES_ROOT; empty when the key or value is missing or not a text.
QString ClassesRootDefault(const QString &key, bool *exists) {
  TRegistry reg(KEY_READ);
  reg.SetRootKey(HKEY_CLASSES_ROOT);
  *exists = reg.OpenKeyReadOnly(u'\\' + key);
  if (!*exists) return {};
  try {
    return reg.ReadString(QString());
  } catch (const ERegistryException &) {
    return {};
  }
}

}  // namespace

bool GetAllFilesInDir(TStrings &list, const QString &folder, const QString &masks, bool fullPath,
                      uint32_t requiredAttributes, uint32_t excludedAttributes) {
  excludedAttributes &= ~requiredAttributes;
  const QString base = EnsureTrailingCharW(folder, u'/');
  list.Clear();
  TStringList maskList;
  SplitString(masks, u';', maskList);
  const QStringList names =
      QDir(base).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
  // The entries listed so far by their case-folded names (the list's own comparison ignores case), so that a
  // large folder is not compared entry by entry with everything listed before it.
  QHash<QString, QStringList> listed;
  auto folded = [](const QString &text) {
    QString key;
    key.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
      const char32_t f = QChar::toCaseFolded(c);
      if (QChar::requiresSurrogates(f)) {
        key.append(QChar(QChar::highSurrogate(f)));
        key.append(QChar(QChar::lowSurrogate(f)));
      } else {
        key.append(QChar(static_cast<char16_t>(f)));
      }
    }
    return key;
  };
  auto addUnique = [&](const QString &entry) {
    QStringList &same = listed[folded(entry)];
    for (const QString &other : same)
      if (AnsiCompareText(other, entry) == 0) return;
    same.append(entry);
    list.Add(entry);
  };
  bool any = false;
  for (int m = 0; m < maskList.Count(); ++m) {
    const QRegularExpression pattern = MaskPattern(maskList[m]);
    for (const QString &name : names) {
      if (!pattern.match(name).hasMatch()) continue;
      uint32_t attributes = 0;
      if (!FileTools::ReadFileAttributes(base + name, attributes)) continue;
      if ((attributes & requiredAttributes) != requiredAttributes || (attributes & excludedAttributes))
        continue;
      if ((attributes & FileTools::FILE_ATTRIBUTE_DIRECTORY) && name.endsWith(u'.')) continue;
      addUnique(fullPath ? base + name : name);
      any = true;
    }
  }
  return any;
}

bool DeleteFilesInDir(const QString &folder, const QString &masks, const QString &title,
                      const QString &message) {
  (void)title;  // the boxes carry the application's title
  const QString text = message.isEmpty() ? MessageTools::TranslateShownText(kDefaultDeleteMessage) : message;
  TStringList files;
  TStringList maskList;
  SplitString(masks, u';', maskList);
  for (int m = 0; m < maskList.Count(); ++m) {
    TStringList found;
    GetAllFilesInDir(found, folder, maskList[m], true, 0, FileTools::FILE_ATTRIBUTE_DIRECTORY);
    files.AddStrings(found);
  }
  bool result = true;
  for (int i = 0; i < files.Count(); ++i) {
    if (DeleteFileForced(files[i])) continue;
    MessageTools::ShowMessageBox(MessageTools::MB_ICONERROR, ReplacePlaceholdersW(text, files[i]));
    result = false;
  }
  return result;
}

bool DeleteDirTree(const QString &folder, TStrings *failures, bool checkOnly) {
  QString path = folder;
  while (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
  struct stat st {};
  if (path.endsWith(u'.') || ::lstat(Native(path).constData(), &st) != 0) return true;
  if (!S_ISDIR(st.st_mode)) {
    // A link in the place of the folder is removed as a link; its target is never touched.
    if (checkOnly || !S_ISLNK(st.st_mode)) return true;
    if (::unlink(Native(path).constData()) == 0) return true;
    if (failures) failures->Add(path);
    return false;
  }
  // The tree being deleted must not be the current folder.
  QDir::setCurrent(GetExeFolder());
  if (!checkOnly) MakeWritable(path);
  bool result = true;
  const QFileInfoList entries =
      QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QFileInfo &entry : entries) {
    if (entry.isDir() && !entry.isSymLink()) {
      result = DeleteDirTree(entry.filePath(), failures, checkOnly) && result;
      continue;
    }
    const bool ok = checkOnly ? (entry.isSymLink() || IsFileWritableExclusive(entry.filePath()))
                              : DeleteFileForced(entry.filePath());
    if (!ok) {
      if (failures) failures->Add(entry.filePath());
      result = false;
    }
  }
  if (!checkOnly && ::rmdir(Native(path).constData()) != 0) {
    SetLastErrorFromErrno();
    if (failures) failures->Add(path);
    result = false;
  }
  return result;
}

bool DeleteFileForced(const QString &fileName) {
  struct stat st {};
  if (::lstat(Native(fileName).constData(), &st) != 0) {
    SetLastError(ERROR_SUCCESS);
    return true;
  }
  if (S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  MakeWritable(fileName);
  if (::unlink(Native(fileName).constData()) != 0) {
    SetLastErrorFromErrno();
    return false;
  }
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool IsFileWritableExclusive(const QString &fileName) {
  MakeWritable(fileName);
  return OpenExclusively(fileName, O_WRONLY);
}

bool IsFileNotInUse(const QString &fileName) {
  struct stat st {};
  if (::lstat(Native(fileName).constData(), &st) != 0) return true;
  return OpenExclusively(fileName, O_RDWR);
}

bool CopyFileSimple(const QString &source, const QString &target, bool failIfExists) {
  return FileTools::CopySingleFile(source, target, failIfExists);
}

QString ExtractFileBaseName(const QString &path) {
  return QFileInfo(path).completeBaseName();
}

QString GetVolumeFileSystem(const QString &path) {
  QString existing = QFileInfo(path).absoluteFilePath();
  while (!existing.isEmpty() && !QFileInfo::exists(existing)) existing = QFileInfo(existing).path();
  struct statfs fs {};
  if (existing.isEmpty() || ::statfs(Native(existing).constData(), &fs) != 0) return {};
  static const struct {
    unsigned long Magic;
    const char *Name;
  } kKinds[] = {{0xEF53, "EXT4"},        {0x58465342, "XFS"},   {0x9123683E, "BTRFS"}, {0x01021994, "TMPFS"},
                {0x4D44, "FAT"},         {0x2011BAB0, "EXFAT"}, {0x5346544E, "NTFS"},  {0x6969, "NFS"},
                {0x794C7630, "OVERLAY"}, {0xFF534D42, "CIFS"},  {0x65735546, "FUSE"},  {0x3153464A, "JFS"}};
  for (const auto &k : kKinds)
    if (static_cast<unsigned long>(fs.f_type) == k.Magic) return QLatin1String(k.Name);
  return QStringLiteral("0x%1").arg(static_cast<unsigned long>(fs.f_type), 0, 16).toUpper();
}

bool GetFileWriteTime(const QString &fileName, FILETIME &writeTime) {
  struct stat st {};
  if (::stat(Native(fileName).constData(), &st) != 0) {
    SetLastErrorFromErrno();
    return false;
  }
  constexpr int64_t kTicksPerSecond = 10000000;
  constexpr int64_t kSecondsFrom1601To1970 = 11644473600;
  int64_t ticks = (static_cast<int64_t>(st.st_mtim.tv_sec) + kSecondsFrom1601To1970) * kTicksPerSecond +
                  st.st_mtim.tv_nsec / 100;
  // FAT keeps local time; the stamps the client files are compared by add the daylight-saving hour there.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (GetVolumeFileSystem(fileName).startsWith(QLatin1String("FAT"), Qt::CaseInsensitive) &&
      ::localtime_r(&now, &local) && local.tm_isdst > 0)
    ticks += 3600 * kTicksPerSecond;
  writeTime.dwLowDateTime = static_cast<uint32_t>(static_cast<uint64_t>(ticks) & 0xFFFFFFFFu);
  writeTime.dwHighDateTime = static_cast<uint32_t>(static_cast<uint64_t>(ticks) >> 32);
  return true;
}

double GetFileTimeStamp(const QString &fileName) {
  FILETIME time;
  if (!GetFileWriteTime(fileName, time)) return kNoFileTimeStamp;
  const int64_t ticks =
      static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
  return static_cast<double>((ticks / 10000000) * 2048 / 3600 - 7000000000LL);
}

bool CreateShellLink(const QString &targetPath, const QString &arguments, const QString &linkFileName,
                     const QString &description, const QString &workingFolder, int showCommand, bool silent,
                     int iconIndex, const QString &iconFile) {
  (void)showCommand;
  TShellLink link;
  link.Target = targetPath;
  link.Arguments = SplitCommandLine(arguments);
  link.Description = description;
  link.WorkingFolder = workingFolder;
  link.IconFile = iconFile.isEmpty() ? targetPath : iconFile;
  link.IconIndex = iconIndex;
  if (WriteShellLink(linkFileName, link)) return true;
  if (!silent)
    MessageTools::ShowMessageBox(MessageTools::MB_ICONERROR, MessageTools::TranslateShownText(
                                                                 QStringLiteral("Couldn't create shortcut")));
  return false;
}

QString GetShellLinkFileName(const QString &linkFileName) {
  return ShellLinkEntryPath(linkFileName);
}

void NotifyAssociationChanged() {
  NotifyFileTypesChanged();
}

bool IsFileAssociated(const QString &extension, const QString &program, const QString &className) {
  bool exists = false;
  if (ClassesRootDefault(extension, &exists) != className || !exists) return false;
  const QString command = ClassesRootDefault(className + QStringLiteral("\\shell\\open\\command"), &exists);
  if (!exists || UpperCaseChars(command) != UpperCaseChars(OpenCommand(program))) return false;
  return IsMimeFileTypeRegistered(extension, className, Unquoted(program));
}

bool RegisterFileAssociation(const QString &extension, const QString &program, const QString &description,
                             const QString &className) {
  QString name = className;
  if (name.isEmpty()) {
    const int dot = extension.indexOf(u'.');
    name = extension.mid(dot + 1, 10) + QStringLiteral("file");
  }
  if (IsFileAssociated(extension, program, name)) return true;
  const QString quoted = EnsureEnclosed(program, u'"');
  TRegistry reg(KEY_ALL_ACCESS);
  reg.SetRootKey(HKEY_CLASSES_ROOT);
  if (reg.OpenKey(u'\\' + extension, true)) reg.WriteString(QString(), name);
  if (!description.isEmpty() && reg.OpenKey(u'\\' + name, true)) reg.WriteString(QString(), description);
  if (reg.OpenKey(u'\\' + name + QStringLiteral("\\shell\\open\\command"), true))
    reg.WriteString(QString(), OpenCommand(quoted));
  reg.CloseKey();
  RegisterMimeFileType(extension, name, description, Unquoted(program));
  return IsFileAssociated(extension, quoted, name);
}

}  // namespace KTTools
