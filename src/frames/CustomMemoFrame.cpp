#include "frames/CustomMemoFrame.h"

#include <QRegion>

#include <algorithm>
#include <cmath>

#include "ToolsGui/GdiTools.h"

namespace {
// Posted by the memo's window hook: the memo handles keys, the wheel and drags after the hook has seen
// them, so the bars follow once that is done.
constexpr UINT kUpdateScrollBarsMessage = WM_APP + 20;

bool ShowsHorizontal(TScrollStyle style) {
  return style == ssHorizontal || style == ssBoth;
}
bool ShowsVertical(TScrollStyle style) {
  return style == ssVertical || style == ssBoth;
}
}  // namespace

TfmeCustomMemo::TfmeCustomMemo(TComponent *AOwner) : TfmeCustomControl(AOwner) {
  SetHeight(121);
  SetColor(clWindow);
  SetParentColor(false);
  FInnerEdit = new TMemo(nullptr);
  FInnerEdit->SetParent(this);
  FInnerEdit->SetVisible(false);
  FInnerEdit->SetBorderStyle(bsNone);
  FInnerEdit->SetScrollBars(ssNone);
  FInnerEdit->SetText(QString());
  FInnerEdit->SetParentColor(true);
  FInnerEdit->SetDoubleBuffered(true);
  FInnerEdit->SetParentFont(true);
  FInnerEdit->SetCursor(crDefault);
  FInnerEdit->OnChange = [this](TObject *) {
    UpdateScrollBars();
    Change();
  };
  FInnerEdit->OnClick = [this](TObject *) { Click(); };
  FInnerEdit->OnDblClick = [this](TObject *) { DblClick(); };
  FInnerEdit->OnEnter = [this](TObject *) { TfmeCustomControl::DoEnter(); };
  FInnerEdit->OnExit = [this](TObject *) { TfmeCustomControl::DoExit(); };
  FInnerEdit->OnKeyDown = [this](TObject *, WORD &Key, TShiftState Shift) { KeyDown(Key, Shift); };
  FInnerEdit->OnKeyPress = [this](TObject *, QChar &Key) { KeyPress(Key); };
  FInnerEdit->OnKeyUp = [this](TObject *, WORD &Key, TShiftState Shift) { KeyUp(Key, Shift); };
  FInnerEdit->OnMouseDown = [this](TObject *, TMouseButton Button, TShiftState Shift, int X, int Y) {
    MouseDown(Button, Shift, X, Y);
  };
  FInnerEdit->OnMouseMove = [this](TObject *, TShiftState Shift, int X, int Y) { MouseMove(Shift, X, Y); };
  FInnerEdit->OnMouseUp = [this](TObject *, TMouseButton Button, TShiftState Shift, int X, int Y) {
    MouseUp(Button, Shift, X, Y);
  };
  FSavedMemoWindowProc = FInnerEdit->WindowProc;
  FInnerEdit->WindowProc = [this](TMessage &Message) { MemoWindowProc(Message); };
}

TfmeCustomMemo::~TfmeCustomMemo() {
  SetHorzScrollBar(nullptr);
  SetVertScrollBar(nullptr);
  TMemo *memo = FInnerEdit;
  FInnerEdit = nullptr;
  memo->WindowProc = FSavedMemoWindowProc;
  memo->OnChange = nullptr;
  delete memo;
}

void TfmeCustomMemo::MemoWindowProc(TMessage &Message) {
  FSavedMemoWindowProc(Message);
  if (Message.Msg == WM_KEYDOWN || Message.Msg == WM_MOUSEWHEEL ||
      (Message.Msg == WM_MOUSEMOVE && (Message.WParam & MK_LBUTTON)))
    PostMessage(kUpdateScrollBarsMessage);
}

void TfmeCustomMemo::WndProc(TMessage &Message) {
  if (Message.Msg == kUpdateScrollBarsMessage) {
    UpdateScrollBars();
    return;
  }
  TfmeCustomControl::WndProc(Message);
}

// ---- Forwarded properties ----

