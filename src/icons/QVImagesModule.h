// The image data module: the program's shared image lists. Forms and frames name its iml24x24 as the
// Images of their skinned controls, which only tells them to draw the icon of that index from the skin
// handler's library.
#pragma once

#include "Controls.h"
#include "Forms.h"
#include "ZeltIconImageList.h"

class TmodQVImages : public TDataModule {
  Q_OBJECT
 public:
  // Creates the lists in their fixed order, each named after its field; the construction bracket is
  // closed by the creator (TScopedForm, or AfterConstruction), which loads them.
  explicit TmodQVImages(TComponent *AOwner);

  TImageList *InfoBtnImageList;      // 8 x 12
  TZeltIconImageList *iml16x16;      // 16 x 16, vector icons
  TZeltIconImageList *iml24x24;      // 24 x 24, vector icons
  TImageList *iml32x32;              // 32 x 32
  TImageList *iml16x16Transparent;   // 16 x 16
  TImageList *PointsLabelImageList;  // 19 x 19
  TImageList *iml11x11;              // 11 x 11
  TImageList *VariableImageList;     // 25 x 25
};

// The one image data module while it exists; null otherwise.
extern TmodQVImages *modQVImages;
