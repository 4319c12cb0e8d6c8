// The slider edit: value, rounding and range, the typed-character filter, the keys, the step buttons with
// auto-repeat, the slider popup and the notification timers.
#include "frames/CustomSliderEditFrame.h"

#include <QCursor>
#include <QLocale>
#include <cmath>

#include "Tools/GenericTools.h"

namespace {

// The application's activation changes (WParam 0: another application becomes active).
constexpr UINT kWmActivateApp = 0x001C;

bool IsFinite(float value) {
  return std::isfinite(value);
}

// The text of a float property as a form would store it.
QByteArray StoredText(float value, int digits) {
  return GenericTools::FloatToText(value, digits);
}

}  // namespace

QChar SliderDecimalSeparator() {
  const QString point = QLocale::system().decimalPoint();
  return point.isEmpty() ? QLatin1Char('.') : point.at(0);
}

// ---- Button ----

bool TCustomSliderEditButton::IsHot() const {
  if (FOwner->IsPopupVisible() && this == FOwner->SliderButton()) return true;
  return this == FOwner->HotButton() && IsVisible();
}

bool TCustomSliderEditButton::IsDown() const {
  if (FOwner->IsPopupVisible() && this == FOwner->SliderButton()) return true;
  return IsHot() && this == FOwner->PressedButton();
}

bool TCustomSliderEditButton::IsVisible() const {
  if (this == FOwner->SliderButton()) return FOwner->ShowSlider();
  return FOwner->ShowUpDown();
}

void TCustomSliderEditButton::Click() {
  if (OnClick) OnClick(this);
}

// ---- Popup ----

TCustomSliderEditPopup::TCustomSliderEditPopup(TComponent *AOwner) : TForm(AOwner) {
  SetBorderStyle(bsNone);
  SetNoActivate(true);
  SetFormStyle(fsStayOnTop);
  SetPosition(poDesigned);
  SetDoubleBuffered(true);
  SetVisible(false);
}

// ---- Frame ----

TfmeCustomSliderEdit::TfmeCustomSliderEdit(TComponent *AOwner) : TfmeCustomEdit(AOwner) {
  FDownButton = CreateButton();
  FUpButton = CreateButton();
  FSliderButton = CreateButton();
  SetControlStyle(ControlStyle() & ~(csClickEvents | csDoubleClicks));
  if (!Designing()) {
    FDelayTimer = new TTimer(this);
    FDelayTimer->SetEnabled(false);
    FDelayTimer->OnTimer = [this](TObject *sender) { DelayTimerTick(sender); };
    FRepeatTimer = new TTimer(this);
    FRepeatTimer->SetEnabled(false);
    FRepeatTimer->OnTimer = [this](TObject *sender) { RepeatTimerTick(sender); };
  }
  UpdateText();
}

TfmeCustomSliderEdit::~TfmeCustomSliderEdit() {
  StopDelay(false);
  StopRepeat(false);
  if (FPopup) {
    FPopup->OnClose = nullptr;
    delete FPopup.data();
  }
  FHotButton = FPressedButton = nullptr;
  FButtonList.clear();
  delete FDownButton;
  delete FUpButton;
  delete FSliderButton;
  FDownButton = FUpButton = FSliderButton = nullptr;
}

TCustomSliderEditButton *TfmeCustomSliderEdit::Button(int index) const {
  return index >= 0 && index < ButtonCount() ? FButtonList[size_t(index)] : nullptr;
}

bool TfmeCustomSliderEdit::IsPopupVisible() const {
  return FPopup && FPopup->Visible();
}

TCustomSliderEditButton *TfmeCustomSliderEdit::ButtonAt(int X, int Y) const {
  for (TCustomSliderEditButton *button : FButtonList)
    if (button->IsVisible() && button->Bounds.GetRect().Contains(TPoint(X, Y))) return button;
  return nullptr;
}

TCustomSliderEditButton *TfmeCustomSliderEdit::NewButton() {
  return new TCustomSliderEditButton(this);
}

