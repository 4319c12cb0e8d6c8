// The skinned check box: the skin's check-box glyph, the caption beside it, an optional badge after the
// caption, the skin objects around them; its height always follows the content.
#pragma once

#include <functional>
#include <memory>

#include "frames/CustomCheckBoxFrame.h"
#include "frames/QVFrameSkinParts.h"
#include "frames/QVSkinHandler.h"

using TQVDrawBackEvent = std::function<void(TObject *Sender, TCanvas *Canvas)>;

class TfmeQVCheckBox : public TfmeCustomCheckBox {
  Q_OBJECT
  Q_PROPERTY(bool AutoWidth READ GetAutoWidth WRITE SetAutoWidth)
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
  Q_PROPERTY(bool AllowGrayed READ AllowGrayed WRITE SetAllowGrayed)
  Q_PROPERTY(int Spacing READ Spacing WRITE SetSpacing)
  Q_PROPERTY(TQVFrameBadge *Badge READ Badge WRITE SetBadge)
  Q_PROPERTY(TQVFrameOverlay *Overlay READ Overlay WRITE SetOverlay)
  Q_PROPERTY(TQVFramePrefix *Prefix READ Prefix WRITE SetPrefix)
  Q_PROPERTY(TQVFrameSpacers *Spacers READ Spacers WRITE SetSpacers)
  Q_PROPERTY(TQVFrameSuffix *Suffix READ Suffix WRITE SetSuffix)
  Q_PROPERTY(TQVFrameWorkspace *Workspace READ Workspace WRITE SetWorkspace)

 public:
  explicit TfmeQVCheckBox(TComponent *AOwner);
  ~TfmeQVCheckBox() override;

  bool Checked() const { return GetDown(); }
  TQVFrameBadge *Badge() const { return FBadge.get(); }
  TQVFrameOverlay *Overlay() const { return FParts->Overlay(); }
  TQVFramePrefix *Prefix() const { return FParts->Prefix(); }
  TSkinStyle SkinStyle() const { return FSkinStyle; }
  TQVFrameSpacers *Spacers() const { return FParts->Spacers(); }
  // The gap between glyph and caption, in pixels.
  int Spacing() const { return FSpacing; }
  TQVFrameSuffix *Suffix() const { return FParts->Suffix(); }
  TQVFrameWorkspace *Workspace() const { return FParts->Workspace(); }

  // The skin objects' setters copy the given object into the check box's own.
  virtual void SetBadge(TQVFrameBadge *value);
  virtual void SetOverlay(TQVFrameOverlay *value);
  virtual void SetPrefix(TQVFramePrefix *value);
  virtual void SetSkinStyle(TSkinStyle value);
  virtual void SetSpacers(TQVFrameSpacers *value);
  virtual void SetSpacing(int value);
  virtual void SetSuffix(TQVFrameSuffix *value);
  virtual void SetWorkspace(TQVFrameWorkspace *value);
  virtual int CalcAutoHeight();
  virtual int CalcAutoWidth();
  virtual int GetContentHeight();
  virtual int GetContentWidth();
  // The glyph's side: the line height in the Material skin, else the skin's scaled check-box size.
  virtual int GetGlyphSize();
  virtual GenericTools::TBounds GetOverlayBounds();

  void AdjustSize() override;
  void AdjustClientRect(TRect &rect) const override;
  void ClearEvents() override;
  void WndProc(TMessage &Message) override;

  // Draws the background of the workspace instead of the plain fill.
  TQVDrawBackEvent OnDrawBack;

 protected:
  virtual void DoDrawBack(TCanvas *canvas);
  bool CanResize(int &newWidth, int &newHeight) override;
  void ConstrainedResize(int &MinWidth, int &MinHeight, int &MaxWidth, int &MaxHeight) override;
  void DoMeasureWorkSpace(TRect &rect) override;
  void DoPaintPre() override;
  void DoPaint() override;

 private:
  std::unique_ptr<TQVFrameBadge> FBadge;
  TSkinStyle FSkinStyle = TSkinStyle::Standard;
  int FSpacing;
  std::unique_ptr<TQVFrameSkinParts> FParts;
};
