// The generic input dialog's parameter record and the lists it points to: a caller fills one
// ZeltInput::TQueryParams, hands it to the dialog and reads the answer back from it.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

#include "Tools/GenericTools.h"
#include "ToolsGui/KTToolsScoped.h"
#include "vcl/Forms.h"
#include "vcl/Graphics.h"

class TCheckListBox;
class TComboBox;
class TCustomIniFile;
class TListBox;
class TStrings;
namespace ZeltIconFactory {
class TZeltIcon;
}
class TfmeCalendarEdit;
class TfmeQVDialogButtons;
class TfmeQVEdit;
class TfmeQVLabel;
class TfmeQVMemo;
class TfmeQVPanel;
class TfmeQVSliderEdit;

namespace ZeltInput {

// Which value control the dialog shows and which fields it reads and writes.
enum class TQueryKind : int32_t {
  Message = 0,
  Text = 1,
  EditCombo = 2,
  ListComboByText = 3,
  ListComboByIndex = 4,
  Memo = 5,
  Choice = 6,
  MultiChoice = 7,
  Color = 8,
  Float = 9,
  Date = 10,
  Login = 11,
};

// Settings of the multi-line text kind.
struct TQueryTextOptions {
  bool FixedFont = false;
  // Kept for the record's layout; the dialog does not read it.
  int32_t Reserved = 500;
  bool ReadOnly = false;
  // Visible lines; the dialog raises it to at least 2 and writes the raised value back.
  int32_t Lines = 10;
  bool WantReturns = true;
  bool WantTabs = false;
  bool WordWrap = true;
  bool CloseOnly = false;
  bool Sizeable = false;
  // Initial size of a sizeable dialog in pixels, applied when above 0.
  int32_t Width = 0;
  int32_t Height = 0;
  // Borrowed; a sizeable dialog's placement is kept there when the section is not empty too.
  TCustomIniFile *PlacementIni = nullptr;
  QString PlacementSection;
};

// The log-in pair. The two labels are translated when the record is made, in the language of that moment.
struct TQueryCredentials {
  TQueryCredentials();
  QString UserName;
  QString Password;
  // Not shown: the user-name edit is labelled by the record's Prompt.
  QString UserNameLabel;
  QString PasswordLabel;
  // Not read by the dialog.
  QChar UserNamePasswordChar;
  QChar PasswordChar = QChar(0x25CF);
};

// One colour entry; clNone (0x1FFFFFFF) stands for no colour.
struct TQueryColorListItem {
  QString Caption;
  TColor Color = clNone;
  // The colour Reset Default returns to; clNone: the entry has no default.
  TColor DefaultColor = clNone;
  bool operator==(const TQueryColorListItem &other) const = default;
};

// The colour entries, stored as copies in insertion order; duplicates are welcome.
class TQueryColorList : public GenericTools::TGenericValueList<TQueryColorListItem> {
 public:
  // Kept for the record's layout; the dialog does not read it.
  int32_t Reserved = 20;
};

class TQueryPickList;

// One row of the choice list. Whoever adds it sets Caption, Selected, IconIndex, Id and Icon first.
struct TQueryPickListItem {
  explicit TQueryPickListItem(TQueryPickList *list = nullptr) : Owner(list), List(list) {}
  TQueryPickList *Owner;
  // Borrowed from the icon library; null draws no icon.
  ZeltIconFactory::TZeltIcon *Icon = nullptr;
  int32_t IconIndex = -1;
  // The list whose IconSize the row is drawn with.
  TQueryPickList *List;
  QString Caption;
  int32_t Id = 0;
  // In: preselected; out after OK: selected.
  bool Selected = false;
};

// The choices; the list owns its items and frees them with itself.
class TQueryPickList : public GenericTools::TGenericList<TQueryPickListItem> {
 public:
  bool MultiSelect = false;
  int32_t IconSize = 0;
  int32_t ItemHeight = 0;
  // Rows shown before the list scrolls; 0 or less becomes 10 when the dialog opens (written back).
  int32_t VisibleRows = 10;
};

struct TQueryCheckListItem {
  QString Caption;
  bool Checked = false;
};

// The entries of the check list; the dialog never writes into it.
class TQueryCheckList : public GenericTools::TGenericList<TQueryCheckListItem> {
 public:
  int32_t VisibleRows = 10;
};

// Everything a caller tells the dialog and gets back from it. Items, PickList and CheckList are
// borrowed and must outlive the dialog; the colour entries belong to the record.
struct TQueryParams {
  TQueryKind Kind = TQueryKind::Message;
  QString Caption;
  QString Message;
  QString Prompt;
  // Design pixels, scaled on the screen.
  int32_t Width = 350;
  QString Value;
  TStrings *Items = nullptr;
  int32_t ItemIndex = -1;
  QChar PasswordChar;
  QString Text;
  TQueryTextOptions TextOptions;
  TQueryPickList *PickList = nullptr;
  TQueryCheckList *CheckList = nullptr;
  TQueryColorList ColorList;
  float FloatValue = 0.0f;
  int32_t FloatDigits = 0;
  float FloatMin = 0.0f;
  float FloatMax = 100.0f;
  float FloatStep = 1.0f;
  double Date = 0.0;
  TQueryCredentials Credentials;
};

}  // namespace ZeltInput

