// Timer, panel, shape, paint box, image and splitter.
#pragma once

#include <QTimer>

#include "vcl/Controls.h"

// Runs OnTimer every Interval milliseconds while enabled and assigned; exceptions go to the application.
class TTimer : public TComponent {
  Q_OBJECT
  Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
  Q_PROPERTY(int Interval READ Interval WRITE SetInterval)
 public:
  explicit TTimer(TComponent *AOwner);
  ~TTimer() override;
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value);
  int Interval() const { return FInterval; }
  void SetInterval(int value);
  void SetOnTimer(TNotifyEvent handler);
  TNotifyEvent OnTimer;

 protected:
  void Loaded() override;
  void timerEvent(QTimerEvent *event) override;

 private:
  void UpdateTimer();
  bool FEnabled = true;
  int FInterval = 1000;
  int FTimerId = 0;
};

class TCustomPanel : public TCustomControl {
  Q_OBJECT
 public:
  explicit TCustomPanel(TComponent *AOwner);
  TBevelCut BevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TBevelCut value);
  TBevelCut BevelInner() const { return FBevelInner; }
  void SetBevelInner(TBevelCut value);
  int BevelWidth() const { return FBevelWidth; }
  void SetBevelWidth(int value);
  int BorderWidth() const { return FBorderWidth; }
  void SetBorderWidth(int value);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment value);
  bool ParentBackground() const { return FParentBackground; }
  void SetParentBackground(bool value) { FParentBackground = value; }
  bool ShowCaption() const { return FShowCaption; }
  void SetShowCaption(bool value);
  // Borders and bevels take their width off every side of the area the children share.
  void AdjustClientRect(TRect &rect) const override;

 protected:
  void Paint() override;

 private:
  int BevelsWidth() const;
  TBevelCut FBevelOuter = bvRaised, FBevelInner = bvNone;
  int FBevelWidth = 1, FBorderWidth = 0;
  TAlignment FAlignment = taCenter;
  bool FParentBackground = true, FShowCaption = true;
};

class TPanel : public TCustomPanel {
  Q_OBJECT
 public:
  using TCustomPanel::TCustomPanel;
};

enum TShapeType { stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle };

class TShape : public TGraphicControl {
  Q_OBJECT
 public:
  explicit TShape(TComponent *AOwner);
  TShapeType Shape() const { return FShape; }
  void SetShape(TShapeType shape);
  TPen *Pen() { return &FPen; }
  TBrush *Brush() { return &FBrush; }

 protected:
  void Paint() override;

 private:
  TShapeType FShape = stRectangle;
  TPen FPen;
  TBrush FBrush;
};

class TPaintBox : public TGraphicControl {
  Q_OBJECT
 public:
  explicit TPaintBox(TComponent *AOwner);
  TNotifyEvent OnPaint;

 protected:
  void Paint() override;
};

class TImage : public TGraphicControl {
  Q_OBJECT
 public:
  explicit TImage(TComponent *AOwner);
  // The picture; loading one repaints.
  TPngImage *Picture() { return &FPicture; }
  void SetPicture(const QImage &image);
  bool Stretch() const { return FStretch; }
  void SetStretch(bool value);
  bool Center() const { return FCenter; }
  void SetCenter(bool value);

 protected:
  void Paint() override;
  bool CanAutoSize(int &newWidth, int &newHeight) override;

 private:
  TPngImage FPicture;
  bool FStretch = false, FCenter = false;
};

using TCanResizeSplitterEvent = std::function<void(TObject *Sender, int &NewSize, bool &Accept)>;

// Dragging the splitter resizes the control aligned next to it (on the splitter's aligned side).
class TSplitter : public TGraphicControl {
  Q_OBJECT
 public:
  explicit TSplitter(TComponent *AOwner);
  int MinSize() const { return FMinSize; }
  void SetMinSize(int value) { FMinSize = std::max(0, value); }
  // The control the splitter resizes: the visible sibling aligned the same way that touches it.
  TControl *FindControl() const;
  TNotifyEvent OnMoved;
  TCanResizeSplitterEvent OnCanResize;

 protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

 private:
  int FMinSize = 30;
  bool FDragging = false;
  TPoint FDownPos;
  int FStartSize = 0;
  QPointer<TControl> FControl;
};
