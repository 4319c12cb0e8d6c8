// The numeric field of the skinned controls: an edit frame that holds a floating-point value between a
// minimum and a maximum, shows it with a fixed number of decimals, filters what is typed to number
// characters and takes it over on Enter or when the field is left, and offers an up and a down button
// (stepping, with auto-repeat while held) and a slider button that opens a small borderless popup in which
// dragging sets the value. Change notification is immediate, deferred to the end of a gesture, or throttled
// by a delay timer. The class paints nothing of its own; the skinned slider edit adds the look.
#pragma once

#include <QPointer>
#include <vector>

#include "frames/CustomEditFrame.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"

class TfmeCustomSliderEdit;

// One button of the field.
class TCustomSliderEditButton {
 public:
  explicit TCustomSliderEditButton(TfmeCustomSliderEdit *owner) : FOwner(owner) {}
  virtual ~TCustomSliderEditButton() = default;
  TfmeCustomSliderEdit *Owner() const { return FOwner; }
  // The slider button while its popup shows; else the button under the mouse, when visible.
  virtual bool IsHot() const;
  // The slider button while its popup shows; else hot and pressed.
  virtual bool IsDown() const;
  // The step buttons follow ShowUpDown, the slider button ShowSlider.
  virtual bool IsVisible() const;
  virtual void Click();

  GenericTools::TBounds Bounds;
  std::function<void(TCustomSliderEditButton *Button)> OnClick;

 private:
  TfmeCustomSliderEdit *FOwner;
};

// The slider's popup: borderless, above the other windows, never taking the activation (so the field keeps
// the keyboard and Escape reaches it as a key), freed when closed.
class TCustomSliderEditPopup : public TForm {
  Q_OBJECT
 public:
  explicit TCustomSliderEditPopup(TComponent *AOwner);
};

class TfmeCustomSliderEdit : public TfmeCustomEdit {
  Q_OBJECT
 public:
  explicit TfmeCustomSliderEdit(TComponent *AOwner);
  ~TfmeCustomSliderEdit() override;

  virtual int ButtonCount() const { return int(FButtonList.size()); }
  virtual TCustomSliderEditButton *Button(int index) const;
  virtual bool IsPopupVisible() const;
  // The first visible button whose bounds hold the point; none otherwise.
  virtual TCustomSliderEditButton *ButtonAt(int X, int Y) const;

  int Delay() const { return FDelay; }
  void SetDelay(int value) { FDelay = value; }
  int Digits() const { return FDigits; }
  virtual void SetDigits(int value);
  bool Immediate() const { return FImmediate; }
  void SetImmediate(bool value) { FImmediate = value; }
  float Max() const { return FMax; }
  float Min() const { return FMin; }
  float Position() const { return FPosition; }
  float Step() const { return FStep; }
  int RepeatDelay() const { return FRepeatDelay; }
  int RepeatInterval() const { return FRepeatInterval; }
  bool ShowEdit() const { return FShowEdit; }
  bool ShowSlider() const { return FShowSlider; }
  bool ShowUpDown() const { return FShowUpDown; }
  // Not-a-number and infinite values are refused (nothing changes).
  virtual void SetMax(float value);
  virtual void SetMin(float value);
  virtual void SetPosition(float value);
  // Negative, not-a-number and infinite steps become 0.
  virtual void SetStep(float value);
  virtual void SetRepeatDelay(int value);
  virtual void SetRepeatInterval(int value);
  virtual void SetShowEdit(bool value);
  virtual void SetShowSlider(bool value);
  virtual void SetShowUpDown(bool value);
  // Sorts the bounds, clamps the position into them and sets all three; refuses any value that is not a
  // finite number.
  virtual void SetRange(float AMin, float AMax, float APosition);
  // Whether a float property differs from its default in the form's text.
  virtual bool IsMaxStored() const;
  virtual bool IsMinStored() const;
  virtual bool IsPositionStored() const;
  virtual bool IsStepStored() const;

  // Takes the typed text over as the value.
  virtual void ApplyEditText();
  virtual void CloseUp();

