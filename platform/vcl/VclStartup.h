// The one ordered start-up of the window layer, run after the QApplication exists: font substitutes,
// screen (with its pixels per inch), application, then the start-up steps that units added, in the order
// they were added. The shut-down undoes it in reverse order.
#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "Forms.h"

struct TVclStartupOptions {
  // Screen pixels per inch; 0 takes the display's (tests set 96, 120, 144 ...).
  int PixelsPerInch = 0;
  // Monitors to use instead of the display's (tests); empty takes the display's.
  std::vector<TMonitorInfo> Monitors;
};

// The fonts the product's forms name, and the installed fonts that stand in for them, so that text
// measures the same on every machine.
void InstallFontSubstitutes();

// A step of the start-up (a unit's initialisation) and its shut-down; steps run in the order added.
void AddStartupStep(const QString &name, std::function<void()> initialize,
                    std::function<void()> finalize = {});

// Runs the start-up once; a second call only applies the options. Returns false without a QApplication.
bool InitializeVcl(const TVclStartupOptions &options = {});
void FinalizeVcl();
bool VclInitialized();
// Names of the steps that ran, in order (for checks of the order).
std::vector<QString> StartupLog();
