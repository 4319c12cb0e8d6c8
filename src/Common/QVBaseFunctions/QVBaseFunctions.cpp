#include "QVBaseFunctions.h"

#include "Common/KTTools/KTToolsProgram.h"
#include "Common/Tools/FileTools.h"
#include "Common/Tools/PathTools.h"
#include "rtl/IniFiles.h"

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
    FileTools::CopySingleFile(olderFileName, fileName, true);
  return new TIniFile(fileName);
}
