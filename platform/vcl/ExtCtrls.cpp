// Timer, panel, shape, paint box, image and splitter.
#include "vcl/ExtCtrls.h"

#include <QTimerEvent>

// ---------------------------------------------------------------------------------------------------------
// TTimer

TTimer::TTimer(TComponent *AOwner) : TComponent(AOwner) {}

TTimer::~TTimer() {
  if (FTimerId) killTimer(FTimerId);
}

void TTimer::SetEnabled(bool value) {
  if (value == FEnabled) return;
  FEnabled = value;
  UpdateTimer();
}

void TTimer::SetInterval(int value) {
  if (value == FInterval) return;
  FInterval = std::max(0, value);
  UpdateTimer();
}

void TTimer::SetOnTimer(TNotifyEvent handler) {
  OnTimer = std::move(handler);
  UpdateTimer();
}

void TTimer::Loaded() {
  TComponent::Loaded();
  UpdateTimer();
}

void TTimer::UpdateTimer() {
  if (FTimerId) killTimer(FTimerId);
  FTimerId = 0;
  // A tick never comes before its interval has passed, as the handlers count on (a state machine's steps
  // are exact waits); Qt's default timers may fire up to 5% early to bundle wake-ups.
  if (FEnabled && FInterval > 0 && OnTimer && !HasState(csLoading))
    FTimerId = startTimer(FInterval, Qt::PreciseTimer);
}

void TTimer::timerEvent(QTimerEvent *event) {
  if (event->timerId() != FTimerId) {
    TComponent::timerEvent(event);
    return;
  }
  if (!OnTimer) {
    UpdateTimer();
    return;
  }
  SafeCall([this] { OnTimer(this); });
}

// ---------------------------------------------------------------------------------------------------------
// TCustomPanel

TCustomPanel::TCustomPanel(TComponent *AOwner) : TCustomControl(AOwner) {
  SetBounds(0, 0, 185, 41);
  SetColor(clBtnFace);
  FControlStyle |= csAcceptsControls | csSetCaption | csOpaque;
}

int TCustomPanel::BevelsWidth() const {
  return (FBevelOuter != bvNone ? FBevelWidth : 0) + (FBevelInner != bvNone ? FBevelWidth : 0);
}

void TCustomPanel::AdjustClientRect(TRect &rect) const {
  const int inset = BevelsWidth() + FBorderWidth;
  rect.Inflate(-inset, -inset);
}

void TCustomPanel::SetBevelOuter(TBevelCut value) {
  FBevelOuter = value;
  Realign();
  Invalidate();
}

void TCustomPanel::SetBevelInner(TBevelCut value) {
  FBevelInner = value;
  Realign();
  Invalidate();
}

void TCustomPanel::SetBevelWidth(int value) {
  FBevelWidth = std::max(1, value);
  Realign();
  Invalidate();
}

void TCustomPanel::SetBorderWidth(int value) {
  FBorderWidth = std::max(0, value);
  Realign();
  Invalidate();
}

void TCustomPanel::SetAlignment(TAlignment value) {
  FAlignment = value;
  Invalidate();
}

void TCustomPanel::SetShowCaption(bool value) {
  FShowCaption = value;
  Invalidate();
}

void TCustomPanel::Paint() {
  TCanvas *c = Canvas();
  TRect r = ClientRect();
  c->Brush()->SetColor(Color());
  c->FillRect(r);
  auto frame = [&](TBevelCut cut) {
    if (cut == bvNone) return;
    const TColor topLeft = cut == bvLowered ? clBtnShadow : cut == bvRaised ? clBtnHighlight : Color();
    const TColor bottomRight = cut == bvLowered ? clBtnHighlight : cut == bvRaised ? clBtnShadow : Color();
    Frame3D(c, r, topLeft, bottomRight, FBevelWidth);
  };
  frame(FBevelOuter);
  r.Inflate(-FBorderWidth, -FBorderWidth);
  frame(FBevelInner);
  if (FShowCaption && !Caption().isEmpty()) {
    c->Brush()->SetStyle(bsClear);
    unsigned flags = DT_SINGLELINE | DT_VCENTER;
    if (FAlignment == taCenter) flags |= DT_CENTER;
    if (FAlignment == taRightJustify) flags |= DT_RIGHT;
    DrawCanvasTextW(*c, Caption(), &r, flags);
  }
}

// ---------------------------------------------------------------------------------------------------------
// TShape, TPaintBox, TImage

TShape::TShape(TComponent *AOwner) : TGraphicControl(AOwner) {
  SetBounds(0, 0, 65, 65);
  FPen.OnChange = [this] { Invalidate(); };
  FBrush.OnChange = [this] { Invalidate(); };
}

void TShape::SetShape(TShapeType shape) {
  FShape = shape;
  Invalidate();
}

