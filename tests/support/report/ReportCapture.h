// Catches, for the length of one test, what the helpers report: unexpected-error reports (also those of the
// units below the tool units) run silently and are read back from the protocol file; message boxes go to a
// scripted box.
#pragma once

#include "KTTools/KTToolsProgram.h"
#include "Tools/MessageTools.h"
#include "rtl/UnexpectedError.h"

#include <QFile>
#include <QFileInfo>
#include <QList>

class TReportCapture {
 public:
  struct TReport {
    QString Message;
    QString Function;
  };

  TReportCapture()
      : FWasSilent(KTTools::SilentMode), FPreviousBox(MessageTools::SetMessageBoxBackend(&FBox)) {
    KTTools::ForceLocalTempPath();
    QFile::remove(KTTools::GetProtocolFileName());
    KTTools::SilentMode = true;
    FPreviousHandler = SetUnexpectedErrorHandler(KTTools::ReportUnexpectedErrorAt);
  }
  ~TReportCapture() {
    SetUnexpectedErrorHandler(FPreviousHandler);
    KTTools::SilentMode = FWasSilent;
    MessageTools::SetMessageBoxBackend(FPreviousBox);
  }
  TReportCapture(const TReportCapture &) = delete;
  TReportCapture &operator=(const TReportCapture &) = delete;

  // Each protocol entry is an empty line, the header (beginning with the program's file name) and the
  // message, each ended by CR LF; the message ends in a line feed and the location
  // "'function' file (date) Line:n", and may itself hold line breaks.
  QList<TReport> Reports() const {
    QList<TReport> reports;
    QFile file(KTTools::GetProtocolFileName());
    if (!file.open(QIODevice::ReadOnly)) return reports;
    const QString header =
        QStringLiteral("\r\n") + QFileInfo(KTTools::GetExeFileName()).fileName() + QLatin1Char(' ');
    const QStringList entries = QString::fromLatin1(file.readAll()).split(header);
    for (qsizetype i = 1; i < entries.size(); ++i) {
      QString entry = entries[i].mid(entries[i].indexOf(QStringLiteral("\r\n")) + 2);
      entry.chop(2);
      const qsizetype locationStart = entry.lastIndexOf(QLatin1Char('\n'));
      const QString location = entry.mid(locationStart + 1);
      reports.append({entry.left(locationStart), location.section(QLatin1Char('\''), 1, 1)});
    }
    return reports;
  }
  const std::vector<MessageTools::TMessageBoxRequest> &Boxes() const { return FBox.Requests(); }

 private:
  bool FWasSilent;
  MessageTools::TScriptedMessageBoxBackend FBox;
  MessageTools::TMessageBoxBackend *FPreviousBox;
  TUnexpectedErrorHandler FPreviousHandler;
};
