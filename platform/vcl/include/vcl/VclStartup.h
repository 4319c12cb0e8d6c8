// The one ordered start-up of the window layer, run after the QApplication exists: font substitutes,
// screen (with its pixels per inch), application, then the start-up steps that units added, in the order
// they were added. The shut-down undoes it in reverse order.
#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "vcl/Forms.h"

struct TVclStartupOptions {
  // Screen pixels per inch; 0 takes the display's (tests set 96, 120, 144 ...).
  int PixelsPerInch = 0;
  // Monitors to use instead of the display's (tests); empty takes the display's.
  std::vector<TMonitorInfo> Monitors;
};

// The fonts the product's forms name, and the installed fonts that stand in for them, so that text
// measures the same on every machine.
void InstallFontSubstitutes();

// Starts reading the system's font configuration (fontconfig's files and caches) on a thread of its own, so
// that it is ready when the first text is measured instead of holding up the first window that shows text.
// Called first in main, before the QApplication exists, it runs beside the application's construction;
// a call while a read is running does nothing. Qt's font database then takes the configuration already
// read; if the first text comes before the thread is done, Qt reads one of its own, as without this call.
void StartFontConfigurationLoad();
// Waits for the read started above; false if the configuration could not be read, which leaves it to Qt
// to try again. True at once when no read was started (or it was waited for before).
bool WaitForFontConfigurationLoad();

// A step of the start-up (a unit's initialisation) and its shut-down; steps run in the order added.
void AddStartupStep(const QString &name, std::function<void()> initialize,
                    std::function<void()> finalize = {});

// Runs the start-up once; a second call only applies the options. Returns false without a QApplication.
bool InitializeVcl(const TVclStartupOptions &options = {});
void FinalizeVcl();
bool VclInitialized();
// Names of the steps that ran, in order (for checks of the order).
std::vector<QString> StartupLog();
