// The skinned progress bar: a rounded bar filled with the skin's blue gradient up to the position, with a
// gloss and an optional caption centred on it, horizontal or vertical, carrying the skin's spacers, prefix,
// suffix, workspace and overlay.
#pragma once

#include "frames/CustomProgressBarFrame.h"
#include "frames/QVFrameAffix.h"
#include "frames/QVFrameProperties.h"

class TfmeQVProgressBar : public TfmeCustomProgressBar {
  Q_OBJECT
  Q_PROPERTY(bool AutoHeight READ GetAutoHeight WRITE SetAutoHeight)
  Q_PROPERTY(bool AutoWidth READ GetAutoWidth WRITE SetAutoWidth)
  Q_PROPERTY(int BackColor READ BackColorValue WRITE SetBackColorValue)
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(int ProgressSize READ GetProgressSize WRITE SetProgressSize)
  Q_PROPERTY(TQVFrameOverlay *Overlay READ Overlay WRITE SetOverlay)
  Q_PROPERTY(TQVFramePrefix *Prefix READ Prefix WRITE SetPrefix)
  Q_PROPERTY(TQVFrameSpacers *Spacers READ Spacers WRITE SetSpacers)
  Q_PROPERTY(TQVFrameSuffix *Suffix READ Suffix WRITE SetSuffix)
  Q_PROPERTY(TQVFrameWorkspace *Workspace READ Workspace WRITE SetWorkspace)

 public:
  explicit TfmeQVProgressBar(TComponent *AOwner);
  ~TfmeQVProgressBar() override;

  // The workspace's background; clNone (the default) takes the parent's colour.
  TColor BackColor() const { return FBackColor; }
  virtual void SetBackColor(TColor value);
  int BackColorValue() const { return FBackColor; }
  void SetBackColorValue(int value) { SetBackColor(value); }
  QString Caption() const { return FCaption; }
  virtual void SetCaption(const QString &value);
  // The bar's thickness: stored in design pixels, read scaled to the screen.
  virtual int GetProgressSize() const;
  virtual void SetProgressSize(int value);
  bool Painted() const { return FPainted; }

  TQVFrameOverlay *Overlay() const { return FOverlay; }
  TQVFramePrefix *Prefix() const { return FPrefix; }
  TQVFrameSpacers *Spacers() const { return FSpacers; }
  TQVFrameSuffix *Suffix() const { return FSuffix; }
  TQVFrameWorkspace *Workspace() const { return FWorkspace; }
  // Copies the given object into the bar's own.
  virtual void SetOverlay(TQVFrameOverlay *value) { AssignOwned(*FOverlay, value); }
  virtual void SetPrefix(TQVFramePrefix *value) { AssignOwned(*FPrefix, value); }
  virtual void SetSpacers(TQVFrameSpacers *value) { AssignOwned(*FSpacers, value); }
  virtual void SetSuffix(TQVFrameSuffix *value) { AssignOwned(*FSuffix, value); }
  virtual void SetWorkspace(TQVFrameWorkspace *value) { AssignOwned(*FWorkspace, value); }

  // The content's size: a horizontal bar is as high as the bar or its caption, a vertical one as wide as
  // the bar; the auto sizes add the spacers, prefix and suffix.
  virtual int CalcAutoHeight();
  virtual int CalcAutoWidth();
  virtual int GetContentHeight();
  virtual int GetContentWidth();
  virtual GenericTools::TBounds GetOverlayBounds();

  // With AutoHeight or AutoWidth the bounds are applied again, so that the auto size limits them at once.
  void AdjustSize() override;
  void WndProc(TMessage &Message) override;
  void AdjustClientRect(TRect &rect) const override;

 protected:
  bool CanResize(int &newWidth, int &newHeight) override;
  void ConstrainedResize(int &MinWidth, int &MinHeight, int &MaxWidth, int &MaxHeight) override;
  void DoMeasureWorkSpace(TRect &rect) override;
  void DoPaintPre() override;
  void DoPaint() override;

 private:
  TFrameSkinObjects SkinObjects() const { return {FSpacers, FPrefix, FSuffix, FWorkspace}; }

  TColor FBackColor = clNone;
  QString FCaption;
  bool FPainted = false;
  TQVFrameOverlay *FOverlay = nullptr;
  TQVFramePrefix *FPrefix = nullptr;
  int32_t FProgressSize = 21;
  TQVFrameSpacers *FSpacers = nullptr;
  TQVFrameSuffix *FSuffix = nullptr;
  TQVFrameWorkspace *FWorkspace = nullptr;
};
