// ZeltClientSetup: sets up a workstation of the product (see ZeltClientSetupMain.h for its two roles).
#include <QApplication>

#include "KTToolsProgram.h"
#include "ProgramServices.h"
#include "VclStartup.h"
#include "ZeltClientSetupMain.h"

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  InitializeVcl();
  KTTools::SetCommandLineArguments(app.arguments());
  BindClientSetupServices();
  const int exitCode = wWinMain();
  UnbindClientSetupServices();
  FinalizeVcl();
  return exitCode;
}
