// Small fixtures of the dictionary tests: dictionary texts built from rows, and a catcher for the
// dictionary's messages.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>

#include "Dictionary/uqDictionary.h"

#include "TestSupport.h"

namespace dicttest {

struct TEntry {
  QString Key;
  QStringList Cells;  // one per language
};

// A version-5 text (names without flags, unless flags are given) with the entries sorted by key.
QByteArray MakeDictionaryText(const QStringList &languages, std::vector<TEntry> entries,
                              const QStringList &flagLines = {},
                              const QString &properties = QStringLiteral("Caption;Hint;"));

// The lines joined with line feeds and a final one.
QByteArray JoinLines(const QStringList &lines);

// Collects the dictionary's messages for the test's lifetime; clears the picker too.
class TDictionaryTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  QStringList Messages;
};

}  // namespace dicttest
