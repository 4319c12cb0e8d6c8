#include "DataModule/QVCommonFunctions.h"

#include <memory>

#include "CryptHandler/CryptHandler.h"
#include "DataModule/BaseModule.h"
#include "Dictionary/uqDictionary.h"
#include "KTTools/KTToolsFiles.h"
#include "KTTools/KTToolsProgram.h"
#include "Tools/FileTools.h"
#include "Tools/IniTools.h"
#include "Tools/MessageTools.h"
#include "Tools/PathTools.h"
#include "nx/nxDB.h"
#include "os/SecretSettings.h"
#include "rtl/IniFiles.h"
#include "rtl/SysUtils.h"

namespace QVCF {

namespace {

// The product's two database passwords as scrambler codes; a secret setting of the same name replaces
// each one.
QByteArray DefaultPasswordCode(int index) {
  static const QByteArray codes[2] = {CryptHandler::EncodeStringToCode("ZeltImg3", false),
                                      CryptHandler::EncodeStringToCode("ZeltPat3", false)};
  return codes[index];
}

}  // namespace

QStringList GetDatabasePasswords() {
  QStringList passwords;
  for (int i = 0; i < 2; ++i) {
    const QByteArray fallback = DefaultPasswordCode(i);
    QString code;
    if (!ReadSecretSetting(QStringLiteral("DatabasePassword%1").arg(i + 1), QString::fromLatin1(fallback),
                           &code))
      code = QString::fromLatin1(fallback);
    passwords << QString::fromLatin1(CryptHandler::DecodeCodeToString(code.toLatin1()));
  }
  return passwords;
}

void TSessionEventHandler::AddDatabasePasswords(QObject *sender) {
  auto *session = qobject_cast<TnxSession *>(sender);
  if (!session) throw Exception(QStringLiteral("Sender is not a TnxSession*"));
  if (session->State() != nxsStarted) return;
  for (const QString &password : GetDatabasePasswords()) session->PasswordAdd(password);
}

TSessionEventHandler &SessionEventHandler() {
  static TSessionEventHandler handler;
  return handler;
}

}  // namespace QVCF

namespace {

struct TDocumentType {
  const char *Program;
  const char *Extension;
  const char *ClassSuffix;
  const char *Description;
};

// One row per program of the product that opens a document type of its own.
const TDocumentType DocumentTypes[] = {
    {"Bramlind.exe", ".ZTPAT", "_PatDat", "%B<_>-<_>Patientendaten"},
    {"ZeltContainer.exe", ".Z3C", "_Container", "%B Container"},
    {"ZeltPatch.exe", ".Z3P", "_Patch_File", "%B - Aktualisierungsdatei"},
    {"ZeltStat.exe", ".Z3S", "_Stat_File", "%B - Statistikprojekt"},
};

}  // namespace

bool RegisterFileTypes(const QString &folder) {
  const QString base = PathTools::AddTrailingBackslash(folder.isEmpty() ? KTTools::GetExeFolder() : folder);
  bool result = true;
  for (const TDocumentType &type : DocumentTypes) {
    const QString program = base + QString::fromLatin1(type.Program);
    if (!FileTools::FileExistsNotDir(program)) {
      result = false;
      continue;
    }
    if (!KTTools::RegisterFileAssociation(
            QString::fromLatin1(type.Extension), program,
            TranslateText(QString::fromLatin1(type.Description)),
            QStringLiteral("Bramlind 3") + QString::fromLatin1(type.ClassSuffix)))
      result = false;
  }
  return result;
}

void SetDirectPicturePath(const QString &path) {
  if (!OtherSettingsIni) return;
  IniTools::IniWriteString(OtherSettingsIni, QStringLiteral("Application"),
                           QStringLiteral("DirectPicturePath"), PathTools::RemoveTrailingBackslash(path));
}

bool GetDirectPicturePath(QString &path, bool addBackslash, bool quiet) {
  static QString lastWarned;
  path = IniTools::IniReadString(OtherSettingsIni, QStringLiteral("Application"),
                                 QStringLiteral("DirectPicturePath"), QString());
  if (path.isEmpty()) return false;
  path = PathTools::SetTrailingBackslash(path, addBackslash);
  if (FileTools::DirectoryExistsW(path)) return true;
  if (!quiet && path != lastWarned) {
    lastWarned = path;
    MessageTools::ShowMessageBox(48, TranslateText(QStringLiteral("Bilder direkt laden aus:")) +
                                         QStringLiteral("\r\n\r\n") + path + QStringLiteral("\r\n\r\n") +
                                         TranslateText(QStringLiteral("Failed to get path of images!")));
  }
  return false;
}
