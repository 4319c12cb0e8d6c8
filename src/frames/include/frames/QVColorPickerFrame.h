// The skinned colour picker: the colour box over the whole workspace with the skin's check-box glyph
// centred on it, the skin objects around them; its height always follows the content, its width may grow.
#pragma once

#include <memory>

#include "frames/CustomColorPickerFrame.h"
#include "frames/QVFrameSkinParts.h"

class TfmeQVColorPicker : public TfmeCustomColorPicker {
  Q_OBJECT
  Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
  Q_PROPERTY(int PickedColor READ PickedColor WRITE SetPickedColor)
  Q_PROPERTY(bool ShowCheckBox READ ShowCheckBox WRITE SetShowCheckBox)
  Q_PROPERTY(bool ShowColorDialog READ ShowColorDialog WRITE SetShowColorDialog)
  Q_PROPERTY(TQVFrameOverlay *Overlay READ Overlay WRITE SetOverlay)
  Q_PROPERTY(TQVFramePrefix *Prefix READ Prefix WRITE SetPrefix)
  Q_PROPERTY(TQVFrameSpacers *Spacers READ Spacers WRITE SetSpacers)
  Q_PROPERTY(TQVFrameSuffix *Suffix READ Suffix WRITE SetSuffix)
  Q_PROPERTY(TQVFrameWorkspace *Workspace READ Workspace WRITE SetWorkspace)

 public:
  explicit TfmeQVColorPicker(TComponent *AOwner);
  ~TfmeQVColorPicker() override;

  TQVFrameOverlay *Overlay() const { return FParts->Overlay(); }
  TQVFramePrefix *Prefix() const { return FParts->Prefix(); }
  TQVFrameSpacers *Spacers() const { return FParts->Spacers(); }
  TQVFrameSuffix *Suffix() const { return FParts->Suffix(); }
  TQVFrameWorkspace *Workspace() const { return FParts->Workspace(); }

  // The skin objects' setters copy the given object into the picker's own.
  virtual void SetOverlay(TQVFrameOverlay *value);
  virtual void SetPrefix(TQVFramePrefix *value);
  virtual void SetSpacers(TQVFrameSpacers *value);
  virtual void SetSuffix(TQVFrameSuffix *value);
  virtual void SetWorkspace(TQVFrameWorkspace *value);
  virtual int CalcAutoHeight();
  virtual int CalcAutoWidth();
  // The line height of "Yy" and 8 pixels, at least the glyph; 0 without a canvas.
  virtual int GetContentHeight();
  virtual int GetContentWidth();
  virtual GenericTools::TBounds GetOverlayBounds();
  // The side of the check part: the skin's scaled check-box glyph, rounded.
  int GetGlyphSize() const;

  void AdjustSize() override;
  void AdjustClientRect(TRect &rect) const override;
  void WndProc(TMessage &Message) override;

 protected:
  bool CanResize(int &newWidth, int &newHeight) override;
  void ConstrainedResize(int &MinWidth, int &MinHeight, int &MaxWidth, int &MaxHeight) override;
  void DoMeasureWorkSpace(TRect &rect) override;
  void DoMeasureCheckSpace(GenericTools::TBounds &bounds) override;
  void DoMeasureColorSpace(GenericTools::TBounds &bounds) override;
  void DoDrawCheckSpace(TRect rect) override;
  void DoDrawColorSpace(TRect rect) override;
  void DoPaintPre() override;
  void WMMouseLeave(TMessage &Message) override;

 private:
  std::unique_ptr<TQVFrameSkinParts> FParts;
};
