// The system's font configuration, read ahead on a thread of its own (see VclStartup.h).
#include <fontconfig/fontconfig.h>

#include "rtl/ReadAhead.h"
#include "vcl/VclStartup.h"

namespace {

TReadAhead<bool> &FontConfigurationLoad() {
  static TReadAhead<bool> load;
  return load;
}

}  // namespace

void StartFontConfigurationLoad() {
  FontConfigurationLoad().Start([] { return FcInit() == FcTrue; });
}

bool WaitForFontConfigurationLoad() {
  return FontConfigurationLoad().Take().value_or(true);
}