TCustomSliderEditButton *TfmeCustomSliderEdit::CreateButton() {
  TCustomSliderEditButton *button = NewButton();
  FButtonList.push_back(button);
  button->OnClick = [this](TCustomSliderEditButton *b) { ButtonClick(b); };
  return button;
}

// ---- Value ----

float TfmeCustomSliderEdit::Rounded(float value) const {
  const double scale = std::pow(10.0, FDigits);
  return float(std::nearbyint(double(value) * scale) / scale);
}

QString TfmeCustomSliderEdit::FormatValue(float value) const {
  float shown = Rounded(value);
  if (shown == 0) shown = 0;  // no "-0"
  QString text = QString::number(double(shown), 'f', FDigits);
  return text.replace(QLatin1Char('.'), SliderDecimalSeparator());
}

void TfmeCustomSliderEdit::SetPosition(float value) {
  if (!IsFinite(value)) return;
  value = std::min(std::max(value, FMin), FMax);
  if (Rounded(value) == FPosition) return;
  FPosition = value;
  UpdateText();
  FPositionChanged = true;
  if (IsPopupVisible() && FDelay > 0) return;
  if (FImmediate) Change();
}

void TfmeCustomSliderEdit::SetRange(float AMin, float AMax, float APosition) {
  if (!IsFinite(AMin) || !IsFinite(AMax) || !IsFinite(APosition)) return;
  if (AMin > AMax) std::swap(AMin, AMax);
  APosition = std::min(std::max(APosition, AMin), AMax);
  if (AMin == FMin && AMax == FMax && APosition == FPosition) return;
  FMin = AMin;
  FMax = AMax;
  SetPosition(APosition);
}

void TfmeCustomSliderEdit::SetDigits(int value) {
  value = std::min(std::max(value, 0), 5);
  if (value == FDigits) return;
  FDigits = value;
  UpdateText();
}

void TfmeCustomSliderEdit::SetMax(float value) {
  if (!IsFinite(value)) return;
  value = std::max(value, FMin);
  if (value == FMax) return;
  FMax = value;
  if (FPosition > FMax) {
    SetPosition(FMax);
    if (!FImmediate) Change();
  }
}

void TfmeCustomSliderEdit::SetMin(float value) {
  if (!IsFinite(value)) return;
  value = std::min(value, FMax);
  if (value == FMin) return;
  FMin = value;
  if (FPosition < FMin) {
    SetPosition(FMin);
    if (!FImmediate) Change();
  }
}

void TfmeCustomSliderEdit::SetStep(float value) {
  if (!IsFinite(value) || value < 0) value = 0;
  FStep = value;
}

void TfmeCustomSliderEdit::SetRepeatDelay(int value) {
  FRepeatDelay = std::max(0, value);
}

void TfmeCustomSliderEdit::SetRepeatInterval(int value) {
  FRepeatInterval = std::max(0, value);
}

void TfmeCustomSliderEdit::SetShowEdit(bool value) {
  if (value == FShowEdit) return;
  FShowEdit = value;
  AdjustSize();
  Remeasure();
}

void TfmeCustomSliderEdit::SetShowSlider(bool value) {
  if (value == FShowSlider) return;
  FShowSlider = value;
  AdjustSize();
  Remeasure();
}

void TfmeCustomSliderEdit::SetShowUpDown(bool value) {
  if (value == FShowUpDown) return;
  FShowUpDown = value;
  AdjustSize();
  Remeasure();
}

bool TfmeCustomSliderEdit::IsMaxStored() const {
  return StoredText(FMax, FDigits) != StoredText(100, FDigits);
}

bool TfmeCustomSliderEdit::IsMinStored() const {
  return StoredText(FMin, FDigits) != StoredText(0, FDigits);
}

bool TfmeCustomSliderEdit::IsPositionStored() const {
  return StoredText(FPosition, FDigits) != StoredText(0, FDigits);
}

