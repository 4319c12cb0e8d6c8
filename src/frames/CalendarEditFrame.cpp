#include "frames/CalendarEditFrame.h"

#include <algorithm>

#include "ToolsGui/GdiTools.h"
#include "frames/QVSkinHandler.h"

using namespace GdiTools;

namespace {

constexpr int kFirstRepeatDelay = 500;  // ms before a held spin button repeats
constexpr int kRepeatInterval = 50;     // ms between repeats
constexpr WORD kNumpad0 = 0x60, kNumpad9 = 0x69;

void DecodeParts(TDateTime value, int &year, int &month, int &day) {
  DecodeDate(value, year, month, day);
}

// The window system's sunken edge: shadow and dark shadow above and left, highlight and face below and right.
void DrawSunkenEdge(TCanvas *canvas, TRect r) {
  Frame3D(canvas, r, clBtnShadow, clBtnHighlight, 1);
  Frame3D(canvas, r, cl3DDkShadow, clBtnFace, 1);
}

}  // namespace

TCalendarEditForm::TCalendarEditForm(TComponent *AOwner) : TForm(AOwner) {
  SetBorderStyle(bsNone);
  SetNoActivate(true);
  SetFormStyle(fsStayOnTop);
  SetPosition(poDesigned);  // placed by the edit below itself
  OnClose = [](TObject *, TCloseAction &action) { action = caFree; };
}

TfmeCalendarEdit::TfmeCalendarEdit(TComponent *AOwner) : TFrame(AOwner), FDate(::Date()) {
  SetBounds(Left(), Top(), 186, 21);
  SetColor(clWindow);
  SetTabStop(true);

  PaintBox = new TPaintBox(this);
  PaintBox->SetParent(this);
  PaintBox->SetAlign(alClient);
  PaintBox->OnPaint = [this](TObject *sender) { PaintBoxPaint(sender); };
  // The paint box's mouse events count as the edit's own.
  PaintBox->OnMouseDown = [this](TObject *s, TMouseButton b, TShiftState sh, int x, int y) {
    PaintBoxMouseDown(s, b, sh, x, y);
  };
  PaintBox->OnMouseMove = [this](TObject *, TShiftState sh, int x, int y) {
    if (OnMouseMove) OnMouseMove(this, sh, x, y);
  };
  PaintBox->OnMouseUp = [this](TObject *, TMouseButton b, TShiftState sh, int x, int y) {
    if (OnMouseUp) OnMouseUp(this, b, sh, x, y);
  };
  PaintBox->OnClick = [this](TObject *) {
    if (OnClick) OnClick(this);
  };
  PaintBox->OnDblClick = [this](TObject *) {
    if (OnDblClick) OnDblClick(this);
  };

  ButtonPanel = new TPanel(this);
  ButtonPanel->SetParent(this);
  ButtonPanel->SetCaption(QString());
  ButtonPanel->SetColor(clBtnFace);
  ButtonPanel->SetBevelOuter(bvNone);
  ButtonPanel->SetBevelInner(bvNone);
  ButtonPanel->SetBorderWidth(0);

  const int spin = ScaleValue(1);
  DayUpButton = MakeButton(true, spin);
  DayDownButton = MakeButton(false, spin);
  MonthUpButton = MakeButton(true, spin);
  MonthDownButton = MakeButton(false, spin);
  YearUpButton = MakeButton(true, spin);
  YearDownButton = MakeButton(false, spin);
  for (TSpeedButton *button :
       {DayUpButton, DayDownButton, MonthUpButton, MonthDownButton, YearUpButton, YearDownButton}) {
    button->OnMouseDown = [this](TObject *s, TMouseButton b, TShiftState sh, int x, int y) {
      SpinButtonMouseDown(s, b, sh, x, y);
    };
    button->OnMouseUp = [this](TObject *s, TMouseButton b, TShiftState sh, int x, int y) {
      SpinButtonMouseUp(s, b, sh, x, y);
    };
  }
  TodayButton = new TSpeedButton(this);
  TodayButton->SetParent(ButtonPanel);
  // A base text: the form that places the edit translates it with its other captions.
  TodayButton->SetCaption(QStringLiteral("Today"));
  TodayButton->OnClick = [this](TObject *sender) { TodayButtonClick(sender); };
  DropDownButton = MakeButton(false, ScaleValue(3));
  DropDownButton->OnClick = [this](TObject *sender) { DropDownButtonClick(sender); };

  AppEvents = new TApplicationEvents(this);
  RepeatTimer = new TTimer(this);
  RepeatTimer->SetEnabled(false);
  RepeatTimer->OnTimer = [this](TObject *sender) { RepeatTimerTick(sender); };

  OnResize = [this](TObject *sender) { FrameResize(sender); };
}

