// Fixtures of the set-up tests.
#include "ClientImageFixtures.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include "TestSupport.h"
#include "ZeltClientSetup/ClientFiles.h"
#include "nx/nxDB.h"
#include "vcl/VclStartup.h"
#include "zip/ZipForge.h"

bool StartTestVcl() {
  TVclStartupOptions options;
  options.PixelsPerInch = 96;
  return InitializeVcl(options);
}

void BindClientImage(TnxSession &session, TnxTable &table, TnxQuery &query, QString &source,
                     QString &install) {
  table.SetSession(&session);
  table.SetAliasName(QStringLiteral("SYS"));
  table.SetTableName(kClientImageTable);
  query.SetSession(&session);
  source = testsupport::MakeTempFolder(QStringLiteral("image"));
  install = testsupport::MakeTempFolder(QStringLiteral("install")) + QLatin1Char('/');
}

void PackClientImage(const QString &sourceFolder, const QStringList &files, TnxTable &table,
                     int randomBytes) {
  table.Open();
  TZipForge zip;
  for (const QString &name : files) {
    QByteArray content = "new " + name.toUtf8();
    for (int i = 0; i < randomBytes; ++i) content.append(char(QRandomGenerator::global()->generate() & 0xFF));
    testsupport::WriteFileBytes(sourceFolder + QLatin1Char('/') + name, content);
    PackClientFile(sourceFolder, name, table, zip);
  }
  table.Close();
}

QByteArray MakeClientArchive(const QStringList &entryNames) {
  const QString folder = testsupport::MakeTempFolder(QStringLiteral("zip"));
  testsupport::WriteFileBytes(folder + QStringLiteral("/content"), "content");
  TMemoryStream stream;
  TZipForge zip;
  zip.OpenArchive(stream, true);
  for (const QString &entry : entryNames) zip.AddFile(folder + QStringLiteral("/content"), entry);
  zip.CloseArchive();
  QByteArray bytes(static_cast<int>(stream.Size()), '\0');
  stream.SetPosition(0);
  stream.Read(bytes.data(), bytes.size());
  return bytes;
}

void WriteOldFile(const QString &path, const QByteArray &content) {
  testsupport::WriteFileBytes(path, content);
  QFile file(path);
  if (file.open(QIODevice::ReadWrite))
    file.setFileTime(QDateTime::fromSecsSinceEpoch(1000000000, Qt::UTC), QFileDevice::FileModificationTime);
}

QByteArray RenameArchiveEntry(QByteArray archive, const QString &from, const QString &to) {
  return archive.replace(from.toUtf8(), to.toUtf8());
}

bool IsUniform(const QImage &image) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != image.pixel(0, 0)) return false;
  return true;
}

void ClearClientImage(TnxSession &session) {
  TnxQuery clear;
  clear.SetSession(&session);
  clear.SetAliasName(QStringLiteral("SYS"));
  clear.SetSQL({QStringLiteral("DELETE FROM ") + kClientImageTable});
  clear.ExecSQL();
}

void SetClientArchive(TnxTable &table, const QString &fileName, const QByteArray &bytes) {
  table.Open();
  if (!table.Locate(QStringLiteral("FileName"), fileName, loCaseInsensitive))
    throw Exception(QStringLiteral("No row %1 in the client file table").arg(fileName));
  table.Edit();
  TMemoryStream stream;
  stream.Write(bytes.constData(), bytes.size());
  stream.SetPosition(0);
  dynamic_cast<TBlobField *>(table.FieldByName(QStringLiteral("FileZip")))->LoadFromStream(stream);
  table.Post();
  table.Close();
}

QStringList FolderFiles(const QString &folder) {
  QStringList result;
  for (const QFileInfo &info : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
    result << info.fileName() + QLatin1Char('=') +
                  QString::fromLatin1(testsupport::ReadFileBytes(info.filePath()));
  result.sort();
  return result;
}
