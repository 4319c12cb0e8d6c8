// The language picker: a small modal window that lists a dictionary's language names with their flags and
// returns the chosen language number. Two tiny hidden buttons let a knowing user choose the native texts
// or a mode for untranslated texts while holding Ctrl.
#pragma once

#include <QStringList>

#include <functional>
#include <vector>

#include "Dictionary/uqDictionary.h"
#include "vcl/Buttons.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

namespace ZeltIconFactory {
class TZeltIcon;
}

// Draws one row of a language list: the flag at x = 4, vertically centred, and the text at x = left + 29,
// vertically centred by the given text height. The row is filled with the canvas's current brush first.
void DrawLanguageRow(TCanvas &canvas, const TRect &rect, const TBitmap *flag, const QString &text,
                     int textHeight);
// The same with a vector icon drawn into a square of iconSize at x = left + 4, vertically centred (nothing
// for no icon), and the text at x = left + iconSize + 5: at 24 the text sits where a bitmap row puts it.
void DrawLanguageRow(TCanvas &canvas, const TRect &rect, ZeltIconFactory::TZeltIcon *icon, int iconSize,
                     const QString &text, int textHeight);
// Where a row's text starts beside an icon of that size.
int LanguageRowTextLeft(int iconSize);

// A white dialog with an owner-drawn list of languages filling it above a bottom panel with OK and Cancel.
// Derived forms set the row drawing and end the construction.
class TLanguageListForm : public TForm {
  Q_OBJECT
 public:
  TLanguageListForm(TComponent *AOwner, int itemHeight);
  // Resizes the form so that the list shows every row without scrolling.
  void FitListToRows();
  // The height and width of a row's text in the form's font.
  int RowTextHeight(const QString &text);
  int RowTextWidth(const QString &text);

  TListBox *LangListBox;
  TPanel *BottomPanel;
  TBitBtn *OKBitBtn;
  TBitBtn *CancelBitBtn;
};

class TfrmuqSelLang : public TLanguageListForm {
  Q_OBJECT
 public:
  explicit TfrmuqSelLang(TComponent *AOwner);

  // Langs: row i is language i + 1; Flags: slot n is the flag of language n (slot 0 unused, missing or
  // null slots have no flag, slots above 100 are not read). Answers 0 for the native texts, 1..N for a
  // language, -1 when cancelled; the caller's mode changes only on OK.
  int Execute(const QStringList &Langs, const std::vector<const TBitmap *> &Flags,
              TuqUntransModi &Untranslated);

  void LangListBoxDrawItem(TWinControl *Control, int Index, TRect Rect, TOwnerDrawState State);
  void NativeSpeedButtonClick(TObject *Sender);
  void SpeedButton1Click(TObject *Sender);

  // Whether Ctrl is held at the moment a click is handled (the keyboard state; tests replace it).
  std::function<bool()> IsCtrlHeld;
  TuqUntransModi Mode() const { return TMode; }

  TSpeedButton *NativeSpeedButton;
  TSpeedButton *SpeedButton1;

 private:
  TuqUntransModi TMode = uqTMUseNative;
  std::vector<const TBitmap *> FlagsBmp;
};

// The picker for dictionary loads that let the user choose (flags converted from the dictionary's).
int PickDictionaryLanguage(const QStringList &names, const TuqDictionary &dictionary, TuqUntransModi &mode);