  TCustomSliderEditButton *DownButton() const { return FDownButton; }
  TCustomSliderEditButton *UpButton() const { return FUpButton; }
  TCustomSliderEditButton *SliderButton() const { return FSliderButton; }
  TCustomSliderEditButton *PressedButton() const { return FPressedButton; }
  TCustomSliderEditButton *HotButton() const { return FHotButton; }
  TCustomSliderEditPopup *Popup() const { return FPopup.data(); }
  TRect PopupBounds() const { return FPopupBounds; }
  TRect SliderRect() const { return FSliderRect; }
  TTimer *DelayTimer() const { return FDelayTimer; }
  TTimer *RepeatTimer() const { return FRepeatTimer; }

  // The value at a horizontal position of the popup, rounded to Digits decimals.
  virtual float PositionFromX(int X) const;
  // The thumb's place in screen coordinates.
  virtual void ThumbPoint(TPoint &P) const;

  QString GetText() const override;
  bool GetEditVisible() override;
  void ClearEvents() override;
  void Loaded() override;

  TNotifyEvent OnAfterCloseUp, OnBeforeCloseUp;
  TMeasureWorkSpaceEvent OnMeasureDropSpace, OnMeasureSliderSpace;

 protected:
  virtual void MeasureButtons();
  virtual void MeasureButton(TCustomSliderEditButton *) {}
  virtual void PaintButtons();
  virtual void PaintButton(TCustomSliderEditButton *) {}
  virtual void DoMeasureDropSpace(TRect &rect);
  virtual void DoMeasureSliderSpace(TRect &rect);
  virtual void ButtonClick(TCustomSliderEditButton *button);
  virtual TCustomSliderEditButton *CreateButton();
  virtual TCustomSliderEditButton *NewButton();
  virtual TCustomSliderEditPopup *CreatePopup();
  virtual void PopupClose(TObject *Sender, TCloseAction &Action);
  virtual void PopupMouseMove(TObject *Sender, TShiftState Shift, int X, int Y);
  virtual void PopupMouseUp(TObject *Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void PopupKeyDown(TObject *Sender, WORD &Key, TShiftState Shift);
  virtual void PopupPaint(TObject *) {}
  virtual void PopupShow(TObject *Sender);
  virtual void StartDelay();
  virtual void StopDelay(bool fire);
  virtual void DelayTimerTick(TObject *Sender);
  virtual void StartRepeat();
  virtual void StopRepeat(bool fire);
  virtual void RepeatTimerTick(TObject *Sender);
  virtual void UpdateText();
  virtual void EditToPosition();

  void DoMeasureWorkSpace(TRect &rect) override;
  void DoPaint() override;
  void ParentFormWndProc(TMessage &Message) override;
  void CMEnabledChanged(TMessage &Message) override;
  void DoMouseLeave(TMessage &Message) override;
  void EditChange(TObject *Sender) override;
  void EditKeyDown(TObject *Sender, WORD &Key, TShiftState Shift) override;
  void EditKeyPress(TObject *Sender, QChar &Key) override;
  void EditKeyUp(TObject *Sender, WORD &Key, TShiftState Shift) override;
  void EditExit(TObject *Sender) override;
  void EditEnter(TObject *Sender) override;
  void Change() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

  // The value rounded to Digits decimals, half to even.
  float Rounded(float value) const;
  // The value as the field shows it.
  QString FormatValue(float value) const;

 private:
  void OpenPopup();

  TCustomSliderEditButton *FDownButton = nullptr;
  TCustomSliderEditButton *FUpButton = nullptr;
  TCustomSliderEditButton *FPressedButton = nullptr;
  TCustomSliderEditButton *FHotButton = nullptr;
  TCustomSliderEditButton *FSliderButton = nullptr;
  std::vector<TCustomSliderEditButton *> FButtonList;
  bool FPositionChanged = false;
  int FDelay = 0;
  int FDigits = 0;
  TRect FPopupBounds;
  bool FImmediate = true;
  float FMax = 100.0f;
  float FMin = 0.0f;
  float FPosition = 0.0f;
  int FRepeatDelay = 300;
  int FRepeatInterval = 30;
  bool FShowEdit = true;
  bool FShowUpDown = true;
  bool FShowSlider = true;
  QPointer<TCustomSliderEditPopup> FPopup;
  TRect FSliderRect;
  float FStep = 1.0f;
  TTimer *FDelayTimer = nullptr;
  TTimer *FRepeatTimer = nullptr;
  // The pointer stays where it is when the popup opens: a drag moves the thumb by the distance the pointer
  // moves, starting from where the thumb stood.
  int FDragOffset = 0;
};

// The user's decimal separator.
QChar SliderDecimalSeparator();
