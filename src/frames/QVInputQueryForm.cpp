#include "frames/QVInputQueryForm.h"

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

#include "Dictionary/uqDictionary.h"
#include "KTToolsGui/KTToolsForms.h"
#include "frames/CalendarEditFrame.h"
#include "frames/QVColorPickerFrame.h"
#include "frames/QVDialogButtonsFrame.h"
#include "frames/QVEditFrame.h"
#include "frames/QVFieldMenu.h"
#include "frames/QVLabelFrame.h"
#include "frames/QVMemoFrame.h"
#include "frames/QVPanelFrame.h"
#include "frames/QVSkinHandler.h"
#include "frames/QVSliderEditFrame.h"
#include "vcl/CheckLst.h"
#include "vcl/StdCtrls.h"

namespace ZeltInput {

TQueryCredentials::TQueryCredentials()
    : UserNameLabel(TranslateText(QStringLiteral("User Name"))),
      PasswordLabel(TranslateText(QStringLiteral("Passwort"))) {}

}  // namespace ZeltInput

// ---------------------------------------------------------------------------------------------------------
// TfrmQVInputQuery

namespace {

constexpr int kDesignClientWidth = 350;
constexpr int kPanelColor = 0xEAEAEA;
constexpr int kSelectAllImage = 66;
constexpr int kSelectNoneImage = 67;
constexpr int kResetDefaultImage = 523;
constexpr int kMemoDesignHeight = 60;
// The skin's scroll-bar breadth in design pixels.
constexpr int kDesignScrollBarSize = 17;

// A value panel of the stack: no borders, the panel colour, aligned to the top.
TfmeQVPanel *MakeStackPanel(TComponent *owner, TWinControl *parent, const char *name) {
  auto *panel = new TfmeQVPanel(owner);
  panel->SetName(QLatin1String(name));
  panel->SetParent(parent);
  panel->SetAlign(alTop);
  panel->SetShowBorders(false);
  panel->SetColor(TColor(kPanelColor));
  return panel;
}

// What a panel's own edges take of its height.
int FrameHeight(TWinControl *control) {
  TRect rect(0, 0, control->Width(), control->Height());
  control->AdjustClientRect(rect);
  return control->Height() - rect.Height();
}

template <typename T>
T *Placed(T *control, TWinControl *parent, const char *name, int height) {
  control->SetName(QLatin1String(name));
  control->SetParent(parent);
  control->SetAlign(alTop);
  control->SetHeight(height);
  control->SetVisible(false);
  return control;
}

}  // namespace

