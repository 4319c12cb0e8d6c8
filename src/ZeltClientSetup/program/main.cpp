// ZeltClientSetup: sets up a workstation of the product (see ZeltClientSetupMain.h for its two roles).
#include <QApplication>

#include "Dialogs.h"
#include "KTToolsProgram.h"
#include "MessageTools.h"
#include "VclStartup.h"
#include "ZeltClientSetupMain.h"

namespace {

// The one message box of the tool units, drawn by the window layer (without a display it prints and takes
// the default answer).
using TWindowMessageBox =
    TQtMessageBoxBackend<MessageTools::TMessageBoxBackend, MessageTools::TMessageBoxRequest,
                         MessageTools::TStdErrMessageBoxBackend>;

}  // namespace

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  InitializeVcl();
  KTTools::SetCommandLineArguments(app.arguments());
  TWindowMessageBox messageBox;
  MessageTools::SetMessageBoxBackend(&messageBox);
  MessageTools::SetMessageBoxOwnerHook([] { return static_cast<QObject *>(GetMessageBoxOwnerForm()); });
  const int exitCode = wWinMain();
  MessageTools::SetMessageBoxOwnerHook(nullptr);
  MessageTools::SetMessageBoxBackend(nullptr);
  FinalizeVcl();
  return exitCode;
}
