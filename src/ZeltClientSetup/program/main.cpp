// ZeltClientSetup: sets up a workstation of the product (see ZeltClientSetupMain.h for its two roles).
#include <QApplication>

#include "Common/KTTools/KTToolsProgram.h"
#include "ZeltClientSetup/ProgramServices.h"
#include "ZeltClientSetup/ZeltClientSetupMain.h"
#include "vcl/VclStartup.h"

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
