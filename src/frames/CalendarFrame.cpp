#include "frames/CalendarFrame.h"

#include <algorithm>
#include <cmath>

#include "ToolsGui/GdiTools.h"
#include "frames/QVSkinHandler.h"

using namespace GdiTools;

namespace {

constexpr int kYearFirstRepeatDelay = 500;  // ms before the held year button repeats
constexpr int kYearRepeatInterval = 50;     // ms between repeats

int YearOf(TDateTime value) {
  int year = 0, month = 0, day = 0;
  DecodeDate(value, year, month, day);
  return year;
}

// Monday 0 .. Sunday 6.
int MondayColumn(TDateTime value) {
  return (DayOfWeek(value) + 5) % 7;
}

int SpotHeight(int textHeight) {
  return textHeight + 2 * ScaleValue(2);
}

}  // namespace

TfmeCalendar::TfmeCalendar(TComponent *AOwner)
    : TFrame(AOwner), TodayCaption(QStringLiteral("Today")), FDate(::Date()) {
  SetBounds(Left(), Top(), 178, 203);
  SetColor(clWindow);
  SetDoubleBuffered(true);
  for (THotSpot &spot : MonthSpots) spot.Kind = THotSpot::hsMonth;
  for (THotSpot &spot : WeekDaySpots) spot.Kind = THotSpot::hsWeekDay;

  PaintBox = new TPaintBox(this);
  PaintBox->SetParent(this);
  PaintBox->SetAlign(alClient);
  PaintBox->OnPaint = [this](TObject *sender) { PaintBoxPaint(sender); };
  PaintBox->OnMouseDown = [this](TObject *s, TMouseButton b, TShiftState sh, int x, int y) {
    PaintBoxMouseDown(s, b, sh, x, y);
  };
  PaintBox->OnMouseMove = [this](TObject *s, TShiftState sh, int x, int y) {
    PaintBoxMouseMove(s, sh, x, y);
  };
  PaintBox->OnMouseUp = [this](TObject *s, TMouseButton b, TShiftState sh, int x, int y) {
    PaintBoxMouseUp(s, b, sh, x, y);
  };

  YearMenu = new TPopupMenu(this);
  YearMenu->SetAutoPopup(false);
  YearMenu->OnPopup = [this](TObject *sender) { BuildYearMenu(sender); };

  RepeatTimer = new TTimer(this);
  RepeatTimer->SetEnabled(false);
  RepeatTimer->OnTimer = [this](TObject *sender) { RepeatTimerTick(sender); };

  OnResize = [this](TObject *sender) { FrameResize(sender); };
}

TfmeCalendar::~TfmeCalendar() {
  RepeatTimer->SetEnabled(false);
}

void TfmeCalendar::SetDate(TDateTime value) {
  FDate = value;
  PaintBox->Invalidate();
}

void TfmeCalendar::SetMinYear(int value) {
  if (value > FMaxYear) value = FMaxYear - 1;
  if (value <= 0 || value >= 10000) value = 1;
  FMinYear = uint16_t(value);
}

void TfmeCalendar::SetMaxYear(int value) {
  if (value < FMinYear) value = FMinYear + 1;
  if (value <= 0 || value >= 10000) value = 9999;
  FMaxYear = uint16_t(value);
}

TDateTime TfmeCalendar::SafeEncodeDate(int year, int month, int day) {
  year = std::clamp(year, 1, 9999);
  month = std::clamp(month, 1, 12);
  day = std::clamp(day, 1, DaysInAMonth(year, month));
  return EncodeDate(year, month, day);
}

