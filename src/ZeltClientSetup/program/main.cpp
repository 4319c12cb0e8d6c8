// ZeltClientSetup: sets up a workstation of the product (see ZeltClientSetupMain.h for its two roles).
#include <QApplication>

#include "Dialogs.h"
#include "KTToolsProgram.h"
#include "KTToolsSystem.h"
#include "VclStartup.h"
#include "ZeltClientSetupMain.h"

namespace {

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
  const int exitCode = wWinMain();
  KTTools::SetFolderDialogBackend(nullptr);
  FinalizeVcl();
  return exitCode;
}