TfrmQVInputQuery::TfrmQVInputQuery(TComponent *AOwner) : TForm(AOwner) {
  SetName(QStringLiteral("frmQVInputQuery"));
  SetBorderStyle(bsDialog);
  SetColor(0xC8C8C8);
  SetPosition(poScreenCenter);
  Font()->SetName(QStringLiteral("Tahoma"));
  Font()->SetHeight(-11);
  SetClientWidth(kDesignClientWidth);

  pnlClient = MakeStackPanel(this, this, "pnlClient");
  pnlClient->SetShowBorders(true);
  pnlClient->Spacers()->All()->SetVisible(true);
  for (TQVFrameSpacer *indent : {pnlClient->Indents()->Left(), pnlClient->Indents()->Top(),
                                 pnlClient->Indents()->Right(), pnlClient->Indents()->Bottom()}) {
    indent->SetSize(12);
    indent->SetVisible(true);
  }

  lblMessage = new TfmeQVLabel(this);
  lblMessage->SetName(QStringLiteral("lblMessage"));
  lblMessage->SetParent(pnlClient);
  lblMessage->SetAlign(alTop);
  lblMessage->SetShowBorders(false);
  lblMessage->Spacers()->Bottom()->SetColor(TColor(kPanelColor));
  lblMessage->Spacers()->Bottom()->SetSize(12);
  lblMessage->Spacers()->Bottom()->SetVisible(true);

  pnlValue = MakeStackPanel(this, pnlClient, "pnlValue");
  pnlValue->SetTop(1000);
  for (TQVFrameSpacer *indent : {pnlValue->Indents()->Left(), pnlValue->Indents()->Top(),
                                 pnlValue->Indents()->Right(), pnlValue->Indents()->Bottom()}) {
    indent->SetVisible(false);
  }
  pnlValue->Prefix()->SetVisible(true);
  pnlValue->Prefix()->SetGap(6);

  edtValue = Placed(new TfmeQVEdit(this), pnlValue, "edtValue", 21);
  pnlCombo = Placed(MakeStackPanel(this, pnlValue, "pnlCombo"), pnlValue, "pnlCombo", 25);
  pnlCombo->OnResize = [this](TObject *sender) { pnlComboResize(sender); };
  pnlCombo->OnPaint = [this](TObject *sender) { pnlComboPaint(sender); };
  cbxValue = new TComboBox(this);
  cbxValue->SetName(QStringLiteral("cbxValue"));
  cbxValue->SetParent(pnlCombo);
  cbxValue->SetAlign(alClient);
  cbxValue->SetStyle(csDropDownList);
  cbxValue->SetDropDownCount(20);
  memValue = Placed(new TfmeQVMemo(this), pnlValue, "memValue", kMemoDesignHeight);
  pnlChoices = Placed(MakeStackPanel(this, pnlValue, "pnlChoices"), pnlValue, "pnlChoices", 100);
  lbxChoices = new TListBox(this);
  lbxChoices->SetName(QStringLiteral("lbxChoices"));
  lbxChoices->SetParent(pnlChoices);
  lbxChoices->SetAlign(alTop);
  lbxChoices->SetStyle(lbOwnerDrawFixed);
  lbxChoices->SetBorderStyle(bsNone);
  lbxChoices->SetDoubleBuffered(true);
  lbxChoices->SetVisible(false);
  lbxChoices->OnClick = [this](TObject *sender) { lbxChoicesClick(sender); };
  lbxChoices->OnDblClick = [this](TObject *sender) { lbxChoicesDblClick(sender); };
  lbxChoices->OnDrawItem = [this](TWinControl *control, int index, TRect rect, TOwnerDrawState state) {
    lbxChoicesDrawItem(control, index, rect, state);
  };
  clbChoices = new TCheckListBox(this);
  clbChoices->SetName(QStringLiteral("clbChoices"));
  clbChoices->SetParent(pnlChoices);
  clbChoices->SetAlign(alTop);
  clbChoices->SetStyle(lbOwnerDrawFixed);
  clbChoices->SetBorderStyle(bsNone);
  clbChoices->SetVisible(false);
  clbChoices->OnDrawItem = [this](TWinControl *control, int index, TRect rect, TOwnerDrawState state) {
    clbChoicesDrawItem(control, index, rect, state);
  };
  edtFloatValue = Placed(new TfmeQVSliderEdit(this), pnlValue, "edtFloatValue", 21);
  edtDate = Placed(new TfmeCalendarEdit(this), pnlValue, "edtDate", 21);
  edtDate->TodayButton->SetCaption(TranslateText(QStringLiteral("Today")));
  pnlColorList = Placed(MakeStackPanel(this, pnlValue, "pnlColorList"), pnlValue, "pnlColorList", 0);
  edtPassword = Placed(new TfmeQVEdit(this), pnlValue, "edtPassword", 33);
  edtPassword->Spacers()->Top()->SetSize(12);
  edtPassword->Spacers()->Top()->SetVisible(true);
  edtPassword->Prefix()->SetVisible(true);
  edtPassword->Prefix()->SetGap(6);

  fmeButtons = new TfmeQVDialogButtons(this);
  fmeButtons->SetName(QStringLiteral("fmeButtons"));
  fmeButtons->SetParent(this);
  fmeButtons->SetAlign(alTop);
  fmeButtons->SetTop(2000);
  fmeButtons->btnUserG->SetCaption(TranslateText(QStringLiteral("Reset Default")));
  fmeButtons->btnUserG->SetAutoWidth(true);
  fmeButtons->btnUserG->SetImageIndex(kResetDefaultImage);
  for (TQVFrameSpacer *indent :
       {fmeButtons->btnUserG->Indents()->Left(), fmeButtons->btnUserG->Indents()->Right()}) {
    indent->SetSize(12);
    indent->SetVisible(true);
  }

  // The form has no translator: the fields' menus are translated here, as the dialog's own texts are.
  for (TPopupMenu *menu : {edtValue->ContextMenu(), edtPassword->ContextMenu(), memValue->ContextMenu()})
    TranslateFieldMenu(menu);

  OnShow = [this](TObject *sender) { FormShow(sender); };
  OnCloseQuery = [this](TObject *sender, bool &canClose) { FormCloseQuery(sender, canClose); };
  AfterConstruction();
}

