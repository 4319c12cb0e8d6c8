// ZeltClientSetup: sets up a workstation of the product (see ZeltClientSetupMain.h for its two roles).
#include <QApplication>

#include "Common/KTTools/KTToolsProgram.h"
#include "ZeltClientSetup/ProgramServices.h"
#include "ZeltClientSetup/ZeltClientSetupMain.h"
#include "frames/QVSkinHandler.h"
#include "vcl/VclStartup.h"

int main(int argc, char **argv) {
  // The font configuration and the icon library need no application: they are read on threads of their own
  // while the application connects to the display, and are ready when the first window needs them.
  StartFontConfigurationLoad();
  StartIconLibraryLoad();
  QApplication app(argc, argv);
  InitializeVcl();
  KTTools::SetCommandLineArguments(app.arguments());
  BindClientSetupServices();
  const int exitCode = wWinMain();
  UnbindClientSetupServices();
  FinalizeVcl();
  return exitCode;
}
