// The unpacking side of the client update.
#include "ClientUnZip.h"

#include "ZipForge.h"

TZipForge *CreateClientUnZip(TComponent *owner, std::function<void(double percent)> progress,
                             std::function<void(const QString &fileName, bool &confirm)> confirm) {
  auto *zip = new TZipForge(owner);
  zip->ExtractCorruptedFiles = false;
  zip->Options.OverwriteMode = omPrompt;
  zip->Options.FlushBuffers = true;
  zip->Options.OEMFileNames = true;
  zip->CompressionLevel = TZipCompressionLevel::clFastest;
  zip->OnOverallProgress = [progress](TZipForge *, double percent) { progress(percent); };
  zip->OnConfirmProcessFile = [confirm](TZipForge *, const QString &fileName, bool &ok) {
    confirm(fileName, ok);
  };
  return zip;
}

QString GetUnZipBaseDir(const TZipForge &zip) {
  return zip.BaseDir();
}

void SetUnZipBaseDir(TZipForge &zip, const QString &folder) {
  zip.SetBaseDir(folder);
}

void ExtractClientArchive(TZipForge &zip, TStream &archive, const QString &plainName) {
  zip.OpenArchive(archive, false);
  try {
    // A row whose archive does not hold its own file is damaged: nothing of it is written.
    bool found = false;
    for (const TZipEntryInfo &entry : zip.Entries())
      found = found || (!entry.IsDirectory && entry.FileName.compare(plainName, Qt::CaseInsensitive) == 0);
    if (!found)
      throw EZipForgeError(QStringLiteral("The archive of \"%1\" does not hold the file.").arg(plainName));
    zip.ExtractFiles(QStringLiteral("*.*"), faAnyFile, QString());
  } catch (...) {
    zip.CloseArchive();
    throw;
  }
  zip.CloseArchive();
}
