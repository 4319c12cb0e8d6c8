// The dictionary build step: the checks of the source rows, merging, the German column, the source scan.
#include <gtest/gtest.h>

#include "BuildDictionary/DictionaryBuild.h"

#include "TestSupport.h"

namespace {

using dictbuild::TDictionaryRow;
using testsupport::DictionarySourceRow;

TEST(DictionarySource, RejectsFaultyRowsWithTheirPlace) {
  struct TCase {
    const char *Why;
    QByteArray Content;
    QString Error;  // a part of the one error expected
  };
  QByteArray tooMany = DictionarySourceRow("Ja");
  tooMany.insert(2, "\tx");
  QByteArray badUtf8 = DictionarySourceRow("Ja");
  badUtf8.insert(2, "\xC3");
  const TCase cases[] = {
      {"ten columns", "Ja\tYes\t-#uq#-\t-#uq#-\t-#uq#-\t-#uq#-\t-#uq#-\t-#uq#-\t-#uq#-\t-#uq#-\n",
       "a.tsv:1: 10 columns, expected 11"},
      {"twelve columns", tooMany, "a.tsv:1: 12 columns"},
      {"an empty German cell", DictionarySourceRow(""), "a.tsv:1: empty German cell"},
      {"an empty English cell", DictionarySourceRow("Ja", ""), "a.tsv:1: empty cell in column 2"},
      {"an unknown escape", DictionarySourceRow("C:\\Programme"), "an escape other than"},
      {"a backslash before n", DictionarySourceRow("a\\\\nb"), "would load differently"},
      {"two backslashes in a row", DictionarySourceRow("a\\\\\\\\b"), "would load differently"},
      {"a lone backslash at the end", DictionarySourceRow("Ja", "Yes\\"), "an escape other than"},
      {"a control character", DictionarySourceRow("Ja\x01"), "control character"},
      {"& in a key", DictionarySourceRow("&Ja"), "can never be looked up"},
      {"<_> in a key", DictionarySourceRow("Ja<_>Nein"), "can never be looked up"},
      {"a braced key", DictionarySourceRow("{Ja}"), "can never be looked up"},
      {"a dash as key", DictionarySourceRow("-"), "can never be looked up"},
      {"a parameter tail in a key", DictionarySourceRow("Server <1><<TCP"), "can never be looked up"},
      {"a byte-order mark", "\xEF\xBB\xBF" + DictionarySourceRow("Ja"), "byte-order mark"},
      {"invalid UTF-8", badUtf8, "not valid UTF-8"},
  };
  for (const TCase &c : cases) {
    QStringList errors;
    const auto rows = dictbuild::ReadDictionarySource("a.tsv", c.Content, errors);
    EXPECT_TRUE(rows.empty()) << c.Why;
    ASSERT_EQ(errors.size(), 1) << c.Why << ": " << errors.join(" | ").toStdString();
    EXPECT_TRUE(errors[0].contains(c.Error)) << c.Why << ": " << errors[0].toStdString();
  }
}

TEST(DictionarySource, ReadsSoundRowsAndDerivesTheGermanColumn) {
  QStringList errors;
  const QByteArray content = DictionarySourceRow("Server w(ae)hlen", "Choose server") + "\r\n" +
                             DictionarySourceRow("(AE)nderungen gro(sz) (Ue)ber (oe)", "Changes") +
                             DictionarySourceRow("Abbrechen", "Cancel") +
                             DictionarySourceRow("QV#001%1%2|=|Die Datei '%1' ist veraltet", "Old") +
                             DictionarySourceRow("C:\\\\Programme\\nZeile\\tTab") +
                             DictionarySourceRow("Server '<1>'", "Server '<1>'");
  const auto rows = dictbuild::ReadDictionarySource("b.tsv", content, errors);
  ASSERT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0].Cells[0], "Server wählen");
  EXPECT_EQ(rows[0].Cells[1], "Choose server");
  EXPECT_EQ(rows[0].Where, "b.tsv:1");
  EXPECT_EQ(rows[1].Cells[0], "Änderungen groß Über ö");
  EXPECT_EQ(rows[1].Where, "b.tsv:3") << "the empty line still counts";
  EXPECT_EQ(rows[2].Cells[0], "-#uq#-") << "a German text without umlauts keeps the key";
  EXPECT_EQ(rows[3].Key, "QV#001%1%2");
  EXPECT_EQ(rows[3].Cells[0], "Die Datei '%1' ist veraltet");
  EXPECT_EQ(rows[4].Key, "C:\\\\Programme\\nZeile\\tTab");
  EXPECT_EQ(rows[4].PlainKey, "C:\\Programme\nZeile\tTab");
}

