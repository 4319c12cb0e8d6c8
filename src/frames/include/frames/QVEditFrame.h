// The skinned edit field: the edit frame dressed with the skin's borders, spacers, prefix, suffix, overlay,
// workspace and filler text, up to six small icon buttons at the right end of the field, a look of a closed
// drop-down list, and a context menu of the edit commands. Its height is fixed by its content.
#pragma once

#include <QObject>
#include <array>
#include <vector>

#include "frames/CustomEditFrame.h"
#include "frames/QVFieldMenu.h"
#include "frames/QVFrameAffix.h"
#include "frames/QVFrameProperties.h"
#include "vcl/Menus.h"

struct TQVFieldSkin;

namespace ZeltIconFactory {
class TZeltIcon;
}

class TfmeQVEdit;

enum class TQVEditStyle { Standard = 0, DropDownList = 1 };

// One in-edit button: where the frame placed it, and whether it shows and can be clicked.
class TQVEditButton : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
  Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)

 public:
  TQVEditButton(TfmeQVEdit *owner, int iconIndex);
  TfmeQVEdit *Owner() const { return FOwner; }
  bool Enabled() const { return FEnabled; }
  bool Visible() const { return FVisible; }
  // Each measures the owner again when the value changes.
  void SetEnabled(bool value);
  void SetVisible(bool value);
  // Copies the bounds, Enabled and Visible (not the icon), then measures the owner again.
  void Assign(const TQVEditButton &source);
  ZeltIconFactory::TZeltIcon *Icon() const { return FIcon; }

  GenericTools::TBounds Bounds;

 private:
  TfmeQVEdit *FOwner;
  bool FEnabled = true;
  ZeltIconFactory::TZeltIcon *FIcon = nullptr;
  bool FVisible = false;
};

// The six buttons, in the left-to-right order of the field: DropDown, Ellipsis, Modify, Discard, Refresh,
// Search.
class TQVEditButtons : public QObject {
  Q_OBJECT
 public:
  explicit TQVEditButtons(TfmeQVEdit *owner);
  ~TQVEditButtons() override;
  int Count() const { return int(FList.size()); }
  // None outside 0..Count - 1.
  TQVEditButton *Item(int index) const;
  int VisibleCount() const;
  // Each button from its namesake.
  void Assign(const TQVEditButtons &source);

  TQVEditButton *Discard() const { return FDiscard; }
  TQVEditButton *DropDown() const { return FDropDown; }
  TQVEditButton *Ellipsis() const { return FEllipsis; }
  TQVEditButton *Modify() const { return FModify; }
  TQVEditButton *Refresh() const { return FRefresh; }
  TQVEditButton *Search() const { return FSearch; }

 private:
  TQVEditButton *FDiscard, *FDropDown, *FEllipsis, *FModify, *FRefresh, *FSearch;
  std::vector<TQVEditButton *> FList;
};

class TfmeQVEdit : public TfmeCustomEdit {
  Q_OBJECT
  Q_PROPERTY(bool ShowBorders READ GetShowBorders WRITE SetShowBorders STORED false)

 public:
  explicit TfmeQVEdit(TComponent *AOwner);
  ~TfmeQVEdit() override;

  TQVFrameBorders *Borders() const { return FBorders; }
  TQVEditButtons *Buttons() const { return FButtons; }
  TQVFrameFiller *Filler() const { return FFiller; }
  TQVFrameOverlay *Overlay() const { return FOverlay; }
  TQVFramePrefix *Prefix() const { return FPrefix; }
  TQVFrameSpacers *Spacers() const { return FSpacers; }
  TQVFrameSuffix *Suffix() const { return FSuffix; }
  TQVFrameWorkspace *Workspace() const { return FWorkspace; }
  TQVEditStyle Style() const { return FStyle; }
  TPopupMenu *ContextMenu() const { return FMenu.Menu; }
  TQVEditButton *PressedButton() const { return FPressedButton; }
  TQVEditButton *HotButton() const { return FHotButton; }