void TfrmQVInputQuery::SetUpSelectButtons() {
  struct TSelectButton {
    TfmeQVBitBtn *Button;
    const char16_t *Hint;
    int Image;
    void (TfrmQVInputQuery::*Handler)(TObject *);
  };
  const TSelectButton buttons[] = {
      {fmeButtons->btnAdd, u"Select All", kSelectAllImage, &TfrmQVInputQuery::btnSelectAllClick},
      {fmeButtons->btnEdit, u"Select None", kSelectNoneImage, &TfrmQVInputQuery::btnSelectNoneClick},
  };
  for (const TSelectButton &b : buttons) {
    b.Button->SetHint(TranslateText(QString::fromUtf16(b.Hint)));
    b.Button->SetShowHint(true);
    b.Button->SetImageIndex(b.Image);
    b.Button->SetVisible(true);
    b.Button->OnClick = [this, handler = b.Handler](TObject *sender) { (this->*handler)(sender); };
  }
}

bool TfrmQVInputQuery::Execute(ZeltInput::TQueryParams &params) {
  using ZeltInput::TQueryKind;
  const TQueryKind kind = params.Kind;
  if (kind == TQueryKind::Choice && !params.PickList) return false;
  if (kind == TQueryKind::MultiChoice && !params.CheckList) return false;

  // The windows from the form down, before sizing the controls asks for any of them: a control that made
  // its own window first made its parents' windows a second time, and the message stayed in the first.
  Handle();
  SetCaption(params.Caption);
  SetClientWidth(ScaleValue(params.Width));
  pnlValue->Prefix()->SetCaption(params.Prompt);
  pnlValue->Prefix()->SetVisible(!params.Prompt.isEmpty());

  edtValue->SetVisible(kind == TQueryKind::Text || kind == TQueryKind::Login);
  pnlCombo->SetVisible(kind == TQueryKind::EditCombo || kind == TQueryKind::ListComboByText ||
                       kind == TQueryKind::ListComboByIndex);
  memValue->SetVisible(kind == TQueryKind::Memo);
  pnlChoices->SetVisible(kind == TQueryKind::Choice || kind == TQueryKind::MultiChoice);
  lbxChoices->SetVisible(kind == TQueryKind::Choice);
  clbChoices->SetVisible(kind == TQueryKind::MultiChoice);
  pnlColorList->SetVisible(kind == TQueryKind::Color);
  edtFloatValue->SetVisible(kind == TQueryKind::Float);
  edtDate->SetVisible(kind == TQueryKind::Date);
  edtPassword->SetVisible(kind == TQueryKind::Login);

  edtValue->SetText(params.Value);
  edtValue->SetPasswordChar(params.PasswordChar);
  cbxValue->SetStyle(kind == TQueryKind::EditCombo ? csDropDown : csDropDownList);
  edtPassword->SetText(params.Credentials.Password);
  edtPassword->SetPasswordChar(params.Credentials.PasswordChar);
  edtPassword->Prefix()->SetCaption(params.Credentials.PasswordLabel);

  lblMessage->SetVisible(!params.Message.isEmpty());
  lblMessage->SetCaption(params.Message);
  // Measures itself again for the new caption.
  lblMessage->SetHeight(lblMessage->Height() + 1);
  if (params.Items) cbxValue->Items()->Assign(*params.Items);

  switch (kind) {
    case TQueryKind::EditCombo:
      cbxValue->SetText(params.Value);
      break;
    case TQueryKind::ListComboByText:
      cbxValue->SetItemIndex(cbxValue->Items()->IndexOf(params.Value));
      break;
    case TQueryKind::ListComboByIndex:
      params.ItemIndex = std::clamp(params.ItemIndex, -1, cbxValue->Items()->Count() - 1);
      cbxValue->SetItemIndex(params.ItemIndex);
      break;
    case TQueryKind::Memo: {
      const ZeltInput::TQueryTextOptions &options = params.TextOptions;
      memValue->Lines()->SetText(params.Text);
      memValue->SetReadOnly(options.ReadOnly);
      memValue->SetWantReturns(options.WantReturns);
      memValue->SetWantTabs(options.WantTabs);
      memValue->SetWordWrap(options.WordWrap);
      memValue->SetScrollBars(options.WordWrap ? ssVertical : ssBoth);
      if (options.FixedFont) {
        memValue->Font()->SetName(QStringLiteral("Courier New"));
        memValue->Font()->SetHeight(ScaleValue(-13));
      }
      params.TextOptions.Lines = std::max(2, options.Lines);
      TBitmap measure;
      measure.Canvas()->Font()->Assign(*memValue->Font());
      int height = measure.Canvas()->TextHeight(QStringLiteral("Yy")) * params.TextOptions.Lines + 8;
      if (!options.WordWrap) height += ScaleValue(kDesignScrollBarSize);
      memValue->SetHeight(height);
      if (options.CloseOnly) {
        fmeButtons->btnOK->SetVisible(false);
        fmeButtons->btnCancel->SetVisible(false);
        fmeButtons->btnClose->SetVisible(true);
      }
      FSizeable = options.Sizeable;
      break;
    }
    case TQueryKind::Choice: {
      ZeltInput::TQueryPickList &list = *params.PickList;
      if (list.MultiSelect) SetUpSelectButtons();
      const int itemHeight =
          std::max(list.ItemHeight, SkinHandler ? SkinHandler->GetListBoxItemHeight(lbxChoices, list.IconSize)
                                                : list.IconSize);
      lbxChoices->SetItemHeight(itemHeight);
      lbxChoices->SetMultiSelect(list.MultiSelect);
      if (list.VisibleRows <= 0) list.VisibleRows = 10;
      lbxChoices->SetHeight(itemHeight * std::min(list.GetCount(), list.VisibleRows));
      FRowItems.clear();
      {
        KTTools::TScopedStringsUpdate update(lbxChoices->Items());
        lbxChoices->Items()->Clear();
        for (int i = 0; i < list.GetCount(); ++i) {
          ZeltInput::TQueryPickListItem *item = list.GetItem(i);
          FRowItems.push_back(item);
          lbxChoices->Items()->Add(item ? item->Caption : QString());
        }
      }
      for (int i = 0; i < list.GetCount(); ++i) {
        if (FRowItems[size_t(i)] && FRowItems[size_t(i)]->Selected) lbxChoices->SetSelected(i, true);
      }
      lbxChoicesClick(lbxChoices);
      break;
    }
    case TQueryKind::MultiChoice: {
      ZeltInput::TQueryCheckList &list = *params.CheckList;
      SetUpSelectButtons();
      if (SkinHandler) SkinHandler->ApplyListItemHeight(clbChoices);
      const int rows = list.VisibleRows > 0 ? std::min(list.GetCount(), list.VisibleRows) : list.GetCount();
      clbChoices->SetHeight(clbChoices->ItemHeight() * rows);
      clbChoices->Items()->Clear();
      for (int i = 0; i < list.GetCount(); ++i) {
        const ZeltInput::TQueryCheckListItem *item = list.GetItem(i);
        clbChoices->Items()->Add(item ? item->Caption : QString());
        clbChoices->SetChecked(i, item && item->Checked);
      }
      break;
    }
    case TQueryKind::Color:
      SetUpColorList(params.ColorList);
      break;
    case TQueryKind::Float:
      edtFloatValue->SetDigits(params.FloatDigits);
      edtFloatValue->SetMin(params.FloatMin);
      edtFloatValue->SetMax(params.FloatMax);
      edtFloatValue->SetStep(params.FloatStep);
      edtFloatValue->SetPosition(params.FloatValue);
      break;
    case TQueryKind::Date:
      edtDate->SetDate(params.Date);
      edtDate->SetShowSpinButtons(true);
      edtDate->SetShowTodayButton(true);
      edtDate->DropDownAlignment = 0;  // the calendar opens under the edit's left edge
      edtDate->SetFlatBorder(true);
      edtDate->SetBorderColor(clQVBtnShadow);
      break;
    default:
      break;
  }

  LayOut();
  const ZeltInput::TQueryTextOptions &options = params.TextOptions;
  const bool keepsPlacement = FSizeable && options.PlacementIni && !options.PlacementSection.isEmpty();
  if (FSizeable) {
    // A window the user sizes, the memo filling it above the buttons.
    SetBorderStyle(bsSizeable);
    SetBorderIcons(biSystemMenu);
    fmeButtons->SetAlign(alBottom);
    pnlClient->SetAlign(alClient);
    pnlValue->SetAlign(alClient);
    memValue->SetAlign(alClient);
    if (options.Width > 0) SetWidth(options.Width);
    if (options.Height > 0) SetHeight(options.Height);
    if (keepsPlacement) {
      SetPosition(poDefaultPosOnly);
      KTTools::RestoreFormPlacement(this, options.PlacementIni, false, options.PlacementSection, Width(),
                                    Height());
    }
  }
  if (ShowModal() != mrOk) {
    if (keepsPlacement) KTTools::SaveFormPlacement(this, options.PlacementIni, options.PlacementSection);
    return false;
  }

  switch (kind) {
    case TQueryKind::Text:
      params.Value = edtValue->GetText();
      return true;
    case TQueryKind::EditCombo:
      params.Value = cbxValue->Text();
      return true;
    case TQueryKind::ListComboByText: {
      const int index = cbxValue->ItemIndex();
      params.Value = index >= 0 ? cbxValue->Items()->Strings(index) : QString();
      return true;
    }
    case TQueryKind::ListComboByIndex:
      params.ItemIndex = cbxValue->ItemIndex();
      return true;
    case TQueryKind::Memo:
      if (!params.TextOptions.ReadOnly) params.Text = memValue->Lines()->Text();
      if (keepsPlacement) KTTools::SaveFormPlacement(this, options.PlacementIni, options.PlacementSection);
      return true;
    case TQueryKind::Choice:
      for (int i = 0; i < lbxChoices->Count() && size_t(i) < FRowItems.size(); ++i) {
        if (FRowItems[size_t(i)]) FRowItems[size_t(i)]->Selected = lbxChoices->Selected(i);
      }
      return true;
    case TQueryKind::MultiChoice:
      for (int i = 0; i < params.CheckList->GetCount() && i < clbChoices->Count(); ++i) {
        if (ZeltInput::TQueryCheckListItem *item = params.CheckList->GetItem(i))
          item->Checked = clbChoices->Checked(i);
      }
      return true;
    case TQueryKind::Color:
      return ReadColorList(params.ColorList);
    case TQueryKind::Float:
      params.FloatValue = edtFloatValue->Position();
      return true;
    case TQueryKind::Date:
      params.Date = edtDate->Date();
      return true;
    case TQueryKind::Login:
      params.Credentials.UserName = edtValue->GetText();
      params.Credentials.Password = edtPassword->GetText();
      return true;
    default:
      return false;
  }
}

