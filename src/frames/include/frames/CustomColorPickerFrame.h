// A colour picker in two parts: a colour box that shows the picked colour and opens the colour dialog when
// clicked, and a check part that switches the colour on and off. The base measures and draws both parts
// only through its events; its descendants place and paint them.
#pragma once

#include <functional>

#include "ToolsGui/GenericToolsWindow.h"
#include "frames/CustomControlFrame.h"

using TMeasurePartEvent = std::function<void(TObject *Sender, GenericTools::TBounds &Bounds)>;
using TDrawPartEvent = std::function<void(TObject *Sender, TRect Rect)>;

class TfmeCustomColorPicker : public TfmeCustomControl {
  Q_OBJECT

 public:
  explicit TfmeCustomColorPicker(TComponent *AOwner);
  ~TfmeCustomColorPicker() override;

  bool Checked() const { return FChecked; }
  TColor PickedColor() const { return FPickedColor; }
  bool ShowCheckBox() const { return FShowCheckBox; }
  bool ShowColorDialog() const { return FShowColorDialog; }
  void SetShowColorDialog(bool value) { FShowColorDialog = value; }
  // The two parts' rectangles in client coordinates, as last measured.
  const GenericTools::TBounds &CheckBounds() const { return FCheckBounds; }
  const GenericTools::TBounds &ColorBounds() const { return FColorBounds; }
  bool CheckPressed() const { return FCheckPressed; }
  bool ColorPressed() const { return FColorPressed; }
  bool CheckHot() const { return FCheckHot; }
  bool ColorHot() const { return FColorHot; }

  // A changed value is stored and shown; no event.
  virtual void SetChecked(bool value);
  virtual void SetPickedColor(TColor value);
  // A changed value measures the parts again.
  virtual void SetShowCheckBox(bool value);
  // Switches Checked over, shows it and raises OnClickCheckBox.
  virtual void ClickCheckBox();
  // With ShowColorDialog the colour dialog opens at PickedColor; confirming it takes the chosen colour
  // and switches Checked on, cancelling it ends the click without an event. Then OnClickColorBox.
  virtual void ClickColorBox();
  // Left and top inclusive, right and bottom exclusive; never in a check part that is not shown.
  virtual bool IsPointInCheck(int X, int Y) const;
  virtual bool IsPointInColor(int X, int Y) const;

  void ClearEvents() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void KeyDown(WORD &Key, TShiftState Shift) override;
  void KeyUp(WORD &Key, TShiftState Shift) override;

  TMeasurePartEvent OnMeasureCheckSpace, OnMeasureColorSpace;
  TDrawPartEvent OnDrawCheckSpace, OnDrawColorSpace;
  TNotifyEvent OnClickCheckBox, OnClickColorBox;

 protected:
  virtual void DoMeasureCheckSpace(GenericTools::TBounds &bounds);
  virtual void DoMeasureColorSpace(GenericTools::TBounds &bounds);
  virtual void DoDrawCheckSpace(TRect rect);
  virtual void DoDrawColorSpace(TRect rect);
  void DoMeasureWorkSpace(TRect &rect) override;
  void DoPaint() override;
  // Enter clicks the colour box, Space the check part (when shown); either takes the key.
  void CMChildKey(TMessage &Message) override;

  bool FChecked = false;
  TColor FPickedColor = 0;
  bool FShowCheckBox = true;
  bool FShowColorDialog = true;
  GenericTools::TBounds FCheckBounds;
  GenericTools::TBounds FColorBounds;
  bool FCheckPressed = false;
  bool FColorPressed = false;
  bool FCheckHot = false;
  bool FColorHot = false;
};