TAlignment TfmeCustomMemo::Alignment() const {
  return FInnerEdit ? FInnerEdit->Alignment() : FAlignment;
}
void TfmeCustomMemo::SetAlignment(TAlignment value) {
  FAlignment = value;
  if (FInnerEdit) FInnerEdit->SetAlignment(value);
}
TBevelEdges TfmeCustomMemo::BevelEdges() const {
  return FInnerEdit ? FInnerEdit->BevelEdges() : FBevelEdges;
}
void TfmeCustomMemo::SetBevelEdges(TBevelEdges value) {
  FBevelEdges = value;
  if (FInnerEdit) FInnerEdit->SetBevelEdges(value);
}
TBevelCut TfmeCustomMemo::BevelInner() const {
  return FInnerEdit ? FInnerEdit->BevelInner() : FBevelInner;
}
void TfmeCustomMemo::SetBevelInner(TBevelCut value) {
  FBevelInner = value;
  if (FInnerEdit) FInnerEdit->SetBevelInner(value);
}
TBevelCut TfmeCustomMemo::BevelOuter() const {
  return FInnerEdit ? FInnerEdit->BevelOuter() : FBevelOuter;
}
void TfmeCustomMemo::SetBevelOuter(TBevelCut value) {
  FBevelOuter = value;
  if (FInnerEdit) FInnerEdit->SetBevelOuter(value);
}
bool TfmeCustomMemo::HideSelection() const {
  return FInnerEdit ? FInnerEdit->HideSelection() : FHideSelection;
}
void TfmeCustomMemo::SetHideSelection(bool value) {
  FHideSelection = value;
  if (FInnerEdit) FInnerEdit->SetHideSelection(value);
}
int TfmeCustomMemo::MaxLength() const {
  return FInnerEdit ? FInnerEdit->MaxLength() : FMaxLength;
}
void TfmeCustomMemo::SetMaxLength(int value) {
  FMaxLength = value;
  if (FInnerEdit) FInnerEdit->SetMaxLength(value);
}
TStrings *TfmeCustomMemo::Lines() const {
  return FInnerEdit ? FInnerEdit->Lines() : nullptr;
}
void TfmeCustomMemo::SetLines(TStrings *value) {
  if (FInnerEdit && value) FInnerEdit->Lines()->Assign(*value);
}
bool TfmeCustomMemo::ReadOnly() const {
  return FInnerEdit ? FInnerEdit->ReadOnly() : FReadOnly;
}
void TfmeCustomMemo::SetReadOnly(bool value) {
  FReadOnly = value;
  if (FInnerEdit) FInnerEdit->SetReadOnly(value);
}
TScrollStyle TfmeCustomMemo::ScrollBars() const {
  return FInnerEdit ? FInnerEdit->ScrollBars() : FScrollBars;
}
void TfmeCustomMemo::SetScrollBars(TScrollStyle value) {
  FScrollBars = value;
  if (FInnerEdit) FInnerEdit->SetScrollBars(value);
  Remeasure();
}
bool TfmeCustomMemo::WantReturns() const {
  return FInnerEdit ? FInnerEdit->WantReturns() : FWantReturns;
}
void TfmeCustomMemo::SetWantReturns(bool value) {
  FWantReturns = value;
  if (FInnerEdit) FInnerEdit->SetWantReturns(value);
}
bool TfmeCustomMemo::WantTabs() const {
  return FInnerEdit ? FInnerEdit->WantTabs() : FWantTabs;
}
void TfmeCustomMemo::SetWantTabs(bool value) {
  FWantTabs = value;
  if (FInnerEdit) FInnerEdit->SetWantTabs(value);
}
bool TfmeCustomMemo::WordWrap() const {
  return FInnerEdit ? FInnerEdit->WordWrap() : FWordWrap;
}
void TfmeCustomMemo::SetWordWrap(bool value) {
  FWordWrap = value;
  if (FInnerEdit) FInnerEdit->SetWordWrap(value);
  UpdateScrollBars();
}

bool TfmeCustomMemo::GetCanUndo() const {
  return FInnerEdit && FInnerEdit->CanUndo();
}
void TfmeCustomMemo::Undo() {
  if (FInnerEdit) FInnerEdit->Undo();
}
int TfmeCustomMemo::GetSelLength() const {
  return FInnerEdit ? FInnerEdit->SelLength() : 0;
}
void TfmeCustomMemo::ClearSelection() {
  if (FInnerEdit) FInnerEdit->ClearSelection();
}
void TfmeCustomMemo::CopyToClipboard() {
  if (FInnerEdit) FInnerEdit->CopyToClipboard();
}
void TfmeCustomMemo::CutToClipboard() {
  if (FInnerEdit) FInnerEdit->CutToClipboard();
}
void TfmeCustomMemo::PasteFromClipboard() {
  if (FInnerEdit) FInnerEdit->PasteFromClipboard();
}
void TfmeCustomMemo::SelectAll() {
  if (FInnerEdit) FInnerEdit->SelectAll();
}