bool TfmeCustomSliderEdit::IsStepStored() const {
  return StoredText(FStep, FDigits) != StoredText(1, FDigits);
}

void TfmeCustomSliderEdit::Change() {
  if (!FPositionChanged) return;
  FPositionChanged = false;
  TfmeCustomEdit::Change();
}

void TfmeCustomSliderEdit::UpdateText() {
  FPosition = Rounded(FPosition);
  NotifyChange = false;
  SetText(FormatValue(FPosition));
  Update();
  NotifyChange = true;
  SetSelStart(int(GetText().size()));
}

QString TfmeCustomSliderEdit::GetText() const {
  if (InnerEdit()) return TfmeCustomEdit::GetText();
  return FormatValue(FPosition);
}

void TfmeCustomSliderEdit::EditToPosition() {
  QString text = TfmeCustomEdit::GetText().trimmed();
  text.replace(SliderDecimalSeparator(), QLatin1Char('.'));
  bool ok = false;
  const double read = text.toDouble(&ok);
  float value = ok && std::isfinite(read) ? float(read) : FPosition;
  if (!IsFinite(value)) value = FPosition;
  SetPosition(value);
  UpdateText();
  if (!FImmediate) Change();
}

void TfmeCustomSliderEdit::ApplyEditText() {
  EditToPosition();
}

// ---- Typing and keys ----

void TfmeCustomSliderEdit::EditChange(TObject *) {
  if (!NotifyChange || !InnerEdit()) return;
  const QChar separator = SliderDecimalSeparator();
  const QString typed = InnerEdit()->Text().trimmed();
  QString s;
  for (const QChar c : typed) {
    if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') || c == QLatin1Char('.') ||
        c == QLatin1Char(',') || c == separator)
      s += c;
  }
  for (qsizetype i = s.size() - 1; i > 0; --i)
    if (s.at(i) == QLatin1Char('-')) s.remove(i, 1);
  for (QChar &c : s)
    if (c == QLatin1Char('.') || c == QLatin1Char(',')) c = separator;
  const qsizetype first = s.indexOf(separator);
  if (first >= 0) {
    for (qsizetype i = s.size() - 1; i > first; --i)
      if (s.at(i) == separator) s.remove(i, 1);
  }
  if (s == InnerEdit()->Text()) return;
  NotifyChange = false;
  const int selStart = GetSelStart();
  InnerEdit()->SetText(s);
  SetSelStart(std::min(selStart, int(s.size())));
  NotifyChange = true;
}

void TfmeCustomSliderEdit::EditKeyDown(TObject *Sender, WORD &Key, TShiftState Shift) {
  TfmeCustomEdit::EditKeyDown(Sender, Key, Shift);
  switch (Key) {
    case VK_RETURN:
      EditToPosition();
      Key = 0;
      break;
    case VK_ESCAPE:
      if (IsPopupVisible()) {
        CloseUp();
      } else {
        UpdateText();
        SelectAll();
      }
      Key = 0;
      break;
    case VK_UP:
      FUpButton->Click();
      Key = 0;
      break;
    case VK_DOWN:
      FDownButton->Click();
      Key = 0;
      break;
    default:
      break;
  }
}

void TfmeCustomSliderEdit::EditKeyPress(TObject *Sender, QChar &Key) {
  TfmeCustomEdit::EditKeyPress(Sender, Key);
  const char16_t c = Key.unicode();
  const bool allowed =
      (c >= 44 && c <= 46) || (c >= '0' && c <= '9') || c < 33 || Key == SliderDecimalSeparator();
  if (!allowed) Key = QChar(0);
}

void TfmeCustomSliderEdit::EditKeyUp(TObject *Sender, WORD &Key, TShiftState Shift) {
  TfmeCustomEdit::EditKeyUp(Sender, Key, Shift);
  if (Key == VK_UP || Key == VK_DOWN) Change();
}

