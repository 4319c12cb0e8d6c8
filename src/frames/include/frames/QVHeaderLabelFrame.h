// The header label: a one-line strip above a group of controls, with a grey gradient, border lines and
// spacers, a bold caption, and optionally a check box at its left and an expand button (a double chevron)
// at its right. When Expanded changes, and once at its first paint, it makes every automatically sized
// ancestor lay itself out again.
#pragma once

#include <memory>

#include "frames/CustomControlFrame.h"
#include "frames/QVFrameProperties.h"

class TfmeQVHeaderLabel : public TfmeCustomControl {
  Q_OBJECT
  Q_PROPERTY(int Alignment READ Alignment WRITE SetAlignmentOrdinal)
  Q_PROPERTY(TQVFrameBorders *Borders READ Borders WRITE SetBorders)
  Q_PROPERTY(bool CaptionBold READ CaptionBold WRITE SetCaptionBold)
  Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
  Q_PROPERTY(bool Expanded READ Expanded WRITE SetExpanded)
  Q_PROPERTY(TQVFrameOverlay *Overlay READ Overlay WRITE SetOverlay)
  Q_PROPERTY(bool ShowButton READ GetShowButton WRITE SetShowButton)
  Q_PROPERTY(bool ShowCheckBox READ GetShowCheckBox WRITE SetShowCheckBox)
  Q_PROPERTY(TQVFrameSpacers *Spacers READ Spacers WRITE SetSpacers)

 public:
  explicit TfmeQVHeaderLabel(TComponent *AOwner);
  ~TfmeQVHeaderLabel() override;

  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment value);
  void SetAlignmentOrdinal(int value) { SetAlignment(TAlignment(value)); }
  TQVFrameBorders *Borders() const { return FBorders.get(); }
  void SetBorders(TQVFrameBorders *value) { AssignOwned(*FBorders, value); }
  bool CaptionBold() const { return FCaptionBold; }
  void SetCaptionBold(bool value);
  bool Checked() const { return FChecked; }
  void SetChecked(bool value);
  bool Expanded() const { return FExpanded; }
  void SetExpanded(bool value);
  TQVFrameOverlay *Overlay() const { return FOverlay.get(); }
  void SetOverlay(TQVFrameOverlay *value) { AssignOwned(*FOverlay, value); }
  TQVFrameSpacers *Spacers() const { return FSpacers.get(); }
  void SetSpacers(TQVFrameSpacers *value) { AssignOwned(*FSpacers, value); }
  bool GetShowButton() const { return FExpandButton && FExpandButton->Visible(); }
  void SetShowButton(bool value);
  bool GetShowCheckBox() const { return FCheckBoxButton && FCheckBoxButton->Visible(); }
  void SetShowCheckBox(bool value);
  TQVGroupBoxButton *CheckBoxButton() const { return FCheckBoxButton.get(); }
  TQVGroupBoxButton *ExpandButton() const { return FExpandButton.get(); }
  TQVGroupBoxButton *HotPart() const { return FHotPart; }
  TQVGroupBoxButton *PressedPart() const { return FPressedPart; }
  bool RelayoutPending() const { return FRelayoutPending; }

  // A line of the caption's font plus 6 pixels, with the border lines and the top and bottom spacers.
  int CalcAutoHeight();
  // The border lines and the left and right spacers; the caption does not count.
  int CalcAutoWidth();
  // The button under the point (the expand button first), or none.
  TQVGroupBoxButton *HitTestPart(int x, int y) const;
  GenericTools::TBounds GetOverlayBounds();

  // Every automatically sized ancestor takes its size again.
  virtual void RelayoutParents();
  // Toggles Expanded and tells OnButtonClick; only while the button shows.
  virtual void ButtonClick();
  // Toggles Checked and tells OnCheckBoxClick.
  virtual void CheckBoxClick();
  void ClearEvents() override;
  void AdjustClientRect(TRect &rect) const override;
  // The strip takes its height again.
  void AdjustSize() override;

  TNotifyEvent OnButtonClick, OnCheckBoxClick;

  // The mouse: a press on a button and its release over the same button clicks it; a double click on the
  // strip outside both toggles Expanded.
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void WndProc(TMessage &Message) override;

 protected:
  // The caption (the control's text) changed.
  void TextChanged() override { Remeasure(); }
  bool CanResize(int &newWidth, int &newHeight) override;
  void ConstrainedResize(int &MinWidth, int &MinHeight, int &MaxWidth, int &MaxHeight) override;
  void DoMeasureWorkSpace(TRect &rect) override;
  void DoPaintPre() override;
  void DoPaint() override;
  void DoMouseLeave(TMessage &Message) override;

 private:
  bool IsDesigning() const { return HasState(csDesigning); }

  TAlignment FAlignment = taLeftJustify;
  std::unique_ptr<TQVFrameBorders> FBorders;
  bool FCaptionBold = true;
  bool FChecked = false;
  std::unique_ptr<TQVGroupBoxButton> FExpandButton;
  std::unique_ptr<TQVGroupBoxButton> FCheckBoxButton;
  TQVGroupBoxButton *FPressedPart = nullptr;
  bool FExpanded = true;
  bool FRelayoutPending = true;
  TQVGroupBoxButton *FHotPart = nullptr;
  std::unique_ptr<TQVFrameOverlay> FOverlay;
  std::unique_ptr<TQVPanelSpacers> FSpacers;
};
