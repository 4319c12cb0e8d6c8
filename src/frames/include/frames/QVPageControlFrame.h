// The skin's tab strip for a page control: the frame takes the page control's pages into its own client
// panel, draws the tabs above them and thin borders around them in the skin's colours, and leaves the
// page switching, the tab order and visibility, the active page and its events to the page control. Tab
// rectangles come from the page control; clicks and navigation keys go back to it.
#pragma once

#include <QPointer>
#include <memory>
#include <vector>

#include "vcl/ComCtrls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"

// One attached page and its tab's rectangle in tab-strip coordinates (empty while the tab is not shown).
struct TQVTabSheet {
  TQVTabSheet() = default;
  explicit TQVTabSheet(TTabSheet *sheet) : Sheet(sheet) {}
  QPointer<TTabSheet> Sheet;
  TRect TabRect;
};

class TfmeQVPageControl : public TFrame {
  Q_OBJECT

 public:
  explicit TfmeQVPageControl(TComponent *AOwner);
  ~TfmeQVPageControl() override;

  // Moves the page control's pages into the frame (detaching any attached one first); none detaches.
  void AttachPageControl(TPageControl *pageControl);
  // Gives the pages back to their page control.
  void DetachPageControl();
  // Reads the tab rectangles again and repaints the strip (after a change of tab visibility or page).
  void Refresh();
  void BeginUpdate();
  void EndUpdate();
  void InvalidateStrip();
  void ScrollTabsLeft();
  void ScrollTabsRight();
  void FrameResize(TObject *Sender);

  TPageControl *PageControl() const { return FPageControl.data(); }
  bool ScrollNeeded() const { return FScrollNeeded; }
  int TabCount() const { return int(FTabs.size()); }
  const TQVTabSheet &Tabs(int index) const { return *FTabs[size_t(index)]; }
  TRect ScrollLeftRect() const { return FScrollLeftRect; }
  TRect ScrollRightRect() const { return FScrollRightRect; }
  TPanel *ClientPanel() const { return FClientPanel; }
  TPaintBox *TabStrip() const { return FTabStrip; }
  // The tab under the mouse and the one the left button went down on (none: null).
  const TQVTabSheet *HotTab() const { return FHotTab; }
  const TQVTabSheet *PressedTab() const { return FPressedTab; }

 private:
  void UpdateTabRects();
  void PaintStrip(TObject *Sender);
  void PaintTabStrip(TCanvas *canvas);
  void PaintTab(TCanvas *canvas, const TQVTabSheet &tab, bool selected);
  void PaintScrollButton(TCanvas *canvas, const TRect *rect);
  void PaintBorder(TObject *Sender);
  TQVTabSheet *TabAt(int X, int Y) const;
  const TRect *ArrowAt(int X, int Y) const;
  bool IsStripUnderCursor() const;
  void StripMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  void StripMouseMove(TShiftState Shift, int X, int Y);
  void StripMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
  void SelectTab(TQVTabSheet *tab);
  void HookWndProc(TMessage &Message);

  int FUpdateCount = 0;
  bool FScrollNeeded = false;
  std::vector<std::unique_ptr<TQVTabSheet>> FTabs;
  TQVTabSheet *FHotTab = nullptr;
  TQVTabSheet *FPressedTab = nullptr;
  TRect FScrollLeftRect, FScrollRightRect;
  const TRect *FHotArrow = nullptr;
  const TRect *FPressedArrow = nullptr;
  QPointer<TPageControl> FPageControl;
  bool FTrackingMouse = false;
  TPanel *FClientPanel;
  TPaintBox *FTabStrip;
  TPaintBox *FLeftBorder, *FRightBorder, *FBottomBorder;
  std::function<void(TMessage &)> FSavedWindowProc;
};
