#include "ZeltClientSetup/ClientFiles.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <functional>
#include <utility>

#include "Dictionary/uqDictionary.h"
#include "KTTools/KTToolsFiles.h"
#include "KTTools/KTToolsProgram.h"
#include "Tools/FileTools.h"
#include "Tools/MessageTools.h"
#include "ToolsGui/GenericToolsWindow.h"
#include "nx/nxDB.h"
#include "os/FileSystem.h"
#include "rtl/LineText.h"
#include "rtl/SysUtils.h"
#include "zip/ZipForge.h"

namespace {

constexpr int kVirtualKeyRightShift = 0xA1;
constexpr uint32_t kInformationBox = 64;

// The local rows travel as multi-row INSERT statements, many rows per statement and many statements per
// request, so a folder of thousands of files costs a few round trips and server transactions.
constexpr int kRowsPerInsert = 500;
constexpr qsizetype kInsertRequestChars = 2 * 1024 * 1024;

// Appends "('name',date)" to a statement, the name quoted as SqlText quotes it, without a text of its own for
// each piece: a folder of thousands of files makes as many rows.
void AppendRowValues(QString &statement, const QString &name, int32_t date) {
  statement += QLatin1StringView("('");
  if (name.contains(u'\''))
    statement += QString(name).replace(u'\'', QLatin1StringView("''"));
  else
    statement += name;
  statement += QLatin1StringView("',");
  char digits[16];  // an int32_t's at most 11 characters
  statement += QLatin1StringView(digits, std::to_chars(digits, digits + sizeof digits, date).ptr);
  statement += u')';
}

// Sends every request of the rows but the last and returns the last one's lines (empty only when the rows
// filled the requests before it exactly), so that the caller may run them together with what follows them.
QStringList FillLocalTable(TnxQuery &query, const QList<QPair<QString, int32_t>> &rows) {
  QStringList batch;
  QString statement;
  qsizetype batchChars = 0;
  int inStatement = 0;
  auto endStatement = [&] {
    if (inStatement == 0) return;
    statement += QLatin1Char(';');
    batchChars += statement.size();
    batch.append(statement);
    statement.clear();
    inStatement = 0;
  };
  auto send = [&] {
    UseSysAlias(query);
    query.SetSQL(batch);
    query.ExecSQL();
    batch.clear();
    batchChars = 0;
  };
  for (const auto &[name, date] : rows) {
    if (inStatement == 0)
      statement = QStringLiteral("INSERT INTO ") + kRecentClientFilesTable +
                  QStringLiteral(" (FileName, FileDate) VALUES ");
    else
      statement += QLatin1Char(',');
    AppendRowValues(statement, name, date);
    if (++inStatement == kRowsPerInsert) endStatement();
    if (batchChars + statement.size() >= kInsertRequestChars) {
      endStatement();
      send();
    }
  }
  endStatement();
  return batch;
}

// The rows of the install folder's files for the local table: names by the tilde, ".FIX" and skip rules,
// each with its FileDate.
QList<QPair<QString, int32_t>> LocalRows(TClientUpdateFiles &form, const QString &installFolder,
                                         const QStringList *only) {
  form.TargetFolder = installFolder;
  // The listing's status of each file gives its write time: no file is asked again by its path.
  TStringList names;
  QList<TFileEntryInfo> listed;
  KTTools::GetAllFilesInDir(names, installFolder, QStringLiteral("*"), false, 0,
                            FileTools::FILE_ATTRIBUTE_DIRECTORY, &listed);
  if (only) {
    for (int i = names.Count() - 1; i >= 0; --i)
      if (!only->contains(names[i])) {
        names.Delete(i);
        listed.removeAt(i);
      }
  }
  // The upper-case names of the ".FIX" files: a file with such a form of its own is left to it.
  QSet<QString> fixForms;
  for (int i = 0; i < names.Count(); ++i)
    if (IsFixFile(names[i])) fixForms.insert(UpperCase(names[i]));
  const QString base = IncludeTrailingPathDelimiter(installFolder);
  // Names that compare equal without case are equally long: a name is compared only with the skipped names
  // of its length (a folder of thousands of files against a list of a few names), as the list compares.
  QList<QString> skipped;
  for (int i = 0; i < form.SkipList.Count(); ++i) skipped.append(form.SkipList[i]);
  const auto isSkipped = [&skipped, &form](const QString &name) {
    return std::any_of(skipped.cbegin(), skipped.cend(), [&name, &form](const QString &skip) {
      return skip.size() == name.size() && form.SkipList.CompareStrings(skip, name) == 0;
    });
  };

  QList<QPair<QString, int32_t>> rows;
  rows.reserve(names.Count());
  // Each file's path is written into one text after the folder's, which keeps its room from file to file.
  QString path = base;
  for (int i = 0; i < names.Count(); ++i) {
    const QString listedName = names[i];
    QString name = RemoveTildeFromExt(listedName);
    if (IsFixFile(name))
      name = RemoveFixExt(name);
    else if (!fixForms.isEmpty() && fixForms.contains(UpperCase(name) + QStringLiteral(".FIX")))
      continue;  // its ".FIX" form stands for it
    QString upper = AnsiUpperCase(name);
    if (isSkipped(upper)) continue;
    path.truncate(base.size());
    path += listedName;
    rows.append({std::move(upper), ListedFileDateStamp(path, listed[i])});
  }
  return rows;
}

// Drops the table and makes it anew, and gives the rows of the install folder's files for it. The server
// does the first while the folder is read: the statements are sent before and their end is waited for after.
QList<QPair<QString, int32_t>> CreateLocalTable(TClientUpdateFiles &form, const QString &installFolder,
                                                TnxQuery &query, const QStringList *only) {
  UseSysAlias(query);
  query.SetSQL({QStringLiteral("DROP TABLE IF EXISTS ") + kRecentClientFilesTable + QStringLiteral(";"),
                QStringLiteral("CREATE TABLE ") + kRecentClientFilesTable + QStringLiteral(" ("),
                QStringLiteral("FileName VARCHAR(40) NOT NULL PRIMARY KEY,"),
                QStringLiteral("FileDate INTEGER)")});
  const std::unique_ptr<TnxPendingReply> created = query.StartExecSQL();
  QList<QPair<QString, int32_t>> rows = LocalRows(form, installFolder, only);
  query.FinishExecSQL(*created);
  return rows;
}

// With the right Shift key held, shows the local table as it was filled.
void ShowLocalTableWhenAsked(const QString &installFolder, TnxQuery &query) {
  if (!GenericTools::IsKeyDown(kVirtualKeyRightShift)) return;
  const bool wasLive = query.RequestLive();
  query.SetRequestLive(true);
  UseSysAlias(query);
  query.SetSQL({QStringLiteral("SELECT * FROM ") + kRecentClientFilesTable});
  query.Open();
  QString text = installFolder + QStringLiteral("\nCreateRCFTable\n\n");
  for (query.First(); !query.Eof(); query.Next())
    text += query.FieldByName(QStringLiteral("FileName"))->AsString() + QStringLiteral("\t") +
            QString::number(query.FieldByName(QStringLiteral("FileDate"))->AsInteger()) +
            QStringLiteral("\n");
  query.Close();
  query.SetRequestLive(wasLive);
  MessageTools::ShowMessageBox(kInformationBox, text);
}

}  // namespace

