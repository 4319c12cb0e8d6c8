// The scroll bar's layout, mouse handling, thumb dragging and press repeat.
#include "frames/CustomScrollBarFrame.h"

#include <algorithm>

#include "Tools/GenericTools.h"

using GenericTools::RoundFloat;
using GenericTools::RoundFloat64;

bool TScrollBarButton::IsHot() const {
  return Owner && Owner->HotPart() == this && Owner->IsMouseOver(false);
}

bool TScrollBarButton::IsPressed() const {
  return Owner && Owner->PressedPart() == this;
}

TfmeCustomScrollBar::TfmeCustomScrollBar(TComponent *AOwner) : TfmeCustomControl(AOwner) {
  for (auto &part : FParts) part = new TScrollBarButton(this);
  SetHeight(16);
}

TfmeCustomScrollBar::~TfmeCustomScrollBar() {
  StopRepeat();
  FHotPart = FPressedPart = nullptr;
  for (auto &part : FParts) {
    delete part;
    part = nullptr;
  }
}

bool TfmeCustomScrollBar::Designing() const {
  return HasState(csDesigning);
}

bool TfmeCustomScrollBar::PartsComplete() const {
  return std::all_of(std::begin(FParts), std::end(FParts),
                     [](const TScrollBarButton *p) { return p != nullptr; });
}

void TfmeCustomScrollBar::ClearEvents() {
  OnChange = nullptr;
  TfmeCustomControl::ClearEvents();
}

void TfmeCustomScrollBar::DoChange() {
  if (OnChange) OnChange(this);
}

// ---- properties

void TfmeCustomScrollBar::SetButtonSize(int value) {
  if (value == FButtonSize) return;
  FButtonSize = value;
  UpdateLayout();
}

void TfmeCustomScrollBar::SetMin(int value) {
  if (value == FMin) return;
  FMin = value;
  if (FMin > FMax) FMax = FMin;
  FPosition = std::clamp(FPosition, FMin, FMax);
  UpdateLayout();
}

void TfmeCustomScrollBar::SetMax(int value) {
  if (value == FMax) return;
  FMax = value;
  if (FMax < FMin) FMin = FMax;
  FPosition = std::clamp(FPosition, FMin, FMax);
  UpdateLayout();
}

void TfmeCustomScrollBar::SetPosition(int value) {
  value = std::clamp(value, FMin, FMax);
  if (value == FPosition) return;
  FPosition = value;
  UpdateLayout();
  Update();
  DoChange();
}

void TfmeCustomScrollBar::SetPageSize(int value) {
  value = std::clamp(value, 1, 100);
  if (value == FPageSize) return;
  FPageSize = value;
  UpdateLayout();
}

void TfmeCustomScrollBar::SetSmallChange(int value) {
  FSmallChange = value < 0 ? 1 : value;
}

void TfmeCustomScrollBar::SetLargeChange(int value) {
  FLargeChange = value < 0 ? 1 : value;
}

void TfmeCustomScrollBar::SetKind(TScrollBarKind value) {
  if (value == FKind) return;
  FKind = value;
  Remeasure();
}

// ---- layout

void TfmeCustomScrollBar::DoMeasureWorkSpace(TRect &rect) {
  TfmeCustomControl::DoMeasureWorkSpace(rect);
  UpdateLayout();
}

TScrollBarButton *TfmeCustomScrollBar::HitTestPart(int x, int y) const {
  if (!PartsComplete()) return nullptr;
  for (TScrollBarButton *part :
       {DecreaseButton(), IncreaseButton(), Thumb(), PageDecrease(), PageIncrease(), Track()})
    if (part->Contains(x, y)) return part;
  return nullptr;
}

void TfmeCustomScrollBar::UpdateLayout() {
  if (!PartsComplete()) return;
  const TRect s = GetWorkspace();
  const int w = s.Width(), h = s.Height(), b = FButtonSize;
  const bool horizontal = FKind == sbHorizontal;
  TScrollBarButton &dec = *DecreaseButton(), &inc = *IncreaseButton(), &thumb = *Thumb(), &track = *Track();
  TScrollBarButton &pageDec = *PageDecrease(), &pageInc = *PageIncrease();

  const int available = horizontal ? w : h;
  int buttonLength = b;
  if (2 * b > available) buttonLength = available / 2;
  for (TScrollBarButton *button : {&dec, &inc}) {
    button->Width = horizontal ? buttonLength : w;
    button->Height = horizontal ? h : buttonLength;
  }
  dec.Left = s.Left;
  dec.Top = s.Top;
  inc.Left = horizontal ? s.Right - inc.Width : s.Left;
  inc.Top = horizontal ? s.Top : s.Bottom - inc.Height;

  // The track leaves the full button size at both ends, also where the buttons had to shrink.
  track.Left = horizontal ? s.Left + b : s.Left;
  track.Top = horizontal ? s.Top : s.Top + b;
  track.Width = horizontal ? w - 2 * b : w;
  track.Height = horizontal ? h : h - 2 * b;

  const int trackLength = horizontal ? track.Width : track.Height;
  int thumbLength = RoundFloat(float(trackLength) * float(FPageSize) * 0.01f);
  if (thumbLength < kMinThumbLength) thumbLength = kMinThumbLength;
  if (trackLength < kMinThumbLength) thumbLength = 0;
  thumb.Width = horizontal ? thumbLength : w;
  thumb.Height = horizontal ? h : thumbLength;
  thumb.Visible = thumb.Width > 0 && thumb.Height > 0;

  const int free = trackLength - thumbLength;
  const int64_t range = int64_t(FMax) - FMin;
  const int decFar = horizontal ? dec.Left + dec.Width : dec.Top + dec.Height;
  if (horizontal)
    thumb.Top = s.Top;
  else
    thumb.Left = s.Left;
  int *along = horizontal ? &thumb.Left : &thumb.Top;
  if (FDragging) {
    *along = horizontal ? FDragPoint.X : FDragPoint.Y;
  } else if (range > 0) {
    // The product in integers (wide enough for any range), the division in floating point.
    *along = decFar + int(RoundFloat64(double((int64_t(FPosition) - FMin) * free) / double(range)));
  }

  if (horizontal) {
    pageDec.Left = decFar;
    pageDec.Top = s.Top;
    pageDec.Width = thumb.Left - decFar;
    pageDec.Height = h;
    pageInc.Left = thumb.Left + thumb.Width;
    pageInc.Top = s.Top;
    pageInc.Width = inc.Left - pageInc.Left;
    pageInc.Height = h;
  } else {
    pageDec.Left = s.Left;
    pageDec.Top = decFar;
    pageDec.Width = w;
    pageDec.Height = thumb.Top - decFar;
    pageInc.Left = s.Left;
    pageInc.Top = thumb.Top + thumb.Height;
    pageInc.Width = w;
    pageInc.Height = inc.Top - pageInc.Top;
  }
  Redraw();
}