TfmeCalendarEdit::~TfmeCalendarEdit() {
  RepeatTimer->SetEnabled(false);
  AppEvents->OnMessage = nullptr;
  AppEvents->OnDeactivate = nullptr;
}

TSpeedButton *TfmeCalendarEdit::MakeButton(bool glyphUp, int glyphSize) {
  auto *button = new TSpeedButton(this);
  button->SetParent(ButtonPanel);
  // A black triangle on a fuchsia (transparent) ground one pixel larger than the triangle.
  const int direction = glyphUp ? 2 : 3;
  const TSize size = GetArrowGlyphSize(direction, glyphSize);
  TBitmap *glyph = button->Glyph();
  glyph->SetSize(size.cx + 1, size.cy + 1);
  glyph->Canvas()->Brush()->SetColor(0xFF00FF);
  glyph->Canvas()->FillRect(TRect(0, 0, size.cx + 1, size.cy + 1));
  glyph->Canvas()->Pen()->SetColor(clBlack);
  DrawArrowGlyphAt(glyph->Canvas(), direction, 0, 0, glyphSize);
  glyph->SetTransparentColor(0xFF00FF);
  return button;
}

void TfmeCalendarEdit::SetDate(TDateTime value) {
  FDate = value;
  PaintBox->Invalidate();
  if (Calendar) {
    Calendar->SetDate(value);
    Calendar->MeasureLayout();
  }
}

void TfmeCalendarEdit::SetShowSpinButtons(bool value) {
  FShowSpinButtons = value;
  UpdateLayout();
}

void TfmeCalendarEdit::SetShowTodayButton(bool value) {
  FShowTodayButton = value;
  UpdateLayout();
}

void TfmeCalendarEdit::SetFlatBorder(bool value) {
  FFlatBorder = value;
  PaintBox->Invalidate();
}

void TfmeCalendarEdit::SetBorderColor(TColor value) {
  FBorderColor = value;
  PaintBox->Invalidate();
}

void TfmeCalendarEdit::FrameResize(TObject *) {
  if (LayoutEnabled) UpdateLayout();
}

void TfmeCalendarEdit::UpdateLayout() {
  LayoutEnabled = false;
  TCanvas *canvas = PaintBox->Canvas();
  canvas->SetFont(*Font());
  SetBounds(Left(), Top(), Width(), GetTextHeight(canvas, QStringLiteral("Yy")) + 8);
  const int h = Height() - 4, half = h / 2;
  ButtonPanel->SetBounds(ButtonPanel->Left(), 2, ButtonPanel->Width(), h);
  const int sw = FShowSpinButtons ? ScaleValue(12) : 0;
  const int tw =
      FShowTodayButton
          ? GetTextWidth(canvas, QLatin1Char(' ') + TodayButton->Caption() + QLatin1Char(' ')) + ScaleValue(4)
          : 0;
  const int dw = GetSystemMetrics(SM_CXVSCROLL);
  const std::array<std::pair<TSpeedButton *, TSpeedButton *>, 3> pairs = {
      {{DayUpButton, DayDownButton}, {MonthUpButton, MonthDownButton}, {YearUpButton, YearDownButton}}};
  for (size_t i = 0; i < pairs.size(); ++i) {
    const int left = int(i) * sw + 1;
    pairs[i].first->SetBounds(left, 0, sw, half);
    pairs[i].second->SetBounds(left, h - half, sw, half);
  }
  TodayButton->SetBounds(3 * sw + 1, 0, tw, h);
  DropDownButton->SetBounds(3 * sw + 1 + tw, 0, dw, h);
  int panelWidth = DropDownButton->Left() + DropDownButton->Width();
  if (panelWidth == 1) panelWidth = 0;
  ButtonPanel->SetBounds(Width() - panelWidth - 2, 2, panelWidth, h);
  LayoutEnabled = true;
  PaintBox->Invalidate();
}