void TfmeCalendar::BuildSpots() {
  int year = 0, month = 0, day = 0;
  DecodeDate(FDate, year, month, day);
  YearSpot.Value = year;
  YearSpot.Text = FormatDateTime(QStringLiteral(" yyyy "), FDate);
  for (int m = 1; m <= 12; ++m) {
    THotSpot &spot = MonthSpots[size_t(m - 1)];
    spot.Value = m;
    spot.Text =
        QLatin1Char(' ') + FormatDateTime(QStringLiteral("mmm"), EncodeDate(2001, m, 1)) + QLatin1Char(' ');
  }
  // 1 January 2001 was a Monday.
  for (int i = 1; i <= 7; ++i)
    WeekDaySpots[size_t(i - 1)].Text = FormatDateTime(QStringLiteral("ddd"), EncodeDate(2001, 1, i));

  for (auto &column : DaySpots)
    for (THotSpot &spot : column) {
      spot.Kind = THotSpot::hsEmpty;
      spot.Value = THotSpot::kNoValue;
      spot.Text.clear();
    }
  const TDateTime today = ::Date();
  int column = MondayColumn(EncodeDate(year, month, 1)), row = 0;
  for (int d = 1; d <= DaysInAMonth(year, month); ++d) {
    THotSpot &spot = DaySpots[size_t(column)][size_t(row)];
    spot.Kind = THotSpot::hsDay;
    spot.Value = d;
    spot.Text = QString::number(d);
    if (EncodeDate(year, month, d) == today) spot.Text = QLatin1Char('(') + spot.Text + QLatin1Char(')');
    if (++column == 7) {
      column = 0;
      ++row;
    }
  }
  TodaySpot.Text = QLatin1Char(' ') + TodayCaption + QStringLiteral(": ") +
                   FormatDateTime(QStringLiteral("ddddd"), today) + QLatin1Char(' ');
}

void TfmeCalendar::MeasureLayout() {
  TCanvas *canvas = PaintBox->Canvas();
  canvas->SetFont(*Font());
  BuildSpots();
  int widest = 0;
  for (const THotSpot &spot : MonthSpots) widest = std::max(widest, GetTextWidth(canvas, spot.Text));
  CellWidth = widest + 2 * ScaleValue(2);
  GridWidth = 6 * CellWidth - 5;  // neighbouring cells share their border line
  const int lineHeight = SpotHeight(GetTextHeight(canvas, QStringLiteral("Pp")));
  SetBounds(Left(), Top(), 2 * ScaleValue(8) + GridWidth, 5 * ScaleValue(8) + 11 * lineHeight - 2);
}

void TfmeCalendar::FrameResize(TObject *) {
  if (!NeedsMeasure) return;
  NeedsMeasure = false;
  MeasureLayout();
}

void TfmeCalendar::DrawSpot(TCanvas *canvas, const THotSpot &spot, bool highlighted, TColor pen,
                            bool framed) {
  canvas->Pen()->SetColor(pen);
  // A brush colour makes the brush solid again: the style comes after it.
  canvas->Brush()->SetColor(clQVHighlight);
  canvas->Brush()->SetStyle(highlighted ? bsSolid : bsClear);
  canvas->Font()->SetColor(highlighted ? clQVHighlightText : clQVWindowText);
  if (framed) canvas->Rectangle(spot.Rect);
  canvas->Brush()->SetStyle(bsClear);
}