void TfmeCustomMemo::Change() {
  if (OnChange) OnChange(this);
}

void TfmeCustomMemo::ClearEvents() {
  TfmeCustomControl::ClearEvents();
  OnChange = nullptr;
}

// ---- Scroll bars ----

void TfmeCustomMemo::AttachScrollBar(TfmeCustomScrollBar *&slot, TfmeCustomScrollBar *value,
                                     TScrollBarKind kind, UINT message) {
  if (slot == value) return;
  if (slot) slot->OnChange = nullptr;
  slot = value;
  if (value) {
    value->SetParent(this);
    value->SetVisible(false);
    value->SetKind(kind);
    value->OnChange = [this, value, message](TObject *) { ScrollBarChange(value, message); };
  }
  Remeasure();
}

void TfmeCustomMemo::SetHorzScrollBar(TfmeCustomScrollBar *value) {
  AttachScrollBar(FHorzScrollBar, value, sbHorizontal, WM_HSCROLL);
}

void TfmeCustomMemo::SetVertScrollBar(TfmeCustomScrollBar *value) {
  AttachScrollBar(FVertScrollBar, value, sbVertical, WM_VSCROLL);
}

void TfmeCustomMemo::SetScrollBarSize(int value) {
  if (value == FScrollBarSize) return;
  FScrollBarSize = value;
  Remeasure();
}

// The whole position travels above the request's low word, so that positions beyond 65535 (a long text's
// pixels or lines) are not cut short.
void TfmeCustomMemo::ScrollBarChange(TfmeCustomScrollBar *bar, UINT message) {
  if (!FSyncScrollBars || !FInnerEdit || !bar->Visible()) return;
  FInnerEdit->Perform(message, WPARAM(SB_THUMBPOSITION) | (WPARAM(std::max(0, bar->Position())) << 16), 0);
}

void TfmeCustomMemo::UpdateScrollBars() {
  FSyncScrollBars = false;
  const auto pageSize = [](const TScrollInfo &info) {
    return info.nMax > 0 ? int(std::lround(double(info.nPage - 1) * 100.0 / double(info.nMax))) : 10;
  };
  TScrollInfo info;
  TScrollBarInfo barInfo;
  if (FInnerEdit && FHorzScrollBar && FHorzScrollBar->Visible()) {
    if (FInnerEdit->GetScrollInfo(SB_HORZ, info)) {
      TCanvas *canvas = GetCanvas();
      FHorzScrollBar->SetMin(0);
      FHorzScrollBar->SetMax(std::max(0, info.nMax - info.nPage + 1));
      FHorzScrollBar->SetPosition(info.nPos);
      FHorzScrollBar->SetPageSize(pageSize(info));
      if (canvas) {
        canvas->SetFont(*Font());
        FHorzScrollBar->SetSmallChange(GdiTools::GetTextWidth(canvas, QStringLiteral("a")));
      }
      FHorzScrollBar->SetLargeChange(info.nPage - 1);
    }
    if (FInnerEdit->GetScrollBarInfo(OBJID_HSCROLL, barInfo))
      FHorzScrollBar->SetEnabled(Enabled() && !(barInfo.rgstate[0] & STATE_SYSTEM_UNAVAILABLE));
  }
  if (FInnerEdit && FVertScrollBar && FVertScrollBar->Visible()) {
    if (FInnerEdit->GetScrollInfo(SB_VERT, info)) {
      FVertScrollBar->SetMin(0);
      FVertScrollBar->SetMax(std::max(0, info.nMax - info.nPage + 1));
      FVertScrollBar->SetPosition(info.nPos);
      FVertScrollBar->SetPageSize(pageSize(info));
      FVertScrollBar->SetEnabled(Enabled() && info.nMax - info.nPage >= 0);
      FVertScrollBar->SetSmallChange(1);
      FVertScrollBar->SetLargeChange(info.nPage - 1);
    }
    if (FInnerEdit->GetScrollBarInfo(OBJID_VSCROLL, barInfo))
      FVertScrollBar->SetEnabled(Enabled() && !(barInfo.rgstate[0] & STATE_SYSTEM_UNAVAILABLE));
  }
  FSyncScrollBars = true;
}

