#include "KTTools/KTToolsFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include "KTTools/KTToolsProgram.h"
#include "KTTools/KTToolsText.h"
#include "Tools/FileTools.h"
#include "Tools/MessageTools.h"
#include "os/DesktopEntry.h"
#include "os/FileSystem.h"
#include "os/FileTypes.h"
#include "os/Registry.h"
#include "rtl/Classes.h"
#include "rtl/WinError.h"

namespace KTTools {

namespace {

// A hash of a name as the comparison that ignores case sees it: names that compare equal have the same
// one. A name of ASCII characters only (most are) is folded as it is read, by lowering A to Z (what folding
// does to them), four units at a time, without a folded copy.
size_t FoldedNameHash(const QString &name) {
  constexpr uint64_t kPrime = 1099511628211ull;
  uint64_t hash = 14695981039346656037ull;
  const QChar *units = name.constData();
  const qsizetype size = name.size();
  qsizetype i = 0;
  for (; i + 4 <= size; i += 4) {
    uint64_t word;
    std::memcpy(&word, units + i, sizeof word);
    if (word & 0xFF80FF80FF80FF80ull) return qHash(name.toCaseFolded());
    // A unit from A to Z reaches bit 7 when 0x80 - 'A' is added and does not when 0x80 - 'Z' - 1 is
    // (no unit below 0x80 carries into the next); that bit, moved to 0x20, lowers it.
    const uint64_t upper =
        (word + 0x003F003F003F003Full) & ~(word + 0x0025002500250025ull) & 0x0080008000800080ull;
    hash = (hash ^ (word | upper >> 2)) * kPrime;
  }
  for (; i < size; ++i) {
    char16_t u = units[i].unicode();
    if (u >= 0x80) return qHash(name.toCaseFolded());
    if (u >= u'A' && u <= u'Z') u = char16_t(u + (u'a' - u'A'));
    hash = (hash ^ u) * kPrime;
  }
  return hash;
}

// The names of a listing taken so far, as the comparison that ignores case tells them apart: an open
// table of the names' hashes, sized once for the whole listing, that holds views of the names (they stay
// in the listing). Names of one hash are compared as text (none, in practice).
class TFoldedNameSet {
 public:
  explicit TFoldedNameSet(size_t names) {
    while ((size_t(1) << FBits) < 2 * names) ++FBits;
    FSlots.resize(size_t(1) << FBits);
  }
  // True when no name that compares equal was taken before; the name is taken then.
  bool Insert(const QString &name) {
    const size_t hash = FoldedNameHash(name);
    const size_t mask = FSlots.size() - 1;
    // The slot from the hash's high bits, spread by the golden ratio (its low bits follow few units).
    for (size_t i = size_t(uint64_t(hash) * 0x9E3779B97F4A7C15ull >> (64 - FBits));; i = (i + 1) & mask) {
      TSlot &slot = FSlots[i];
      if (!slot.Name) {
        slot = {hash, &name};
        return true;
      }
      if (slot.Hash == hash && AnsiCompareText(*slot.Name, name) == 0) return false;
    }
  }

