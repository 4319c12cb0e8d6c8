// The dictionary component: reads the line-based dictionary text, holds the keys of one language in
// ascending order with their translations, the language names and flags, the property list that form
// translators use and the idioms; and the translation rules and the global translate function on it.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include "Dictionary/uqDictionaryText.h"
#include "rtl/Classes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace uqDictionaryTypes {
Q_NAMESPACE

// What a lookup returns for a text that has no translation.
enum TuqUntransModi : uint8_t {
  uqTMUseNative = 0,
  uqTMAllUp = 1,
  uqTMAllLow = 2,
  uqTMUpLow = 3,
  uqTMAddAt = 4,
  uqTMEmpty = 5,
  uqTMTest = 6,
};
Q_ENUM_NS(TuqUntransModi)
}  // namespace uqDictionaryTypes

using uqDictionaryTypes::TuqUntransModi;
using enum uqDictionaryTypes::TuqUntransModi;

class TuqDictionary;
struct TDictionaryRead;

// Shows one of the dictionary's messages ("Bad Dictionary", ...). The start-up installs the program's
// simple message dialog; without one the text goes to the debug output.
using TDictionaryMessageProc = std::function<void(const QString &text)>;
void SetDictionaryMessageProc(TDictionaryMessageProc proc);
void ShowDictionaryMessage(const QString &text);

// Asks the user for a language of a dictionary being loaded (the language picker): names[i] is language
// i + 1, its flag is dictionary.LanguageFlag(i + 1); mode may be changed. Answers 0 for the native texts,
// 1..N for a language, -1 when cancelled. Without a picker a load for "let the user choose" fails.
using TDictionaryLanguagePicker =
    std::function<int(const QStringList &names, const TuqDictionary &dictionary, TuqUntransModi &mode)>;
void SetDictionaryLanguagePicker(TDictionaryLanguagePicker picker);

class TuqDictionary : public TComponent {
  Q_OBJECT
  Q_PROPERTY(QString DictionaryName READ DictionaryName WRITE SetDictionaryName)
  Q_PROPERTY(uqDictionaryTypes::TuqUntransModi Untranslated READ Untranslated WRITE SetUntranslated)
  Q_PROPERTY(QByteArray EmbeddedDic READ EmbeddedDic WRITE SetEmbeddedDic)
  Q_PROPERTY(QStringList MergeStringsAZ READ MergeStringsAZ WRITE SetMergeStringsAZ)

 public:
  // Flag slots 0..100; slot i holds the flag of language i, slot 0 is never used.
  static constexpr int FlagSlotCount = 101;
  static constexpr int MaxIdioms = 26;
  // The translation cell that stands for "same as the source text".
  static const QString SameAsSource;

  explicit TuqDictionary(TComponent *aOwner = nullptr);
  ~TuqDictionary() override;

  QString DictionaryName() const { return DicName; }
  void SetDictionaryName(const QString &value);
  TuqUntransModi Untranslated() const { return TMode; }
  void SetUntranslated(TuqUntransModi value) { TMode = value; }
  QByteArray EmbeddedDic() const { return ResDic; }
  void SetEmbeddedDic(const QByteArray &value) { ResDic = value; }
  QStringList MergeStringsAZ() const { return Idioms; }
  // Copies at most 26 idioms; more show a message and keep the current list.
  void SetMergeStringsAZ(const QStringList &value);

  int32_t Language() const { return Lang; }
  QString LanguageName() const { return LangName; }
  int32_t Size() const { return DicSize; }
  // The loaded property-name list and language names; null until a load got that far.
  const QStringList *TransProp() const { return uqTransProp ? &*uqTransProp : nullptr; }
  const QStringList *LanguageNames() const { return LangNames ? &*LangNames : nullptr; }
  // The flag of a language, or null when it has none (also for numbers outside 1..100).
  const QImage *LanguageFlag(int32_t language) const;
  const QString &Key(int32_t index) const { return uqNativeS.at(static_cast<size_t>(index)); }
  const QString &Translation(int32_t index) const { return uqTranslationS.at(static_cast<size_t>(index)); }