// The generic input dialog: a caller fills a ZeltInput::TQueryParams, calls Execute on a new dialog and
// reads the record back. The record's kind decides which value control shows.
class TfrmQVInputQuery : public TForm {
  Q_OBJECT

 public:
  explicit TfrmQVInputQuery(TComponent *AOwner);

  // Shows the dialog modal for the record and copies the answer into it. True when the user confirmed
  // and the kind has an answer; a choice without pick list or a multi-choice without check list gives
  // false without showing anything.
  bool Execute(ZeltInput::TQueryParams &params);

  TfmeQVPanel *pnlClient = nullptr;
  TfmeQVLabel *lblMessage = nullptr;
  TfmeQVPanel *pnlValue = nullptr;
  TfmeQVEdit *edtValue = nullptr;
  TfmeQVPanel *pnlCombo = nullptr;
  TComboBox *cbxValue = nullptr;
  TfmeQVMemo *memValue = nullptr;
  TfmeQVPanel *pnlChoices = nullptr;
  TListBox *lbxChoices = nullptr;
  TCheckListBox *clbChoices = nullptr;
  TfmeQVSliderEdit *edtFloatValue = nullptr;
  TfmeCalendarEdit *edtDate = nullptr;
  TfmeQVPanel *pnlColorList = nullptr;
  TfmeQVEdit *edtPassword = nullptr;
  TfmeQVDialogButtons *fmeButtons = nullptr;

  void FormShow(TObject *Sender);
  void FormCloseQuery(TObject *Sender, bool &CanClose);
  void pnlComboResize(TObject *Sender);
  void pnlComboPaint(TObject *Sender);
  void lbxChoicesClick(TObject *Sender);
  void lbxChoicesDblClick(TObject *Sender);
  void lbxChoicesDrawItem(TWinControl *Control, int Index, TRect Rect, TOwnerDrawState State);
  void clbChoicesDrawItem(TWinControl *Control, int Index, TRect Rect, TOwnerDrawState State);
  void btnSelectAllClick(TObject *Sender);
  void btnSelectNoneClick(TObject *Sender);
  // Every colour picker of the list that has a default takes it again.
  void btnResetToDefaultClick(TObject *Sender);

 private:
  void SetUpSelectButtons();
  // One colour picker per entry, stacked in the colour list; Reset Default shown when an entry has a default.
  void SetUpColorList(const ZeltInput::TQueryColorList &list);
  // The pickers' colours into the entries: all of them, or none when a component of the list is not a
  // picker or names no entry.
  bool ReadColorList(ZeltInput::TQueryColorList &list) const;
  // Selects (or clears) every row of the visible list, or checks (unchecks) every entry of the check list.
  void SetAllRows(bool value);
  // Stacks the visible value controls and sizes the panels and the form to them.
  void LayOut();
  // Keeps the dialog on the work area of its monitor: the visible list gives up the overflow.
  void FitOnMonitor();
  // Makes the combo's panel high enough that the combo, inside the skin's border, shows its text whole.
  void FitComboHeight();
  // The list box rows' pick-list items, by row.
  std::vector<ZeltInput::TQueryPickListItem *> FRowItems;
  // A memo with the Sizeable option: the user sizes the window.
  bool FSizeable = false;
};

namespace ZeltInput {

// Lets the user choose from the pick list in a dialog with the caption, prompt and message. On OK each
// item's Selected follows its row's selection and the result is true; otherwise the list is unchanged.
bool QueryChoiceList(const QString &caption, const QString &prompt, TQueryPickList *list,
                     const QString &message);

}  // namespace ZeltInput

// Holds one input dialog and destroys it on every way out.
using TScopedInputQueryForm = KTTools::TScopedPointer<TfrmQVInputQuery>;