TClientUpdateFiles::TClientUpdateFiles() {
  for (const char *name : {"!! DeleteToUpdate !!", "Thumbs.db", "Analysis2QV.exe", "Zelt2QV3.exe",
                           "Velmar2QV3.exe", "RTB.exe", "XU.exe"})
    SkipList.Add(AnsiUpperCase(QString::fromLatin1(name)));
}

bool CreateRCFTable(TClientUpdateFiles &form, const QString &installFolder, TnxQuery &query,
                    const QStringList *only) {
  const QStringList last = FillLocalTable(query, CreateLocalTable(form, installFolder, query, only));
  if (!last.isEmpty()) {
    UseSysAlias(query);
    query.SetSQL(last);
    query.ExecSQL();
  }
  ShowLocalTableWhenAsked(installFolder, query);
  return true;
}

bool OpenClientFilesQuery(TClientUpdateFiles &form, const QString &installFolder, TnxQuery &query,
                          QString *names, const QStringList *only) {
  const QStringList compare = {
      QStringLiteral("SELECT S.FileName INTO #FT1 FROM ") + kRecentClientFilesTable + QStringLiteral(" C, ") +
          kClientImageTable + QStringLiteral(" S WHERE"),
      QStringLiteral("S.FileName = C.FileName AND"),
      QStringLiteral("ABS (S.FileDate - C.FileDate) > 1 AND"),
      QStringLiteral("ABS (34 - ABS (S.FileDate - C.FileDate)) > 1;"),
      QStringLiteral("SELECT FileName INTO #FT2 FROM ") + kClientImageTable + QStringLiteral(" WHERE"),
      QStringLiteral("NOT FileName IN (SELECT FileName FROM ") + kRecentClientFilesTable +
          QStringLiteral(");"),
      QStringLiteral("SELECT * FROM ") + kClientImageTable + QStringLiteral(" WHERE"),
      QStringLiteral("  FileName IN (SELECT FileName FROM #FT1)"),
      QStringLiteral("OR"),
      QStringLiteral("  FileName IN (SELECT FileName FROM #FT2)"),
  };
  // The comparison runs in the same request as the folder's last rows: once the folder is read, a folder of
  // a few thousand files is described and compared in one round trip. Only where the local table is to be
  // shown first (the right Shift key) does the comparison wait for it as a request of its own.
  QStringList batch = FillLocalTable(query, CreateLocalTable(form, installFolder, query, only));
  if (GenericTools::IsKeyDown(kVirtualKeyRightShift)) {
    UseSysAlias(query);
    if (!batch.isEmpty()) {
      query.SetSQL(batch);
      query.ExecSQL();
    }
    ShowLocalTableWhenAsked(installFolder, query);
    batch.clear();
  }
  UseSysAlias(query);
  query.SetSQL(batch + compare);
  query.Open();
  if (query.IsEmpty()) {
    query.Close();
    return false;
  }
  const bool shift = GenericTools::IsShiftDown();
  if (names || shift) {
    QString list;
    for (query.First(); !query.Eof(); query.Next())
      list += query.FieldByName(QStringLiteral("FileName"))->AsString() + QStringLiteral("\n");
    if (shift)
      MessageTools::ShowMessageBox(kInformationBox, QStringLiteral("OpenClientFilesQuery\n\n") + list);
    if (names) *names = list;
  }
  return true;
}