void TfmeCalendar::PaintBoxPaint(TObject *) {
  TCanvas *canvas = PaintBox->Canvas();
  canvas->SetFont(*Font());
  const int W = Width();
  const int s2 = ScaleValue(2), s8 = ScaleValue(8), s16 = ScaleValue(16);
  const TFontStyles normal = Font()->Style();
  const TFontStyles bold = normal | fsBold;
  const unsigned centred = DT_CENTER | DT_VCENTER | DT_SINGLELINE;

  // Background.
  canvas->Pen()->SetColor(clQVBtnShadow);
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(clQVWindow);
  canvas->Rectangle(PaintBox->ClientRect());

  // Year title with its two arrow buttons. The title and the buttons have no frame unless hot.
  canvas->Font()->SetStyle(bold);
  {
    const int tw = GetTextWidth(canvas, YearSpot.Text), th = GetTextHeight(canvas, YearSpot.Text);
    YearSpot.Rect = TRect(W / 2 - tw / 2 - s2, s8, W / 2 + tw / 2 + s2, s8 + th + 2 * s2);
    PrevYearSpot.Rect =
        TRect(YearSpot.Rect.Left - s16, YearSpot.Rect.Top, YearSpot.Rect.Left, YearSpot.Rect.Bottom);
    NextYearSpot.Rect =
        TRect(YearSpot.Rect.Right, YearSpot.Rect.Top, YearSpot.Rect.Right + s16, YearSpot.Rect.Bottom);
    DrawSpot(canvas, YearSpot, HotSpot == &YearSpot, HotSpot == &YearSpot ? clQVHighlight : clQVWindow, true);
    canvas->TextOut(YearSpot.Rect.Left + s2, YearSpot.Rect.Top + s2, YearSpot.Text);
    for (THotSpot *spot : {&PrevYearSpot, &NextYearSpot}) {
      const bool hot = HotSpot == spot;
      DrawSpot(canvas, *spot, hot, hot ? clQVHighlight : clQVWindow, true);
      canvas->Pen()->SetColor(hot ? clQVHighlightText : clQVWindowText);
      DrawArrowGlyph(canvas, spot == &PrevYearSpot ? 0 : 1, spot->Rect, ScaleValue(5));
    }
  }

  // Months: two rows of six cells sharing their border lines.
  canvas->Font()->SetStyle(normal);
  int year = 0, month = 0, day = 0;
  DecodeDate(FDate, year, month, day);
  {
    const int th = GetTextHeight(canvas, MonthSpots[0].Text);
    int top = YearSpot.Rect.Bottom + s8;
    for (int row = 0; row < 2; ++row) {
      const int bottom = top + SpotHeight(th);
      for (int c = 0; c < 6; ++c) {
        THotSpot &spot = MonthSpots[size_t(row * 6 + c)];
        const int left = s8 + c * (CellWidth - 1);
        spot.Rect = TRect(left, top, left + CellWidth, bottom);
        DrawSpot(canvas, spot, spot.Value == month, clQVBtnShadow, true);
        TRect text = spot.Rect;
        DrawCanvasText(canvas, text, spot.Text, centred);
      }
      top = bottom - 1;
    }
  }

  // Weekday names, then the weeks below them.
  const int dw = GridWidth / 7;
  canvas->Font()->SetStyle(bold);
  const int th = GetTextHeight(canvas, WeekDaySpots[0].Text);
  int top = MonthSpots[6].Rect.Bottom + s8;
  for (int c = 0; c < 7; ++c) {
    THotSpot &spot = WeekDaySpots[size_t(c)];
    spot.Rect = TRect(s8 + c * dw, top, s8 + c * dw + dw, top + SpotHeight(th));
    canvas->Font()->SetColor(clQVWindowText);
    canvas->Brush()->SetStyle(bsClear);
    TRect text = spot.Rect;
    DrawCanvasText(canvas, text, spot.Text, centred);
  }
  canvas->Font()->SetStyle(normal);
  top += SpotHeight(th);
  for (int row = 0; row < 6; ++row) {
    for (int c = 0; c < 7; ++c) {
      THotSpot &spot = DaySpots[size_t(c)][size_t(row)];
      spot.Rect = TRect(s8 + c * dw, top, s8 + c * dw + dw, top + SpotHeight(th));
      if (spot.Text.isEmpty()) continue;
      const bool selected = spot.Value == day;
      DrawSpot(canvas, spot, selected, clQVHighlight, selected);
      TRect text = spot.Rect;
      DrawCanvasText(canvas, text, spot.Text, centred);
    }
    top += SpotHeight(th);
  }

  // Today button.
  canvas->Font()->SetStyle(bold);
  {
    const int tw = GetTextWidth(canvas, TodaySpot.Text), tth = GetTextHeight(canvas, TodaySpot.Text);
    TodaySpot.Rect = TRect(s8, top + s8, s8 + tw + 2 * s2, top + s8 + tth + 2 * s2);
    DrawSpot(canvas, TodaySpot, HotSpot == &TodaySpot, HotSpot == &TodaySpot ? clQVHighlight : clQVWindow,
             true);
    TRect text = TodaySpot.Rect;
    DrawCanvasText(canvas, text, TodaySpot.Text, centred);
  }
  canvas->Font()->SetStyle(normal);

  if (HotSpot) {
    TRect focus = HotSpot->Rect;
    focus.Inflate(-1, -1);
    canvas->Pen()->SetColor(clBlack);
    canvas->Pen()->SetStyle(psDot);
    canvas->Brush()->SetStyle(bsClear);
    canvas->Rectangle(focus);
    canvas->Pen()->SetStyle(psSolid);
  }
}

