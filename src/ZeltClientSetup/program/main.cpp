// ZeltClientSetup: sets up a workstation of the product (see ZeltClientSetupMain.h for its two roles).
#include <QApplication>

#include "Dialogs.h"
#include "KTToolsProgram.h"
#include "KTToolsSystem.h"
#include "MessageTools.h"
#include "VclStartup.h"
#include "ZeltClientSetupMain.h"
#include "uqDictionary.h"

namespace {

// The built-in dictionary in the language of "-Lang=" (German without it), with the program's
// idioms: this program's name, the product name, the family's file-name prefix and the version.
std::unique_ptr<QObject> CreateBuiltInDictionary(int32_t &language) {
  bool ok = false;
  const int32_t wanted = KTTools::GetCommandLineValue(QStringLiteral("-Lang="), false).trimmed().toInt(&ok);
  language = ok && wanted >= 0 && wanted <= 11 ? wanted : 1;
  auto dictionary = std::make_unique<TuqDictionary>();
  dictionary->InitFromResource(language, QStringLiteral("ZELT_CLIENT_SETUP_DICT"), 2);
  dictionary->SetMergeStringsAZ({QStringLiteral("Bramlind Client Setup"), QStringLiteral("Bramlind"),
                                 QStringLiteral("Zelt"), QStringLiteral("Version " BRAMLIND_VERSION)});
  Application->SetTitle(TranslateText(QStringLiteral("%A")));
  MessageTools::MessageBoxCaption = Application->Title();
  return dictionary;
}

// The tool units' folder dialog drawn by the window layer.
class TWindowFolderDialog : public KTTools::TFolderDialogBackend {
 public:
  QString BrowseForFolder(const QString &title, QObject *owner, const QString &startFolder) override {
    return SelectFolderDialog(title, owner, startFolder).value_or(QString());
  }
};

}  // namespace

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  InitializeVcl();
  KTTools::SetCommandLineArguments(app.arguments());
  TWindowFolderDialog folderDialog;
  KTTools::SetFolderDialogBackend(&folderDialog);
  ClientSetupStartup().CreateAppDictionary = CreateBuiltInDictionary;
  const int exitCode = wWinMain();
  KTTools::SetFolderDialogBackend(nullptr);
  FinalizeVcl();
  return exitCode;
}