void TfrmQVInputQuery::SetUpColorList(const ZeltInput::TQueryColorList &list) {
  int height = 0;
  int bottom = 0;
  bool anyDefault = false;
  const int count = list.GetCount();
  for (int i = 0; i < count; ++i) {
    const ZeltInput::TQueryColorListItem entry = list.GetValues(i);
    auto *picker = new TfmeQVColorPicker(pnlColorList);
    // At the bottom of the stack: below the last one before it joins the list.
    picker->SetAlign(alTop);
    picker->SetTop(bottom);
    picker->SetParent(pnlColorList);
    picker->SetShowCheckBox(false);
    picker->SetChecked(true);
    picker->SetEnabled(true);
    TQVFramePrefix *prefix = picker->Prefix();
    prefix->SetVisible(true);
    prefix->SetGap(12);
    prefix->SetBold(false);
    prefix->SetGroupIndex(1);
    prefix->SetPosition(TQVFramePrefixPosition::Left);
    prefix->SetCaption(entry.Caption);
    picker->SetPickedColor(entry.Color);
    // Reset Default finds the entry's default here.
    picker->SetColor(entry.DefaultColor);
    picker->SetTag(i);
    picker->Spacers()->Bottom()->SetVisible(i < count - 1);
    height += picker->Height();
    bottom = picker->Top() + picker->Height();
    anyDefault = anyDefault || entry.DefaultColor != clNone;
  }
  pnlColorList->SetHeight(height + FrameHeight(pnlColorList));
  if (anyDefault) {
    TfmeQVDialogButtons &buttons = *fmeButtons;
    buttons.btnUserG->SetVisible(true);
    buttons.btnUserG->OnClick = [this](TObject *sender) { btnResetToDefaultClick(sender); };
    const int needed = 2 * buttons.btnOK->Spacers()->Right()->Size() + buttons.btnUserG->Width() +
                       buttons.btnOK->Width() + buttons.btnCancel->Width();
    if (Width() < needed) SetWidth(needed);
  }
  SetActiveControl(fmeButtons->btnOK);
}

