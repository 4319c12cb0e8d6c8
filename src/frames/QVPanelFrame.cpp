// The skinned panel.
#include "frames/QVPanelFrame.h"

#include <algorithm>

TfmeQVPanel::TfmeQVPanel(TComponent *AOwner)
    : TfmeCustomControl(AOwner),
      FBorders(std::make_unique<TQVFrameBorders>(this)),
      FIndents(std::make_unique<TQVFrameIndents>(this)),
      FOverlay(std::make_unique<TQVFrameOverlay>(
          this, [this](QObject *, GenericTools::TBounds &bounds) { bounds = GetOverlayBounds(); })),
      FPrefix(std::make_unique<TQVFramePrefix>(this)),
      FSpacers(std::make_unique<TQVPanelSpacers>(this)),
      FSuffix(std::make_unique<TQVFrameSuffix>(this)),
      FWorkspace(std::make_unique<TQVFrameWorkspace>(
          this, [this](QObject *) { return GetContentWidth(); },
          [this](QObject *) { return GetContentHeight(); })) {
  SetColor(0xEAEAEA);
  SetParentColor(false);
}

TfmeQVPanel::~TfmeQVPanel() = default;

GenericTools::TBounds TfmeQVPanel::GetOverlayBounds() {
  return CalcOverlayBounds(this, FSpacers.get());
}

bool TfmeQVPanel::ChildrenExtent(int &bottom, int &right) const {
  bool any = false;
  bottom = right = 0;
  for (int i = 0; i < ControlCount(); ++i) {
    const TControl *child = Controls(i);
    if (!child->Visible()) continue;
    bottom = any ? std::max(bottom, child->Top() + child->Height()) : child->Top() + child->Height();
    right = any ? std::max(right, child->Left() + child->Width()) : child->Left() + child->Width();
    any = true;
  }
  return any;
}

int TfmeQVPanel::GetContentHeight() {
  int bottom = 0, right = 0;
  int m = 0;
  if (GetAutoHeight() && ChildrenExtent(bottom, right))
    m = std::max(0, bottom - FPrefix->MeasureHeight() - (FBorders->Top() ? 1 : 0) -
                        FIndents->Top()->VisibleSize() - FSpacers->Top()->VisibleSize());
  return m + (FBorders->Top() ? 1 : 0) + (FBorders->Bottom() ? 1 : 0) + FIndents->GetHeight();
}

int TfmeQVPanel::GetContentWidth() {
  int bottom = 0, right = 0;
  int m = 0;
  if (GetAutoWidth() && ChildrenExtent(bottom, right))
    m = std::max(0, right - FPrefix->GetWidth() - (FBorders->Left() ? 1 : 0) -
                        FIndents->Left()->VisibleSize() - FSpacers->Left()->VisibleSize());
  return m + (FBorders->Left() ? 1 : 0) + (FBorders->Right() ? 1 : 0) + FIndents->GetWidth();
}

int TfmeQVPanel::CalcAutoHeight() {
  return GetContentHeight() + FSpacers->GetHeight() + FPrefix->MeasureHeight();
}

int TfmeQVPanel::CalcAutoWidth() {
  return GetContentWidth() + FSpacers->GetWidth() + FPrefix->GetWidth() + FSuffix->GetWidth();
}

bool TfmeQVPanel::CanResize(int &newWidth, int &newHeight) {
  const int autoHeight = CalcAutoHeight();
  const int autoWidth = CalcAutoWidth();
  newHeight = GetAutoHeight() ? autoHeight : std::max(newHeight, autoHeight);
  newWidth = GetAutoWidth() ? autoWidth : std::max(newWidth, autoWidth);
  return TfmeCustomControl::CanResize(newWidth, newHeight);
}

void TfmeQVPanel::ConstrainedResize(int &MinWidth, int &MinHeight, int &MaxWidth, int &MaxHeight) {
  MinHeight = CalcAutoHeight();
  MinWidth = CalcAutoWidth();
  if (GetAutoHeight()) MaxHeight = MinHeight;
  if (GetAutoWidth()) MaxWidth = MinWidth;
  TfmeCustomControl::ConstrainedResize(MinWidth, MinHeight, MaxWidth, MaxHeight);
}

// Setting the present bounds again passes them through the limits above, which follow the children.
void TfmeQVPanel::AdjustSize() {
  TfmeCustomControl::AdjustSize();
  if (IsAutoSized() && CanReapplyBounds()) ReapplyBounds();
}

// Moving, showing or hiding a child realigns the panel; a panel sized to its children then follows them.
void TfmeQVPanel::AlignControls(TControl *control, TRect &rect) {
  TfmeCustomControl::AlignControls(control, rect);
  if (IsAutoSized()) AdjustSize();
}

void TfmeQVPanel::InsetRect(TRect &rect) const {
  InsetSkinObjects(SkinObjects(), rect);
  FBorders->AdjustRect(rect);
  FIndents->AdjustRect(rect);
}

void TfmeQVPanel::AdjustClientRect(TRect &rect) const {
  InsetRect(rect);
}

void TfmeQVPanel::DoMeasureWorkSpace(TRect &rect) {
  InsetRect(rect);
  TfmeCustomControl::DoMeasureWorkSpace(rect);
}

void TfmeQVPanel::DoPaintPre() {
  TRect r = ClientRect();
  PaintSkinObjects(SkinObjects(), r);
  FBorders->Paint(r);
  FBorders->AdjustRect(r);
  FIndents->Paint(r);
  FIndents->AdjustRect(r);
  TfmeCustomControl::DoPaintPre();
}

void TfmeQVPanel::WndProc(TMessage &Message) {
  if (HandleAffixGroupMessages(Message, FPrefix.get(), FSuffix.get())) return;
  TfmeCustomControl::WndProc(Message);
}

void TfmeQVPanel::CMDialogKey(TMessage &Message) {
  if (Message.WParam == VK_RETURN || Message.WParam == VK_ESCAPE)
    TWinControl::CMDialogKey(Message);
  else
    TfmeCustomControl::CMDialogKey(Message);
}

void TfmeQVPanel::CMFocusChanged(TMessage &Message) {
  TfmeCustomControl::CMFocusChanged(Message);
  Broadcast(Message);
}