QList<TClientImageFile> ReadClientImageFiles(TnxQuery &query) {
  // The local header of a one-entry archive: signature, flags at 6, the unpacked size at 22, the name's
  // length at 26 and the name from 30. A name one byte longer than any file system takes comes with it.
  constexpr int kHeadBytes = 30 + kMaxClientNameBytes + 1;
  // The server reads each head through a handle on its row's field: only the pages of the head, never the
  // whole archive, whatever its size. The rows without an archive or with one up to this size come first.
  constexpr int kSmallArchive = 1024 * 1024;
  const QString literal = QLatin1Char('\'') +
                          QString(kClientImageTable).replace(u'\'', QLatin1StringView("''")) +
                          QLatin1Char('\'');
  UseSysAlias(query);
  query.SetSQL(
      {QStringLiteral("SELECT FileName, FileSize, BLOB_PIECE(%1, 'FileZip', rowid, 0, %2) AS Head FROM ")
           .arg(literal)
           .arg(kHeadBytes) +
       kClientImageTable +
       QStringLiteral(" ORDER BY COALESCE(LENGTH(FileZip) > %1, 0), rowid").arg(kSmallArchive)});
  query.Open();
  QList<TClientImageFile> files;
  try {
    for (query.First(); !query.Eof(); query.Next()) {
      TClientImageFile file;
      file.Name = query.FieldByName(QStringLiteral("FileName"))->AsString();
      file.UnpackedSize = std::max<int64_t>(0, query.FieldByName(QStringLiteral("FileSize"))->AsLargeInt());
      const QByteArray bytes = query.FieldByName(QStringLiteral("Head"))->Value().toByteArray();
      const auto u16 = [&bytes](int at) {
        return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8;
      };
      // A header with a data descriptor (flag 8) carries no sizes; the archive's size stands in for it.
      if (bytes.size() >= 30 && bytes.startsWith(QByteArray("PK\x03\x04", 4)) && !(u16(6) & 8)) {
        const int64_t size = int64_t(u16(22)) | int64_t(u16(24)) << 16;
        file.UnpackedSize = std::max(file.UnpackedSize, size);
        // A name longer than the head keeps what the head holds: already too long for the file system.
        const int nameLength = std::min(int(u16(26)), int(bytes.size()) - 30);
        const QByteArray raw = bytes.mid(30, nameLength);
        if (nameLength > 0)
          file.Name = ((u16(6) & 0x800) ? QString::fromUtf8(raw) : QString::fromLatin1(raw))
                          .replace(QLatin1Char('\\'), QLatin1Char('/'));
      }
      files << file;
    }
  } catch (...) {
    query.Close();
    throw;
  }
  query.Close();
  return files;
}

