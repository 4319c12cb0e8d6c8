// The skinned edit field: its buttons, sizes, painting, mouse handling and context menu.
#include "frames/QVEditFrame.h"

#include <QCursor>
#include <algorithm>

#include "ToolsGui/GdiTools.h"
#include "frames/QVFieldSkin.h"
#include "frames/QVSkinHandler.h"
#include "icons/ZeltIconFactory.h"
#include "vcl/Clipbrd.h"

namespace {

ZeltIconFactory::TZeltIcon *FindEditIcon(int index) {
  ZeltIconFactory::TZeltIconLibrary *library = SkinHandler ? SkinHandler->GetIconLibrary() : nullptr;
  return library ? library->FindByIndex(index) : nullptr;
}

// The icons of the buttons and of the drop-down arrow.
constexpr int kDiscardIcon = 532, kDropDownIcon = 531, kEllipsisIcon = 530, kModifyIcon = 533,
              kRefreshIcon = 534, kSearchIcon = 538;

}  // namespace

// ---- TQVEditButton ----

TQVEditButton::TQVEditButton(TfmeQVEdit *owner, int iconIndex)
    : FOwner(owner), FIcon(FindEditIcon(iconIndex)) {}

void TQVEditButton::SetEnabled(bool value) {
  if (value == FEnabled) return;
  FEnabled = value;
  if (FOwner) FOwner->Remeasure();
}

void TQVEditButton::SetVisible(bool value) {
  if (value == FVisible) return;
  FVisible = value;
  if (FOwner) FOwner->Remeasure();
}

void TQVEditButton::Assign(const TQVEditButton &source) {
  Bounds = source.Bounds;
  FEnabled = source.FEnabled;
  FVisible = source.FVisible;
  if (FOwner) FOwner->Remeasure();
}

// ---- TQVEditButtons ----

TQVEditButtons::TQVEditButtons(TfmeQVEdit *owner)
    : FDiscard(new TQVEditButton(owner, kDiscardIcon)),
      FDropDown(new TQVEditButton(owner, kDropDownIcon)),
      FEllipsis(new TQVEditButton(owner, kEllipsisIcon)),
      FModify(new TQVEditButton(owner, kModifyIcon)),
      FRefresh(new TQVEditButton(owner, kRefreshIcon)),
      FSearch(new TQVEditButton(owner, kSearchIcon)),
      FList{FDropDown, FEllipsis, FModify, FDiscard, FRefresh, FSearch} {}

TQVEditButtons::~TQVEditButtons() {
  FList.clear();
  for (TQVEditButton *button : {FDiscard, FDropDown, FEllipsis, FModify, FRefresh, FSearch}) delete button;
}

TQVEditButton *TQVEditButtons::Item(int index) const {
  return index >= 0 && index < Count() ? FList[size_t(index)] : nullptr;
}

int TQVEditButtons::VisibleCount() const {
  return int(std::count_if(FList.begin(), FList.end(), [](const TQVEditButton *b) { return b->Visible(); }));
}

void TQVEditButtons::Assign(const TQVEditButtons &source) {
  FDiscard->Assign(*source.FDiscard);
  FDropDown->Assign(*source.FDropDown);
  FEllipsis->Assign(*source.FEllipsis);
  FModify->Assign(*source.FModify);
  FRefresh->Assign(*source.FRefresh);
  FSearch->Assign(*source.FSearch);
}

// ---- TfmeQVEdit ----

