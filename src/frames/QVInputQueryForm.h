// The generic input dialog's parameter record and the lists it points to: a caller fills one
// ZeltInput::TQueryParams, hands it to the dialog and reads the answer back from it.
#pragma once

#include <QString>

#include <cstdint>

#include "GenericTools.h"
#include "Graphics.h"

class TCustomIniFile;
class TStrings;
class TZeltIcon;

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
  TZeltIcon *Icon = nullptr;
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