 private:
  struct TSlot {
    size_t Hash = 0;
    const QString *Name = nullptr;
  };
  int FBits = 4;
  std::vector<TSlot> FSlots;
};

// The positions of the names in the order of QString's comparison (by UTF-16 units, a name before the
// longer ones it begins). Each name is sorted by a key first: the four units after the beginning that all
// names share, the first of them highest and a missing one (past a name's end) as 0, which no name holds;
// names of equal keys are compared in full.
std::vector<size_t> NameOrder(const QList<TFileEntryInfo> &entries) {
  const size_t count = static_cast<size_t>(entries.size());
  qsizetype shared = count ? entries[0].Name.size() : 0;
  for (size_t i = 1; i < count && shared; ++i) {
    const QStringView first = QStringView(entries[0].Name).first(shared);
    const QStringView name = entries[qsizetype(i)].Name;
    const qsizetype common = std::min(shared, name.size());
    shared = std::mismatch(first.begin(), first.begin() + common, name.begin()).first - first.begin();
  }
  struct TKeyed {
    uint64_t Key;
    size_t Position;
  };
  std::vector<TKeyed> keyed(count);
  for (size_t i = 0; i < count; ++i) {
    const QString &name = entries[qsizetype(i)].Name;
    uint64_t key = 0;
    for (qsizetype k = shared; k < shared + 4; ++k)
      key = key << 16 | (k < name.size() ? name[k].unicode() : 0u);
    keyed[i] = {key, i};
  }
  std::sort(keyed.begin(), keyed.end(), [&entries](const TKeyed &a, const TKeyed &b) {
    if (a.Key != b.Key) return a.Key < b.Key;
    return entries[qsizetype(a.Position)].Name < entries[qsizetype(b.Position)].Name;
  });
  std::vector<size_t> order(count);
  for (size_t i = 0; i < count; ++i) order[i] = keyed[i].Position;
  return order;
}

// The folder (with its trailing "/") and a name, built at their joined size.
QString Joined(const QString &folder, const QString &name) {
  QString path(folder.size() + name.size(), Qt::Uninitialized);
  std::copy_n(folder.constData(), folder.size(), path.data());
  std::copy_n(name.constData(), name.size(), path.data() + folder.size());
  return path;
}

const QString kDefaultDeleteMessage =
    QStringLiteral("Kann Datei %1 nicht l(oe)schen!\nBitte ggf. Schreibschutz entfernen!");

// The names a mask matches, without regard to case; "*" and "*.*" match every name.
QRegularExpression MaskPattern(const QString &mask) {
  if (mask == QLatin1String("*.*") || mask == QLatin1String("*"))
    return QRegularExpression(QStringLiteral(".*"));
  return QRegularExpression(QRegularExpression::wildcardToRegularExpression(mask),
                            QRegularExpression::CaseInsensitiveOption);
}

// Opens the folder that holds the path's last component (links above it are followed, as the caller
// named them); name gets that component. Everything done to the name goes through the folder without
// following a link at the name itself.
bool OpenParentFolder(const QString &path, TFolderHandle &parent, QString &name) {
  QString clean = path;
  while (clean.size() > 1 && clean.endsWith(u'/')) clean.chop(1);
  const qsizetype slash = clean.lastIndexOf(u'/');
  name = clean.mid(slash + 1);
  const QString folder = slash < 0    ? QStringLiteral(".")
                         : slash == 0 ? QStringLiteral("/")
                                      : clean.left(slash);
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  return parent.Open(folder);
}

// Empties the folder below the open handle (full is its path, for the failure list); with checkOnly only
// tests that every file could be opened exclusively. Sub-folders are reached without following a link; a
// link is removed as a link.
bool ClearFolder(TFolderHandle &folder, const QString &full, TStrings *failures, bool checkOnly) {
  QList<TFileEntryInfo> entries;
  if (!folder.List(entries)) {
    if (failures) failures->Add(full);
    return false;
  }
  bool result = true;
  for (const TFileEntryInfo &entry : entries) {
    const QString path = full + u'/' + entry.Name;
    if (entry.IsDirectory) {
      if (!checkOnly) folder.MakeWritable(entry.Name);
      TFolderHandle sub;
      const bool opened = folder.OpenFolder(entry.Name, sub);
      bool ok = opened && ClearFolder(sub, path, failures, checkOnly);
      sub.Close();
      if (checkOnly ? !opened : !folder.RemoveFolder(entry.Name)) {
        if (failures) failures->Add(path);
        ok = false;
      }
      result = ok && result;
      continue;
    }
    bool ok = true;
    if (!checkOnly) {
      ok = folder.DeleteFile(entry.Name);
    } else if (!entry.IsLink) {
      folder.MakeWritable(entry.Name);
      ok = folder.TestExclusiveLock(entry.Name, true);
    }
    if (!ok) {
      if (failures) failures->Add(path);
      result = false;
    }
  }
  return result;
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
                      uint32_t requiredAttributes, uint32_t excludedAttributes,
                      QList<TFileEntryInfo> *listed) {
  excludedAttributes &= ~requiredAttributes;
  const QString base = EnsureTrailingCharW(folder, u'/');
  list.Clear();
  if (listed) listed->clear();
  TStringList maskList;
  SplitString(masks, u';', maskList);
  // One pass over the folder: each entry's name and kind come with the listing (one stat per entry). The
  // folder itself may be reached through a link, as its path names it.
  TFolderHandle dir;
  QList<TFileEntryInfo> entries;
  if (!dir.Open(base) && !(dir.ErrorCode() == ELOOP && dir.Open(QFileInfo(base).canonicalFilePath())))
    return false;
  if (!dir.List(entries)) return false;
  dir.Close();
  const QList<TFileEntryInfo> &all = entries;  // read only from here on: never detached
  const size_t count = static_cast<size_t>(entries.size());
  // The entries in the order of their names, as positions: an entry is copied once, when it is listed.
  const std::vector<size_t> order = NameOrder(all);
  // The attribute word of each entry; a link counts as what it points to and is left out when that is
  // missing.
  std::vector<uint32_t> attributes(count, FileTools::INVALID_FILE_ATTRIBUTES);
  for (size_t i = 0; i < count; ++i) {
    const TFileEntryInfo &entry = all[qsizetype(i)];
    if (!entry.IsLink)
      attributes[i] = FileTools::AttributesOf(entry.IsDirectory, entry.OwnerWritable, entry.Name);
    else if (!FileTools::ReadFileAttributes(base + entry.Name, attributes[i]))
      attributes[i] = FileTools::INVALID_FILE_ATTRIBUTES;
  }
  // The names listed so far (the list's own comparison ignores case), so that a large folder is not
  // compared entry by entry with everything listed before it.
  TFoldedNameSet taken(count);
  auto addUnique = [&](size_t i) {
    const TFileEntryInfo &entry = all[qsizetype(i)];
    if (!taken.Insert(entry.Name)) return;
    list.Add(fullPath ? Joined(base, entry.Name) : entry.Name);
    if (listed) listed->append(entry);
  };
  bool any = false;
  for (int m = 0; m < maskList.Count(); ++m) {
    const bool everything = maskList[m] == QLatin1String("*") || maskList[m] == QLatin1String("*.*");
    const QRegularExpression pattern = everything ? QRegularExpression() : MaskPattern(maskList[m]);
    for (const size_t i : order) {
      const QString &name = all[qsizetype(i)].Name;
      const uint32_t word = attributes[i];
      if (word == FileTools::INVALID_FILE_ATTRIBUTES) continue;
      if (!everything && !pattern.match(name).hasMatch()) continue;
      if ((word & requiredAttributes) != requiredAttributes || (word & excludedAttributes)) continue;
      if ((word & FileTools::FILE_ATTRIBUTE_DIRECTORY) && name.endsWith(u'.')) continue;
      addUnique(i);
      any = true;
    }
  }
  return any;
}

bool DeleteFilesInDir(const QString &folder, const QString &masks, const QString &title,
                      const QString &message, TStrings *failures) {
  (void)title;  // the boxes carry the application's title
  const QString text = message.isEmpty() ? MessageTools::TranslateShownText(kDefaultDeleteMessage) : message;
  // The folder is opened once and every file is deleted through it, never through a link: a link in the
  // folder is removed itself.
  TFolderHandle dir;
  if (!dir.Open(folder)) return dir.ErrorCode() == ENOENT;
  QList<TFileEntryInfo> entries;
  if (!dir.List(entries)) return false;
  std::sort(entries.begin(), entries.end(),
            [](const TFileEntryInfo &a, const TFileEntryInfo &b) { return a.Name < b.Name; });
  const QString base = EnsureTrailingCharW(dir.Path(), u'/');
  TStringList maskList;
  SplitString(masks, u';', maskList);
  QStringList files;
  QSet<QString> taken;
  for (int m = 0; m < maskList.Count(); ++m) {
    const QRegularExpression pattern = MaskPattern(maskList[m]);
    for (const TFileEntryInfo &entry : entries) {
      // A name that is no text cannot be named through the platform's names; it is left as it is.
      if (entry.IsDirectory || !entry.NameIsText || !pattern.match(entry.Name).hasMatch()) continue;
      if (!taken.contains(entry.Name.toCaseFolded())) files << entry.Name;
      taken.insert(entry.Name.toCaseFolded());
    }
  }
  bool result = true;
  for (const QString &name : files) {
    if (dir.DeleteFile(name)) continue;
    result = false;
    if (failures) {
      failures->Add(ReplacePlaceholdersW(text, base + name) + QStringLiteral(" (") +
                    SysErrorMessage(ErrnoToWinError(dir.ErrorCode())) + QStringLiteral(")"));
      continue;
    }
    MessageTools::ShowMessageBox(MessageTools::MB_ICONERROR, ReplacePlaceholdersW(text, base + name));
  }
  return result;
}

bool DeleteDirTree(const QString &folder, TStrings *failures, bool checkOnly) {
  QString path = folder;
  while (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
  TFileEntryInfo info;
  if (path.endsWith(u'.') || !ReadFileEntryInfo(path, info)) return true;
  TFolderHandle parent;
  QString name;
  if (!info.IsDirectory) {
    // A link in the place of the folder is removed as a link; its target is never touched.
    if (checkOnly || !info.IsLink) return true;
    if (OpenParentFolder(path, parent, name) && parent.DeleteFile(name)) return true;
    if (failures) failures->Add(path);
    return false;
  }
  // The tree being deleted must not be the current folder.
  QDir::setCurrent(GetExeFolder());
  TFolderHandle tree;
  const bool parentOpen = OpenParentFolder(path, parent, name);
  if (parentOpen && !checkOnly) parent.MakeWritable(name);
  if (!parentOpen || !parent.OpenFolder(name, tree)) {
    if (failures) failures->Add(path);
    return false;
  }
  bool result = ClearFolder(tree, path, failures, checkOnly);
  tree.Close();
  if (!checkOnly && !parent.RemoveFolder(name)) {
    if (failures) failures->Add(path);
    result = false;
  }
  return result;
}

bool DeleteFileForced(const QString &fileName) {
  TFileEntryInfo info;
  if (!ReadFileEntryInfo(fileName, info)) {
    SetLastError(ERROR_SUCCESS);
    return true;
  }
  if (info.IsDirectory) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  TFolderHandle parent;
  QString name;
  return OpenParentFolder(fileName, parent, name) && parent.DeleteFile(name);
}

bool IsFileWritableExclusive(const QString &fileName) {
  TFolderHandle parent;
  QString name;
  if (!OpenParentFolder(fileName, parent, name)) return false;
  parent.MakeWritable(name);
  return parent.TestExclusiveLock(name, true);
}

bool IsFileNotInUse(const QString &fileName) {
  TFileEntryInfo info;
  if (!ReadFileEntryInfo(fileName, info)) return true;
  TFolderHandle parent;
  QString name;
  return OpenParentFolder(fileName, parent, name) && parent.TestExclusiveLock(name, false);
}

bool CopyFileSimple(const QString &source, const QString &target, bool failIfExists) {
  return FileTools::CopySingleFile(source, target, failIfExists);
}

QString ExtractFileBaseName(const QString &path) {
  return QFileInfo(path).completeBaseName();
}

QString GetVolumeFileSystem(const QString &path) {
  return FileSystemTypeName(path);
}

FILETIME FileWriteTimeOf(const TFileEntryInfo &info, const QString &fileSystem) {
  constexpr int64_t kTicksPerSecond = 10000000;
  constexpr int64_t kSecondsFrom1601To1970 = 11644473600;
  int64_t ticks =
      (info.ModifiedSeconds + kSecondsFrom1601To1970) * kTicksPerSecond + info.ModifiedNanoseconds / 100;
  // FAT keeps local time; the stamps the client files are compared by add the daylight-saving hour there.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (fileSystem.startsWith(QLatin1String("FAT"), Qt::CaseInsensitive) && ::localtime_r(&now, &local) &&
      local.tm_isdst > 0)
    ticks += 3600 * kTicksPerSecond;
  FILETIME writeTime;
  writeTime.dwLowDateTime = static_cast<uint32_t>(static_cast<uint64_t>(ticks) & 0xFFFFFFFFu);
  writeTime.dwHighDateTime = static_cast<uint32_t>(static_cast<uint64_t>(ticks) >> 32);
  return writeTime;
}

bool GetFileWriteTime(const QString &fileName, FILETIME &writeTime) {
  TFileEntryInfo info;
  if (!ReadFileEntryInfo(fileName, info, true)) return false;
  writeTime = FileWriteTimeOf(info, FileSystemTypeNameOfDevice(info.Device, fileName));
  return true;
}

double FileTimeStampOf(const FILETIME &writeTime) {
  const int64_t ticks =
      static_cast<int64_t>((static_cast<uint64_t>(writeTime.dwHighDateTime) << 32) | writeTime.dwLowDateTime);
  return static_cast<double>((ticks / 10000000) * 2048 / 3600 - 7000000000LL);
}

double GetFileTimeStamp(const QString &fileName) {
  FILETIME time;
  if (!GetFileWriteTime(fileName, time)) return kNoFileTimeStamp;
  return FileTimeStampOf(time);
}

bool CreateShellLink(const QString &targetPath, const QString &arguments, const QString &linkFileName,
                     const QString &description, const QString &workingFolder, int showCommand, bool silent,
                     int iconIndex, const QString &iconFile) {
  (void)showCommand;
  TShellLink link;
  link.Target = targetPath;
  link.Arguments = SplitCommandLine(arguments);
  // A description the link cannot hold is a failed step that is passed over: the link is made without one.
  if (IsDesktopEntryValue(description)) {
    link.Description = description;
  } else if (!silent) {
    MessageTools::ShowMessageBox(
        MessageTools::MB_ICONERROR,
        MessageTools::TranslateShownText(QStringLiteral("Couldn't execute SetDescription")));
  }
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
    const qsizetype dot = extension.indexOf(u'.');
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