void TShape::Paint() {
  TCanvas *c = Canvas();
  c->Pen()->Assign(FPen);
  c->Brush()->Assign(FBrush);
  // A wide pen stays inside the control. The canvas keeps a rectangle's wide outline inside the rectangle
  // itself, so a rectangle takes the whole control; an ellipse's outline lies on its curve, so an ellipse
  // shrinks by half the pen on every side.
  const int pw = FPen.Style() == psClear ? 0 : FPen.Width();
  const bool ellipse = FShape == stEllipse || FShape == stCircle;
  int x = pw / 2, y = pw / 2, w = Width() - pw + 1, h = Height() - pw + 1;
  if (pw == 0 || !ellipse) {
    x = y = 0;
    w = Width();
    h = Height();
  }
  if (FShape == stSquare || FShape == stRoundSquare || FShape == stCircle) {
    const int side = std::min(w, h);
    x += (w - side) / 2;
    y += (h - side) / 2;
    w = h = side;
  }
  if (ellipse) {
    c->Ellipse(x, y, x + w, y + h);
  } else {
    c->Rectangle(x, y, x + w, y + h);
  }
}

TPaintBox::TPaintBox(TComponent *AOwner) : TGraphicControl(AOwner) {
  SetBounds(0, 0, 105, 105);
}

void TPaintBox::Paint() {
  if (OnPaint) OnPaint(this);
}

TImage::TImage(TComponent *AOwner) : TGraphicControl(AOwner) {
  SetBounds(0, 0, 105, 105);
}

void TImage::SetPicture(const QImage &image) {
  FPicture.LoadFromImage(image);
  AdjustSize();
  Invalidate();
}

void TImage::SetStretch(bool value) {
  FStretch = value;
  Invalidate();
}

void TImage::SetCenter(bool value) {
  FCenter = value;
  Invalidate();
}

bool TImage::CanAutoSize(int &newWidth, int &newHeight) {
  if (FPicture.Empty()) return false;
  newWidth = FPicture.Width();
  newHeight = FPicture.Height();
  return true;
}

void TImage::Paint() {
  if (FPicture.Empty()) return;
  if (FStretch) {
    Canvas()->StretchDraw(ClientRect(), &FPicture);
  } else if (FCenter) {
    Canvas()->Draw((Width() - FPicture.Width()) / 2, (Height() - FPicture.Height()) / 2, &FPicture);
  } else {
    Canvas()->Draw(0, 0, &FPicture);
  }
}

// ---------------------------------------------------------------------------------------------------------
// TSplitter

TSplitter::TSplitter(TComponent *AOwner) : TGraphicControl(AOwner) {
  SetAlign(alLeft);
  SetBounds(0, 0, 3, 100);
  SetCursor(crHSplit);
  SetParentColor(true);
}

TControl *TSplitter::FindControl() const {
  if (!Parent() || (Align() != alLeft && Align() != alRight && Align() != alTop && Align() != alBottom)) {
    return nullptr;
  }
  for (int i = 0; i < Parent()->ControlCount(); ++i) {
    TControl *c = Parent()->Controls(i);
    if (c == this || !c->Visible() || c->Align() != Align()) continue;
    const bool touches = (Align() == alLeft && c->Left() + c->Width() == Left()) ||
                         (Align() == alRight && c->Left() == Left() + Width()) ||
                         (Align() == alTop && c->Top() + c->Height() == Top()) ||
                         (Align() == alBottom && c->Top() == Top() + Height());
    if (touches) return c;
  }
  return nullptr;
}

void TSplitter::Paint() {
  Canvas()->Brush()->SetColor(Color());
  Canvas()->FillRect(ClientRect());
}

void TSplitter::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TGraphicControl::MouseDown(button, shift, x, y);
  if (button != mbLeft) return;
  FControl = FindControl();
  if (!FControl) return;
  FDragging = true;
  FDownPos = TPoint(x + Left(), y + Top());
  FStartSize = (Align() == alLeft || Align() == alRight) ? FControl->Width() : FControl->Height();
}

void TSplitter::MouseMove(TShiftState shift, int x, int y) {
  TGraphicControl::MouseMove(shift, x, y);
  if (!FDragging || !FControl) return;
  const TPoint p(x + Left(), y + Top());
  int delta = (Align() == alLeft || Align() == alRight) ? p.X - FDownPos.X : p.Y - FDownPos.Y;
  if (Align() == alRight || Align() == alBottom) delta = -delta;
  int size = std::max(FMinSize, FStartSize + delta);
  bool accept = true;
  if (OnCanResize) OnCanResize(this, size, accept);
  if (!accept) return;
  if (Align() == alLeft || Align() == alRight) {
    FControl->SetWidth(size);
  } else {
    FControl->SetHeight(size);
  }
}

void TSplitter::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  TGraphicControl::MouseUp(button, shift, x, y);
  if (FDragging && button == mbLeft) {
    FDragging = false;
    if (OnMoved) OnMoved(this);
  }
}
