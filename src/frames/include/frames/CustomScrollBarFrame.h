// The scroll bar on the frame base: two arrow buttons, a track with a thumb whose length shows the page
// size, and page areas on both sides of the thumb. It lays its parts out in the workspace, tracks the mouse
// over them, drags the thumb, and repeats button and page presses with a window timer.
#pragma once

#include "frames/CustomControlFrame.h"

enum TScrollBarKind { sbHorizontal, sbVertical };

class TfmeCustomScrollBar;

// One part of the bar: its rectangle in client coordinates.
class TScrollBarButton : public TObject {
 public:
  explicit TScrollBarButton(TfmeCustomScrollBar *owner) : Owner(owner) {}
  virtual ~TScrollBarButton() = default;
  // The bar's hot part is this one and the cursor is over the bar (disabled controls not counted).
  virtual bool IsHot() const;
  virtual bool IsPressed() const;
  virtual TRect GetRect() const { return TRect(Left, Top, Left + Width, Top + Height); }
  bool Contains(int x, int y) const { return x >= Left && x < Left + Width && y >= Top && y < Top + Height; }

  TfmeCustomScrollBar *Owner;
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  bool Visible = true;
};

class TfmeCustomScrollBar : public TfmeCustomControl {
  Q_OBJECT
  Q_PROPERTY(int ButtonSize READ ButtonSize WRITE SetButtonSize)
  Q_PROPERTY(int Min READ Min WRITE SetMin)
  Q_PROPERTY(int Max READ Max WRITE SetMax)
  Q_PROPERTY(int Position READ Position WRITE SetPosition)
  Q_PROPERTY(int PageSize READ PageSize WRITE SetPageSize)
  Q_PROPERTY(int SmallChange READ SmallChange WRITE SetSmallChange)
  Q_PROPERTY(int LargeChange READ LargeChange WRITE SetLargeChange)
  Q_PROPERTY(int Kind READ KindValue WRITE SetKindValue)

 public:
  explicit TfmeCustomScrollBar(TComponent *AOwner);
  // The repeat timer ends with the bar: no tick reaches a bar that is going.
  ~TfmeCustomScrollBar() override;

  int ButtonSize() const { return FButtonSize; }
  void SetButtonSize(int value);
  int Min() const { return FMin; }
  // Raises Max to a Min above it and pulls Position into the range without OnChange.
  void SetMin(int value);
  int Max() const { return FMax; }
  void SetMax(int value);
  int Position() const { return FPosition; }
  // Clamped into Min..Max; a change lays out, repaints at once and raises OnChange.
  void SetPosition(int value);
  // Thumb length in percent of the track, 1..100.
  int PageSize() const { return FPageSize; }
  void SetPageSize(int value);
  // A negative step becomes 1; 0 stays.
  int SmallChange() const { return FSmallChange; }
  void SetSmallChange(int value);
  int LargeChange() const { return FLargeChange; }
  void SetLargeChange(int value);
  TScrollBarKind Kind() const { return FKind; }
  void SetKind(TScrollBarKind value);
  int KindValue() const { return int(FKind); }
  void SetKindValue(int value) { SetKind(value == int(sbVertical) ? sbVertical : sbHorizontal); }
  virtual bool IsButtonSizeStored() const { return FButtonSize != 16; }

  // The parts, in their order: decrease button, increase button, thumb, track, page-decrease area,
  // page-increase area.
  TScrollBarButton *DecreaseButton() const { return FParts[0]; }
  TScrollBarButton *IncreaseButton() const { return FParts[1]; }
  TScrollBarButton *Thumb() const { return FParts[2]; }
  TScrollBarButton *Track() const { return FParts[3]; }
  TScrollBarButton *PageDecrease() const { return FParts[4]; }
  TScrollBarButton *PageIncrease() const { return FParts[5]; }
  TScrollBarButton *HotPart() const { return FHotPart; }
  TScrollBarButton *PressedPart() const { return FPressedPart; }
  bool Dragging() const { return FDragging; }
  bool Repeating() const { return FRepeating; }

  // The first part holding the client point, tested as decrease and increase button, thumb, page areas,
  // track; none elsewhere.
  TScrollBarButton *HitTestPart(int x, int y) const;
  void UpdateLayout();

  void ClearEvents() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void WndProc(TMessage &Message) override;

  TNotifyEvent OnChange;

  static constexpr int kRepeatTimerId = 1;
  static constexpr int kRepeatInterval = 30;
  // The thumb's shortest length, unless the track itself is shorter.
  static constexpr int kMinThumbLength = 8;

 protected:
  virtual void PressPart(TScrollBarButton *part);
  virtual void DoChange();
  void DoMeasureWorkSpace(TRect &rect) override;
  void CMEnabledChanged(TMessage &Message) override;
  void DoMouseLeave(TMessage &Message) override;
  bool Designing() const;

  int32_t FButtonSize = 16;

 private:
  void DragThumb();
  void StartRepeat(int step);
  void StopRepeat();
  bool PartsComplete() const;

  int32_t FRepeatCountdown = 0;
  int32_t FRepeatStep = 0;
  bool FDragging = false;
  bool FRepeating = false;
  TPoint FDragPoint;
  TPoint FGrabOffset;
  TScrollBarButton *FPressedPart = nullptr;
  TScrollBarButton *FHotPart = nullptr;
  int32_t FMin = 0, FMax = 100, FPosition = 0, FPageSize = 100, FSmallChange = 1, FLargeChange = 10;
  TScrollBarKind FKind = sbHorizontal;
  TScrollBarButton *FParts[6] = {};
};
