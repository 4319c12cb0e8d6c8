// The one-line date field: day, month and year parts with the locale's separator, one part focused and
// changed by the arrow keys, typed digits or spin buttons; a Today button; and a drop-down button that
// opens the month calendar below the field in a borderless pop-up window.
#pragma once

#include <QPointer>
#include <array>

#include "frames/CalendarFrame.h"
#include "rtl/DateUtils.h"
#include "vcl/Buttons.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"

// The pop-up window of the drop-down: no border, never takes the activation, frees itself when closed.
class TCalendarEditForm : public TForm {
  Q_OBJECT
 public:
  explicit TCalendarEditForm(TComponent *AOwner);
};

class TfmeCalendarEdit : public TFrame {
  Q_OBJECT
 public:
  enum TPart : int32_t { dpNone = 0, dpDay = 1, dpMonth = 2, dpYear = 3 };

  explicit TfmeCalendarEdit(TComponent *AOwner);
  ~TfmeCalendarEdit() override;

  TDateTime Date() const { return FDate; }
  // Repaints and hands the date to an open calendar; raises no OnChange.
  void SetDate(TDateTime value);
  uint16_t MinYear = 1900;
  uint16_t MaxYear = 2100;
  bool ShowSpinButtons() const { return FShowSpinButtons; }
  void SetShowSpinButtons(bool value);
  bool ShowTodayButton() const { return FShowTodayButton; }
  void SetShowTodayButton(bool value);
  bool FlatBorder() const { return FFlatBorder; }
  void SetFlatBorder(bool value);
  TColor BorderColor() const { return FBorderColor; }
  void SetBorderColor(TColor value);
  // 0 left edges aligned, 1 right edges aligned, 2 centred.
  int32_t DropDownAlignment = 1;

  void OpenDropDown();
  void CloseDropDown();
  bool DroppedDown() const { return !DropDownForm.isNull(); }

  void FrameResize(TObject *Sender);
  void UpdateLayout();

  TPaintBox *PaintBox;
  TPanel *ButtonPanel;
  TSpeedButton *DayUpButton, *DayDownButton, *MonthUpButton, *MonthDownButton, *YearUpButton, *YearDownButton;
  TSpeedButton *TodayButton;
  TSpeedButton *DropDownButton;
  TApplicationEvents *AppEvents;
  TTimer *RepeatTimer;
  TSpeedButton *PressedSpinButton = nullptr;
  QPointer<TCalendarEditForm> DropDownForm;
  QPointer<TfmeCalendar> Calendar;
  int32_t TypingPart = dpNone;
  int32_t FocusedPart = dpDay;
  QString TypedDay, TypedMonth, TypedYear;
  TRect DayRect, Separator1Rect, MonthRect, Separator2Rect, YearRect;
  bool LayoutEnabled = true;

  TNotifyEvent OnBeforeDropDown, OnAfterDropDown, OnChange;

  // The keyboard's part: moving the focused part, stepping it, typing a digit into it, committing.
  void MoveFocus(bool right);
  void StepPart(bool up);
  void TypeDigit(int digit);
  void CommitTyping();

 protected:
  virtual void DoBeforeDropDown();
  virtual void DoAfterDropDown();
  virtual void DoChange();
  void WndProc(TMessage &Message) override;
  void PaintBoxPaint(TObject *Sender);
  void PaintBoxMouseDown(TObject *Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void SpinButtonMouseDown(TObject *Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void SpinButtonMouseUp(TObject *Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void SpinStep();
  void RepeatTimerTick(TObject *Sender);
  void TodayButtonClick(TObject *Sender);
  void DropDownButtonClick(TObject *Sender);
  void CalendarChange(TObject *Sender, int32_t Kind);
  void CalendarClose(TObject *Sender);
  void AppEventsMessage(TMsg &Msg, bool &Handled);
  void AppEventsDeactivate(TObject *Sender);

 private:
  void KeyDownMessage(WORD key);
  void TakeFocus();
  // The date with one part stepped by one, with the wrap-arounds of the parts.
  TDateTime Stepped(int32_t part, bool up) const;
  TSpeedButton *MakeButton(bool glyphUp, int glyphSize);
  TDateTime FDate;
  bool FShowSpinButtons = true, FShowTodayButton = true, FFlatBorder = false;
  TColor FBorderColor = clBtnShadow;
};
