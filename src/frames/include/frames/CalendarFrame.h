// The month calendar of the date edit's drop-down: year with previous/next buttons, the twelve months,
// the weekday names, six weeks of days starting on Monday and a Today button, all drawn on one paint box
// in the skin colours and sized to its texts.
#pragma once

#include <array>
#include <functional>

#include "rtl/DateUtils.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/Menus.h"

// One clickable area of the calendar.
struct THotSpot {
  enum TKind : int32_t {
    hsEmpty = 0,
    hsYear = 1,
    hsPrevYear = 2,
    hsNextYear = 3,
    hsMonth = 4,
    hsDay = 5,
    hsWeekDay = 6,
    hsToday = 7,
  };
  static constexpr int32_t kNoValue = -8888;

  explicit THotSpot(int32_t kind = hsEmpty) : Kind(kind) {}
  int32_t Kind;
  int32_t Value = kNoValue;
  QString Text;
  TRect Rect;  // in the paint box, set by every paint
};

using TCalendarChangeEvent = std::function<void(TObject *Sender, int32_t Kind)>;

class TfmeCalendar : public TFrame {
  Q_OBJECT
 public:
  explicit TfmeCalendar(TComponent *AOwner);
  ~TfmeCalendar() override;

  TDateTime Date() const { return FDate; }
  // Repaints; the areas are not rebuilt (the owner calls MeasureLayout).
  void SetDate(TDateTime value);
  uint16_t MinYear() const { return FMinYear; }
  uint16_t MaxYear() const { return FMaxYear; }
  // A minimum above the maximum becomes the maximum - 1 (a maximum below the minimum the minimum + 1);
  // years outside 1..9999 are brought back into it.
  void SetMinYear(int value);
  void SetMaxYear(int value);
  QString TodayCaption;

  // Builds the areas and sizes the frame to its texts.
  void MeasureLayout();
  // Runs MeasureLayout on the first resize only.
  void FrameResize(TObject *Sender);

  // The area under a point of the paint box (by the last paint's rectangles), null where there is none.
  THotSpot *HitTest(int x, int y);

  // A date of the year, month and day, each brought into its range first (the day to the month's last).
  static TDateTime SafeEncodeDate(int year, int month, int day);

  TPaintBox *PaintBox;
  TPopupMenu *YearMenu;
  TTimer *RepeatTimer;
  THotSpot YearSpot{THotSpot::hsYear}, PrevYearSpot{THotSpot::hsPrevYear}, NextYearSpot{THotSpot::hsNextYear};
  std::array<THotSpot, 12> MonthSpots;
  std::array<THotSpot, 7> WeekDaySpots;
  // Column (0 Monday .. 6 Sunday) and row (0..5).
  std::array<std::array<THotSpot, 6>, 7> DaySpots;
  THotSpot TodaySpot{THotSpot::hsToday};
  int32_t CellWidth = 0;
  int32_t GridWidth = 0;
  bool NeedsMeasure = true;
  THotSpot *PressedSpot = nullptr;
  THotSpot *HotSpot = nullptr;

  TCalendarChangeEvent OnChange;
  TNotifyEvent OnClose;

 protected:
  virtual void PaintBoxPaint(TObject *Sender);
  virtual void BuildYearMenu(TObject *Sender);
  virtual void RepeatTimerTick(TObject *Sender);
  virtual void DoChange(int32_t kind);
  virtual void DoClose();
  void PaintBoxMouseDown(TObject *Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void PaintBoxMouseMove(TObject *Sender, TShiftState Shift, int X, int Y);
  void PaintBoxMouseUp(TObject *Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void YearMenuItemClick(TObject *Sender);
  void WMKeyDown(TMessage &Message);
  void WMKillFocus(TMessage &Message);
  void Dispatch(TMessage &Message) override;
  // Ends a press: no area pressed or hot, the repeat stopped.
  void ReleaseSpots();

 private:
  void BuildSpots();
  // Highlighted: filled in the highlight colour with highlight text; framed: the rectangle drawn in the pen.
  void DrawSpot(TCanvas *canvas, const THotSpot &spot, bool highlighted, TColor pen, bool framed);
  TDateTime FDate;
  uint16_t FMinYear = 1900;
  uint16_t FMaxYear = 2100;
};