TfmeQVEdit::TfmeQVEdit(TComponent *AOwner) : TfmeCustomEdit(AOwner) {
  SetColor(0xFFFFFF);
  FBorders = new TQVFrameBorders(this);
  FButtons = new TQVEditButtons(this);
  FDropDownIcon = FindEditIcon(kDropDownIcon);
  FFiller = new TQVFrameFiller(this);
  FSpacers = new TQVFrameSpacers(this);
  FPrefix = new TQVFramePrefix(this);
  FSuffix = new TQVFrameSuffix(this);
  FOverlay = new TQVFrameOverlay(
      this, [this](QObject *, GenericTools::TBounds &bounds) { bounds = GetOverlayBounds(); });
  FWorkspace = new TQVFrameWorkspace(
      this, [this](QObject *) { return GetContentWidth(); },
      [this](QObject *) { return GetContentHeight(); });
  if (Designing()) return;
  auto command = [this](void (TfmeQVEdit::*handler)(TObject *)) {
    return [this, handler](TObject *sender) { (this->*handler)(sender); };
  };
  FMenu = MakeFieldMenu(this,
                        {command(&TfmeQVEdit::MenuUndoClick), command(&TfmeQVEdit::MenuCutClick),
                         command(&TfmeQVEdit::MenuCopyClick), command(&TfmeQVEdit::MenuPasteClick),
                         command(&TfmeQVEdit::MenuDeleteClick), command(&TfmeQVEdit::MenuSelectAllClick)},
                        [this](TObject *sender) { ContextMenuPopup(sender); });
  if (InnerEdit()) InnerEdit()->SetPopupMenu(FMenu.Menu);
  SetPopupMenu(FMenu.Menu);
}

TfmeQVEdit::~TfmeQVEdit() {
  FHotButton = FPressedButton = nullptr;
  // Measuring stops with the objects it asks.
  TQVFrameBorders *borders = FBorders;
  TQVEditButtons *buttons = FButtons;
  FBorders = nullptr;
  FButtons = nullptr;
  delete borders;
  delete buttons;
  delete FFiller;
  delete FPrefix;
  delete FSpacers;
  delete FSuffix;
  delete FOverlay;
  delete FWorkspace;
  FFiller = nullptr;
  FPrefix = nullptr;
  FSpacers = nullptr;
  FSuffix = nullptr;
  FOverlay = nullptr;
  FWorkspace = nullptr;
}

void TfmeQVEdit::SetBorders(TQVFrameBorders *value) {
  if (value) FBorders->Assign(*value);
}

void TfmeQVEdit::SetButtons(TQVEditButtons *value) {
  if (value) FButtons->Assign(*value);
}

void TfmeQVEdit::SetFiller(TQVFrameFiller *value) {
  if (value) FFiller->Assign(*value);
}

void TfmeQVEdit::SetOverlay(TQVFrameOverlay *value) {
  if (value) FOverlay->Assign(*value);
}

void TfmeQVEdit::SetPrefix(TQVFramePrefix *value) {
  if (value) FPrefix->Assign(*value);
}

void TfmeQVEdit::SetSpacers(TQVFrameSpacers *value) {
  if (value) FSpacers->Assign(*value);
}

void TfmeQVEdit::SetSuffix(TQVFrameSuffix *value) {
  if (value) FSuffix->Assign(*value);
}

void TfmeQVEdit::SetWorkspace(TQVFrameWorkspace *value) {
  if (value) FWorkspace->Assign(*value);
}

void TfmeQVEdit::SetStyle(TQVEditStyle value) {
  if (value == FStyle) return;
  FStyle = value;
  Remeasure();
}

bool TfmeQVEdit::GetShowBorders() const {
  return FBorders && FBorders->HasAllBorders();
}

void TfmeQVEdit::SetShowBorders(bool value) {
  if (FBorders) FBorders->SetAllBorders(value);
}

// ---- Sizes ----

int TfmeQVEdit::GetButtonSize() const {
  const float thickness = SkinHandler ? SkinHandler->GetScaledMetric(smScrollBar) : 17.0f;
  return GenericTools::RoundFloat(thickness);
}

QWidget *TfmeQVEdit::GetEditHandle() const {
  return InnerEdit() && InnerEdit()->HandleAllocated() ? InnerEdit()->Handle() : nullptr;
}

int TfmeQVEdit::TextHeight() {
  TCanvas *canvas = GetCanvas();
  if (!canvas) return 0;
  canvas->SetFont(*Font());
  return GdiTools::GetTextHeight(canvas, QStringLiteral("Yy"));
}

int TfmeQVEdit::GetContentHeight() {
  const int top = TopBorder(), bottom = BottomBorder();
  return std::max(TextHeight() + 3 * bottom + 3 * top, GetButtonSize() + bottom + top) + top + bottom;
}

int TfmeQVEdit::GetContentWidth() {
  return 4 * LeftBorder() + 4 * RightBorder();
}

