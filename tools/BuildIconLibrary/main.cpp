// Build step: BuildIconLibrary --output FILE [--sheet PNG] SOURCE.icon...
// Reads the icon sources into one icon library, checks it and writes it as a NAVA library file, sorted by
// name; with --sheet it also draws the contact sheet of all icons. Any fault fails the step.
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QStringList>

#include <cstdio>
#include <memory>

#include "BuildIconLibrary/IconSource.h"
#include "frames/QVSkinHandler.h"

namespace {

void Report(const QString &text) {
  std::fprintf(stderr, "BuildIconLibrary: %s\n", qPrintable(text));
}

}  // namespace

int main(int argc, char **argv) {
  QString output, sheet;
  QStringList sources;
  for (int i = 1; i < argc; ++i) {
    const QString arg = QString::fromLocal8Bit(argv[i]);
    if ((arg == QStringLiteral("--output") || arg == QStringLiteral("--sheet")) && i + 1 < argc) {
      (arg == QStringLiteral("--output") ? output : sheet) = QString::fromLocal8Bit(argv[++i]);
    } else if (arg.startsWith(QStringLiteral("--"))) {
      Report(QStringLiteral("unknown option ") + arg);
      return 2;
    } else {
      sources << arg;
    }
  }
  if (output.isEmpty() || sources.isEmpty()) {
    Report(QStringLiteral("usage: BuildIconLibrary --output FILE [--sheet PNG] SOURCE.icon..."));
    return 2;
  }
  // The contact sheet sets text, which needs a GUI application; no display is needed for it.
  std::unique_ptr<QGuiApplication> application;
  if (!sheet.isEmpty()) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    application = std::make_unique<QGuiApplication>(argc, argv);
  }

  TSkinHandler skin(false);
  SkinHandler = &skin;
  ZeltIconFactory::TZeltIconLibrary library;
  QStringList errors;
  for (const QString &source : sources) {
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly)) {
      errors << source + QStringLiteral(": cannot be read: ") + file.errorString();
      continue;
    }
    iconbuild::ReadIconSource(source, file.readAll(), library, errors);
  }
  iconbuild::CheckIconLibrary(library, errors);
  int result = 0;
  if (!errors.isEmpty()) {
    for (const QString &error : errors) Report(error);
    result = 1;
  } else {
    library.SetSortMode(ZeltIconFactory::TZeltIconLibrary::smName);
    if (!library.SaveToFile(output)) result = 1;
    if (result == 0 && !sheet.isEmpty() && !iconbuild::DrawContactSheet(library).save(sheet)) {
      Report(QStringLiteral("cannot write ") + sheet);
      result = 1;
    }
  }
  SkinHandler = nullptr;
  return result;
}