  // _Lang: wanted language (0 = the keys, 1..N, negative = ask the user); AlternateLang: the language
  // whose cell fills an empty cell (0 = the key, negative = none).
  bool InitFromUTF8String(int32_t _Lang, const QByteArray &DStr, int32_t AlternateLang);
  // Whether the last load failed because the text is not a sound dictionary (rather than because the
  // language was not chosen or is not in it).
  bool Damaged() const { return FDamaged; }
  // Loads the program resource of that name; a missing resource raises EResNotFound. A read of the same
  // load started ahead (StartDictionaryResourceReadAhead) is taken instead of reading again.
  bool InitFromResource(int32_t _Lang, const QString &RN, int32_t AlternateLang);
  bool InitEmbedded(int32_t _Lang, int32_t AlternateLang);
  // Loads the external dictionary file; a missing or unreadable file leaves an empty dictionary.
  bool Init(int32_t _Lang, int32_t AlternateLang);

  QString uqTrans(const QString &Native) const;
  void Clear();
  int32_t FindDictionaryKey(const QString &key) const;

 private:
  // Puts a load read apart in place and shows its message; true when the language loaded.
  bool Adopt(TDictionaryRead &&read);
  QString TranslatePiece(const QString &piece) const;
  QString TranslateUntranslated(const QString &text) const;

  TuqUntransModi TMode = uqTMUseNative;
  int32_t DicSize = 0;
  int32_t Lang = -1;
  bool FDamaged = false;
  QString LangName;
  std::vector<QString> uqNativeS;
  std::vector<QString> uqTranslationS;
  QString DicName;
  QByteArray ResDic;
  QStringList Idioms;
  std::optional<QStringList> uqTransProp;
  std::optional<QStringList> LangNames;
  // A flag is decoded from its line when first asked for; the line is emptied then.
  mutable std::array<std::unique_ptr<QImage>, FlagSlotCount> LangFlags;
  mutable std::array<QString, FlagSlotCount> FlagLines;
};

// Reads the program resource and loads one language of it on a thread of its own, for a start-up that brings
// its first window up meanwhile; the next InitFromResource takes it, with what that read showed or raised
// as a read in place would. Nothing starts before the application exists or for a language still to be
// asked for (negative).
void StartDictionaryResourceReadAhead(int32_t _Lang, const QString &RN, int32_t AlternateLang);
// Whether a read ahead was started and no load has taken it yet.
bool DictionaryResourceReadAheadStarted();

// The process-wide dictionary: the first one created, until it is destroyed.
TuqDictionary *GetGlobalDictionary();

// A flag line (three decimal digits per byte) turned into a validated bitmap; nullopt when the line is
// empty, not digits, or not a sound Windows bitmap.
std::optional<QImage> DecodeFlagLine(const QString &line);
// Translation rules: empty text -> empty; no dictionary -> the text between U+00BB and U+00AB.
QString LookupTranslation(const TuqDictionary *dictionary, const QString &text);
// "%%", "%1".."%5" (an argument "~" is not given), the dictionary's idioms "%A"...; dictionary may be null.
QString ExpandTranslationPlaceholders(const QString &text, const TuqDictionary *dictionary, const QString &P1,
                                      const QString &P2, const QString &P3, const QString &P4,
                                      const QString &P5);
// Translates a German base text through the global dictionary and fills in its placeholders.
QString TranslateText(const QString &S, const QString &P1 = QStringLiteral("~"),
                      const QString &P2 = QStringLiteral("~"), const QString &P3 = QStringLiteral("~"),
                      const QString &P4 = QStringLiteral("~"), const QString &P5 = QStringLiteral("~"));
// The global dictionary's language number (-2 without one) and name (empty without one).
int32_t GetCurrentLanguage();
QString GetCurrentLanguageName();
