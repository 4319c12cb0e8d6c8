// Captures unexpected-error reports and message boxes for the length of one test.
#pragma once

#include "KTToolsReport.h"

#include <QStringList>

class TReportCapture {
 public:
  struct TReport {
    QString Message;
    QString Function;
  };
  struct TBox {
    int Flags;
    QString Text;
  };

  TReportCapture() {
    Reports().clear();
    Boxes().clear();
    FReporter = KTTools::SetUnexpectedErrorReporter(&Capture);
    FShower = KTTools::SetMessageBoxShower(&CaptureBox);
  }
  ~TReportCapture() {
    KTTools::SetUnexpectedErrorReporter(FReporter);
    KTTools::SetMessageBoxShower(FShower);
  }

  static QList<TReport> &Reports() {
    static QList<TReport> reports;
    return reports;
  }
  static QList<TBox> &Boxes() {
    static QList<TBox> boxes;
    return boxes;
  }

 private:
  static void Capture(const QString &message, const KTTools::TReportSite &site) {
    Reports().append({message, QString::fromUtf8(site.Function)});
  }
  static int CaptureBox(int flags, const QString &text) {
    Boxes().append({flags, text});
    return 1;
  }

  KTTools::TUnexpectedErrorReporter FReporter;
  KTTools::TMessageBoxShower FShower;
};
