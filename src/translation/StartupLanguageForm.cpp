// The start-up language list dialog.
#include "StartupLanguageForm.h"

namespace {
constexpr int kRowHeight = 24;
constexpr int kListWidth = 280;
}  // namespace

TfrmStartupLanguage::TfrmStartupLanguage(TComponent *AOwner) : TLanguageListForm(AOwner, kRowHeight) {
  SetName(QStringLiteral("frmStartupLanguage"));
  SetBorderStyle(bsDialog);
  SetClientWidth(kListWidth);
  LangListBox->OnDrawItem = [this](TWinControl *, int index, TRect rect, TOwnerDrawState) {
    TCanvas &canvas = *LangListBox->Canvas();
    const QString text = LangListBox->Items()->Strings(index);
    // The flags come from the icon library, which the start-up does not load.
    DrawLanguageRow(canvas, rect, nullptr, text, canvas.TextHeight(text));
  };
  AfterConstruction();
}

bool TfrmStartupLanguage::Execute(const QString &caption, TLanguageChoiceList &items) {
  SetCaption(caption);
  LangListBox->Items()->Clear();
  int selected = -1;
  for (const TLanguageChoiceItem &item : items) {
    if (selected < 0 && item.Selected) selected = LangListBox->Count();
    LangListBox->Items()->Add(item.Caption);
  }
  FitListToRows();
  LangListBox->SetItemIndex(selected);
  if (ShowModal() != mrOk) return false;
  const int chosen = LangListBox->ItemIndex();
  if (chosen >= 0) {
    for (size_t i = 0; i < items.size(); ++i) items[i].Selected = int(i) == chosen;
  }
  return true;
}
