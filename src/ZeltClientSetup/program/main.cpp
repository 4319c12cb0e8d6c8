// ZeltClientSetup: sets up a workstation of the product (see ZeltClientSetupMain.h for its two roles).
#include <QApplication>

#include "Common/KTTools/KTToolsProgram.h"
#include "ZeltClientSetup/ProgramServices.h"
#include "ZeltClientSetup/ZeltClientSetupMain.h"
#include "frames/QVSkinHandler.h"
#include "vcl/VclStartup.h"

int main(int argc, char **argv) {
  // The font configuration is read by fontconfig alone, on a thread of its own, while the application
  // connects to the display. Nothing of Qt may run on another thread before the application exists: Qt
  // would take that thread for its main thread, and the windows would never get an event. So the icon
  // library, which is read with Qt's types, starts only once the application is there.
  StartFontConfigurationLoad();
  QApplication app(argc, argv);
  StartIconLibraryLoad();
  InitializeVcl();
  KTTools::SetCommandLineArguments(app.arguments());
  BindClientSetupServices();
  const int exitCode = wWinMain();
  UnbindClientSetupServices();
  FinalizeVcl();
  return exitCode;
}
