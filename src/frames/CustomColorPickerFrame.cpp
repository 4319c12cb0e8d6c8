// The colour picker's state, mouse and keys.
#include "frames/CustomColorPickerFrame.h"

#include "ToolsGui/KTToolsScoped.h"
#include "vcl/Dialogs.h"

TfmeCustomColorPicker::TfmeCustomColorPicker(TComponent *AOwner) : TfmeCustomControl(AOwner) {
  SetTabStop(true);
}

TfmeCustomColorPicker::~TfmeCustomColorPicker() = default;

void TfmeCustomColorPicker::SetChecked(bool value) {
  if (value == FChecked) return;
  FChecked = value;
  Redraw();
}

void TfmeCustomColorPicker::SetPickedColor(TColor value) {
  if (value == FPickedColor) return;
  FPickedColor = value;
  Redraw();
}

void TfmeCustomColorPicker::SetShowCheckBox(bool value) {
  if (value == FShowCheckBox) return;
  FShowCheckBox = value;
  Remeasure();
}

void TfmeCustomColorPicker::DoMeasureCheckSpace(GenericTools::TBounds &bounds) {
  if (OnMeasureCheckSpace) OnMeasureCheckSpace(this, bounds);
}

void TfmeCustomColorPicker::DoMeasureColorSpace(GenericTools::TBounds &bounds) {
  if (OnMeasureColorSpace) OnMeasureColorSpace(this, bounds);
}

void TfmeCustomColorPicker::DoDrawCheckSpace(TRect rect) {
  if (OnDrawCheckSpace) OnDrawCheckSpace(this, rect);
}

void TfmeCustomColorPicker::DoDrawColorSpace(TRect rect) {
  if (OnDrawColorSpace) OnDrawColorSpace(this, rect);
}

void TfmeCustomColorPicker::ClickCheckBox() {
  FChecked = !FChecked;
  Redraw();
  if (OnClickCheckBox) OnClickCheckBox(this);
}

void TfmeCustomColorPicker::ClickColorBox() {
  if (FShowColorDialog) {
    KTTools::TScopedPointer<TColorDialog> dialog(new TColorDialog(nullptr));
    dialog->SetColor(FPickedColor);
    dialog->SetOptions(dialog->Options() | cdFullOpen | cdAnyColor);
    if (!dialog->Execute()) return;
    FPickedColor = dialog->Color();
    FChecked = true;
    Redraw();
  }
  if (OnClickColorBox) OnClickColorBox(this);
}

bool TfmeCustomColorPicker::IsPointInCheck(int X, int Y) const {
  if (!FShowCheckBox) return false;
  return X >= FCheckBounds.GetLeft() && X < FCheckBounds.GetRight() && Y >= FCheckBounds.GetTop() &&
         Y < FCheckBounds.GetTop() + FCheckBounds.GetHeight();
}

bool TfmeCustomColorPicker::IsPointInColor(int X, int Y) const {
  return X >= FColorBounds.GetLeft() && X < FColorBounds.GetRight() && Y >= FColorBounds.GetTop() &&
         Y < FColorBounds.GetTop() + FColorBounds.GetHeight();
}

void TfmeCustomColorPicker::ClearEvents() {
  TfmeCustomControl::ClearEvents();
  OnMeasureCheckSpace = nullptr;
  OnMeasureColorSpace = nullptr;
  OnDrawCheckSpace = nullptr;
  OnDrawColorSpace = nullptr;
  OnClickCheckBox = nullptr;
  OnClickColorBox = nullptr;
}

void TfmeCustomColorPicker::DoMeasureWorkSpace(TRect &rect) {
  TfmeCustomControl::DoMeasureWorkSpace(rect);
  DoMeasureCheckSpace(FCheckBounds);
  DoMeasureColorSpace(FColorBounds);
}

void TfmeCustomColorPicker::DoPaint() {
  DoDrawColorSpace(FColorBounds.GetRect());
  if (FShowCheckBox) DoDrawCheckSpace(FCheckBounds.GetRect());
  TfmeCustomControl::DoPaint();
}

void TfmeCustomColorPicker::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (!Focused() && CanFocus()) SetFocus();
  if (Button == mbLeft) {
    FCheckPressed = IsPointInCheck(X, Y);
    FColorPressed = !FCheckPressed && IsPointInColor(X, Y);
    Redraw();
  }
  TfmeCustomControl::MouseDown(Button, Shift, X, Y);
}

void TfmeCustomColorPicker::MouseMove(TShiftState Shift, int X, int Y) {
  const bool inWorkspace = IsCursorInWorkspace(false, false);
  const bool checkHot = inWorkspace && IsPointInCheck(X, Y);
  const bool colorHot = inWorkspace && !checkHot && IsPointInColor(X, Y);
  if (checkHot != FCheckHot || colorHot != FColorHot) {
    FCheckHot = checkHot;
    FColorHot = colorHot;
    Redraw();
  }
  TfmeCustomControl::MouseMove(Shift, X, Y);
}

void TfmeCustomColorPicker::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == mbLeft) {
    const bool checkPressed = FCheckPressed;
    const bool colorPressed = FColorPressed;
    FCheckPressed = false;
    FColorPressed = false;
    Redraw();
    if (checkPressed && FCheckHot)
      ClickCheckBox();
    else if (colorPressed && FColorHot)
      ClickColorBox();
  }
  TfmeCustomControl::MouseUp(Button, Shift, X, Y);
}

void TfmeCustomColorPicker::KeyDown(WORD &Key, TShiftState Shift) {
  if (Key == VK_RETURN) {
    FColorPressed = FColorHot = true;
    FCheckPressed = FCheckHot = false;
    Redraw();
  } else if (Key == VK_SPACE) {
    if (FShowCheckBox) {
      FCheckPressed = FCheckHot = true;
      FColorPressed = FColorHot = false;
      Redraw();
    }
  } else {
    FCheckPressed = FCheckHot = FColorPressed = FColorHot = false;
    Redraw();
  }
  TfmeCustomControl::KeyDown(Key, Shift);
}

void TfmeCustomColorPicker::KeyUp(WORD &Key, TShiftState Shift) {
  if (Key == VK_RETURN && FColorPressed) {
    FColorPressed = FColorHot = false;
    ClickColorBox();
  } else if (Key == VK_SPACE && FShowCheckBox && FCheckPressed) {
    FCheckPressed = FCheckHot = false;
    ClickCheckBox();
  }
  TfmeCustomControl::KeyUp(Key, Shift);
}

void TfmeCustomColorPicker::CMChildKey(TMessage &Message) {
  const WORD key = WORD(Message.WParam);
  if (key == VK_RETURN) {
    ClickColorBox();
    Message.Result = 1;
  } else if (key == VK_SPACE && FShowCheckBox) {
    ClickCheckBox();
    Message.Result = 1;
  }
  TfmeCustomControl::CMChildKey(Message);
}
