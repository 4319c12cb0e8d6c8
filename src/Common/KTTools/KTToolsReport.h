// Where the text and code helpers hand over an unexpected state or a message for the user: the
// program-wide unexpected-error report and the one message box. Both are replaceable, so that the program
// connects its real report and box and a test can watch what would be shown.
#pragma once

#include <QString>

namespace KTTools {

// Where a report comes from: the reporting function as written in its source, the source file, the line
// and the build date of that file.
struct TReportSite {
  const char *Function;
  const char *File;
  int Line;
  const char *BuildDate;
};

using TUnexpectedErrorReporter = void (*)(const QString &message, const TReportSite &site);
using TMessageBoxShower = int (*)(int flags, const QString &text);

// Install a reporter or a box; each returns the one it replaces. nullptr restores the built-in one.
TUnexpectedErrorReporter SetUnexpectedErrorReporter(TUnexpectedErrorReporter reporter);
TMessageBoxShower SetMessageBoxShower(TMessageBoxShower shower);

void HandOverUnexpectedError(const QString &message, const TReportSite &site);
int HandOverMessageBox(int flags, const QString &text);

}  // namespace KTTools

// Reports an unexpected state with the caller's own file, line and build date.
#define KT_REPORT_UNEXPECTED(message, function) \
  ::KTTools::HandOverUnexpectedError((message), \
                                     ::KTTools::TReportSite{(function), __FILE__, __LINE__, __DATE__})