TQVFieldSkin TfmeQVEdit::Skin() const {
  return TQVFieldSkin{FSpacers, FPrefix, FSuffix, FWorkspace, FBorders};
}

int TfmeQVEdit::GetRequiredHeight() {
  return FSpacers ? FieldRequiredHeight(Skin(), GetContentHeight()) : 0;
}

int TfmeQVEdit::GetMinimumWidth() {
  return FSpacers ? FieldMinimumWidth(Skin(), GetContentWidth()) : 0;
}

void TfmeQVEdit::DoMeasureSize(int &width, int &height) {
  TfmeCustomEdit::DoMeasureSize(width, height);
  if (!FSpacers) return;
  height = GetRequiredHeight();
  width = std::max(width, GetMinimumWidth());
}

bool TfmeQVEdit::CanResize(int &newWidth, int &newHeight) {
  if (FSpacers) {
    newHeight = std::max(newHeight, GetRequiredHeight());
    newWidth = std::max(newWidth, GetMinimumWidth());
  }
  return TfmeCustomEdit::CanResize(newWidth, newHeight);
}

void TfmeQVEdit::ConstrainedResize(int &MinWidth, int &MinHeight, int &MaxWidth, int &MaxHeight) {
  if (FSpacers) {
    MinHeight = GetRequiredHeight();
    MinWidth = GetMinimumWidth();
    MaxHeight = MinHeight;
  }
  TfmeCustomEdit::ConstrainedResize(MinWidth, MinHeight, MaxWidth, MaxHeight);
}

GenericTools::TBounds TfmeQVEdit::GetOverlayBounds() {
  return CalcOverlayBounds(this, FSpacers);
}

// ---- Measuring ----

void TfmeQVEdit::AdjustClientRect(TRect &rect) const {
  if (FSpacers) ShrinkByFieldSkin(Skin(), rect);
}

void TfmeQVEdit::DoMeasureWorkSpace(TRect &rect) {
  if (FSpacers) ShrinkByFieldSkin(Skin(), rect);
  if (FButtons) {
    // Square buttons, one pixel apart, packed from the right end of the workspace.
    const int size = GetButtonSize();
    GenericTools::TBounds b(rect.Right - size, rect.Top, rect.Right, rect.Top + size);
    if (RightBorder()) b.SetLeft(b.GetLeft() - 1);
    if (TopBorder()) b.SetTop(b.GetTop() + 1);
    for (int i = FButtons->Count() - 1; i >= 0; --i) {
      TQVEditButton *button = FButtons->Item(i);
      if (!button->Visible()) continue;
      button->Bounds = b;
      b.SetLeft(b.GetLeft() - (b.GetWidth() + 1));
      rect.Right -= b.GetWidth() + 1;
    }
  }
  TfmeCustomEdit::DoMeasureWorkSpace(rect);
}

void TfmeQVEdit::DoMeasureEditSpace(TRect &rect) {
  if (FStyle == TQVEditStyle::DropDownList) {
    rect = TRect(0, 0, 0, 0);
  } else {
    rect = GetWorkspace();
    if (FBorders) {
      const int half = (GetButtonSize() - TextHeight()) / 2;
      if (FBorders->Left()) rect.Left += 3;
      if (FBorders->Right()) rect.Right -= FButtons && FButtons->VisibleCount() > 0 ? 1 : 3;
      rect.Top += FBorders->Top() ? 3 : half;
      rect.Bottom -= FBorders->Bottom() ? 3 : half;
    }
  }
  TfmeCustomEdit::DoMeasureEditSpace(rect);
}

bool TfmeQVEdit::GetEditVisible() {
  if (FStyle == TQVEditStyle::DropDownList) return false;
  if (!FFiller || !FFiller->Visible() || FFiller->Text().isEmpty()) return true;
  return !GetText().isEmpty() || Focused();
}

// ---- Painting ----

void TfmeQVEdit::DoPaintPre() {
  if (!FSpacers) {
    TfmeCustomEdit::DoPaintPre();
    return;
  }
  PaintFieldSkin(Skin(), ClientRect());
  for (int i = 0; i < FButtons->Count(); ++i) {
    TQVEditButton *button = FButtons->Item(i);
    if (button->Visible()) PaintButton(button);
  }
  TfmeCustomEdit::DoPaintPre();
}

