// The application dictionary: at start-up it decides the program's language (command line, settings,
// registry or the language chooser), loads the built-in dictionary into the global dictionary, fills the
// idioms "%A".."%I" and sets the application title; and it wires translation into the window layer and the
// tool units (form translators, dictionary messages, tool texts, the language picker, Qt's button texts).
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TuqDictionary;
class TZeltDictionary;
namespace ZeltIconFactory {
class TZeltIcon;
}

// The family word that prefixes the file names of the product family's programs.
inline const QString ZeltFamilyWord = QStringLiteral("Zelt");
// The built-in dictionary resource.
inline const QString ZeltDictionaryResource = QStringLiteral("ZELT_CLIENT_SETUP_DICT");
// The product's machine-wide registry key below HKEY_LOCAL_MACHINE.
inline const QString ZeltRegistryKey = QStringLiteral("\\Software\\Tarvenic Devices\\Bramlind");

// One row of the start-up language chooser. Icon is the skin handler's library entry for IconIndex when the
// row was made (null when there is none); it stays valid until the library is loaded again.
struct TLanguageChoiceItem {
  QString Caption;
  bool Selected = false;
  int32_t IconIndex = -1;
  ZeltIconFactory::TZeltIcon *Icon = nullptr;
  int32_t Id = 0;
};
using TLanguageChoiceList = std::vector<TLanguageChoiceItem>;

// Lets the user pick one row of the language list; may change the rows' Selected flags. True on OK,
// false when the user cancelled.
class TLanguageChoiceBackend {
 public:
  virtual ~TLanguageChoiceBackend() = default;
  virtual bool Execute(const QString &caption, TLanguageChoiceList &items) = 0;
};

// The input dialog's choice list, each row with its flag (ChooseLanguageInDialog). Without a display it
// prints the rows on standard error and takes the preselected row (OK).
class TVclLanguageChoiceBackend : public TLanguageChoiceBackend {
 public:
  bool Execute(const QString &caption, TLanguageChoiceList &items) override;
};

// For tests: keeps every request and answers from a queue; each answer selects one row (keeps the
// selection with row -1, clears it with any other negative row) and says OK or Cancel. An empty queue
// answers OK with the selection unchanged.
class TScriptedLanguageChoiceBackend : public TLanguageChoiceBackend {
 public:
  struct TAnswer {
    int Row = -1;
    bool Ok = true;
  };
  struct TRequest {
    QString Caption;
    TLanguageChoiceList Items;
  };
  bool Execute(const QString &caption, TLanguageChoiceList &items) override;
  void QueueAnswer(int row, bool ok) { FAnswers.push_back({row, ok}); }
  const std::vector<TRequest> &Requests() const { return FRequests; }

 private:
  std::vector<TAnswer> FAnswers;
  size_t FNextAnswer = 0;
  std::vector<TRequest> FRequests;
};

// Shows the rows as a single choice of the input dialog: flags and rows 24 design pixels high, every row
// without scrolling. On OK the rows' Selected follow the dialog and the result is true; on Cancel they stay.
bool ChooseLanguageInDialog(const QString &caption, TLanguageChoiceList &items);

// The chooser in use (the window layer's unless set); returns the previous one, not owned. Null restores
// the window layer's.
TLanguageChoiceBackend *SetLanguageChoiceBackend(TLanguageChoiceBackend *backend);
TLanguageChoiceBackend &GetLanguageChoiceBackend();

// The busy window that shows "Load dictionary..." while the dictionary loads. The program binds its
// process-wide busy window at start; a start-up without one is a programming error (KTTools::CallHook).
struct TStartupBusyWindow {
  std::function<void(const QString &text)> Show;
  std::function<void()> Close;
};
void SetStartupBusyWindow(TStartupBusyWindow window);

// The chooser's rows: the eleven languages of the built-in dictionary, German preselected; English shows
// its English name alone, every other language its native name, " - " and the English name.
TLanguageChoiceList MakeStartupLanguageList();
// Appends one row, with the icon of the index from the skin handler's library, and returns it.
TLanguageChoiceItem &AddLanguageItem(TLanguageChoiceList &list, const QString &caption, bool selected,
                                     int32_t iconIndex, int32_t id);

// The "-Lang=" switch of the command line, read once as the start-up reads it.
struct TLanguageSwitch {
  bool Given = false;
  QString Value;  // what follows "-Lang=", as given

  // "X" (in either case) makes the start-up ask for the language.
  bool Asks() const;
  // The value as a number; false when it is none.
  bool Number(int32_t &number) const;
  // The language the start-up takes from the switch when no setting of the program names one: a value that
  // is no number or below 0 is English, a number above 0 is that language; -1 when the start-up asks
  // instead (no switch, "X", 0).
  int32_t LanguageWithoutChoice() const;
};
TLanguageSwitch ReadLanguageSwitch();

// Holds the application dictionary for the whole run; with init set its constructor runs the start-up.
class TZeltDictionary {
 public:
  explicit TZeltDictionary(bool init);
  ~TZeltDictionary();
  TZeltDictionary(const TZeltDictionary &) = delete;
  TZeltDictionary &operator=(const TZeltDictionary &) = delete;

  TuqDictionary *Dictionary() const { return FDictionary.get(); }

 private:
  friend bool InitAppDictionary(TZeltDictionary *holder, const QString &dictionaryName, int32_t language);
  friend void SetApplicationTitle(TZeltDictionary *holder, const QString &title);
  std::unique_ptr<TuqDictionary> FDictionary;
  TZeltDictionary *FSelf = nullptr;
};

// Decides the language, creates and loads the dictionary into the holder and sets the title; true when a
// language was chosen and the built-in dictionary loaded.
bool InitAppDictionary(TZeltDictionary *holder, const QString &dictionaryName, int32_t language);
// Fills the idioms into the title, makes it the application's title, idiom %A and the message box caption.
void SetApplicationTitle(TZeltDictionary *holder, const QString &title);
// The application title of a family program after a successful load (the name as it is for unknown ones).
QString GetFamilyProgramTitle(const QString &programName, const QString &productCaption);

// Wires translation into the rest of the program (done by the start-up; repeated calls do nothing more):
// translators hook the window layer's forms, dictionary messages go to the message box, the tool units'
// shown texts and Qt's dialog button texts go through the global dictionary, and a dictionary load that
// asks the user for a language shows the language picker.
void InstallTranslationHooks();
// Undoes InstallTranslationHooks (when the application dictionary goes).
void RemoveTranslationHooks();
