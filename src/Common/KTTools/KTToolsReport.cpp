#include "KTToolsReport.h"

#include <QFileInfo>
#include <QtGlobal>

#include <atomic>

namespace KTTools {

namespace {

// Until the program connects its own, reports and boxes go to the diagnostic output.
void WriteReportToDiagnostics(const QString &message, const TReportSite &site) {
  qWarning("%s\nin '%s' %s (%s) Line:%d", qPrintable(message), site.Function,
           qPrintable(QFileInfo(QString::fromUtf8(site.File)).fileName()), site.BuildDate, site.Line);
}

int WriteBoxToDiagnostics(int flags, const QString &text) {
  qWarning("[box %d] %s", flags, qPrintable(text));
  return 1;  // IDOK
}

std::atomic<TUnexpectedErrorReporter> Reporter{&WriteReportToDiagnostics};
std::atomic<TMessageBoxShower> Shower{&WriteBoxToDiagnostics};

}  // namespace

TUnexpectedErrorReporter SetUnexpectedErrorReporter(TUnexpectedErrorReporter reporter) {
  return Reporter.exchange(reporter ? reporter : &WriteReportToDiagnostics);
}

TMessageBoxShower SetMessageBoxShower(TMessageBoxShower shower) {
  return Shower.exchange(shower ? shower : &WriteBoxToDiagnostics);
}

void HandOverUnexpectedError(const QString &message, const TReportSite &site) {
  Reporter.load()(message, site);
}

int HandOverMessageBox(int flags, const QString &text) {
  return Shower.load()(flags, text);
}

}  // namespace KTTools
