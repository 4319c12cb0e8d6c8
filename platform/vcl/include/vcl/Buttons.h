// Bit buttons (a push button with a picture) and speed buttons (painted, grouped, possibly down).
#pragma once

#include "vcl/StdCtrls.h"

enum TBitBtnKind {
  bkCustom,
  bkOK,
  bkCancel,
  bkHelp,
  bkYes,
  bkNo,
  bkClose,
  bkAbort,
  bkRetry,
  bkIgnore,
  bkAll
};
enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

class TBitBtn : public TButton {
  Q_OBJECT
 public:
  explicit TBitBtn(TComponent *AOwner);
  TBitmap *Glyph() { return &FGlyph; }
  void SetGlyph(const TBitmap &glyph);
  TCustomImageList *Images() const { return FImages; }
  void SetImages(TCustomImageList *images);
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int index);
  // A kind other than bkCustom sets the caption, modal result and default or cancel role.
  TBitBtnKind Kind() const { return FKind; }
  void SetKind(TBitBtnKind kind);
  TButtonLayout Layout() const { return FLayout; }
  void SetLayout(TButtonLayout layout);
  // The picture the button shows: the image list's entry, else the glyph.
  QImage ShownImage() const;

 protected:
  void InitializeHandle() override;

 private:
  void UpdateIcon();
  TBitmap FGlyph;
  QPointer<TCustomImageList> FImages;
  // Shows the list's new pictures when they change after the list was set.
  TChangeLink FImageChangeLink;
  int FImageIndex = -1;
  TBitBtnKind FKind = bkCustom;
  TButtonLayout FLayout = blGlyphLeft;
};

class TSpeedButton : public TGraphicControl {
  Q_OBJECT
 public:
  explicit TSpeedButton(TComponent *AOwner);
  // Buttons of the same group index above 0 under one parent are exclusive: one is down at a time.
  int GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int value) { FGroupIndex = value; }
  bool Down() const { return FDown; }
  void SetDown(bool value);
  bool AllowAllUp() const { return FAllowAllUp; }
  void SetAllowAllUp(bool value) { FAllowAllUp = value; }
  bool Flat() const { return FFlat; }
  void SetFlat(bool value);
  TBitmap *Glyph() { return &FGlyph; }
  void Click() override;

 protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseEnter() override;
  void MouseLeave() override;

 private:
  int FGroupIndex = 0;
  bool FDown = false, FAllowAllUp = false, FFlat = false, FPressed = false, FHot = false;
  TBitmap FGlyph;
};