QString ClientFileNameRefusal(const QString &installFolder, const QString &name) {
  switch (ClientFileNameFault(name, installFolder)) {
    case TClientNameFault::ControlCharacters:
      return TranslateText(
          QStringLiteral("Der Name %1 im Archiv enth(ae)lt Steuerzeichen und wird nicht entpackt."),
          ShownSingleLine(name));
    case TClientNameFault::NameTooLong:
      return TranslateText(
          QStringLiteral("Der Name der Client-Datei %1 ist l(ae)nger als die %2 Bytes, die das Dateisystem "
                         "dieses Arbeitsplatzes aufnimmt."),
          name, QString::number(kMaxClientNameBytes));
    case TClientNameFault::PathTooLong:
      return TranslateText(
          QStringLiteral("Der Pfad %1 ist l(ae)nger als die %2 Bytes, die das Dateisystem dieses "
                         "Arbeitsplatzes aufnimmt."),
          IncludeTrailingPathDelimiter(installFolder) + name, QString::number(kMaxClientPathBytes));
    case TClientNameFault::None:
      break;
  }
  return QString();
}

namespace {

// The blocks a file of the size takes: its data rounded up to whole blocks and, past the blocks an inode
// maps itself, the blocks that map them (one per block's worth of block numbers, and their own map).
int64_t FileBlocks(int64_t size, int64_t blockSize) {
  if (size <= 0 || blockSize <= 0) return 0;
  const int64_t data = (size + blockSize - 1) / blockSize;
  constexpr int64_t kMappedByInode = 12;
  const int64_t perBlock = std::max<int64_t>(1, blockSize / 4);
  const int64_t rest = data - kMappedByInode;
  if (rest <= 0) return data;
  const int64_t maps = (rest + perBlock - 1) / perBlock;
  return data + maps + (maps + perBlock - 1) / perBlock;
}

// The bytes one name takes in a folder: a fixed head and the name rounded up to four bytes.
int64_t FolderEntryBytes(const QString &name) {
  return 8 + ((name.toUtf8().size() + 3) & ~int64_t(3));
}

// Whether the name holds a character below the space or DEL: no such name stands on a line of its own.
bool HasControlCharacter(const QString &name) {
  return std::any_of(name.cbegin(), name.cend(),
                     [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
}

// Whether the journal can name the old file: its name is text and holds no control character, so that it
// stands on a line of its own and is read back as it is. A file of any other name is no client file's (the
// archives refuse such names); it stays where it is, as something the update does not own.
bool JournalCanName(const TFileEntryInfo &entry) {
  return entry.NameIsText && !HasControlCharacter(entry.Name);
}

}  // namespace

TClientImageFit CheckClientImageFits(const QString &installFolder, const QList<TClientImageFile> &files) {
  TClientImageFit fit;
  if (files.isEmpty()) {
    fit.Refused = TranslateText(QStringLiteral("Der Server enth(ae)lt keine Client-Dateien."));
    return fit;
  }
  for (const TClientImageFile &file : files) {
    fit.Refused = ClientFileNameRefusal(installFolder, file.Name);
    if (!fit.Refused.isEmpty()) return fit;
  }
  TFolderHandle folder;
  QList<TFileEntryInfo> entries;
  // A folder that is not there yet holds nothing old and nothing in the way.
  if (!folder.Open(installFolder) || !folder.List(entries)) return fit;
  TFileSystemSpace space;
  const bool spaceKnown = folder.Space(space);

  // What the old files give back once they are gone: the blocks and the file of each one that can be
  // removed and has no other name.
  int64_t freedBlocks = 0, freedFiles = 0;
  QHash<QString, TFileEntryInfo> present;
  for (const TFileEntryInfo &entry : entries) {
    present.insert(entry.Name.toUpper(), entry);
    if (entry.IsDirectory || !JournalCanName(entry)) continue;
    if (!folder.CanRemove(entry.Name)) {
      fit.Stuck << entry.Name;
      continue;
    }
    if (entry.LinkCount > 1) continue;
    ++freedFiles;
    if (space.BlockSize > 0) freedBlocks += (entry.AllocatedBytes + space.BlockSize - 1) / space.BlockSize;
  }
  int64_t blocks = 0, folderBytes = FolderEntryBytes(kClientUpdateJournal);
  const int64_t files64 = files.size() + 1;  // and the journal
  int64_t bytes = 0;
  for (const TClientImageFile &file : files) {
    bytes += file.UnpackedSize;
    blocks += FileBlocks(file.UnpackedSize, space.BlockSize);
    folderBytes += FolderEntryBytes(file.Name) + FolderEntryBytes(TZipForge::NewTemporaryName());
    // A folder at a file's name stays and blocks it.
    const QString first = file.Name.section(QLatin1Char('/'), 0, 0, QString::SectionSkipEmpty);
    const auto it = present.constFind(first.toUpper());
    if (it != present.constEnd() && it->IsDirectory) {
      fit.Refused =
          TranslateText(QStringLiteral("%1 ist keine Datei, steht aber an der Stelle der Client-Datei %2."),
                        IncludeTrailingPathDelimiter(installFolder) + it->Name, file.Name);
      return fit;
    }
  }
  if (!spaceKnown || space.BlockSize <= 0) return fit;
  blocks += 1 + (folderBytes + space.BlockSize - 1) / space.BlockSize;  // the journal and the names
  const bool filesUnlimited = space.FreeInodes < 0;
  fit.OldAndNewFit = blocks <= space.FreeBlocks && (filesUnlimited || files64 <= space.FreeInodes);
  if (blocks > space.FreeBlocks + freedBlocks) {
    fit.Refused = TranslateText(
        QStringLiteral("Im Verzeichnis %1 ist nicht genug Platz f(ue)r die Client-Dateien frei: %2 Bytes "
                       "werden gebraucht, %3 Bytes sind frei."),
        installFolder, QString::number(std::max(bytes, blocks * space.BlockSize)),
        QString::number((space.FreeBlocks + freedBlocks) * space.BlockSize));
  } else if (!filesUnlimited && files64 > space.FreeInodes + freedFiles) {
    fit.Refused = TranslateText(
        QStringLiteral("Im Verzeichnis %1 k(oe)nnen nicht genug Dateien angelegt werden: %2 werden "
                       "gebraucht, %3 sind m(oe)glich."),
        installFolder, QString::number(files64), QString::number(space.FreeInodes + freedFiles));
  }
  return fit;
}

namespace {

// A journal past this size is none the set-up wrote (a line per file of the folder): it is set aside unread.
constexpr int64_t kMaxJournalBytes = 16 * 1024 * 1024;
// How deep a folder standing at a temporary name is followed down when it is removed.
constexpr int kMaxAsideDepth = 32;

QString JournalFailure(const QString &installFolder, const QString &detail) {
  return TranslateText(
      QStringLiteral("Die neuen Client-Dateien im Verzeichnis %1 konnten nicht alle an ihren Platz gebracht "
                     "werden; der n(ae)chste Lauf der Einrichtung vollendet es.\n%2"),
      installFolder, detail);
}

void Step(const TClientSwapFault &fault, TClientSwapStep step, int index) {
  if (fault) fault(step, index);
}

// A step of finishing the journal: a failure (of a test's) is said like a file that cannot be moved.
QString FinishStep(const QString &installFolder, const TClientSwapFault &fault, TClientSwapStep step,
                   int index) {
  try {
    Step(fault, step, index);
  } catch (const Exception &e) {
    return JournalFailure(installFolder, e.Message());
  }
  return QString();
}

// What the journal does not do, for the protocol: the journal's lines come from a file in a folder every
// account of the users group may write into.
void LogJournal(const QString &installFolder, const QString &text) {
  KTTools::WriteProtocol(IncludeTrailingPathDelimiter(installFolder) + kClientUpdateJournal +
                         QStringLiteral(": ") + text);
}

bool IsLongerThanAName(const QString &part) {
  return part.toUtf8().size() > kMaxClientNameBytes;
}

// Why the journal cannot carry the move of the temporary file to the name (empty when it can): both are
// names below the install folder in one folder, the first one of the set-up's temporary names, the second
// none of them.
QString RenameLineFault(const QString &temp, const QString &name) {
  QStringList from, to;
  if (HasControlCharacter(temp) || HasControlCharacter(name)) return QStringLiteral("a control character");
  if (!SplitRelativeName(temp, from) || !SplitRelativeName(name, to))
    return QStringLiteral("a name that leads out of the folder");
  if (from.mid(0, from.size() - 1) != to.mid(0, to.size() - 1)) return QStringLiteral("two folders");
  if (std::any_of(to.cbegin(), to.cend(), [](const QString &part) { return IsLongerThanAName(part); }))
    return QStringLiteral("a name longer than the file system takes");
  if (!from.last().startsWith(TZipForge::TemporaryPrefix()) || from.last() == kClientUpdateJournal)
    return QStringLiteral("a source that is no temporary file of the set-up");
  if (to.last().startsWith(TZipForge::TemporaryPrefix()))
    return QStringLiteral("a temporary name as the target");
  return QString();
}

// Why the journal cannot carry the removal of the name (empty when it can): one name directly in the
// install folder, as the writer lists the old files.
QString RemoveLineFault(const QString &name) {
  if (HasControlCharacter(name)) return QStringLiteral("a control character");
  if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") ||
      name == QLatin1String(".."))
    return QStringLiteral("no name directly in the folder");
  if (name == kClientUpdateJournal) return QStringLiteral("the journal itself");
  if (IsLongerThanAName(name)) return QStringLiteral("a name longer than the file system takes");
  return QString();
}

// Removes the folder at the name with everything in it, one folder at a time through its handle: a link
// in it is removed, never followed. False when some of it stays.
bool RemoveFolderTree(TFolderHandle &parent, const QString &name, int depth) {
  TFolderHandle folder;
  QList<TFileEntryInfo> entries;
  if (depth > kMaxAsideDepth || !parent.OpenFolder(name, folder) || !folder.List(entries)) return false;
  for (const TFileEntryInfo &entry : entries) {
    if (!entry.NameIsText) return false;  // no call reaches it by its name
    if (!(entry.IsDirectory ? RemoveFolderTree(folder, entry.Name, depth + 1)
                            : folder.DeleteFile(entry.Name)))
      return false;
  }
  return parent.RemoveFolder(name);
}

// A line of the journal as the protocol shows it: its control characters written out, and no more of it
// than a line of the protocol holds.
QString ShownLine(const QString &line) {
  constexpr qsizetype kShownCharacters = 300;
  return TZipForge::ShownEntryName(line.left(kShownCharacters)) +
         (line.size() > kShownCharacters ? QStringLiteral("...") : QString());
}

// A journal of the lines it can carry out: the moves to the new names first, then the removals, whatever
// order the file has them in.
struct TJournalLines {
  QList<QPair<QString, QString>> Renames;
  QStringList Removals;
};

// Reads the lines of the journal; a line the journal cannot carry (no line the writer makes, a name out of
// the folder, one cut off at the end) is logged and skipped.
TJournalLines ParseJournal(const QString &installFolder, const QByteArray &journal) {
  TJournalLines lines;
  QList<QByteArray> raw = journal.split('\n');
  // The part after the last line break: empty in a journal the writer finished, else a line cut off.
  if (const QByteArray cut = raw.takeLast(); !cut.isEmpty())
    LogJournal(installFolder,
               QStringLiteral("the last line is cut off and skipped: ") + ShownLine(QString::fromUtf8(cut)));
  for (qsizetype i = 0; i < raw.size(); ++i) {
    const QString line = QString::fromUtf8(raw[i]);
    QString fault;
    if (line.startsWith(QLatin1String("R "))) {
      const QStringList names = line.mid(2).split(QLatin1Char('\t'));
      fault = names.size() != 2 ? QStringLiteral("no two names") : RenameLineFault(names[0], names[1]);
      if (fault.isEmpty()) lines.Renames.append({names[0], names[1]});
    } else if (line.startsWith(QLatin1String("D "))) {
      fault = RemoveLineFault(line.mid(2));
      if (fault.isEmpty()) lines.Removals.append(line.mid(2));
    } else {
      fault = QStringLiteral("no line the set-up writes");
    }
    if (!fault.isEmpty())
      LogJournal(installFolder,
                 QStringLiteral("line %1 is skipped (%2): %3").arg(i + 1).arg(fault, ShownLine(line)));
  }
  return lines;
}

// Reads the journal; what no run of the set-up wrote (no regular file, a link, past its size, no text) is
// set aside under a temporary name, never followed nor read past its size, and logged (used is false then):
// the update that follows compares the whole folder with the server's table. False with the reason when it
// can be neither read nor set aside.
bool ReadJournal(TFolderHandle &folder, const TFileEntryInfo &info, QByteArray &journal, bool &used,
                 QString &failure) {
  QString unusable;
  if (!info.IsRegular)
    unusable = QStringLiteral("a %1, no file").arg(info.Kind);
  else if (!folder.ReadSmallFile(kClientUpdateJournal, journal, kMaxJournalBytes))
    unusable = folder.ErrorText();
  else if (!QUtf8StringView(journal).isValidUtf8())
    unusable = QStringLiteral("no text");
  used = unusable.isEmpty();
  if (used) return true;
  journal.clear();
  const QString aside = TZipForge::NewTemporaryName();
  if (!folder.Rename(kClientUpdateJournal, aside) || !folder.Sync()) {
    failure = folder.ErrorText();
    return false;
  }
  LogJournal(folder.Path(), QStringLiteral("set aside as %1 and not used: %2").arg(aside, unusable));
  return true;
}

}  // namespace

void WriteClientUpdateJournal(const QString &installFolder, const QList<QPair<QString, QString>> &renames,
                              const QSet<QString> &keep, const TClientSwapFault &fault) {
  TFolderHandle folder;
  QList<TFileEntryInfo> entries;
  if (!folder.Open(installFolder) || !folder.List(entries)) throw Exception(folder.ErrorText());
  QSet<QString> staying = keep;
  QByteArray journal;
  for (const auto &[temp, name] : renames) {
    // A name from the server's table that the journal could not carry as one line, or that the next run
    // would refuse, is refused before anything of the folder changes.
    if (HasControlCharacter(name))
      throw Exception(TranslateText(
          QStringLiteral("Der Name %1 im Archiv enth(ae)lt Steuerzeichen und wird nicht entpackt."),
          TZipForge::ShownEntryName(name)));
    if (const QString refused = RenameLineFault(temp, name); !refused.isEmpty())
      throw Exception(QStringLiteral("%1 cannot be put in place as %2: %3")
                          .arg(TZipForge::ShownEntryName(temp), TZipForge::ShownEntryName(name), refused));
    staying.insert(temp);
    staying.insert(name);
    journal += "R " + temp.toUtf8() + '\t' + name.toUtf8() + '\n';
  }
  // Every other file of the folder goes, as emptying the folder first would have removed it; so do the
  // temporary files of runs that ended before.
  for (const TFileEntryInfo &entry : entries)
    if (!entry.IsDirectory && JournalCanName(entry) && !staying.contains(entry.Name) &&
        entry.Name != kClientUpdateJournal)
      journal += "D " + entry.Name.toUtf8() + '\n';
  if (journal.size() > kMaxJournalBytes)
    throw Exception(QStringLiteral("The list of the files to put in place is larger than %1 bytes.")
                        .arg(kMaxJournalBytes));

  // The journal is durable under its name before the first file moves: until then the old files are
  // untouched, from then on the next run can finish what this one began.
  Step(fault, TClientSwapStep::Journal, 0);
  const QString temp = TZipForge::NewTemporaryName();
  if (!folder.WriteNewFile(temp, journal, 0600, true) || !folder.Rename(temp, kClientUpdateJournal) ||
      !folder.Sync()) {
    const QString error = folder.ErrorText();
    folder.DeleteFile(temp);
    throw Exception(error);
  }
}

QString FinishClientUpdate(const QString &installFolder, const TClientSwapFault &fault) {
  TFolderHandle folder;
  if (!folder.Open(installFolder)) return QString();  // no folder, nothing begun in it
  TFileEntryInfo info;
  if (folder.Info(kClientUpdateJournal, info)) {
    QByteArray journal;
    QString failure;
    bool used = false;
    if (!ReadJournal(folder, info, journal, used, failure)) return JournalFailure(installFolder, failure);
    if (used) {
      const TJournalLines lines = ParseJournal(installFolder, journal);
      // Every new file takes its name before the first old file goes.
      int renamed = 0, removed = 0;
      for (const auto &[temp, name] : lines.Renames) {
        if (QString failed = FinishStep(installFolder, fault, TClientSwapStep::Rename, renamed++);
            !failed.isEmpty())
          return failed;
        TFileEntryInfo staged;
        if (!folder.Info(temp, staged)) {
          if (folder.ErrorCode() == ENOENT && folder.BlockingLink().isEmpty()) continue;  // in place already
          LogJournal(installFolder,
                     QStringLiteral("%1 is not put in place: %2").arg(name, folder.ErrorText()));
          continue;
        }
        if (!staged.IsRegular) {
          LogJournal(
              installFolder,
              QStringLiteral("%1 is not put in place: %2 is a %3, no file").arg(name, temp, staged.Kind));
          continue;
        }
        // A folder at the name stays; the fit check names it.
        if (TFileEntryInfo target; folder.Info(name, target) && target.IsDirectory) {
          LogJournal(installFolder,
                     QStringLiteral("%1 is not put in place: a folder stands there").arg(name));
          continue;
        }
        if (!folder.Rename(temp, name)) return JournalFailure(installFolder, folder.ErrorText());
      }
      // The new names are durable before an old file goes.
      if (!lines.Renames.isEmpty() && !folder.Sync())
        return JournalFailure(installFolder, folder.ErrorText());
      for (const QString &name : lines.Removals) {
        if (QString failed = FinishStep(installFolder, fault, TClientSwapStep::Remove, removed++);
            !failed.isEmpty())
          return failed;
        TFileEntryInfo old;
        if (!folder.Info(name, old)) {
          if (folder.ErrorCode() != ENOENT)
            LogJournal(installFolder, QStringLiteral("%1 is not removed: %2").arg(name, folder.ErrorText()));
          continue;  // nothing there, or nothing that can be reached by the name
        }
        if (old.IsDirectory) {
          LogJournal(installFolder, QStringLiteral("%1 is a folder and is not removed").arg(name));
          continue;
        }
        // A removal that fails leaves the journal: the next run tries it again.
        if (!folder.DeleteFile(name)) return JournalFailure(installFolder, folder.ErrorText());
      }
      if (!folder.Sync() || !folder.DeleteFile(kClientUpdateJournal) || !folder.Sync())
        return JournalFailure(installFolder, folder.ErrorText());
      if (QString failed = FinishStep(installFolder, fault, TClientSwapStep::Done, 0); !failed.isEmpty())
        return failed;
    }
  }
  // What a run that ended before its journal left: its temporary files; the old files are whole. A folder
  // at such a name (a journal set aside) goes with what is in it.
  QList<TFileEntryInfo> entries;
  if (!folder.List(entries)) return JournalFailure(installFolder, folder.ErrorText());
  for (const TFileEntryInfo &entry : entries) {
    if (!entry.Name.startsWith(TZipForge::TemporaryPrefix()) || entry.Name == kClientUpdateJournal) continue;
    if (entry.IsDirectory) {
      if (!RemoveFolderTree(folder, entry.Name, 0))
        LogJournal(installFolder,
                   QStringLiteral("the folder %1 cannot be removed: %2").arg(entry.Name, folder.ErrorText()));
    } else if (!folder.DeleteFile(entry.Name)) {
      return JournalFailure(installFolder, folder.ErrorText());
    }
  }
  return QString();
}