void TfmeCustomSliderEdit::EditEnter(TObject *Sender) {
  SelectAll();
  TfmeCustomEdit::EditEnter(Sender);
}

void TfmeCustomSliderEdit::EditExit(TObject *Sender) {
  EditToPosition();
  TfmeCustomEdit::EditExit(Sender);
}

bool TfmeCustomSliderEdit::GetEditVisible() {
  return FShowEdit;
}

// ---- Buttons ----

void TfmeCustomSliderEdit::ButtonClick(TCustomSliderEditButton *button) {
  if (button == FDownButton) {
    EditToPosition();
    SetPosition(FPosition - FStep);
    if (FPosition <= FMin) StopRepeat(true);
  } else if (button == FUpButton) {
    EditToPosition();
    SetPosition(FPosition + FStep);
    if (FPosition >= FMax) StopRepeat(true);
  } else if (button == FSliderButton) {
    OpenPopup();
  }
}

TCustomSliderEditPopup *TfmeCustomSliderEdit::CreatePopup() {
  return new TCustomSliderEditPopup(this);
}

void TfmeCustomSliderEdit::OpenPopup() {
  if (!FPopup) {
    FPopup = CreatePopup();
    FPopup->OnClose = [this](TObject *sender, TCloseAction &action) { PopupClose(sender, action); };
    FPopup->OnMouseMove = [this](TObject *sender, TShiftState shift, int x, int y) {
      PopupMouseMove(sender, shift, x, y);
    };
    FPopup->OnMouseUp = [this](TObject *sender, TMouseButton button, TShiftState shift, int x, int y) {
      PopupMouseUp(sender, button, shift, x, y);
    };
    FPopup->OnKeyDown = [this](TObject *sender, WORD &key, TShiftState shift) {
      PopupKeyDown(sender, key, shift);
    };
    FPopup->OnPaint = [this](TObject *sender) { PopupPaint(sender); };
    FPopup->OnShow = [this](TObject *sender) { PopupShow(sender); };
  }
  // The field takes the keyboard, so that Escape reaches it as a key while the popup shows.
  if (!Focused() && CanFocus()) SetFocus();
  StartDelay();
  EditToPosition();
  FPopup->Show();
  // Fully on the monitor that holds it.
  if (Screen) {
    TRect bounds = FPopup->BoundsRect();
    if (TMonitor *monitor = Screen->MonitorFromRect(bounds)) {
      const TRect area = monitor->WorkareaRect();
      int left = std::min(bounds.Left, area.Right - bounds.Width());
      int top = std::min(bounds.Top, area.Bottom - bounds.Height());
      left = std::max(left, area.Left);
      top = std::max(top, area.Top);
      if (left != bounds.Left || top != bounds.Top)
        FPopup->SetBounds(left, top, bounds.Width(), bounds.Height());
    }
  }
  FPopupBounds = FPopup->BoundsRect();
  FPopup->SetMouseCapture(true);
  FPressedButton = nullptr;
  FSliderRect = FPopup->ClientRect();
  DoMeasureSliderSpace(FSliderRect);
  // The pointer is not moved onto the thumb: the drag starts from where the pointer is.
  TPoint thumb;
  ThumbPoint(thumb);
  FDragOffset = thumb.X - QCursor::pos().x();
  Redraw();
}

void TfmeCustomSliderEdit::PopupShow(TObject *) {
  const TPoint origin = ClientToScreen(TPoint(0, 0));
  FPopupBounds = TRect(origin.X, origin.Y + Height(), origin.X + Width(), origin.Y + 2 * Height());
  DoMeasureDropSpace(FPopupBounds);
  if (FPopup)
    FPopup->SetBounds(FPopupBounds.Left, FPopupBounds.Top, FPopupBounds.Width(), FPopupBounds.Height());
}

void TfmeCustomSliderEdit::PopupMouseMove(TObject *, TShiftState Shift, int X, int) {
  if (!(Shift & ssLeft)) return;
  SetPosition(PositionFromX(X + FDragOffset));
  if (FPopup) FPopup->Invalidate();
  StartDelay();
}