void TfmeQVEdit::PaintButton(TQVEditButton *button) {
  TCanvas *canvas = GetCanvas();
  if (!canvas || !SkinHandler) return;
  const bool hot = IsButtonHot(button), down = IsButtonDown(button);
  const bool enabled = Enabled() && button->Enabled();
  const TRect r = button->Bounds.GetRect();
  SkinHandler->FillRoundRect(canvas, r.Left, r.Top, r.Right, r.Bottom, 2, clQVBtnFace,
                             hot ? clQVBtnHot : clQVAppWorkSpace, false, 255, 255);
  SkinHandler->DrawRoundFrame(canvas, r.Left, r.Top, r.Right, r.Bottom, 2, clQVBtnShadow, 1, 255);
  if (enabled && !(hot && down))
    SkinHandler->DrawRoundGloss(canvas, r.Left, r.Top, r.Right, r.Bottom, 2, 0xFFFFFF, false);
  if (ZeltIconFactory::TZeltIcon *icon = button->Icon()) {
    GenericTools::TBounds iconBounds = button->Bounds;
    iconBounds.Inflate(ScaleValue(-2), ScaleValue(-2));
    if (down) iconBounds.Inflate(ScaleValue(-1), ScaleValue(-1));
    icon->Draw(canvas, iconBounds, false, enabled, false);
  }
}

void TfmeQVEdit::DoPaint() {
  TCanvas *canvas = GetCanvas();
  if (canvas && FStyle == TQVEditStyle::Standard) {
    if (FFiller && !GetEditVisible()) FFiller->Paint(GetEditRect());
  } else if (canvas) {
    TRect r = GetWorkspace();
    r.Inflate(-1, -1);
    if (Focused() && SkinHandler) {
      SkinHandler->FillRoundRect(canvas, r.Left, r.Top, r.Right, r.Bottom, 1, clQVHighlightFrom,
                                 clQVHighlightTo, true, 255, 255);
      SkinHandler->DrawRoundFrame(canvas, r.Left, r.Top, r.Right, r.Bottom, 1, clQVHighlightBorder, 1, 255);
    }
    if (FDropDownIcon) {
      GenericTools::TBounds b;
      b.SetRect(r);
      b.Inflate(ScaleValue(-2), ScaleValue(-2));
      b.SetLeft(b.GetRight() - b.GetHeight());
      b.SetWidth(b.GetHeight());
      FDropDownIcon->Draw(canvas, b, false, Enabled(), false);
      r.Right -= b.GetWidth();
    }
    const QString text = GetText();
    if (!text.isEmpty()) {
      r.Inflate(ScaleValue(-2), 0);
      canvas->SetFont(*Font());
      canvas->Font()->SetColor(Enabled() ? clQVWindowText : clQVBtnShadow);
      canvas->Brush()->SetStyle(bsClear);
      GdiTools::DrawCanvasText(canvas, r, text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
  }
  TfmeCustomEdit::DoPaint();
}

// ---- Buttons and the mouse ----

TQVEditButton *TfmeQVEdit::ButtonAt(int X, int Y) const {
  if (!FButtons) return nullptr;
  for (int i = 0; i < FButtons->Count(); ++i) {
    TQVEditButton *button = FButtons->Item(i);
    if (button->Visible() && button->Bounds.GetRect().Contains(TPoint(X, Y))) return button;
  }
  return nullptr;
}

bool TfmeQVEdit::IsButtonHot(TQVEditButton *button) const {
  return button && button == FHotButton && button->Enabled();
}

bool TfmeQVEdit::IsButtonDown(TQVEditButton *button) const {
  return IsButtonHot(button) && button == FPressedButton;
}

void TfmeQVEdit::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (!Designing()) {
    if (FStyle == TQVEditStyle::DropDownList && !Focused()) SetFocus();
    if (Button == mbLeft) {
      TQVEditButton *button = ButtonAt(X, Y);
      if (button != FPressedButton) {
        FPressedButton = button;
        Redraw();
      }
    }
  }
  TfmeCustomEdit::MouseDown(Button, Shift, X, Y);
}

void TfmeQVEdit::MouseMove(TShiftState Shift, int X, int Y) {
  if (!Designing()) {
    TQVEditButton *button = ButtonAt(X, Y);
    if (button != FHotButton) {
      FHotButton = button;
      Redraw();
    }
  }
  TfmeCustomEdit::MouseMove(Shift, X, Y);
}

void TfmeQVEdit::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (!Designing() && Button == mbLeft) {
    TQVEditButton *pressed = FPressedButton;
    const bool clicked = pressed && Enabled() && pressed->Enabled() && pressed == FHotButton;
    FPressedButton = nullptr;
    Redraw();
    Update();
    if (clicked) {
      if (pressed == FButtons->Discard())
        DoClickDiscard();
      else if (pressed == FButtons->DropDown())
        DoClickDropDown();
      else if (pressed == FButtons->Ellipsis())
        DoClickEllipsis();
      else if (pressed == FButtons->Modify())
        DoClickModify();
      else if (pressed == FButtons->Refresh())
        DoClickRefresh();
      else if (pressed == FButtons->Search())
        DoClickSearch();
    }
  }
  TfmeCustomEdit::MouseUp(Button, Shift, X, Y);
}

