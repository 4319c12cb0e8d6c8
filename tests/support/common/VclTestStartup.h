// The window layer's start-up for tests of the tool units and frames: 96 pixels per inch (or the given
// value) on the given monitors, one 1024 x 768 primary monitor unless told otherwise.
#pragma once

#include <vector>

#include "vcl/VclStartup.h"

namespace testsupport {

inline const TMonitorInfo kTestPrimaryMonitor{TRect(0, 0, 1024, 768), TRect(0, 0, 1024, 740), true};

inline bool StartVclForTest(const std::vector<TMonitorInfo> &monitors = {kTestPrimaryMonitor},
                            int pixelsPerInch = 96) {
  TVclStartupOptions options;
  options.PixelsPerInch = pixelsPerInch;
  options.Monitors = monitors;
  return InitializeVcl(options);
}

}  // namespace testsupport