THotSpot *TfmeCalendar::HitTest(int x, int y) {
  const TPoint p(x, y);
  for (THotSpot *spot : {&YearSpot, &PrevYearSpot, &NextYearSpot, &TodaySpot})
    if (spot->Rect.Contains(p)) return spot;
  for (THotSpot &spot : MonthSpots)
    if (spot.Rect.Contains(p)) return &spot;
  for (int row = 0; row < 6; ++row)
    for (int c = 0; c < 7; ++c) {
      THotSpot &spot = DaySpots[size_t(c)][size_t(row)];
      if (spot.Rect.Contains(p)) return &spot;
    }
  return nullptr;
}

void TfmeCalendar::PaintBoxMouseDown(TObject *, TMouseButton Button, TShiftState, int X, int Y) {
  if (Button != mbLeft) return;
  PressedSpot = HotSpot = HitTest(X, Y);
  if (PressedSpot && (PressedSpot->Kind == THotSpot::hsEmpty || PressedSpot->Kind == THotSpot::hsWeekDay))
    PressedSpot = HotSpot = nullptr;
  if (PressedSpot &&
      (PressedSpot->Kind == THotSpot::hsPrevYear || PressedSpot->Kind == THotSpot::hsNextYear)) {
    RepeatTimerTick(RepeatTimer);
    RepeatTimer->SetInterval(kYearFirstRepeatDelay);
    RepeatTimer->SetEnabled(true);
  }
  PaintBox->Invalidate();
}

void TfmeCalendar::PaintBoxMouseMove(TObject *, TShiftState Shift, int X, int Y) {
  if (!(Shift & ssLeft) || !PressedSpot) return;
  THotSpot *spot = HitTest(X, Y);
  THotSpot *hot = spot && spot->Kind == PressedSpot->Kind ? spot : nullptr;
  if (hot == HotSpot) return;
  HotSpot = hot;
  PaintBox->Invalidate();
}

void TfmeCalendar::PaintBoxMouseUp(TObject *, TMouseButton Button, TShiftState, int, int) {
  if (Button != mbLeft) return;
  if (PressedSpot && HotSpot && PressedSpot->Kind == HotSpot->Kind) {
    int year = 0, month = 0, day = 0;
    DecodeDate(FDate, year, month, day);
    const int32_t kind = HotSpot->Kind;
    bool changed = true;
    switch (kind) {
      case THotSpot::hsYear: {
        const TPoint at = GetCursorPos();
        ReleaseSpots();
        YearMenu->Popup(at.X, at.Y);
        PaintBox->Invalidate();
        return;
      }
      case THotSpot::hsMonth:
        FDate = SafeEncodeDate(year, HotSpot->Value, day);
        break;
      case THotSpot::hsDay:
        FDate = SafeEncodeDate(year, month, HotSpot->Value);
        break;
      case THotSpot::hsToday:
        FDate = ::Date();
        break;
      default:
        changed = false;
        break;
    }
    if (changed) {
      ReleaseSpots();
      BuildSpots();
      DoChange(kind);
    }
  }
  ReleaseSpots();
  PaintBox->Invalidate();
}

