// The skinned label: a text (wrapped when it does not fit on one line) with an optional icon of the icon
// library, border lines, indents and spacers, and a message style that sets its colour and icon at once.
// Its height always follows its content at its present width.
#pragma once

#include <memory>

#include "frames/CustomControlFrame.h"
#include "frames/QVFrameProperties.h"

namespace ZeltIconFactory {
class TZeltIcon;
}

// The label's border lines: none by default.
class TQVLabelBorders : public TQVFrameBorders {
  Q_OBJECT
 public:
  explicit TQVLabelBorders(TfmeCustomControl *owner);
};

class TfmeQVLabel : public TfmeCustomControl {
  Q_OBJECT
 public:
  enum class TQVLabelStyle { None, Info, Warning, Error, Success };
  Q_ENUM(TQVLabelStyle)

 private:
  Q_PROPERTY(TQVFrameBorders *Borders READ Borders WRITE SetBorders)
  Q_PROPERTY(bool CaptionBold READ CaptionBold WRITE SetCaptionBold)
  Q_PROPERTY(int IconIndex READ IconIndex WRITE SetIconIndex)
  Q_PROPERTY(int IconSize READ IconSize WRITE SetIconSize)
  Q_PROPERTY(TQVFrameSpacers *Indents READ Indents WRITE SetIndents)
  Q_PROPERTY(TQVFrameOverlay *Overlay READ Overlay WRITE SetOverlay)
  Q_PROPERTY(bool ShowBorders READ GetShowBorders WRITE SetShowBorders STORED false)
  Q_PROPERTY(TQVFrameSpacers *Spacers READ Spacers WRITE SetSpacers)
  Q_PROPERTY(TQVLabelStyle Style READ Style WRITE SetStyle)

 public:
  explicit TfmeQVLabel(TComponent *AOwner);
  ~TfmeQVLabel() override;

  TQVFrameBorders *Borders() const { return FBorders.get(); }
  bool CaptionBold() const { return FCaptionBold; }
  int IconIndex() const { return FIconIndex; }
  int IconSize() const { return FIconSize; }
  TQVFrameSpacers *Indents() const { return FIndents.get(); }
  TQVFrameOverlay *Overlay() const { return FOverlay.get(); }
  TQVFrameSpacers *Spacers() const { return FSpacers.get(); }
  TQVLabelStyle Style() const { return FStyle; }

  // The icon of IconIndex from the skin's icon library; null for none or an index the library lacks.
  virtual ZeltIconFactory::TZeltIcon *GetIcon();
  virtual bool GetShowBorders() const { return FBorders->HasAllBorders(); }
  virtual GenericTools::TBounds GetOverlayBounds();
  virtual void SetBorders(TQVFrameBorders *value) { AssignOwned(*FBorders, value); }
  virtual void SetCaptionBold(bool value);
  // Below -1 means none (-1).
  virtual void SetIconIndex(int value);
  // Kept within 0 .. 512 design pixels.
  virtual void SetIconSize(int value);
  virtual void SetIndents(TQVFrameSpacers *value) { AssignOwned(*FIndents, value); }
  virtual void SetOverlay(TQVFrameOverlay *value) { AssignOwned(*FOverlay, value); }
  virtual void SetShowBorders(bool value) { FBorders->SetAllBorders(value); }
  virtual void SetSpacers(TQVFrameSpacers *value) { AssignOwned(*FSpacers, value); }
  // Sets the style's colour (frame and indents) and icon, also when the style stays the same.
  virtual void SetStyle(TQVLabelStyle value);
  // The height the content needs at the present width, with borders, indents and spacers.
  virtual int CalcAutoHeight();
  // The icon's share with borders, indents and spacers; the text does not count.
  virtual int CalcAutoWidth();
  // Draws the icon and the caption into the workspace (or only measures); the content's height.
  virtual int DrawContent(bool measureOnly);

  void AdjustClientRect(TRect &rect) const override;
  // The label takes the height of its content again.
  void AdjustSize() override;

 protected:
  // The caption (the control's text) changed: the label measures again.
  void TextChanged() override;
  bool CanResize(int &newWidth, int &newHeight) override;
  void ConstrainedResize(int &MinWidth, int &MinHeight, int &MaxWidth, int &MaxHeight) override;
  void DoMeasureWorkSpace(TRect &rect) override;
  void DoPaintPre() override;
  void DoPaint() override;

 private:
  void InsetRect(TRect &rect) const;

  std::unique_ptr<TQVLabelBorders> FBorders;
  bool FCaptionBold = false;
  ZeltIconFactory::TZeltIcon *FIcon = nullptr;
  uint32_t FIconGeneration = 0;
  int FIconIndex = -1;
  int FIconSize = 24;
  std::unique_ptr<TQVPanelSpacers> FIndents;
  std::unique_ptr<TQVFrameOverlay> FOverlay;
  std::unique_ptr<TQVPanelSpacers> FSpacers;
  TQVLabelStyle FStyle = TQVLabelStyle::None;
};

using TQVLabelStyle = TfmeQVLabel::TQVLabelStyle;