  // The setters of the owned objects copy the given one into the frame's own.
  virtual void SetBorders(TQVFrameBorders *value);
  virtual void SetButtons(TQVEditButtons *value);
  virtual void SetFiller(TQVFrameFiller *value);
  virtual void SetOverlay(TQVFrameOverlay *value);
  virtual void SetPrefix(TQVFramePrefix *value);
  virtual void SetSpacers(TQVFrameSpacers *value);
  virtual void SetSuffix(TQVFrameSuffix *value);
  virtual void SetWorkspace(TQVFrameWorkspace *value);
  virtual void SetStyle(TQVEditStyle value);
  // True when all four borders are set; setting sets or clears all four.
  virtual bool GetShowBorders() const;
  virtual void SetShowBorders(bool value);

  // The side of the square buttons: the scaled scroll-bar thickness, rounded.
  virtual int GetButtonSize() const;
  virtual QWidget *GetEditHandle() const;
  virtual int GetContentHeight();
  virtual int GetContentWidth();
  virtual int GetRequiredHeight();
  virtual int GetMinimumWidth();
  // The first visible button whose rectangle holds the point; none otherwise.
  virtual TQVEditButton *ButtonAt(int X, int Y) const;
  virtual bool IsButtonHot(TQVEditButton *button) const;
  virtual bool IsButtonDown(TQVEditButton *button) const;
  virtual GenericTools::TBounds GetOverlayBounds();

  bool GetEditVisible() override;
  void ClearEvents() override;
  void WndProc(TMessage &Message) override;
  void AdjustClientRect(TRect &rect) const override;
  void Click() override;

  TNotifyEvent OnClickDiscard, OnClickDropDown, OnClickEllipsis, OnClickModify, OnClickRefresh, OnClickSearch;

 protected:
  // Sets the command items' Enabled before the context menu shows.
  virtual void ContextMenuPopup(TObject *Sender);
  virtual void MenuUndoClick(TObject *Sender);
  virtual void MenuCutClick(TObject *Sender);
  virtual void MenuCopyClick(TObject *Sender);
  virtual void MenuPasteClick(TObject *Sender);
  virtual void MenuDeleteClick(TObject *Sender);
  virtual void MenuSelectAllClick(TObject *Sender);
  virtual void DoClickDiscard();
  virtual void DoClickDropDown();
  virtual void DoClickEllipsis();
  virtual void DoClickModify();
  virtual void DoClickRefresh();
  virtual void DoClickSearch();

  // The height is the required one at every measuring, the width at least the minimum.
  void DoMeasureSize(int &width, int &height) override;
  bool CanResize(int &newWidth, int &newHeight) override;
  void ConstrainedResize(int &MinWidth, int &MinHeight, int &MaxWidth, int &MaxHeight) override;
  void DoMeasureWorkSpace(TRect &rect) override;
  void DoMeasureEditSpace(TRect &rect) override;
  void DoPaintPre() override;
  void DoPaint() override;
  void DoMouseLeave(TMessage &Message) override;
  void EditEnter(TObject *Sender) override;
  void EditExit(TObject *Sender) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

 private:
  TQVFieldSkin Skin() const;
  int TextHeight();
  // 1 when the border of that edge is set, else 0.
  int LeftBorder() const { return FBorders && FBorders->Left() ? 1 : 0; }
  int TopBorder() const { return FBorders && FBorders->Top() ? 1 : 0; }
  int RightBorder() const { return FBorders && FBorders->Right() ? 1 : 0; }
  int BottomBorder() const { return FBorders && FBorders->Bottom() ? 1 : 0; }
  void PaintButton(TQVEditButton *button);

  TQVFrameBorders *FBorders = nullptr;
  TQVEditButtons *FButtons = nullptr;
  TQVEditButton *FPressedButton = nullptr;
  ZeltIconFactory::TZeltIcon *FDropDownIcon = nullptr;
  TQVFrameFiller *FFiller = nullptr;
  TQVEditButton *FHotButton = nullptr;
  TQVFrameSpacers *FSpacers = nullptr;
  TQVEditStyle FStyle = TQVEditStyle::Standard;
  TQVFramePrefix *FPrefix = nullptr;
  TQVFrameSuffix *FSuffix = nullptr;
  TQVFrameOverlay *FOverlay = nullptr;
  TQVFrameWorkspace *FWorkspace = nullptr;
  TQVFieldMenu FMenu;
};
