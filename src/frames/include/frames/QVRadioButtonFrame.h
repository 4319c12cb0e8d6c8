// The skinned radio button: the skin's radio glyph with a dot in ButtonColor, the caption beside it, the
// skin objects around them; its height always follows the content.
#pragma once

#include <memory>

#include "frames/CustomRadioButtonFrame.h"
#include "frames/QVFrameSkinParts.h"

class TfmeQVRadioButton : public TfmeCustomRadioButton {
  Q_OBJECT
  Q_PROPERTY(bool AutoWidth READ GetAutoWidth WRITE SetAutoWidth)
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
  Q_PROPERTY(int ButtonColor READ ButtonColor WRITE SetButtonColor)
  Q_PROPERTY(int Spacing READ Spacing WRITE SetSpacing)
  Q_PROPERTY(TQVFrameOverlay *Overlay READ Overlay WRITE SetOverlay)
  Q_PROPERTY(TQVFramePrefix *Prefix READ Prefix WRITE SetPrefix)
  Q_PROPERTY(TQVFrameSpacers *Spacers READ Spacers WRITE SetSpacers)
  Q_PROPERTY(TQVFrameSuffix *Suffix READ Suffix WRITE SetSuffix)
  Q_PROPERTY(TQVFrameWorkspace *Workspace READ Workspace WRITE SetWorkspace)

 public:
  explicit TfmeQVRadioButton(TComponent *AOwner);
  ~TfmeQVRadioButton() override;

  bool Checked() const { return GetDown(); }
  TColor ButtonColor() const { return FButtonColor; }
  TQVFrameOverlay *Overlay() const { return FParts->Overlay(); }
  TQVFramePrefix *Prefix() const { return FParts->Prefix(); }
  TQVFrameSpacers *Spacers() const { return FParts->Spacers(); }
  int Spacing() const { return FSpacing; }
  TQVFrameSuffix *Suffix() const { return FParts->Suffix(); }
  TQVFrameWorkspace *Workspace() const { return FParts->Workspace(); }

  virtual void SetButtonColor(TColor value);
  virtual void SetOverlay(TQVFrameOverlay *value);
  virtual void SetPrefix(TQVFramePrefix *value);
  virtual void SetSpacers(TQVFrameSpacers *value);
  virtual void SetSpacing(int value);
  virtual void SetSuffix(TQVFrameSuffix *value);
  virtual void SetWorkspace(TQVFrameWorkspace *value);
  virtual int CalcAutoHeight();
  virtual int CalcAutoWidth();
  virtual int GetContentHeight();
  virtual int GetContentWidth();
  virtual GenericTools::TBounds GetOverlayBounds();

  void AdjustSize() override;
  void AdjustClientRect(TRect &rect) const override;
  void WndProc(TMessage &Message) override;

 protected:
  bool CanResize(int &newWidth, int &newHeight) override;
  void ConstrainedResize(int &MinWidth, int &MinHeight, int &MaxWidth, int &MaxHeight) override;
  void DoMeasureWorkSpace(TRect &rect) override;
  void DoPaintPre() override;
  void DoPaint() override;

 private:
  // The radio glyph's exact scaled side.
  float GlyphSize() const;

  TColor FButtonColor;
  int FSpacing;
  std::unique_ptr<TQVFrameSkinParts> FParts;
};