bool TfrmQVInputQuery::ReadColorList(ZeltInput::TQueryColorList &list) const {
  // Every entry is checked before any is written: the record is changed completely or not at all.
  const int count = list.GetCount();
  std::vector<std::pair<int, TColor>> picked;
  for (int i = 0; i < count; ++i) {
    auto *picker = i < pnlColorList->ComponentCount()
                       ? dynamic_cast<TfmeQVColorPicker *>(pnlColorList->Components(i))
                       : nullptr;
    if (!picker || picker->Tag() < 0 || picker->Tag() >= count) return false;
    picked.emplace_back(int(picker->Tag()), picker->PickedColor());
  }
  for (const auto &[index, color] : picked) list.GetItem(index)->Color = color;
  return true;
}

void TfrmQVInputQuery::btnResetToDefaultClick(TObject *) {
  for (int i = 0; i < pnlColorList->ComponentCount(); ++i) {
    auto *picker = dynamic_cast<TfmeQVColorPicker *>(pnlColorList->Components(i));
    if (picker && picker->Color() != clNone) picker->SetPickedColor(picker->Color());
  }
}

void TfrmQVInputQuery::LayOut() {
  // The stack from the top: message, then the value panel with the visible value controls.
  int valueHeight = 0;
  for (TControl *control : std::initializer_list<TControl *>{
           edtValue, pnlCombo, memValue, pnlChoices, edtFloatValue, edtDate, pnlColorList, edtPassword}) {
    if (control == pnlChoices) {
      const int listHeight = lbxChoices->Visible()   ? lbxChoices->Height()
                             : clbChoices->Visible() ? clbChoices->Height()
                                                     : 0;
      pnlChoices->SetHeight(listHeight + FrameHeight(pnlChoices));
    }
    // Stacked in this order whichever was shown last.
    control->SetTop(valueHeight);
    if (control->Visible()) valueHeight += control->Height();
  }
  pnlValue->Realign();
  pnlValue->SetHeight(valueHeight + FrameHeight(pnlValue));
  int clientHeight = pnlValue->Height() + FrameHeight(pnlClient);
  if (lblMessage->Visible()) clientHeight += lblMessage->Height();
  pnlClient->SetHeight(clientHeight);
  fmeButtons->SetTop(pnlClient->Top() + clientHeight);
  SetClientHeight(clientHeight + fmeButtons->Height());
}

