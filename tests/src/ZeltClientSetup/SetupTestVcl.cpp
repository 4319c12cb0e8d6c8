// The window layer's start for the set-up tests (kept apart from the archive fixtures).
#include "ClientImageFixtures.h"
#include "VclStartup.h"

bool StartTestVcl() {
  TVclStartupOptions options;
  options.PixelsPerInch = 96;
  return InitializeVcl(options);
}
