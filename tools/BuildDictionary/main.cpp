// Build step: BuildDictionary --output FILE [--scan SOURCE]... SOURCE.tsv...
// Merges the dictionary sources into the program's dictionary text and fails on any fault. Each --scan
// names a C++ source whose TranslateText("...") literals must all have an entry.
#include <QFile>
#include <QSaveFile>
#include <QStringList>

#include <cstdio>

#include "BuildDictionary/DictionaryBuild.h"

namespace {

bool ReadWholeFile(const QString &name, QByteArray &content, QStringList &errors) {
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly)) {
    errors << name + QStringLiteral(": cannot be read: ") + file.errorString();
    return false;
  }
  content = file.readAll();
  return true;
}

void Report(const QString &text) {
  std::fprintf(stderr, "BuildDictionary: %s\n", qPrintable(text));
}

}  // namespace

int main(int argc, char **argv) {
  QString output;
  QStringList sources;
  QStringList scans;
  for (int i = 1; i < argc; ++i) {
    const QString arg = QString::fromLocal8Bit(argv[i]);
    if ((arg == QStringLiteral("--output") || arg == QStringLiteral("--scan")) && i + 1 < argc) {
      (arg == QStringLiteral("--output") ? output : scans.emplace_back()) = QString::fromLocal8Bit(argv[++i]);
    } else if (arg.startsWith(QStringLiteral("--"))) {
      Report(QStringLiteral("unknown option ") + arg);
      return 2;
    } else {
      sources << arg;
    }
  }
  if (output.isEmpty() || sources.isEmpty()) {
    Report(QStringLiteral("usage: BuildDictionary --output FILE [--scan SOURCE]... SOURCE.tsv..."));
    return 2;
  }

  QStringList errors;
  std::vector<dictbuild::TDictionaryRow> rows;
  for (const QString &source : sources) {
    QByteArray content;
    if (!ReadWholeFile(source, content, errors)) continue;
    for (auto &row : dictbuild::ReadDictionarySource(source, content, errors)) rows.push_back(std::move(row));
  }
  rows = dictbuild::MergeDictionaryRows(std::move(rows), errors);

  QStringList keys;
  for (const auto &row : rows) keys << row.PlainKey;
  for (const QString &scan : scans) {
    QByteArray content;
    if (!ReadWholeFile(scan, content, errors)) continue;
    for (const QString &text : dictbuild::FindTranslatedLiterals(QString::fromUtf8(content)))
      for (const QString &key : dictbuild::LookupKeysOf(text))
        if (!keys.contains(key)) errors << scan + QStringLiteral(": no dictionary entry for \"%1\"").arg(key);
  }

  if (!errors.isEmpty()) {
    for (const QString &error : errors) Report(error);
    return 1;
  }
  const QByteArray text = dictbuild::WriteDictionaryText(rows);
  QFile existing(output);
  if (existing.open(QIODevice::ReadOnly) && existing.readAll() == text) return 0;
  existing.close();
  QSaveFile file(output);
  if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
    Report(output + QStringLiteral(": cannot be written"));
    return 1;
  }
  return 0;
}