// ---- mouse

void TfmeCustomScrollBar::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TfmeCustomControl::MouseDown(Button, Shift, X, Y);
  if (Designing() || Button != mbLeft) return;
  FPressedPart = HitTestPart(X, Y);
  Redraw();
  if (FPressedPart && FPressedPart == Thumb()) {
    FGrabOffset = TPoint(X - Thumb()->Left, Y - Thumb()->Top);
    // The thumb stays where it is until the mouse moves.
    FDragPoint = TPoint(Thumb()->Left, Thumb()->Top);
  }
  PressPart(FPressedPart);
}

void TfmeCustomScrollBar::PressPart(TScrollBarButton *part) {
  if (!part || !PartsComplete()) return;
  if (part == DecreaseButton() || part == PageDecrease()) {
    if (FPosition == FMin) return;
    StartRepeat(-(part == DecreaseButton() ? FSmallChange : FLargeChange));
  } else if (part == IncreaseButton() || part == PageIncrease()) {
    if (FPosition == FMax) return;
    StartRepeat(part == IncreaseButton() ? FSmallChange : FLargeChange);
  } else if (part == Thumb()) {
    FDragging = true;
  }
}

void TfmeCustomScrollBar::StartRepeat(int step) {
  FRepeatCountdown = 10 * kRepeatInterval;
  FRepeatStep = step;
  SetPosition(FPosition + step);
  FRepeating = SetTimer(kRepeatTimerId, kRepeatInterval);
}

void TfmeCustomScrollBar::StopRepeat() {
  KillTimer(kRepeatTimerId);
  FRepeating = false;
}

void TfmeCustomScrollBar::WndProc(TMessage &Message) {
  if (Message.Msg == WM_TIMER) {
    if (FRepeatCountdown < 1) {
      const TPoint cursor = ScreenToClient(GetCursorPos());
      FHotPart = HitTestPart(cursor.X, cursor.Y);
      Redraw();
      if (FHotPart && FHotPart == FPressedPart) {
        SetPosition(FPosition + FRepeatStep);
        if (FPosition == FMin || FPosition == FMax) StopRepeat();
      }
    } else {
      FRepeatCountdown -= kRepeatInterval;
    }
  }
  TfmeCustomControl::WndProc(Message);
}

void TfmeCustomScrollBar::MouseMove(TShiftState Shift, int X, int Y) {
  TfmeCustomControl::MouseMove(Shift, X, Y);
  if (Designing()) return;
  TScrollBarButton *hot = HitTestPart(X, Y);
  if (hot != FHotPart) {
    FHotPart = hot;
    Redraw();
    Update();
  }
  if ((Shift & ssLeft) && FPressedPart && FPressedPart == Thumb()) {
    FDragPoint = TPoint(X, Y);
    DragThumb();
    UpdateLayout();
  }
}

void TfmeCustomScrollBar::DragThumb() {
  if (!PartsComplete()) return;
  const TScrollBarButton &dec = *DecreaseButton(), &inc = *IncreaseButton(), &thumb = *Thumb(),
                         &track = *Track();
  const bool horizontal = FKind == sbHorizontal;
  const int low = horizontal ? dec.Left + dec.Width : dec.Top + dec.Height;
  const int high = horizontal ? inc.Left - thumb.Width : inc.Top - thumb.Height;
  int at = horizontal ? FDragPoint.X - FGrabOffset.X : FDragPoint.Y - FGrabOffset.Y;
  if (at < low) at = low;
  if (at > high) at = high;
  (horizontal ? FDragPoint.X : FDragPoint.Y) = at;
  const int free = horizontal ? track.Width - thumb.Width : track.Height - thumb.Height;
  if (free > 0)
    SetPosition(FMin + int(RoundFloat64(double(int64_t(at - low) * (int64_t(FMax) - FMin)) / double(free))));
}

void TfmeCustomScrollBar::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TfmeCustomControl::MouseUp(Button, Shift, X, Y);
  if (Designing() || Button != mbLeft) return;
  FPressedPart = nullptr;
  Redraw();
  StopRepeat();
  if (FDragging) {
    FDragging = false;
    UpdateLayout();
  }
}

void TfmeCustomScrollBar::DoMouseLeave(TMessage &Message) {
  if (FHotPart) {
    FHotPart = nullptr;
    Redraw();
  }
  TfmeCustomControl::DoMouseLeave(Message);
}

void TfmeCustomScrollBar::CMEnabledChanged(TMessage &Message) {
  TfmeCustomControl::CMEnabledChanged(Message);
  StopRepeat();
}