void TfmeQVEdit::DoMouseLeave(TMessage &Message) {
  FHotButton = nullptr;
  Redraw();
  TfmeCustomEdit::DoMouseLeave(Message);
}

void TfmeQVEdit::Click() {
  const TPoint p = ScreenToClient(TPoint::FromQt(QCursor::pos()));
  // A click on an in-edit button raises that button's event, not OnClick.
  if (!ButtonAt(p.X, p.Y)) TfmeCustomEdit::Click();
}

void TfmeQVEdit::DoClickDiscard() {
  if (OnClickDiscard) OnClickDiscard(this);
}

void TfmeQVEdit::DoClickDropDown() {
  if (OnClickDropDown) OnClickDropDown(this);
}

void TfmeQVEdit::DoClickEllipsis() {
  if (OnClickEllipsis) OnClickEllipsis(this);
}

void TfmeQVEdit::DoClickModify() {
  if (OnClickModify) OnClickModify(this);
}

void TfmeQVEdit::DoClickRefresh() {
  if (OnClickRefresh) OnClickRefresh(this);
}

void TfmeQVEdit::DoClickSearch() {
  if (OnClickSearch) OnClickSearch(this);
}

// ---- Focus, messages, events ----

// Focus moving into or out of the inner edit changes whether the filler or the edit shows.
void TfmeQVEdit::EditEnter(TObject *Sender) {
  TfmeCustomEdit::EditEnter(Sender);
  MeasureEditSpace();
  Redraw();
}

void TfmeQVEdit::EditExit(TObject *Sender) {
  TfmeCustomEdit::EditExit(Sender);
  MeasureEditSpace();
  Redraw();
}

void TfmeQVEdit::WndProc(TMessage &Message) {
  if (HandleAffixGroupMessages(Message, FPrefix, FSuffix)) return;
  TfmeCustomEdit::WndProc(Message);
}

void TfmeQVEdit::ClearEvents() {
  OnClickDiscard = nullptr;
  OnClickDropDown = nullptr;
  OnClickEllipsis = nullptr;
  OnClickModify = nullptr;
  OnClickRefresh = nullptr;
  OnClickSearch = nullptr;
  TfmeCustomEdit::ClearEvents();
}

// ---- The context menu ----

void TfmeQVEdit::ContextMenuPopup(TObject *) {
  EnableFieldMenu(FMenu, {GetCanUndo(), GetReadOnly(), !GetPasswordChar().isNull(), GetSelLength(),
                          int(GetText().size())});
}

void TfmeQVEdit::MenuUndoClick(TObject *) {
  Undo();
}

void TfmeQVEdit::MenuCutClick(TObject *) {
  CutToClipboard();
}

void TfmeQVEdit::MenuCopyClick(TObject *) {
  CopyToClipboard();
}

void TfmeQVEdit::MenuPasteClick(TObject *) {
  PasteFromClipboard();
}

void TfmeQVEdit::MenuDeleteClick(TObject *) {
  ClearSelection();
}

void TfmeQVEdit::MenuSelectAllClick(TObject *) {
  SelectAll();
}