void TfmeCalendarEdit::PaintBoxPaint(TObject *) {
  TCanvas *canvas = PaintBox->Canvas();
  canvas->SetFont(*Font());
  const TRect client(0, 0, Width(), Height());
  canvas->Brush()->SetColor(Color());
  canvas->Brush()->SetStyle(bsSolid);
  canvas->FillRect(client);
  if (FFlatBorder) {
    canvas->Pen()->SetColor(FBorderColor);
    canvas->Brush()->SetStyle(bsClear);
    canvas->Rectangle(client);
  } else {
    DrawSunkenEdge(canvas, client);
  }

  const QString separator(FormatSettings().DateSeparator);
  const QString dayText = TypingPart == dpDay ? TypedDay : FormatDateTime(QStringLiteral("dd"), FDate);
  const QString monthText = TypingPart == dpMonth ? TypedMonth : FormatDateTime(QStringLiteral("mm"), FDate);
  const QString yearText = TypingPart == dpYear ? TypedYear : FormatDateTime(QStringLiteral("yyyy"), FDate);
  const int y = (Height() - GetTextHeight(canvas, QStringLiteral("0"))) / 2;
  const int twoDigits = GetTextWidth(canvas, QStringLiteral("00"));
  const int separatorWidth = GetTextWidth(canvas, separator);
  const int top = 2, bottom = Height() - 2;
  DayRect = TRect(2, top, 2 + twoDigits + 2, bottom);
  Separator1Rect = TRect(DayRect.Right, top, DayRect.Right + separatorWidth, bottom);
  MonthRect = TRect(Separator1Rect.Right, top, Separator1Rect.Right + twoDigits, bottom);
  Separator2Rect = TRect(MonthRect.Right, top, MonthRect.Right + separatorWidth, bottom);
  YearRect = TRect(Separator2Rect.Right, top, Width() - ButtonPanel->Width() - 2, bottom);

  const bool focused = Focused();
  const auto draw = [&](const TRect &r, int x, const QString &text, bool highlighted) {
    if (highlighted) {
      canvas->Brush()->SetColor(clHighlight);
      canvas->Brush()->SetStyle(bsSolid);
      canvas->FillRect(r);
      canvas->Font()->SetColor(clHighlightText);
    } else {
      canvas->Font()->SetColor(Enabled() ? clQVWindowText : clQVBtnShadow);
    }
    canvas->Brush()->SetStyle(bsClear);
    canvas->TextOut(x, y, text);
  };
  draw(DayRect, DayRect.Left + 2, dayText, focused && FocusedPart == dpDay);
  draw(Separator1Rect, Separator1Rect.Left, separator, false);
  draw(MonthRect, MonthRect.Left, monthText, focused && FocusedPart == dpMonth);
  draw(Separator2Rect, Separator2Rect.Left, separator, false);
  draw(YearRect, YearRect.Left, yearText, focused && FocusedPart == dpYear);
}

void TfmeCalendarEdit::TakeFocus() {
  if (CanFocus()) SetFocus();
}

void TfmeCalendarEdit::PaintBoxMouseDown(TObject *, TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == mbLeft) {
    TakeFocus();
    const TPoint p(X, Y);
    if (DayRect.Contains(p) || Separator1Rect.Contains(p)) FocusedPart = dpDay;
    if (MonthRect.Contains(p) || Separator2Rect.Contains(p)) FocusedPart = dpMonth;
    if (YearRect.Contains(p)) FocusedPart = dpYear;
    PaintBox->Invalidate();
  }
  if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}

void TfmeCalendarEdit::MoveFocus(bool right) {
  CommitTyping();
  if (right)
    FocusedPart = FocusedPart == dpYear ? dpDay : FocusedPart + 1;
  else
    FocusedPart = FocusedPart == dpDay ? dpYear : FocusedPart - 1;
  PaintBox->Invalidate();
}

TDateTime TfmeCalendarEdit::Stepped(int32_t part, bool up) const {
  int year = 0, month = 0, day = 0;
  DecodeParts(FDate, year, month, day);
  const int step = up ? 1 : -1;
  switch (part) {
    case dpDay:
      day += step;
      if (day < 1) day = DaysInAMonth(year, month);
      if (day > DaysInAMonth(year, month)) day = 1;
      break;
    case dpMonth:
      month += step;
      if (month < 1) month = 12;
      if (month > 12) month = 1;
      break;
    case dpYear:
      year += step;
      if (year < MinYear) year = MaxYear;
      if (year > MaxYear) year = MinYear;
      break;
    default:
      break;
  }
  return TfmeCalendar::SafeEncodeDate(year, month, day);
}

void TfmeCalendarEdit::StepPart(bool up) {
  CommitTyping();
  FDate = Stepped(FocusedPart, up);
  PaintBox->Invalidate();
  DoChange();
}

void TfmeCalendarEdit::TypeDigit(int digit) {
  if (TypingPart == dpNone) {
    TypingPart = FocusedPart;
    TypedDay.clear();
    TypedMonth.clear();
    TypedYear.clear();
  }
  QString &typed = TypingPart == dpDay ? TypedDay : TypingPart == dpMonth ? TypedMonth : TypedYear;
  typed += QChar(u'0' + digit);
  if ((TypingPart != dpYear && typed.size() >= 2) || typed.size() >= 4) {
    CommitTyping();
    MoveFocus(true);
  }
  PaintBox->Invalidate();
}

