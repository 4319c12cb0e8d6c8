#include "DictionaryFixtures.h"

#include <algorithm>

namespace dicttest {

QByteArray JoinLines(const QStringList &lines) {
  return (lines.join(u'\n') + u'\n').toUtf8();
}

QByteArray MakeDictionaryText(const QStringList &languages, std::vector<TEntry> entries,
                              const QStringList &flagLines, const QString &properties) {
  std::sort(entries.begin(), entries.end(), [](const TEntry &a, const TEntry &b) {
    return CompareDictionaryKeys(UnescapeDictionaryText(a.Key), UnescapeDictionaryText(b.Key)) < 0;
  });
  QStringList lines{QStringLiteral("uqDictionary"), QStringLiteral("5"), QString::number(languages.size())};
  for (qsizetype i = 0; i < languages.size(); ++i)
    lines << languages[i] << (i < flagLines.size() ? flagLines[i] : QString());
  lines << properties << QString::number(entries.size());
  for (const TEntry &entry : entries) lines << entry.Key << entry.Cells;
  return JoinLines(lines);
}

void TDictionaryTest::SetUp() {
  SetDictionaryMessageProc([this](const QString &text) { Messages << text; });
  SetDictionaryLanguagePicker(nullptr);
}

void TDictionaryTest::TearDown() {
  SetDictionaryMessageProc(nullptr);
  SetDictionaryLanguagePicker(nullptr);
}

}  // namespace dicttest
