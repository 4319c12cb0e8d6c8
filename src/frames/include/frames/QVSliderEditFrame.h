// The skinned numeric field: the slider edit with the skin's edit borders, spacers, prefix, suffix, overlay
// and workspace, the geometry of its buttons and popup, and all its painting. Its height is fixed by its
// content; with AutoWidth its width follows the longest value it can show.
#pragma once

#include "frames/CustomSliderEditFrame.h"
#include "frames/QVFrameAffix.h"
#include "frames/QVFrameProperties.h"

struct TQVFieldSkin;

class TfmeQVSliderEdit : public TfmeCustomSliderEdit {
  Q_OBJECT
  Q_PROPERTY(bool ShowBorders READ GetShowBorders WRITE SetShowBorders STORED false)

 public:
  explicit TfmeQVSliderEdit(TComponent *AOwner);
  ~TfmeQVSliderEdit() override;

  TQVEditBorders *Borders() const { return FBorders; }
  bool InvertText() const { return FInvertText; }
  TQVFrameOverlay *Overlay() const { return FOverlay; }
  TQVFramePrefix *Prefix() const { return FPrefix; }
  TQVFrameSpacers *Spacers() const { return FSpacers; }
  TQVFrameSuffix *Suffix() const { return FSuffix; }
  TQVFrameWorkspace *Workspace() const { return FWorkspace; }

  virtual bool GetShowBorders() const;
  virtual void SetShowBorders(bool value);
  virtual void SetBorders(TQVEditBorders *value);
  // On: the text takes the inverse of the frame's colour, and follows later colour changes by lightness.
  virtual void SetInvertText(bool value);
  virtual void SetOverlay(TQVFrameOverlay *value);
  virtual void SetPrefix(TQVFramePrefix *value);
  virtual void SetSpacers(TQVFrameSpacers *value);
  virtual void SetSuffix(TQVFrameSuffix *value);
  virtual void SetWorkspace(TQVFrameWorkspace *value);

  virtual int GetRequiredHeight();
  virtual int GetMinimumWidth();
  virtual int GetContentHeight();
  virtual int GetContentWidth();
  virtual GenericTools::TBounds GetOverlayBounds();
  // The text whose width the field leaves room for: the longer of Max and Min, with zeros for digits.
  QString WidthSample() const;

  void SetDigits(int value) override;
  void SetMax(float value) override;
  void SetMin(float value) override;
  void AdjustClientRect(TRect &rect) const override;
  void WndProc(TMessage &Message) override;

 protected:
  // The height is the required one at every measuring; the width at least the minimum, and with AutoWidth
  // exactly that.
  void DoMeasureSize(int &width, int &height) override;
  bool CanResize(int &newWidth, int &newHeight) override;
  void ConstrainedResize(int &MinWidth, int &MinHeight, int &MaxWidth, int &MaxHeight) override;
  void DoMeasureWorkSpace(TRect &rect) override;
  void DoPaintPre() override;
  void CMColorChanged(TMessage &Message) override;
  void DoMeasureEditSpace(TRect &rect) override;
  void MeasureButtons() override;
  void PaintButton(TCustomSliderEditButton *button) override;
  void DoMeasureDropSpace(TRect &rect) override;
  void DoMeasureSliderSpace(TRect &rect) override;
  void PopupPaint(TObject *Sender) override;

 private:
  // The scaled scroll-bar thickness, unrounded.
  float ButtonThickness() const;
  int TopBorder() const { return FBorders && FBorders->Top() ? 1 : 0; }
  int BottomBorder() const { return FBorders && FBorders->Bottom() ? 1 : 0; }
  int LeftBorder() const { return FBorders && FBorders->Left() ? 1 : 0; }
  int RightBorder() const { return FBorders && FBorders->Right() ? 1 : 0; }
  TQVFieldSkin Skin() const;

  TQVEditBorders *FBorders = nullptr;
  bool FInvertText = false;
  TQVFrameOverlay *FOverlay = nullptr;
  TQVFramePrefix *FPrefix = nullptr;
  TQVFrameSpacers *FSpacers = nullptr;
  TQVFrameSuffix *FSuffix = nullptr;
  TQVFrameWorkspace *FWorkspace = nullptr;
};
