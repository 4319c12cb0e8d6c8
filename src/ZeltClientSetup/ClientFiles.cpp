#include "ClientFiles.h"

#include <QHash>
#include <algorithm>
#include <functional>

#include "Common/KTTools/KTToolsFiles.h"
#include "Common/Tools/FileTools.h"
#include "Common/Tools/MessageTools.h"
#include "Common/ToolsGui/GenericToolsWindow.h"
#include "nx/nxDB.h"
#include "os/FileSystem.h"
#include "rtl/SysUtils.h"
#include "translation/Dictionary/uqDictionary.h"

namespace {

constexpr int kVirtualKeyRightShift = 0xA1;
constexpr uint32_t kInformationBox = 64;

// The local rows travel as multi-row INSERT statements, many rows per statement and many statements per
// request, so a folder of thousands of files costs a few round trips and server transactions.
constexpr int kRowsPerInsert = 500;
constexpr qsizetype kInsertRequestChars = 2 * 1024 * 1024;

void InsertLocalRows(TnxQuery &query, const QList<QPair<QString, int32_t>> &rows) {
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
    endStatement();
    if (batch.isEmpty()) return;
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
    statement +=
        QLatin1Char('(') + SqlText(name) + QLatin1Char(',') + QString::number(date) + QLatin1Char(')');
    if (++inStatement == kRowsPerInsert) endStatement();
    if (batchChars + statement.size() >= kInsertRequestChars) send();
  }
  send();
}

}  // namespace

TClientUpdateFiles::TClientUpdateFiles() {
  for (const char *name : {"!! DeleteToUpdate !!", "Thumbs.db", "Analysis2QV.exe", "Zelt2QV3.exe",
                           "Velmar2QV3.exe", "RTB.exe", "XU.exe"})
    SkipList.Add(AnsiUpperCase(QString::fromLatin1(name)));
}

