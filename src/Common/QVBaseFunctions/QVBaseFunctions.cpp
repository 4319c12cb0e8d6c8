#include "QVBaseFunctions/QVBaseFunctions.h"

#include "KTTools/KTToolsProgram.h"
#include "Tools/FileTools.h"
#include "Tools/PathTools.h"
#include "os/FileSystem.h"
#include "os/ShellFolders.h"
#include "rtl/IniFiles.h"

namespace {

// Copies the older settings file in as a new file of the maker's folder. It is read without following a
// link at its name and written only where nothing stands (a link there included): run as root for a user,
// neither end reaches past that user's own files.
void CopyOlderSettings(const QString &older, const QString &folder, const QString &name) {
  TFolderHandle from, to;
  QByteArray bytes;
  if (!from.Open(PathTools::GetFolderPart(older, false)) ||
      !from.ReadSmallFile(PathTools::GetNamePart(older, true), bytes))
    return;
  if (to.Open(folder) && to.WriteNewFile(name, bytes)) GiveToInvokingUser(folder + name);
}

}  // namespace

TIniFile *GetLIni() {
  const QString folder = KTTools::GetUQLocalTempPath(false);
  if (!FileTools::ForceDirectory(folder)) {
    ReportUnexpectedError(QStringLiteral("Could not create path: ") + folder, QStringLiteral("GetLIni"));
    return nullptr;
  }
  const QString fileName = folder + QStringLiteral("Zelt.ini");
  const QString olderFileName = PathTools::AddTrailingBackslash(KTTools::GetShellFolderPath(CSIDL_APPDATA)) +
                                QStringLiteral("Zelt.ini");
  if (!FileTools::FileExistsNotDir(fileName) && FileTools::FileExistsNotDir(olderFileName))
    CopyOlderSettings(olderFileName, folder, QStringLiteral("Zelt.ini"));
  return new TIniFile(fileName);
}
