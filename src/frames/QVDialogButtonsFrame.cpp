// The dialog button row.
#include "frames/QVDialogButtonsFrame.h"

#include "Dictionary/uqDictionary.h"
#include "frames/QVImagesModule.h"

namespace {

struct TButtonRow {
  const char *Name;
  TAlign Align;
  int Width;
  const char16_t *Caption;
  int ModalResult;
  bool Cancel;
  int ImageIndex;
  bool Visible;
  int TabOrder;
};

// From the right edge inwards, then from the left edge inwards.
constexpr TButtonRow kRows[] = {
    {"btnCancel", alRight, 112, u"Cancel", 2, true, 61, true, 2},
    {"btnClose", alRight, 112, u"Close", 2, true, 61, false, 1},
    {"btnOK", alRight, 112, u"OK", 1, false, 58, true, 0},
    {"btnHelp", alRight, 112, u"Help", 0, false, 0, false, 10},
    {"btnUserA", alRight, 14, u"", 0, false, -1, false, 9},
    {"btnUserB", alRight, 14, u"", 0, false, -1, false, 8},
    {"btnUserC", alRight, 14, u"", 0, false, -1, false, 7},
    {"btnUserD", alRight, 14, u"", 0, false, -1, false, 6},
    {"btnUserE", alRight, 14, u"", 0, false, -1, false, 5},
    {"btnUserF", alRight, 14, u"", 0, false, -1, false, 4},
    {"btnUserG", alRight, 14, u"", 0, false, -1, false, 3},
    {"btnAdd", alLeft, 38, u"", 0, false, 162, false, 11},
    {"btnEdit", alLeft, 38, u"", 0, false, 149, false, 12},
    {"btnDelete", alLeft, 38, u"", 0, false, 267, false, 13},
};

constexpr int kDesignWidth = 741;
constexpr int kHeight = 38;

}  // namespace

TfmeQVDialogButtons::TfmeQVDialogButtons(TComponent *AOwner) : TFrame(AOwner) {
  SetBounds(0, 0, kDesignWidth, kHeight);
  SetTabOrder(0);
  TfmeQVBitBtn **fields[] = {&btnCancel, &btnClose, &btnOK,    &btnHelp,  &btnUserA, &btnUserB, &btnUserC,
                             &btnUserD,  &btnUserE, &btnUserF, &btnUserG, &btnAdd,   &btnEdit,  &btnDelete};
  int right = kDesignWidth, left = 0;
  for (size_t i = 0; i < std::size(kRows); ++i) {
    const TButtonRow &row = kRows[i];
    auto *button = new TfmeQVBitBtn(this);
    *fields[i] = button;
    button->SetName(QLatin1String(row.Name));
    // The stack of each side keeps the order of the current positions.
    if (row.Align == alRight) {
      right -= row.Width;
      button->SetBounds(right, 0, row.Width, kHeight);
    } else {
      button->SetBounds(left, 0, row.Width, kHeight);
      left += row.Width;
    }
    button->SetColor(0x804000);
    button->SetParentColor(false);
    button->SetTabStop(true);
    button->Spacers()->All()->SetColor(0xC8C8C8);
    button->Spacers()->Bottom()->SetVisible(true);
    (row.Align == alRight ? button->Spacers()->Right() : button->Spacers()->Left())->SetVisible(true);
    const QString caption = QString::fromUtf16(row.Caption);
    button->SetButton(caption.isEmpty() ? caption : TranslateText(caption), row.ImageIndex, nullptr,
                      row.ModalResult, false, row.Cancel, taCenter);
    SetButtonImages(button);
    button->SetVisible(row.Visible);
    button->SetAlign(row.Align);
    button->SetParent(this);
    button->SetTabOrder(row.TabOrder);
    button->SetAutoHeight(true);
    if (row.Align == alLeft) button->SetAutoWidth(true);
  }
  btnHelp->OnClick = [this](TObject *sender) { btnHelpClick(sender); };
  SetAutoSize(true);
}

void TfmeQVDialogButtons::AlignControls(TControl *control, TRect &rect) {
  // The align engine stacks by the present positions: every button is first put one pixel further in than
  // the one before it in the row's order.
  TfmeQVBitBtn *const rightButtons[] = {btnCancel, btnClose, btnOK,    btnHelp,  btnUserA, btnUserB,
                                        btnUserC,  btnUserD, btnUserE, btnUserF, btnUserG};
  TfmeQVBitBtn *const leftButtons[] = {btnAdd, btnEdit, btnDelete};
  if (btnDelete) {
    int step = 0;
    for (TfmeQVBitBtn *b : rightButtons) b->SetLeft(rect.Right - b->Width() - step++);
    step = 0;
    for (TfmeQVBitBtn *b : leftButtons) b->SetLeft(rect.Left + step++);
  }
  TFrame::AlignControls(control, rect);
}

void TfmeQVDialogButtons::btnHelpClick(TObject *) {
  TCustomForm *form = GetParentForm();
  if (form && Application && Application->OnHelp) Application->HelpCommand(HELP_CONTEXT, form->HelpContext());
}