void TfmeCustomSliderEdit::PopupMouseUp(TObject *, TMouseButton Button, TShiftState, int, int) {
  if (Button == mbLeft) CloseUp();
}

void TfmeCustomSliderEdit::PopupKeyDown(TObject *, WORD &Key, TShiftState) {
  if (Key == VK_ESCAPE && IsPopupVisible()) {
    CloseUp();
    Key = 0;
  }
}

void TfmeCustomSliderEdit::PopupClose(TObject *, TCloseAction &Action) {
  Action = caFree;
  FPopup = nullptr;
  Redraw();
}

float TfmeCustomSliderEdit::PositionFromX(int X) const {
  if (X <= FSliderRect.Left) return FMin;
  if (X >= FSliderRect.Right - 1) return FMax;
  const int w = FSliderRect.Right - FSliderRect.Left;
  if (w <= 0) return FMin;
  return Rounded(FMin + float(X - FSliderRect.Left) * (FMax - FMin) / float(w));
}

void TfmeCustomSliderEdit::ThumbPoint(TPoint &P) const {
  const int w = FSliderRect.Right - FSliderRect.Left;
  int x;
  if (FPosition <= FMin)
    x = FSliderRect.Left;
  else if (FPosition >= FMax)
    x = FSliderRect.Right - 1;
  else if (FMax - FMin == 0)
    x = FSliderRect.Left;
  else
    x = FSliderRect.Left + GenericTools::RoundFloat((FPosition - FMin) * float(w) / (FMax - FMin));
  P = TPoint(FPopupBounds.Left + x, FPopupBounds.Top + FSliderRect.Top + FSliderRect.Height() / 2);
}

void TfmeCustomSliderEdit::CloseUp() {
  if (!FPopup) return;
  if (OnBeforeCloseUp) OnBeforeCloseUp(this);
  FPopup->SetMouseCapture(false);
  FPopup->Close();
  Redraw();
  Update();
  if (TCustomForm *form = GetParentForm()) form->Update();
  if (FDelay > 0)
    StopDelay(true);
  else if (!FImmediate)
    Change();
  if (OnAfterCloseUp) OnAfterCloseUp(this);
}

// ---- Timers ----

void TfmeCustomSliderEdit::StartDelay() {
  if (!FDelayTimer) return;
  FDelayTimer->SetEnabled(false);
  if (FDelay > 0) {
    FDelayTimer->SetInterval(FDelay);
    FDelayTimer->SetEnabled(true);
  }
}

void TfmeCustomSliderEdit::DelayTimerTick(TObject *) {
  if (FPositionChanged) Change();
}

void TfmeCustomSliderEdit::StopDelay(bool fire) {
  if (FDelayTimer) FDelayTimer->SetEnabled(false);
  if (fire) Change();
}

void TfmeCustomSliderEdit::StartRepeat() {
  if (!FRepeatTimer) return;
  FRepeatTimer->SetEnabled(false);
  if (FPressedButton == FUpButton || FPressedButton == FDownButton) {
    FRepeatTimer->SetInterval(FRepeatDelay);
    FRepeatTimer->SetEnabled(FRepeatInterval > 0);
  }
}

void TfmeCustomSliderEdit::RepeatTimerTick(TObject *) {
  if (FRepeatTimer->Interval() != FRepeatInterval) FRepeatTimer->SetInterval(FRepeatInterval);
  if (FPressedButton && FPressedButton->IsDown()) FPressedButton->Click();
}

void TfmeCustomSliderEdit::StopRepeat(bool fire) {
  if (FRepeatTimer) FRepeatTimer->SetEnabled(false);
  if (fire && !FImmediate) Change();
}

// ---- Mouse, measuring, painting, messages ----