TEST(DictionarySource, MergesSortedAndReportsDuplicates) {
  QStringList errors;
  auto rows = dictbuild::ReadDictionarySource(
      "a.tsv", DictionarySourceRow("b") + DictionarySourceRow("a b") + DictionarySourceRow("B"), errors);
  for (auto &row : dictbuild::ReadDictionarySource(
           "c.tsv", DictionarySourceRow("a\\nb") + DictionarySourceRow("Z"), errors))
    rows.push_back(std::move(row));
  ASSERT_TRUE(errors.isEmpty());
  rows = dictbuild::MergeDictionaryRows(std::move(rows), errors);
  QStringList keys;
  for (const TDictionaryRow &row : rows) keys << row.PlainKey;
  EXPECT_EQ(keys, QStringList({"B", "Z", "a\nb", "a b", "b"})) << "UTF-16 order of the keys as read";
  EXPECT_TRUE(errors.isEmpty());

  auto twice = dictbuild::ReadDictionarySource(
      "a.tsv", DictionarySourceRow("Ja") + DictionarySourceRow("Nein"), errors);
  for (auto &row : dictbuild::ReadDictionarySource("d.tsv", DictionarySourceRow("Nein", "No"), errors))
    twice.push_back(std::move(row));
  dictbuild::MergeDictionaryRows(std::move(twice), errors);
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].contains("d.tsv:1")) << errors[0].toStdString();
  EXPECT_TRUE(errors[0].contains("a.tsv:2")) << errors[0].toStdString();
}

TEST(DictionarySource, TheWrittenTextHasTheFormatLines) {
  QStringList errors;
  const auto rows = dictbuild::MergeDictionaryRows(
      dictbuild::ReadDictionarySource(
          "a.tsv", DictionarySourceRow("Nein", "No") + DictionarySourceRow("Ja", "Yes"), errors),
      errors);
  const QStringList lines = QString::fromUtf8(dictbuild::WriteDictionaryText(rows)).split('\n');
  ASSERT_EQ(lines.size(), 3 + 22 + 2 + 2 * 12 + 1) << "the last line break adds one empty piece";
  EXPECT_EQ(lines.mid(0, 3), QStringList({"uqDictionary", "5", "11"}));
  EXPECT_EQ(lines[3], "Deutsch - German");
  EXPECT_EQ(lines[4].size(), 1746) << "a 582-byte flag";
  EXPECT_TRUE(lines[4].startsWith("066077"));
  EXPECT_EQ(lines[25],
            "Hint;Caption;Title;Title.Caption;Prefix.Caption;Suffix.Caption;SimpleText;ButtonCaption;");
  EXPECT_EQ(lines[26], "2");
  EXPECT_EQ(lines[27], "Ja");
  EXPECT_EQ(lines[29], "Yes");
  EXPECT_EQ(lines[39], "Nein");
}

TEST(DictionarySource, FindsTranslatedLiteralsAndTheirKeys) {
  const QString source = R"(
    ShowMessageBox(16, TranslateText("Server w(ae)hlen"));
    caption = TranslateText(QStringLiteral("Zeile\neins \"x\""), name);
    TranslateText( u"%A<_>-<_>Serververbindung" );
    TranslateText(variable);
    MyTranslateText("Nein");
    TranslateText(QStringLiteral("Erste Zeile\n"
                                 "zweite Zeile"), x);
  )";
  EXPECT_EQ(dictbuild::FindTranslatedLiterals(source),
            QStringList({"Server w(ae)hlen", "Zeile\neins \"x\"", "%A<_>-<_>Serververbindung",
                         "Erste Zeile\nzweite Zeile"}));
  struct TCase {
    QString Text;
    QStringList Keys;
  };
  const TCase cases[] = {
      {"&Abbrechen", {"Abbrechen"}},
      {"%A<_>-<_>Serververbindung", {"Serververbindung"}},
      {"Address<+>:", {"Address"}},
      {"%1 (%A) ...", {}},
      {"%1 Dateien", {"%1 Dateien"}},
      {"{literal}", {}},
      {"Netzwerkverbindung (ue)ber '<1>'<<TCP/IP", {"Netzwerkverbindung (ue)ber '<1>'"}},
      {"", {}},
  };
  for (const TCase &c : cases) EXPECT_EQ(dictbuild::LookupKeysOf(c.Text), c.Keys) << c.Text.toStdString();
}

}  // namespace