void TfmeCalendarEdit::CommitTyping() {
  if (TypingPart == dpNone) return;
  int year = 0, month = 0, day = 0;
  DecodeParts(FDate, year, month, day);
  const QString &typed = TypingPart == dpDay ? TypedDay : TypingPart == dpMonth ? TypedMonth : TypedYear;
  bool ok = false;
  int value = typed.toInt(&ok);
  if (!ok) value = 0;
  switch (TypingPart) {
    case dpDay:
      day = value;
      break;
    case dpMonth:
      month = value;
      break;
    case dpYear:
      if (value < 30)
        value += 2000;
      else if (value <= 99)
        value += 1900;
      year = std::clamp<int>(value, MinYear, MaxYear);
      break;
    default:
      break;
  }
  FDate = TfmeCalendar::SafeEncodeDate(year, month, day);
  TypingPart = dpNone;
  PaintBox->Invalidate();
  DoChange();
}

void TfmeCalendarEdit::KeyDownMessage(WORD key) {
  switch (key) {
    case VK_LEFT:
      MoveFocus(false);
      break;
    case VK_RIGHT:
      MoveFocus(true);
      break;
    case VK_UP:
      StepPart(true);
      break;
    default:
      if (key >= '0' && key <= '9') TypeDigit(key - '0');
      if (key >= kNumpad0 && key <= kNumpad9) TypeDigit(key - kNumpad0);
      break;
  }
}

void TfmeCalendarEdit::SpinButtonMouseDown(TObject *Sender, TMouseButton Button, TShiftState, int, int) {
  if (Button != mbLeft) return;
  TakeFocus();
  PressedSpinButton = qobject_cast<TSpeedButton *>(Sender);
  SpinStep();
  RepeatTimer->SetInterval(kFirstRepeatDelay);
  RepeatTimer->SetEnabled(true);
}

void TfmeCalendarEdit::SpinButtonMouseUp(TObject *, TMouseButton Button, TShiftState, int, int) {
  if (Button != mbLeft) return;
  RepeatTimer->SetEnabled(false);
  PressedSpinButton = nullptr;
}

void TfmeCalendarEdit::SpinStep() {
  TSpeedButton *button = PressedSpinButton;
  if (!button) return;
  // Only while the pointer is on the held button.
  const TPoint at = button->ScreenToClient(GetCursorPos());
  if (!TRect(0, 0, button->Width(), button->Height()).Contains(at)) return;
  const bool up = button == DayUpButton || button == MonthUpButton || button == YearUpButton;
  const int32_t part = (button == DayUpButton || button == DayDownButton)       ? dpDay
                       : (button == MonthUpButton || button == MonthDownButton) ? dpMonth
                                                                                : dpYear;
  FocusedPart = part;
  FDate = Stepped(part, up);
  PaintBox->Invalidate();
  DoChange();
}

void TfmeCalendarEdit::RepeatTimerTick(TObject *) {
  RepeatTimer->SetInterval(kRepeatInterval);
  SpinStep();
}

void TfmeCalendarEdit::TodayButtonClick(TObject *) {
  TakeFocus();
  FDate = ::Date();
  PaintBox->Invalidate();
  DoChange();
}

void TfmeCalendarEdit::DropDownButtonClick(TObject *) {
  if (DropDownForm) {
    CloseDropDown();
    return;
  }
  DoBeforeDropDown();
  TakeFocus();
  OpenDropDown();
  DoAfterDropDown();
}