void TfmeCalendar::ReleaseSpots() {
  PressedSpot = HotSpot = nullptr;
  RepeatTimer->SetEnabled(false);
}

void TfmeCalendar::RepeatTimerTick(TObject *) {
  RepeatTimer->SetInterval(kYearRepeatInterval);
  if (!HotSpot || HotSpot != PressedSpot) return;
  int step = 0;
  if (HotSpot->Kind == THotSpot::hsPrevYear) step = -1;
  if (HotSpot->Kind == THotSpot::hsNextYear) step = 1;
  if (step == 0) return;
  int year = 0, month = 0, day = 0;
  DecodeDate(FDate, year, month, day);
  year += step;
  if (year < FMinYear || year > FMaxYear) return;
  FDate = SafeEncodeDate(year, month, day);
  BuildSpots();
  DoChange(HotSpot->Kind);
  PaintBox->Invalidate();
}

void TfmeCalendar::BuildYearMenu(TObject *) {
  // Fifty years in five columns of ten around the shown year, never outside the year range.
  const int shown = YearOf(FDate);
  int first = std::max<int>(shown / 10 * 10 - 20, FMinYear);
  if (first + 49 > FMaxYear) first = std::max<int>(FMaxYear - 49, FMinYear);
  const int last = std::min<int>(first + 49, FMaxYear);
  TMenuItem *items = YearMenu->Items();
  while (items->Count() > 0) delete items->Items(0);
  for (int year = first; year <= last; ++year) {
    auto *item = new TMenuItem(YearMenu);
    item->SetCaption(QString::number(year));
    item->SetTag(year);
    item->SetChecked(year == shown);
    if (year > first && (year - first) % 10 == 0) item->SetBreak(mbBarBreak);
    item->OnClick = [this](TObject *sender) { YearMenuItemClick(sender); };
    items->Add(item);
  }
}

void TfmeCalendar::YearMenuItemClick(TObject *Sender) {
  auto *item = qobject_cast<TMenuItem *>(Sender);
  if (!item) return;
  int year = 0, month = 0, day = 0;
  DecodeDate(FDate, year, month, day);
  FDate = SafeEncodeDate(int(item->Tag()), month, day);
  BuildSpots();
  DoChange(THotSpot::hsYear);
  PaintBox->Invalidate();
}

void TfmeCalendar::DoChange(int32_t kind) {
  if (OnChange) OnChange(this, kind);
}

void TfmeCalendar::DoClose() {
  if (OnClose) OnClose(this);
}

void TfmeCalendar::WMKeyDown(TMessage &Message) {
  int year = 0, month = 0, day = 0;
  DecodeDate(FDate, year, month, day);
  const int last = DaysInAMonth(year, month);
  switch (Message.WParam) {
    case VK_LEFT:
      if (day > 1) FDate -= 1;
      break;
    case VK_RIGHT:
      if (day < last) FDate += 1;
      break;
    case VK_UP:
      if (day >= 8) FDate -= 7;
      break;
    case VK_DOWN:
      if (day + 7 <= last) FDate += 7;
      break;
    case VK_RETURN:
      DoChange(THotSpot::hsDay);
      return;
    default:
      TFrame::Dispatch(Message);
      return;
  }
  PaintBox->Invalidate();
}

void TfmeCalendar::WMKillFocus(TMessage &Message) {
  TFrame::Dispatch(Message);
  DoClose();
}

void TfmeCalendar::Dispatch(TMessage &Message) {
  switch (Message.Msg) {
    case WM_KEYDOWN:
      WMKeyDown(Message);
      break;
    case WM_KILLFOCUS:
      WMKillFocus(Message);
      break;
    default:
      TFrame::Dispatch(Message);
      break;
  }
}
