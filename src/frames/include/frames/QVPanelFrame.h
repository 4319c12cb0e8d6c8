// The skinned panel: the container on which forms place their controls, with spacers, a prefix and a
// suffix, the workspace, border lines and indents around its children, and optionally a height or width
// that follows the children.
#pragma once

#include <memory>

#include "frames/CustomControlFrame.h"
#include "frames/QVFrameAffix.h"
#include "frames/QVFrameProperties.h"

class TfmeQVPanel : public TfmeCustomControl {
  Q_OBJECT
  Q_PROPERTY(bool AutoHeight READ GetAutoHeight WRITE SetAutoHeight)
  Q_PROPERTY(bool AutoWidth READ GetAutoWidth WRITE SetAutoWidth)
  Q_PROPERTY(TQVFrameBorders *Borders READ Borders WRITE SetBorders)
  Q_PROPERTY(TQVFrameSpacers *Indents READ Indents WRITE SetIndents)
  Q_PROPERTY(TQVFrameOverlay *Overlay READ Overlay WRITE SetOverlay)
  Q_PROPERTY(TQVFramePrefix *Prefix READ Prefix WRITE SetPrefix)
  Q_PROPERTY(bool ShowBorders READ GetShowBorders WRITE SetShowBorders STORED false)
  Q_PROPERTY(TQVFrameSpacers *Spacers READ Spacers WRITE SetSpacers)
  Q_PROPERTY(TQVFrameSuffix *Suffix READ Suffix WRITE SetSuffix)
  Q_PROPERTY(TQVFrameWorkspace *Workspace READ Workspace WRITE SetWorkspace)

 public:
  explicit TfmeQVPanel(TComponent *AOwner);
  ~TfmeQVPanel() override;

  TQVFrameBorders *Borders() const { return FBorders.get(); }
  TQVFrameSpacers *Indents() const { return FIndents.get(); }
  TQVFrameOverlay *Overlay() const { return FOverlay.get(); }
  TQVFramePrefix *Prefix() const { return FPrefix.get(); }
  TQVFrameSpacers *Spacers() const { return FSpacers.get(); }
  TQVFrameSuffix *Suffix() const { return FSuffix.get(); }
  TQVFrameWorkspace *Workspace() const { return FWorkspace.get(); }
  virtual bool GetShowBorders() const { return FBorders->HasAllBorders(); }
  // The setters copy the given object into the panel's own.
  virtual void SetBorders(TQVFrameBorders *value) { AssignOwned(*FBorders, value); }
  virtual void SetIndents(TQVFrameSpacers *value) { AssignOwned(*FIndents, value); }
  virtual void SetOverlay(TQVFrameOverlay *value) { AssignOwned(*FOverlay, value); }
  virtual void SetPrefix(TQVFramePrefix *value) { AssignOwned(*FPrefix, value); }
  virtual void SetShowBorders(bool value) { FBorders->SetAllBorders(value); }
  virtual void SetSpacers(TQVFrameSpacers *value) { AssignOwned(*FSpacers, value); }
  virtual void SetSuffix(TQVFrameSuffix *value) { AssignOwned(*FSuffix, value); }
  virtual void SetWorkspace(TQVFrameWorkspace *value) { AssignOwned(*FWorkspace, value); }

  // The height (width) the panel needs: its children's extent (when sized to them) with everything the
  // panel puts around them.
  virtual int CalcAutoHeight();
  virtual int CalcAutoWidth();
  // The content's share: the children's extent inside the insets (only when sized to them), plus the
  // border lines and indents.
  virtual int GetContentHeight();
  virtual int GetContentWidth();
  virtual GenericTools::TBounds GetOverlayBounds();

  void AdjustClientRect(TRect &rect) const override;
  // A panel sized to its children takes its size again.
  void AdjustSize() override;
  void WndProc(TMessage &Message) override;

 protected:
  bool CanResize(int &newWidth, int &newHeight) override;
  void ConstrainedResize(int &MinWidth, int &MinHeight, int &MaxWidth, int &MaxHeight) override;
  void AlignControls(TControl *control, TRect &rect) override;
  void DoMeasureWorkSpace(TRect &rect) override;
  void DoPaintPre() override;
  // Enter and Escape go on to the panel's children (a default or cancel button inside it).
  void CMDialogKey(TMessage &Message) override;
  // Every control inside hears which control took the focus (a default button gives up its role to a
  // focused button).
  void CMFocusChanged(TMessage &Message) override;

 private:
  // The largest bottom (right) edge of the visible children; false when none is visible.
  bool ChildrenExtent(int &bottom, int &right) const;
  TFrameSkinObjects SkinObjects() const {
    return {FSpacers.get(), FPrefix.get(), FSuffix.get(), FWorkspace.get()};
  }
  void InsetRect(TRect &rect) const;

  std::unique_ptr<TQVFrameBorders> FBorders;
  std::unique_ptr<TQVFrameIndents> FIndents;
  std::unique_ptr<TQVFrameOverlay> FOverlay;
  std::unique_ptr<TQVFramePrefix> FPrefix;
  std::unique_ptr<TQVPanelSpacers> FSpacers;
  std::unique_ptr<TQVFrameSuffix> FSuffix;
  std::unique_ptr<TQVFrameWorkspace> FWorkspace;
};