void TfmeCalendarEdit::OpenDropDown() {
  CloseDropDown();
  CommitTyping();
  auto *form = new TCalendarEditForm(this);
  DropDownForm = form;
  form->SetBounds(0, 0, 0, 0);
  form->Font()->Assign(*Font());
  auto *calendar = new TfmeCalendar(form);
  Calendar = calendar;
  calendar->SetParent(form);
  calendar->SetBounds(0, 0, calendar->Width(), calendar->Height());
  calendar->OnChange = [this](TObject *sender, int32_t kind) { CalendarChange(sender, kind); };
  calendar->OnClose = [this](TObject *sender) { CalendarClose(sender); };
  calendar->TodayCaption = TodayButton->Caption();
  calendar->SetMinYear(MinYear);
  calendar->SetMaxYear(MaxYear);
  calendar->SetDate(FDate);
  calendar->MeasureLayout();
  calendar->NeedsMeasure = false;
  int offset = 0;
  if (DropDownAlignment == 1) offset = Width() - calendar->Width();
  if (DropDownAlignment == 2) offset = (Width() - calendar->Width()) / 2;
  const TPoint origin = ClientToScreen(TPoint(0, 0));
  form->SetBounds(origin.X + offset, origin.Y + Height(), calendar->Width(), calendar->Height());
  // The calendar belongs to the edit's form: on a modal form it takes the mouse like the form itself.
  if (TCustomForm *parentForm = GetParentForm(); parentForm && parentForm != form)
    form->SetPopupParent(parentForm);
  AppEvents->OnMessage = [this](TMsg &msg, bool &handled) { AppEventsMessage(msg, handled); };
  AppEvents->OnDeactivate = [this](TObject *sender) { AppEventsDeactivate(sender); };
  form->Show();
}

void TfmeCalendarEdit::CloseDropDown() {
  AppEvents->OnMessage = nullptr;
  AppEvents->OnDeactivate = nullptr;
  if (!DropDownForm) return;
  TCalendarEditForm *form = DropDownForm.data();
  DropDownForm.clear();
  Calendar.clear();
  form->Close();
}

void TfmeCalendarEdit::CalendarChange(TObject *, int32_t Kind) {
  if (!Calendar) return;
  FDate = Calendar->Date();
  PaintBox->Invalidate();
  if (Kind == THotSpot::hsDay || Kind == THotSpot::hsToday) CloseDropDown();
  DoChange();
}

void TfmeCalendarEdit::CalendarClose(TObject *) {
  CommitTyping();
  CloseDropDown();
}

void TfmeCalendarEdit::AppEventsMessage(TMsg &Msg, bool &Handled) {
  if (!DropDownForm || !Calendar) return;
  switch (Msg.message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK: {
      // A press anywhere but on the calendar closes it and does not reach its target.
      TControl *target = Msg.hwnd;
      const bool onCalendar =
          target && (target == DropDownForm.data() || DropDownForm->ContainsControl(target));
      if (!onCalendar) {
        Handled = true;
        CloseDropDown();
      }
      break;
    }
    case WM_KEYDOWN: {
      // Every key goes to the calendar; Escape and Ctrl+Up close it afterwards.
      const WORD key = WORD(Msg.wParam);
      const TShiftState shift = TShiftState(Msg.lParam);
      Handled = true;
      Calendar->Perform(WM_KEYDOWN, key, Msg.lParam);
      if (key == VK_ESCAPE || (key == VK_UP && (shift & ssCtrl))) {
        CommitTyping();
        CloseDropDown();
      }
      break;
    }
    default:
      break;
  }
}

void TfmeCalendarEdit::AppEventsDeactivate(TObject *) {
  CloseDropDown();
}

void TfmeCalendarEdit::DoBeforeDropDown() {
  if (OnBeforeDropDown) OnBeforeDropDown(this);
}

void TfmeCalendarEdit::DoAfterDropDown() {
  if (OnAfterDropDown) OnAfterDropDown(this);
}

void TfmeCalendarEdit::DoChange() {
  if (OnChange) OnChange(this);
}

void TfmeCalendarEdit::WndProc(TMessage &Message) {
  switch (Message.Msg) {
    case WM_GETDLGCODE:
      Message.Result = DLGC_WANTARROWS;
      return;
    case CM_ENABLEDCHANGED: {
      const bool enabled = Enabled();
      PaintBox->SetEnabled(enabled);
      for (TSpeedButton *button : {DayUpButton, DayDownButton, MonthUpButton, MonthDownButton, YearUpButton,
                                   YearDownButton, TodayButton, DropDownButton})
        button->SetEnabled(enabled);
      PaintBox->Invalidate();
      break;
    }
    case WM_SETFOCUS:
      PaintBox->Invalidate();
      break;
    case WM_KILLFOCUS:
      CommitTyping();
      PaintBox->Invalidate();
      break;
    case WM_KEYDOWN: {
      const TShiftState shift = TShiftState(Message.LParam);
      const WORD key = WORD(Message.WParam);
      // Alt with a key is the window system's key: it closes the drop-down.
      if (shift & ssAlt) {
        CloseDropDown();
        break;
      }
      if (key == VK_DOWN) {
        if (shift & ssCtrl) {
          CommitTyping();
          OpenDropDown();
        } else {
          StepPart(false);
        }
        break;
      }
      KeyDownMessage(key);
      break;
    }
    default:
      break;
  }
  TFrame::WndProc(Message);
}
