// The page control with its tab sheets: one sheet shows at a time in the area below the tab strip.
#pragma once

#include "Controls.h"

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
  // The strip's tab rectangles by visible tab index, in client coordinates.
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

 private:
  friend class TTabSheet;
  void InsertPage(TTabSheet *page);
  void RemovePage(TTabSheet *page);
  int StripHeight() const;
  std::vector<TTabSheet *> FPages;
  TTabSheet *FActivePage = nullptr;
  TTabStyle FStyle = tsTabs;
  int FTabHeight = 0;
};
