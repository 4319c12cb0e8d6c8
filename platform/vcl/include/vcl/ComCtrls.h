// The page control with its tab sheets (one sheet shows at a time in the area below the tab strip) and the
// progress bar.
#pragma once

#include "vcl/Controls.h"

class TPageControl;

class TTabSheet : public TWinControl {
  Q_OBJECT
  Q_PROPERTY(bool TabVisible READ TabVisible WRITE SetTabVisible)
  Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
 public:
  explicit TTabSheet(TComponent *AOwner);
  ~TTabSheet() override;
  TPageControl *PageControl() const { return FPageControl; }
  void SetPageControl(TPageControl *pageControl);
  int PageIndex() const;
  void SetPageIndex(int index);
  // Hidden tabs keep their page, which can still be made the active one.
  bool TabVisible() const { return FTabVisible; }
  void SetTabVisible(bool value);
  // Index among the visible tabs, -1 for a hidden tab.
  int TabIndex() const;
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int value) { FImageIndex = value; }

 protected:
  void TextChanged() override;

 private:
  friend class TPageControl;
  TPageControl *FPageControl = nullptr;
  bool FTabVisible = true;
  int FImageIndex = -1;
};

enum TTabStyle { tsTabs, tsButtons, tsFlatButtons };
// The tab control's request for a tab's rectangle: WParam the visible tab index, LParam a TRect* that
// receives it (client coordinates); the result is 1, or 0 for an index without a tab.
constexpr UINT TCM_GETITEMRECT = 0x130A;
using TTabChangingEvent = std::function<void(TObject *Sender, bool &AllowChange)>;

class TPageControl : public TCustomControl {
  Q_OBJECT
  Q_PROPERTY(int ActivePageIndex READ ActivePageIndex WRITE SetActivePageIndex)
 public:
  explicit TPageControl(TComponent *AOwner);
  ~TPageControl() override;
  int PageCount() const { return int(FPages.size()); }
  TTabSheet *Pages(int index) const { return FPages[size_t(index)]; }
  TTabSheet *ActivePage() const { return FActivePage; }
  // Showing another page directly runs neither OnChanging nor OnChange, as on the platform.
  void SetActivePage(TTabSheet *page);
  int ActivePageIndex() const { return FActivePage ? FActivePage->PageIndex() : -1; }
  void SetActivePageIndex(int index);
  int TabIndex() const { return FActivePage ? FActivePage->TabIndex() : -1; }
  TTabStyle Style() const { return FStyle; }
  void SetStyle(TTabStyle style);
  int TabHeight() const { return FTabHeight; }
  void SetTabHeight(int value);
  // Tabs that do not fit in one row wrap into further rows (the strip grows); without, the row scrolls.
  bool MultiLine() const { return FMultiLine; }
  void SetMultiLine(bool value);
  // Scrolls the one row of tabs by delta tabs (negative: towards the first); it stops where the first tab
  // is shown, or the last tab ends inside the control. Nothing with MultiLine.
  void ScrollTabs(int delta);
  // The visible tab shown first in the row (0 unless scrolled).
  int FirstShownTab() const;
  // The strip's tab rectangles by visible tab index, in client coordinates; tabs scrolled out of the row
  // lie (partly) outside the control. Empty for an index without a tab.
  TRect TabRect(int tabIndex) const;
  int IndexOfTabAt(int x, int y) const;
  TTabSheet *FindNextPage(TTabSheet *current, bool goForward, bool checkTabVisible) const;
  // Changes the page as a click on a tab does: OnChanging may refuse, OnChange follows.
  bool SelectPage(TTabSheet *page);
  void AdjustClientRect(TRect &rect) const override;
  TNotifyEvent OnChange;
  TTabChangingEvent OnChanging;

 protected:
  void Paint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  virtual bool CanChange();
  virtual void Change();
  // Left and Up select the tab before the active one, Right and Down the one after, Home the first and
  // End the last, as a click does (OnChanging may refuse).
  void KeyDown(WORD &Key, TShiftState Shift) override;
  void Dispatch(TMessage &Message) override;
  void Resize() override;

 private:
  friend class TTabSheet;
  void InsertPage(TTabSheet *page);
  void RemovePage(TTabSheet *page);
  int StripHeight() const;
  int RowHeight() const;
  // The widths of the visible tabs in tab order.
  std::vector<int> TabWidths() const;
  // The rectangles of the visible tabs in tab order, and the number of rows they take.
  std::vector<TRect> TabRects(int *rows = nullptr) const;
  int LastFirstTab() const;
  void MakeTabShown(int tabIndex);
  std::vector<TTabSheet *> FPages;
  TTabSheet *FActivePage = nullptr;
  TTabStyle FStyle = tsTabs;
  int FTabHeight = 0;
  bool FMultiLine = false;
  int FFirstTab = 0;
};

// A horizontal progress bar: the part of the bar up to Position (within Min..Max) is filled, in blocks
// or, with Smooth, as one bar.
class TProgressBar : public TCustomControl {
  Q_OBJECT
  Q_PROPERTY(int Min READ Min WRITE SetMin)
  Q_PROPERTY(int Max READ Max WRITE SetMax)
  Q_PROPERTY(int Position READ Position WRITE SetPosition)
  Q_PROPERTY(int Step READ Step WRITE SetStep)
  Q_PROPERTY(bool Smooth READ Smooth WRITE SetSmooth)
 public:
  explicit TProgressBar(TComponent *AOwner);
  int Min() const { return FMin; }
  int Max() const { return FMax; }
  int Position() const { return FPosition; }
  int Step() const { return FStep; }
  bool Smooth() const { return FSmooth; }
  // A minimum above the maximum pulls the maximum up to it, a maximum below the minimum pulls the minimum
  // down; the position is kept inside the range.
  void SetMin(int value);
  void SetMax(int value);
  void SetPosition(int value);
  void SetStep(int value) { FStep = value; }
  void SetSmooth(bool value);
  // Advances by Step; past the maximum the bar starts again from the minimum.
  void StepIt();
  // Advances by delta, stopping at the ends of the range.
  void StepBy(int delta);
  // The filled part of the bar in client coordinates (empty at the minimum).
  TRect BarRect() const;

 protected:
  void Paint() override;

 private:
  void SetRange(int min, int max);
  int FMin = 0, FMax = 100, FPosition = 0, FStep = 10;
  bool FSmooth = false;
};