void TfrmQVInputQuery::FormShow(TObject *) {
  fmeButtons->btnOK->SetDefault(true);
  FitComboHeight();
  FitOnMonitor();
  pnlComboResize(pnlCombo);
}

void TfrmQVInputQuery::FitComboHeight() {
  if (!pnlCombo->Visible() || !cbxValue->HandleAllocated()) return;
  // The skin's border takes 2 pixels of the combo on every side (its window region); what is left is as high
  // as the style needs for the combo's font, so that the descenders are not cut.
  const int needed = cbxValue->Handle()->sizeHint().height() + 2 * 2 + FrameHeight(pnlCombo);
  if (pnlCombo->Height() >= needed) return;
  pnlCombo->SetHeight(needed);
  LayOut();
}

void TfrmQVInputQuery::FitOnMonitor() {
  if (FSizeable) return;
  TMonitor *monitor = Monitor();
  if (!monitor) return;
  const TRect work = monitor->WorkareaRect();
  const int overflow = Height() - work.Height();
  if (overflow <= 0) return;
  // The list gives up the overflow, the memo when there is no list; neither ever below nothing.
  TControl *shrink = lbxChoices->Visible()   ? static_cast<TControl *>(lbxChoices)
                     : clbChoices->Visible() ? static_cast<TControl *>(clbChoices)
                     : memValue->Visible()   ? static_cast<TControl *>(memValue)
                                             : nullptr;
  if (shrink) {
    shrink->SetHeight(std::max(0, shrink->Height() - overflow));
    LayOut();
  }
  // Placed here instead of centred on the whole monitor.
  SetPosition(poDesigned);
  const int left = std::clamp(Left(), work.Left, std::max(work.Left, work.Right - Width()));
  const int top = std::clamp(Top(), work.Top, std::max(work.Top, work.Bottom - Height()));
  SetBounds(left, top, Width(), Height());
}