void TfmeCustomSliderEdit::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (!Designing() && Button == mbLeft) {
    FPressedButton = ButtonAt(X, Y);
    Redraw();
    if (FPressedButton) {
      FPressedButton->Click();
      StartRepeat();
    }
  }
  TfmeCustomEdit::MouseDown(Button, Shift, X, Y);
}

void TfmeCustomSliderEdit::MouseMove(TShiftState Shift, int X, int Y) {
  if (!Designing()) {
    // While the popup is open, a drag that the field still receives is the popup's.
    if (IsPopupVisible() && (Shift & ssLeft)) {
      const TPoint p = FPopup->ScreenToClient(ClientToScreen(TPoint(X, Y)));
      PopupMouseMove(FPopup, Shift, p.X, p.Y);
    }
    TCustomSliderEditButton *button = ButtonAt(X, Y);
    if (button != FHotButton) {
      FHotButton = button;
      Redraw();
    }
  }
  TfmeCustomEdit::MouseMove(Shift, X, Y);
}

void TfmeCustomSliderEdit::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (!Designing() && Button == mbLeft) {
    // The release of the press that opened the popup ends the drag there.
    const bool dragging = IsPopupVisible();
    StopRepeat(true);
    FPressedButton = nullptr;
    Redraw();
    if (dragging) CloseUp();
  }
  TfmeCustomEdit::MouseUp(Button, Shift, X, Y);
}

void TfmeCustomSliderEdit::DoMouseLeave(TMessage &Message) {
  FHotButton = nullptr;
  Redraw();
  TfmeCustomEdit::DoMouseLeave(Message);
}

void TfmeCustomSliderEdit::DoMeasureWorkSpace(TRect &rect) {
  TfmeCustomEdit::DoMeasureWorkSpace(rect);
  MeasureButtons();
}

void TfmeCustomSliderEdit::MeasureButtons() {
  for (TCustomSliderEditButton *button : FButtonList) MeasureButton(button);
}

void TfmeCustomSliderEdit::PaintButtons() {
  for (TCustomSliderEditButton *button : FButtonList) PaintButton(button);
}

void TfmeCustomSliderEdit::DoPaint() {
  PaintButtons();
  TfmeCustomEdit::DoPaint();
}

void TfmeCustomSliderEdit::DoMeasureDropSpace(TRect &rect) {
  if (OnMeasureDropSpace) OnMeasureDropSpace(this, rect);
}

void TfmeCustomSliderEdit::DoMeasureSliderSpace(TRect &rect) {
  if (OnMeasureSliderSpace) OnMeasureSliderSpace(this, rect);
}

void TfmeCustomSliderEdit::ParentFormWndProc(TMessage &Message) {
  // The form losing the activation to the popup itself (a window system may hand it over for a moment
  // while the popup appears) keeps the popup open.
  const bool toPopup = Message.Msg == WM_ACTIVATE && FPopup && Message.LParam == LPARAM(FPopup.data());
  if ((Message.Msg == WM_ACTIVATE || Message.Msg == kWmActivateApp) && Message.WParam == 0 && !toPopup) {
    StopRepeat(true);
    FPressedButton = nullptr;
    CloseUp();
    Redraw();
  }
  TfmeCustomEdit::ParentFormWndProc(Message);
}

void TfmeCustomSliderEdit::CMEnabledChanged(TMessage &Message) {
  if (!Designing()) {
    if (FRepeatTimer) FRepeatTimer->SetEnabled(false);
    if (!FImmediate) Change();
  }
  TfmeCustomEdit::CMEnabledChanged(Message);
}

void TfmeCustomSliderEdit::Loaded() {
  TfmeCustomEdit::Loaded();
  UpdateText();
}

void TfmeCustomSliderEdit::ClearEvents() {
  OnAfterCloseUp = nullptr;
  OnBeforeCloseUp = nullptr;
  OnMeasureDropSpace = nullptr;
  OnMeasureSliderSpace = nullptr;
  TfmeCustomEdit::ClearEvents();
}
