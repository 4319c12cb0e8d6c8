// The ordered start-up and shut-down of the window layer.
#include "vcl/VclStartup.h"

#include <QApplication>
#include <QFont>
#include <QScreen>

namespace {

struct TStep {
  QString Name;
  std::function<void()> Initialize, Finalize;
  bool Done = false;
};

std::vector<TStep> &Steps() {
  static std::vector<TStep> steps;
  return steps;
}

std::vector<QString> &Log() {
  static std::vector<QString> log;
  return log;
}

bool &Initialized() {
  static bool value = false;
  return value;
}

void RunStep(TStep &step) {
  if (step.Done) return;
  step.Done = true;
  Log().push_back(step.Name);
  if (step.Initialize) step.Initialize();
}

}  // namespace

void InstallFontSubstitutes() {
  QFont::insertSubstitution(QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"));
  QFont::insertSubstitution(QStringLiteral("Arial Black"), QStringLiteral("DejaVu Sans"));
  QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("DejaVu Sans"));
  QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"));
  QFont::insertSubstitution(QStringLiteral("Segoe UI"), QStringLiteral("DejaVu Sans"));
  QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("DejaVu Sans Mono"));
}

void AddStartupStep(const QString &name, std::function<void()> initialize, std::function<void()> finalize) {
  Steps().push_back(TStep{name, std::move(initialize), std::move(finalize), false});
  if (Initialized()) RunStep(Steps().back());
}

namespace {

// Screen pixels per inch, the default font size and the monitors, from the options or the display.
void ApplyOptions(const TVclStartupOptions &options) {
  const QScreen *primary = QGuiApplication::primaryScreen();
  Screen->SetPixelsPerInch(options.PixelsPerInch > 0 ? options.PixelsPerInch
                           : primary                 ? int(primary->logicalDotsPerInchY() + 0.5)
                                                     : 96);
  TFont::SetDefaultPixelsPerInch(Screen->PixelsPerInch());
  if (!options.Monitors.empty()) {
    Screen->SetMonitors(options.Monitors);
  } else {
    Screen->RefreshMonitors();
  }
}

}  // namespace

bool InitializeVcl(const TVclStartupOptions &options) {
  if (!qobject_cast<QApplication *>(QCoreApplication::instance())) return false;
  if (Initialized()) {
    ApplyOptions(options);
    return true;
  }
  Initialized() = true;
  Log().push_back(QStringLiteral("fonts"));
  InstallFontSubstitutes();
  Log().push_back(QStringLiteral("screen"));
  Screen = new TScreen(nullptr);
  // The steps read the screen (the skin handler its pixels per inch), so it is set up before they run.
  ApplyOptions(options);
  Log().push_back(QStringLiteral("application"));
  Application = new TApplication(nullptr);
  for (size_t i = 0; i < Steps().size(); ++i) RunStep(Steps()[i]);
  return true;
}

void FinalizeVcl() {
  if (!Initialized()) return;
  for (auto it = Steps().rbegin(); it != Steps().rend(); ++it) {
    if (it->Done && it->Finalize) it->Finalize();
    it->Done = false;
  }
  delete Application;
  Application = nullptr;
  delete Screen;
  Screen = nullptr;
  Initialized() = false;
}

bool VclInitialized() {
  return Initialized();
}

std::vector<QString> StartupLog() {
  return Log();
}
