// The image data module: the program's shared image lists. Forms and frames name its iml24x24 as the
// Images of their skinned controls, which only tells them to draw the icon of that index from the skin
// handler's library. The window layer's plain bit buttons draw the list's own pictures instead; they are
// tied to the list through SetButtonImage.
#pragma once

#include "frames/ZeltIconImageList.h"
#include "vcl/Buttons.h"
#include "vcl/Controls.h"
#include "vcl/Forms.h"

class TfmeQVBitBtn;

class TmodQVImages : public TDataModule {
  Q_OBJECT
 public:
  // Creates the lists in their fixed order, each named after its field; the construction bracket is
  // closed by the creator (TScopedForm, or AfterConstruction), which loads them.
  explicit TmodQVImages(TComponent *AOwner);
  ~TmodQVImages() override;

  // Ends the construction bracket, then hands iml24x24 to the buttons that asked for it before the module
  // existed.
  void AfterConstruction() override;
  // iml24x24 with its pictures: the plain bit buttons show the list's pictures, so the list is filled
  // from the icon library the first time a button takes it (it stays empty until then, as designed).
  TCustomImageList *ButtonImages();

  TImageList *InfoBtnImageList;      // 8 x 12
  TZeltIconImageList *iml16x16;      // 16 x 16, vector icons
  TZeltIconImageList *iml24x24;      // 24 x 24, vector icons
  TImageList *iml32x32;              // 32 x 32
  TImageList *iml16x16Transparent;   // 16 x 16
  TImageList *PointsLabelImageList;  // 19 x 19
  TImageList *iml11x11;              // 11 x 11
  TImageList *VariableImageList;     // 25 x 25
};

// The one image data module while it exists; null otherwise (its destructor clears it).
extern TmodQVImages *modQVImages;

// Shows the picture of the index of modQVImages->iml24x24 on the button. The set-up's forms are created
// before the module, as the forms' references to the module are only resolved once it is loaded: a button
// made while there is no module keeps the index and takes the list when the next module has been
// constructed. Until then (and for good when no module is ever made) it shows no picture.
void SetButtonImage(TBitBtn *button, int imageIndex);

// Gives the skinned button modQVImages->iml24x24 as its Images (the list's size is the icon box; the icon
// itself comes from the skin handler's library). A button made while there is no module takes the list
// when the next module has been constructed.
void SetButtonImages(TfmeQVBitBtn *button);
