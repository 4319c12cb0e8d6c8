// ZeltClientSetup: sets up a workstation of the product (see ZeltClientSetupMain.h for its two roles).
#include <QApplication>

#include "KTTools/KTToolsProgram.h"
#include "ZeltClientSetup/ProgramServices.h"
#include "ZeltClientSetup/ZeltClientSetupMain.h"
#include "frames/QVSkinHandler.h"
#include "rtl/HeapReuse.h"
#include "vcl/VclStartup.h"

int main(int argc, char **argv) {
  // The client files come from the server in pieces of 1 MiB, each passing through a few buffers of that
  // size on the transport's thread and this one. Were those given back to the system when freed, as the
  // allocator does by itself, every piece would fault its pages in anew. What stays is bounded: blocks
  // above 4 MiB are mapped and returned when freed, and each of the two heaps keeps at most 8 MiB freed.
  QString heapError;
  if (!KeepFreedHeapForReuse(4 * 1024 * 1024, 8 * 1024 * 1024, 2, heapError))
    qWarning("ZeltClientSetup: %s; freed memory is given back at once", qPrintable(heapError));
  QStringList rawArguments;
  for (int i = 0; i < argc; ++i) rawArguments.append(QString::fromLocal8Bit(argv[i]));
  KTTools::SetCommandLineArguments(rawArguments);
  // The environment changes only here, while this is the process's one thread: the threads started below
  // read it.
  KeepElevatedCopyOffSessionBus();
  // The font configuration is read by fontconfig alone, on a thread of its own, while the application
  // connects to the display. Nothing of Qt may run on another thread before the application exists: Qt
  // would take that thread for its main thread, and the windows would never get an event. So the icon
  // library, which is read with Qt's types, starts only once the application is there.
  StartFontConfigurationLoad();
  // The launcher's elevated copy does not wait for the launcher's own connection to the display: when its
  // command line decides the copy's parameters, it is started first. Qt options among the arguments, which
  // the application takes out of its own list, reach the copy, whose application takes them out again.
  StartElevatedCopyAhead();
  QApplication app(argc, argv);
  KTTools::SetCommandLineArguments(app.arguments());
  // The icon library is read ahead only by the elevated copy, whose wizard shows icons at once. The launcher
  // shows the busy window, which has none, before it starts the copy: it reads the library only if it asks
  // for a language (the chooser's flags) or shows a message, and then at that moment.
  if (KTTools::HasCommandLineSwitch(QStringLiteral("-SecondInstance"))) StartIconLibraryLoad();
  InitializeVcl();
  BindClientSetupServices();
  // The first window measures its text at once: the font configuration read ahead is taken here. Were it
  // still being read when Qt asks for it, Qt would read it a second time beside it.
  WaitForFontConfigurationLoad();
  const int exitCode = wWinMain();
  UnbindClientSetupServices();
  FinalizeVcl();
  return exitCode;
}
