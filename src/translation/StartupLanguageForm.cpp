// The start-up language list dialog.
#include "StartupLanguageForm.h"

#include <algorithm>

#include "QVSkinHandler.h"

namespace {
constexpr int kDesignIconSize = 24;
constexpr int kListWidth = 280;
// Room right of the widest text.
constexpr int kTextMargin = 8;
}  // namespace

TfrmStartupLanguage::TfrmStartupLanguage(TComponent *AOwner) : TLanguageListForm(AOwner, kDesignIconSize) {
  SetName(QStringLiteral("frmStartupLanguage"));
  SetBorderStyle(bsDialog);
  SetClientWidth(kListWidth);
  LangListBox->OnDrawItem = [this](TWinControl *, int index, TRect rect, TOwnerDrawState) {
    TCanvas &canvas = *LangListBox->Canvas();
    const QString text = LangListBox->Items()->Strings(index);
    ZeltIconFactory::TZeltIcon *icon =
        index >= 0 && size_t(index) < FIcons.size() ? FIcons[size_t(index)] : nullptr;
    DrawLanguageRow(canvas, rect, icon, FIconSize, text, canvas.TextHeight(text));
  };
  AfterConstruction();
}

bool TfrmStartupLanguage::Execute(const QString &caption, TLanguageChoiceList &items) {
  SetCaption(caption);
  FIconSize = ScaleValue(kDesignIconSize);
  FIcons.clear();
  LangListBox->Items()->Clear();
  int selected = -1;
  int rowHeight = FIconSize;
  int textWidth = 0;
  for (const TLanguageChoiceItem &item : items) {
    if (selected < 0 && item.Selected) selected = LangListBox->Count();
    LangListBox->Items()->Add(item.Caption);
    FIcons.push_back(item.Icon);
    rowHeight = std::max(rowHeight, RowTextHeight(item.Caption));
    textWidth = std::max(textWidth, RowTextWidth(item.Caption));
  }
  LangListBox->SetItemHeight(rowHeight);
  SetClientWidth(std::max(kListWidth, LanguageRowTextLeft(FIconSize) + textWidth + kTextMargin));
  FitListToRows();
  LangListBox->SetItemIndex(selected);
  // The arrow keys move through the list at once; Enter takes the row (OK is the default button).
  SetActiveControl(LangListBox);
  const bool ok = ShowModal() == mrOk;
  // The icons belong to the library; no row keeps one once the dialog is closed.
  FIcons.clear();
  if (!ok) return false;
  const int chosen = LangListBox->ItemIndex();
  if (chosen >= 0) {
    for (size_t i = 0; i < items.size(); ++i) items[i].Selected = int(i) == chosen;
  }
  return true;
}