bool CreateRCFTable(TClientUpdateFiles &form, const QString &installFolder, TnxQuery &query) {
  UseSysAlias(query);
  query.SetSQL({QStringLiteral("DROP TABLE IF EXISTS ") + kRecentClientFilesTable + QStringLiteral(";"),
                QStringLiteral("CREATE TABLE ") + kRecentClientFilesTable + QStringLiteral(" ("),
                QStringLiteral("FileName VARCHAR(40) NOT NULL PRIMARY KEY,"),
                QStringLiteral("FileDate INTEGER)")});
  query.ExecSQL();
  form.TargetFolder = installFolder;

  // The listing's status of each file gives its write time: no file is asked again by its path.
  TStringList files;
  QList<TFileEntryInfo> listed;
  KTTools::GetAllFilesInDir(files, installFolder, QStringLiteral("*"), true, 0,
                            FileTools::FILE_ATTRIBUTE_DIRECTORY, &listed);
  QStringList names;
  for (int i = 0; i < files.Count(); ++i) names.append(ExtractFileName(files[i]));
  const TClientFolderNames folder(installFolder, names);

  QList<QPair<QString, int32_t>> rows;
  for (int i = 0; i < files.Count(); ++i) {
    QString name = RemoveTildeFromExt(names[i]);
    if (IsFixFile(name))
      name = RemoveFixExt(name);
    else if (folder.Contains(name + QStringLiteral(".FIX")))
      continue;  // its ".FIX" form stands for it
    const QString upper = AnsiUpperCase(name);
    if (form.SkipList.IndexOf(upper) >= 0) continue;
    rows.append({upper, ListedFileDateStamp(files[i], listed[i])});
  }
  InsertLocalRows(query, rows);

  if (GenericTools::IsKeyDown(kVirtualKeyRightShift)) {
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
  return true;
}

bool OpenClientFilesQuery(TClientUpdateFiles &form, const QString &installFolder, TnxQuery &query,
                          QString *names) {
  CreateRCFTable(form, installFolder, query);
  UseSysAlias(query);
  query.SetSQL({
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
  });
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
  // length at 26 and the name from 30. A name up to 256 bytes comes with it.
  constexpr int kHeadBytes = 30 + 256;
  // The server cuts the head of an archive up to this size out itself; a larger archive would be read whole
  // into the server's memory for that, so its head is read from the field as a piece instead.
  constexpr int kHeadInQuery = 1024 * 1024;
  QList<TClientImageFile> files;
  const auto read = [&](const QString &sql, const std::function<QByteArray()> &head) {
    UseSysAlias(query);
    query.SetSQL({sql});
    query.Open();
    try {
      for (query.First(); !query.Eof(); query.Next()) {
        TClientImageFile file;
        file.Name = query.FieldByName(QStringLiteral("FileName"))->AsString();
        file.UnpackedSize = std::max<int64_t>(0, query.FieldByName(QStringLiteral("FileSize"))->AsLargeInt());
        const QByteArray bytes = head();
        const auto u16 = [&bytes](int at) {
          return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8;
        };
        // A header with a data descriptor (flag 8) carries no sizes; the archive's size stands in for it.
        if (bytes.size() >= 30 && bytes.startsWith(QByteArray("PK\x03\x04", 4)) && !(u16(6) & 8)) {
          const int64_t size = int64_t(u16(22)) | int64_t(u16(24)) << 16;
          file.UnpackedSize = std::max(file.UnpackedSize, size);
          const int nameLength = int(u16(26));
          if (bytes.size() >= 30 + nameLength && nameLength > 0)
            file.Name =
                QString::fromLatin1(bytes.mid(30, nameLength)).replace(QLatin1Char('\\'), QLatin1Char('/'));
        }
        files << file;
      }
    } catch (...) {
      query.Close();
      throw;
    }
    query.Close();
  };
  read(QStringLiteral("SELECT FileName, FileSize, SUBSTR(FileZip, 1, %1) AS Head FROM ").arg(kHeadBytes) +
           kClientImageTable +
           QStringLiteral(" WHERE LENGTH(FileZip) <= %1 OR FileZip IS NULL").arg(kHeadInQuery),
       [&] { return query.FieldByName(QStringLiteral("Head"))->Value().toByteArray(); });
  read(QStringLiteral("SELECT FileName, FileSize, FileZip FROM ") + kClientImageTable +
           QStringLiteral(" WHERE LENGTH(FileZip) > %1").arg(kHeadInQuery),
       [&] {
         auto *zip = dynamic_cast<TBlobField *>(query.FieldByName(QStringLiteral("FileZip")));
         return zip ? zip->ReadChunk(0, kHeadBytes) : QByteArray();
       });
  return files;
}

QString CheckClientImageFits(const QString &installFolder, const QList<TClientImageFile> &files) {
  if (files.isEmpty()) return TranslateText(QStringLiteral("Der Server enth(ae)lt keine Client-Dateien."));
  TFolderHandle folder;
  QList<TFileEntryInfo> entries;
  // A folder that is not there yet holds nothing old and nothing in the way; its parent's space counts.
  if (!folder.Open(installFolder) || !folder.List(entries)) return QString();
  int64_t freed = 0;
  QHash<QString, TFileEntryInfo> present;
  for (const TFileEntryInfo &entry : entries) {
    if (!entry.IsDirectory && entry.IsRegular) freed += entry.Size;
    present.insert(entry.Name.toUpper(), entry);
  }
  int64_t needed = 0;
  for (const TClientImageFile &file : files) {
    needed += file.UnpackedSize;
    // The emptying removes every non-folder entry; a folder at a file's name stays and blocks it.
    const QString first = file.Name.section(QLatin1Char('/'), 0, 0, QString::SectionSkipEmpty);
    const auto it = present.constFind(first.toUpper());
    if (it != present.constEnd() && it->IsDirectory)
      return TranslateText(
          QStringLiteral("%1 ist keine Datei, steht aber an der Stelle der Client-Datei %2."),
          IncludeTrailingPathDelimiter(installFolder) + it->Name, file.Name);
  }
  const int64_t available = folder.FreeSpace();
  if (available >= 0 && needed > available + freed)
    return TranslateText(
        QStringLiteral("Im Verzeichnis %1 ist nicht genug Platz f(ue)r die Client-Dateien frei: %2 Bytes "
                       "werden gebraucht, %3 Bytes sind frei."),
        installFolder, QString::number(needed), QString::number(available + freed));
  return QString();
}