void TfrmQVInputQuery::FormCloseQuery(TObject *, bool &CanClose) {
  // Frames that take over their text on losing the focus have done so before the values are read.
  if (ModalResult() == mrOk && fmeButtons->btnOK->CanFocus()) fmeButtons->btnOK->SetFocus();
  CanClose = true;
}

void TfrmQVInputQuery::pnlComboResize(TObject *) {
  if (SkinHandler) SkinHandler->SetInsetWindowRegion(cbxValue);
  pnlCombo->Invalidate();
}

void TfrmQVInputQuery::pnlComboPaint(TObject *) {
  if (SkinHandler) SkinHandler->DrawControlBorder(pnlCombo->GetCanvas(), cbxValue, false, 0, false, 0, 0);
}

void TfrmQVInputQuery::lbxChoicesClick(TObject *) {
  fmeButtons->btnOK->SetEnabled(lbxChoices->SelCount() > 0);
}

void TfrmQVInputQuery::lbxChoicesDblClick(TObject *) {
  if (fmeButtons->btnOK->Enabled() && lbxChoices->SelCount() > 0) SetModalResult(mrOk);
}

void TfrmQVInputQuery::lbxChoicesDrawItem(TWinControl *, int Index, TRect Rect, TOwnerDrawState State) {
  ZeltInput::TQueryPickListItem *item =
      Index >= 0 && size_t(Index) < FRowItems.size() ? FRowItems[size_t(Index)] : nullptr;
  ZeltIconFactory::TZeltIcon *icon = item ? item->Icon : nullptr;
  const int iconSize = item && item->List ? item->List->IconSize : 0;
  if (SkinHandler) {
    SkinHandler->DrawListBoxItem(lbxChoices, Index, Rect, State, icon, iconSize);
  } else {
    // Plain rows with the text where the skin puts it, right of the icon strip.
    lbxChoices->Canvas()->FillRect(Rect);
    const int textLeft = Rect.Left + (iconSize >= 1 ? iconSize + 2 * ScaleValue(3) : 0) + ScaleValue(3);
    lbxChoices->Canvas()->TextOut(textLeft, Rect.Top, lbxChoices->Items()->Strings(Index));
  }
}

void TfrmQVInputQuery::clbChoicesDrawItem(TWinControl *Control, int Index, TRect Rect,
                                          TOwnerDrawState State) {
  if (SkinHandler) SkinHandler->DrawListItem(Control, Index, Rect, State, false);
}

void TfrmQVInputQuery::btnSelectAllClick(TObject *) {
  SetAllRows(true);
}

void TfrmQVInputQuery::btnSelectNoneClick(TObject *) {
  SetAllRows(false);
}

void TfrmQVInputQuery::SetAllRows(bool value) {
  if (lbxChoices->Visible()) {
    {
      KTTools::TScopedStringsUpdate update(lbxChoices->Items());
      for (int i = 0; i < lbxChoices->Count(); ++i) lbxChoices->SetSelected(i, value);
    }
    lbxChoicesClick(lbxChoices);
  } else if (clbChoices->Visible()) {
    for (int i = 0; i < clbChoices->Count(); ++i) clbChoices->SetChecked(i, value);
  }
}

namespace ZeltInput {

bool QueryChoiceList(const QString &caption, const QString &prompt, TQueryPickList *list,
                     const QString &message) {
  TQueryParams params;
  params.Kind = TQueryKind::Choice;
  params.Caption = caption;
  params.Prompt = prompt;
  params.Message = message;
  params.PickList = list;
  TScopedInputQueryForm form(new TfrmQVInputQuery(nullptr));
  // Execute writes the rows' selection into the pick list on OK only.
  return form->Execute(params);
}

}  // namespace ZeltInput
