// The translation rules (markup, braces, parameters, modes), the placeholder expansion and the global
// translate function with and without a dictionary.
#include <gtest/gtest.h>

#include "Dictionary/uqDictionary.h"
#include "DictionaryFixtures.h"

namespace {

using dicttest::MakeDictionaryText;

const QString Up = QString(QChar(0x2264));
const QString Down = QString(QChar(0x2265));
const QString Mark = QString(QChar(0x0E4F));

class TranslationRules : public dicttest::TDictionaryTest {
 protected:
  void SetUp() override {
    TDictionaryTest::SetUp();
    const QString hundred(100, u'x');
    ASSERT_TRUE(Dictionary.InitFromUTF8String(
        2,
        MakeDictionaryText({"Deutsch", "English"},
                           {{"Abbrechen", {"-#uq#-", "Cancel"}},
                            {"Datei", {"-#uq#-", "File"}},
                            {"Gleich", {"-#uq#-", "-#uq#-"}},
                            {"Leer", {"-#uq#-", ""}},
                            {"Netzwerkverbindung (ue)ber '<1>'", {"-#uq#-", "Network connection via '<1>'"}},
                            {"Drei <1>", {"-#uq#-", "Three <1>/<2>/<3>"}},
                            {"%1 Dateien kopiert", {"-#uq#-", "%1 files copied"}},
                            {"Prozent", {"-#uq#-", "100%%1 %1"}}}),
        -1));
  }
  TuqDictionary Dictionary;
};

struct TRuleCase {
  const char *Why;
  TuqUntransModi Mode;
  QString Source;
  QString Expected;
};

TEST_F(TranslationRules, TranslateByTheFirstRuleThatMatches) {
  const QString tail101 = QString(100, u'p') + "q";
  const TRuleCase cases[] = {
      {"a dash stays", uqTMTest, "-", "-"},
      {"a translated key", uqTMUseNative, "Abbrechen", "Cancel"},
      {"& is ignored for the lookup", uqTMUseNative, "&Abbrechen", "Cancel"},
      {"an unknown text keeps its &", uqTMUseNative, "&Unbekannt", "&Unbekannt"},
      {"<_> joins halves with a blank", uqTMUseNative, "Abbrechen<_>Datei", "Cancel File"},
      {"<+> joins halves directly", uqTMUseNative, "Abbrechen<+>Datei", "CancelFile"},
      {"the split is at the later first marker (<_>)", uqTMUseNative, "Abbrechen<+>Datei<_>Abbrechen",
       "CancelFile Cancel"},
      {"the split is at the later first marker (<+>)", uqTMUseNative, "Abbrechen<_>Datei<+>Abbrechen",
       "Cancel FileCancel"},
      {"many markers", uqTMUseNative, "Datei<+>-<+>Datei<_>Datei<_>Abbrechen", "File-File File Cancel"},
      {"each half has its own test marks", uqTMTest, "Abbrechen<_>Unbekannt",
       Up + "Cancel" + Down + " " + Mark + "Unbekannt" + Mark},
      {"braces are taken literally", uqTMUseNative, "{Abbrechen}", "Abbrechen"},
      {"braces in test mode", uqTMTest, "{Abbrechen}", Up + "Abbrechen" + Down},
      {"two braces are an ordinary key", uqTMAddAt, "{}", "@{}@"},
      {"a parameter fills <1>", uqTMUseNative, "Netzwerkverbindung (ue)ber '<1>'<<TCP/IP",
       "Network connection via 'TCP/IP'"},
      {"two parameters; the third placeholder becomes empty", uqTMUseNative, "Drei <1><<a<<b", "Three a/b/"},
      {"a line break separates parameters too", uqTMUseNative, "Drei <1><<a\nb", "Three a/b/"},
      {"a parameter \"~\" keeps its placeholder", uqTMUseNative, "Drei <1><<~<<b", "Three <1>/b/"},
      {"one parameter: <3> has none; <1> inside it is put in once", uqTMUseNative, "Drei <1><<<1>x",
       "Three <1>x//<3>"},
      {"the parameter text is cut after 100 characters (one parameter)", uqTMUseNative,
       "Drei <1><<" + tail101, "Three " + QString(100, u'p') + "//<3>"},
      {"<< before <1> is no parameter tail", uqTMUseNative, "a<<b <1>", "a<<b <1>"},
      {"parameters of an untranslated text", uqTMAddAt, "Fehlt <1><<x", "@Fehlt x@"},
      {"-#uq#- gives the source text with its &", uqTMUseNative, "&Gleich", "&Gleich"},
      {"an empty translation counts as none", uqTMAddAt, "Leer", "@Leer@"},
      {"a translation in test mode", uqTMTest, "Abbrechen", Up + "Cancel" + Down},
      {"#x_ in front is dropped", uqTMUseNative, "#x_Intern", "Intern"},
      {"#x_ alone stays", uqTMUseNative, "#x_", "#x_"},
      {"all upper case", uqTMAllUp, "Unbekannt (ae) &x", "UNBEKANNT (AE) &X"},
      {"all lower case", uqTMAllLow, "UNBEKANNT Text", "unbekannt text"},
      {"odd positions lower, even upper", uqTMUpLow, "ABCDEFG", "aBcDeFg"},
      {"odd and even count characters, not letters", uqTMUpLow, "ab cd", "aB Cd"},
      {"framed by @", uqTMAddAt, "Unbekannt", "@Unbekannt@"},
      {"empty", uqTMEmpty, "Unbekannt", ""},
      {"test marks for untranslated", uqTMTest, "Unbekannt", Mark + "Unbekannt" + Mark},
  };
  for (const TRuleCase &c : cases) {
    Dictionary.SetUntranslated(c.Mode);
    EXPECT_EQ(Dictionary.uqTrans(c.Source), c.Expected) << c.Why;
  }
}

TEST_F(TranslationRules, ExpandPlaceholdersInOrder) {
  QStringList idioms;
  for (char letter = 'A'; letter <= 'I'; ++letter) idioms << QStringLiteral("i") + QChar(letter);
  Dictionary.SetMergeStringsAZ(idioms);
  struct TCase {
    const char *Why;
    QString Text;
    QStringList Arguments;  // P1..P5, "~" when not listed
    QString Expected;
  };
  const TCase cases[] = {
      {"arguments", "%1 and %2 of %5", {"a", "b", "c", "d", "e"}, "a and b of e"},
      {"a missing argument keeps its placeholder", "%1 %2", {"a"}, "a %2"},
      {"%2 inside P1 becomes P2", "%1", {"x%2", "y"}, "xy"},
      {"%% is a percent sign, not an argument", "100%%1 %1", {"x"}, "100%1 x"},
      {"%6 is text", "%6", {"a", "b", "c", "d", "e"}, "%6"},
      {"idioms", "%A/%I", {}, "iA/iI"},
      {"only as many idioms as the dictionary has", "%J", {}, "%J"},
      {"%%A stays", "%%A", {}, "%A"},
      {"P1 holding %1 is put in once", "%1-%1", {"%1"}, "%1-%1"},
      {"P1 that forms %1 with its own copies ends", "%1%1", {"11%%"}, "11%%11%%"},
      {"an argument may bring an idiom placeholder", "%1", {"%A"}, "iA"},
  };
  for (const TCase &c : cases) {
    QStringList args = c.Arguments;
    while (args.size() < 5) args << "~";
    EXPECT_EQ(ExpandTranslationPlaceholders(c.Text, &Dictionary, args[0], args[1], args[2], args[3], args[4]),
              c.Expected)
        << c.Why;
  }
  idioms << "iJ";
  Dictionary.SetMergeStringsAZ(idioms);
  EXPECT_EQ(ExpandTranslationPlaceholders("%J", &Dictionary, "~", "~", "~", "~", "~"), "iJ");
  EXPECT_EQ(ExpandTranslationPlaceholders("%A %1", nullptr, "x", "~", "~", "~", "~"), "%A x")
      << "no dictionary, no idioms";
}

TEST_F(TranslationRules, TranslateTextUsesTheGlobalDictionary) {
  ASSERT_EQ(GetGlobalDictionary(), &Dictionary);
  EXPECT_EQ(TranslateText("%1 Dateien kopiert", "5"), "5 files copied");
  EXPECT_EQ(TranslateText("Prozent", "7"), "100%1 7");
  EXPECT_EQ(TranslateText("Netzwerkverbindung (ue)ber '<1>'<<%1", "host"), "Network connection via 'host'");
  EXPECT_EQ(TranslateText("", "a", "b"), "");
  EXPECT_EQ(GetCurrentLanguage(), 2);
  EXPECT_EQ(GetCurrentLanguageName(), "English");
}

TEST(TranslateWithoutDictionary, FramesTheText) {
  ASSERT_EQ(GetGlobalDictionary(), nullptr);
  EXPECT_EQ(GetCurrentLanguage(), -2);
  EXPECT_EQ(GetCurrentLanguageName(), "");
  const QString open(QChar(0x00BB));
  const QString close(QChar(0x00AB));
  EXPECT_EQ(TranslateText("Abbrechen"), open + "Abbrechen" + close);
  EXPECT_EQ(TranslateText("%1 Dateien kopiert", "5"), open + "5 Dateien kopiert" + close);
  EXPECT_EQ(TranslateText("%A %%"), open + "%A %" + close);
  EXPECT_EQ(TranslateText(""), "");
  EXPECT_EQ(TranslateText("", "x"), "");
  TuqDictionary created;
  EXPECT_EQ(GetCurrentLanguage(), -1) << "created, not loaded";
  EXPECT_EQ(TranslateText("Abbrechen"), "Abbrechen") << "an empty dictionary keeps the text";
}

}  // namespace
