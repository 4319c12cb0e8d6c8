// The skinned scroll bar: the scroll bar painted with the skin's rounded rectangles and scroll buttons, its
// buttons sized by the screen's scale.
#pragma once

#include "frames/CustomScrollBarFrame.h"

class TfmeQVScrollBar : public TfmeCustomScrollBar {
  Q_OBJECT
 public:
  explicit TfmeQVScrollBar(TComponent *AOwner);
  // Stored only when it differs from the design thickness of 17 pixels.
  bool IsButtonSizeStored() const override;

 protected:
  void DoPaint() override;
};