void TfmeCustomMemo::DoMeasureWorkSpace(TRect &rect) {
  TfmeCustomControl::DoMeasureWorkSpace(rect);
  const bool horizontal = ShowsHorizontal(ScrollBars());
  const bool vertical = ShowsVertical(ScrollBars());
  if (vertical) rect.Right -= FScrollBarSize;
  if (horizontal) rect.Bottom -= FScrollBarSize;
  if (horizontal && FHorzScrollBar) {
    FHorzScrollBar->SetHeight(FScrollBarSize);
    FHorzScrollBar->SetBounds(rect.Left, rect.Bottom, rect.Right - rect.Left, FScrollBarSize);
  }
  if (vertical && FVertScrollBar) {
    FVertScrollBar->SetWidth(FScrollBarSize);
    FVertScrollBar->SetBounds(rect.Right, rect.Top, FScrollBarSize, rect.Bottom - rect.Top);
  }
  if (FHorzScrollBar) FHorzScrollBar->SetVisible(horizontal);
  if (FVertScrollBar) FVertScrollBar->SetVisible(vertical);
  if (FInnerEdit) {
    // The memo reaches under the skinned bars with its own, which the region then cuts off.
    TRect memoRect = rect;
    if (horizontal) memoRect.Bottom += GetSystemMetrics(SM_CYHSCROLL);
    if (vertical) memoRect.Right += GetSystemMetrics(SM_CXVSCROLL);
    FInnerEdit->SetBoundsRect(memoRect);
    FInnerEdit->SetVisible(true);
    ApplyMemoRegion();
  }
  UpdateScrollBars();
}

// Only inside the frame's window: asking for the memo's window before the frame has one would make the
// memo a window of its own. The frame's window coming into being applies the region then.
void TfmeCustomMemo::ApplyMemoRegion() {
  if (!FInnerEdit || !HandleAllocated()) return;
  const TRect client = FInnerEdit->ClientRect();
  FInnerEdit->SetWindowRegion(
      QRegion(client.Left, client.Top, std::max(1, client.Width()), std::max(1, client.Height())));
}

void TfmeCustomMemo::InitializeHandle() {
  TfmeCustomControl::InitializeHandle();
  ApplyMemoRegion();
}

// ---- Focus, state, painting ----

void TfmeCustomMemo::SetFocus() {
  if (FInnerEdit && FInnerEdit->Visible() && FInnerEdit->CanFocus())
    FInnerEdit->SetFocus();
  else if (TfmeCustomControl::CanFocus())
    TfmeCustomControl::SetFocus();
}

bool TfmeCustomMemo::Focused() const {
  return FInnerEdit && FInnerEdit->Visible() ? FInnerEdit->Focused() : TfmeCustomControl::Focused();
}

bool TfmeCustomMemo::CanFocus() const {
  return FInnerEdit && FInnerEdit->Visible() ? FInnerEdit->CanFocus() : TfmeCustomControl::CanFocus();
}

void TfmeCustomMemo::DoEnter() {
  SetFocus();
  TfmeCustomControl::DoEnter();
}

void TfmeCustomMemo::CMEnabledChanged(TMessage &Message) {
  TfmeCustomControl::CMEnabledChanged(Message);
  if (FInnerEdit) FInnerEdit->SetEnabled(Enabled());
  UpdateScrollBars();
}

void TfmeCustomMemo::PaintTo(HDC dc, int x, int y) {
  TfmeCustomControl::PaintTo(dc, x, y);
  if (FInnerEdit) FInnerEdit->PaintTo(dc, FInnerEdit->Left() + x, FInnerEdit->Top() + y);
  for (TfmeCustomScrollBar *bar : {FHorzScrollBar, FVertScrollBar})
    if (bar && bar->Visible()) bar->PaintTo(dc, bar->Left() + x, bar->Top() + y);
}
