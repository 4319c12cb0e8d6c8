// The page control and its tab sheets, and the progress bar.
#include "vcl/ComCtrls.h"

#include <algorithm>

TTabSheet::TTabSheet(TComponent *AOwner) : TWinControl(AOwner) {
  SetAlign(alClient);
  SetVisible(false);
  SetParentColor(true);
}

TTabSheet::~TTabSheet() {
  FDestroying = true;
  if (FPageControl) FPageControl->RemovePage(this);
}

void TTabSheet::SetPageControl(TPageControl *pageControl) {
  if (pageControl == FPageControl) return;
  if (FPageControl) FPageControl->RemovePage(this);
  SetParent(pageControl);
  if (pageControl) pageControl->InsertPage(this);
}

int TTabSheet::PageIndex() const {
  if (!FPageControl) return -1;
  const auto &pages = FPageControl->FPages;
  return int(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

void TTabSheet::SetPageIndex(int index) {
  if (!FPageControl) return;
  auto &pages = FPageControl->FPages;
  pages.erase(std::remove(pages.begin(), pages.end(), this), pages.end());
  index = std::clamp(index, 0, int(pages.size()));
  pages.insert(pages.begin() + index, this);
  FPageControl->Invalidate();
}

void TTabSheet::SetTabVisible(bool value) {
  FTabVisible = value;
  if (FPageControl) {
    FPageControl->Realign();
    FPageControl->Invalidate();
  }
}

int TTabSheet::TabIndex() const {
  if (!FPageControl || !FTabVisible) return -1;
  int index = 0;
  for (TTabSheet *p : FPageControl->FPages) {
    if (p == this) return index;
    if (p->FTabVisible) ++index;
  }
  return -1;
}

void TTabSheet::TextChanged() {
  if (FPageControl) FPageControl->Invalidate();
}

TPageControl::TPageControl(TComponent *AOwner) : TCustomControl(AOwner) {
  SetBounds(0, 0, 289, 193);
  SetTabStop(true);
  SetColor(clBtnFace);
}

TPageControl::~TPageControl() {
  FDestroying = true;
  for (TTabSheet *p : FPages) p->FPageControl = nullptr;
  FPages.clear();
  FActivePage = nullptr;
}

void TPageControl::InsertPage(TTabSheet *page) {
  FPages.push_back(page);
  page->FPageControl = this;
  if (!FActivePage) SetActivePage(page);
  Invalidate();
}

void TPageControl::RemovePage(TTabSheet *page) {
  const bool wasActive = page == FActivePage;
  TTabSheet *next = wasActive ? FindNextPage(page, true, false) : nullptr;
  FPages.erase(std::remove(FPages.begin(), FPages.end(), page), FPages.end());
  page->FPageControl = nullptr;
  if (wasActive) {
    FActivePage = nullptr;
    if (!FDestroying) SetActivePage(next == page ? nullptr : next);
  }
  if (!FDestroying) Invalidate();
}

void TPageControl::SetActivePage(TTabSheet *page) {
  if (page && page->FPageControl != this) return;
  if (page == FActivePage) return;
  TTabSheet *old = FActivePage;
  FActivePage = page;
  if (page) {
    page->SetVisible(true);
    page->BringToFront();
  }
  if (old) old->SetVisible(false);
  if (page) MakeTabShown(page->TabIndex());
  Realign();
  Invalidate();
}

void TPageControl::SetActivePageIndex(int index) {
  SetActivePage(index >= 0 && index < PageCount() ? FPages[size_t(index)] : nullptr);
}

void TPageControl::SetStyle(TTabStyle style) {
  FStyle = style;
  Invalidate();
}

void TPageControl::SetTabHeight(int value) {
  FTabHeight = std::max(0, value);
  Realign();
  Invalidate();
}

namespace {
constexpr int kTabTop = 2;
}  // namespace

int TPageControl::RowHeight() const {
  if (FTabHeight > 0) return FTabHeight;
  TCanvas measure;
  measure.Font()->Assign(FFont);
  return measure.TextHeight(QStringLiteral("Ag")) + 6;
}

std::vector<int> TPageControl::TabWidths() const {
  TCanvas measure;
  measure.Font()->Assign(FFont);
  std::vector<int> widths;
  for (TTabSheet *p : FPages) {
    if (p->TabVisible()) widths.push_back(measure.TextWidth(p->Caption()) + 12);
  }
  return widths;
}

std::vector<TRect> TPageControl::TabRects(int *rows) const {
  const std::vector<int> widths = TabWidths();
  std::vector<TRect> rects;
  if (rows) *rows = widths.empty() ? 0 : 1;
  if (widths.empty()) return rects;
  const int rowHeight = RowHeight();
  // The rows start 2 pixels down: the active tab is drawn that much larger.
  if (FMultiLine) {
    int x = 2, row = 0;
    for (const int w : widths) {
      if (x > 2 && x + w > Width() - 2) {
        ++row;
        x = 2;
      }
      rects.emplace_back(x, kTabTop + row * rowHeight, x + w, kTabTop + (row + 1) * rowHeight);
      x += w;
    }
    if (rows) *rows = row + 1;
    return rects;
  }
  const int first = std::min(FFirstTab, LastFirstTab());
  int x = 2;
  for (int i = 0; i < first; ++i) x -= widths[size_t(i)];
  for (const int w : widths) {
    rects.emplace_back(x, kTabTop, x + w, kTabTop + rowHeight);
    x += w;
  }
  return rects;
}

// The highest first tab: from it on the rest of the row fits (0 when all tabs fit).
int TPageControl::LastFirstTab() const {
  const std::vector<int> widths = TabWidths();
  const int room = Width() - 4;
  int total = 0;
  for (int i = int(widths.size()) - 1; i >= 0; --i) {
    total += widths[size_t(i)];
    if (total > room) return std::min(i + 1, int(widths.size()) - 1);
  }
  return 0;
}

int TPageControl::FirstShownTab() const {
  return FMultiLine ? 0 : std::min(FFirstTab, LastFirstTab());
}

int TPageControl::StripHeight() const {
  int rows = 0;
  TabRects(&rows);
  return rows == 0 ? 0 : kTabTop + rows * RowHeight();
}

void TPageControl::SetMultiLine(bool value) {
  if (value == FMultiLine) return;
  FMultiLine = value;
  FFirstTab = 0;
  Realign();
  Invalidate();
}

void TPageControl::ScrollTabs(int delta) {
  if (FMultiLine) return;
  const int first = std::clamp(FirstShownTab() + delta, 0, LastFirstTab());
  if (first == FFirstTab) return;
  FFirstTab = first;
  Invalidate();
}

void TPageControl::MakeTabShown(int tabIndex) {
  if (FMultiLine || tabIndex < 0) return;
  FFirstTab = FirstShownTab();
  if (tabIndex < FFirstTab) {
    FFirstTab = tabIndex;
  } else {
    while (FFirstTab < tabIndex && TabRect(tabIndex).Right > Width() - 2) ++FFirstTab;
  }
}

void TPageControl::Resize() {
  TCustomControl::Resize();
  // A multi-line strip may take another number of rows.
  if (FMultiLine) Realign();
}

void TPageControl::AdjustClientRect(TRect &rect) const {
  rect.Top += StripHeight();
  if (FStyle == tsTabs) rect.Inflate(-2, -2);
}

TRect TPageControl::TabRect(int tabIndex) const {
  const std::vector<TRect> rects = TabRects();
  if (tabIndex < 0 || tabIndex >= int(rects.size())) return TRect();
  return rects[size_t(tabIndex)];
}

int TPageControl::IndexOfTabAt(int x, int y) const {
  const std::vector<TRect> rects = TabRects();
  for (size_t i = 0; i < rects.size(); ++i) {
    // A tab scrolled out of the control cannot be hit.
    if (rects[i].Contains(TPoint(x, y)) && x >= 0 && x < Width()) return int(i);
  }
  return -1;
}

void TPageControl::Dispatch(TMessage &m) {
  if (m.Msg == TCM_GETITEMRECT) {
    auto *rect = reinterpret_cast<TRect *>(m.LParam);
    const TRect r = TabRect(int(m.WParam));
    m.Result = r.IsEmpty() ? 0 : 1;
    if (rect && m.Result) *rect = r;
    return;
  }
  TCustomControl::Dispatch(m);
}

void TPageControl::KeyDown(WORD &key, TShiftState shift) {
  TCustomControl::KeyDown(key, shift);
  std::vector<TTabSheet *> tabs;
  for (TTabSheet *p : FPages) {
    if (p->TabVisible()) tabs.push_back(p);
  }
  if (tabs.empty() || (key != VK_LEFT && key != VK_UP && key != VK_RIGHT && key != VK_DOWN &&
                       key != VK_HOME && key != VK_END))
    return;
  const int current = TabIndex();
  int next = current;
  if (key == VK_HOME) next = 0;
  if (key == VK_END) next = int(tabs.size()) - 1;
  if (key == VK_LEFT || key == VK_UP) next = current < 0 ? 0 : std::max(0, current - 1);
  if (key == VK_RIGHT || key == VK_DOWN) next = std::min(int(tabs.size()) - 1, current + 1);
  key = 0;
  if (next != current) SelectPage(tabs[size_t(next)]);
}

TTabSheet *TPageControl::FindNextPage(TTabSheet *current, bool goForward, bool checkTabVisible) const {
  if (FPages.empty()) return nullptr;
  const int n = PageCount();
  auto it = std::find(FPages.begin(), FPages.end(), current);
  int start = it == FPages.end() ? (goForward ? n - 1 : 0) : int(it - FPages.begin());
  for (int step = 1; step <= n; ++step) {
    TTabSheet *p = FPages[size_t(((start + (goForward ? step : -step)) % n + n) % n)];
    if (!checkTabVisible || p->TabVisible()) return p;
  }
  return nullptr;
}

bool TPageControl::CanChange() {
  bool allow = true;
  if (OnChanging) OnChanging(this, allow);
  return allow;
}

void TPageControl::Change() {
  if (OnChange) OnChange(this);
}

bool TPageControl::SelectPage(TTabSheet *page) {
  if (!page || page == FActivePage || page->FPageControl != this) return false;
  if (!CanChange()) return false;
  SetActivePage(page);
  Change();
  return true;
}

void TPageControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TCustomControl::MouseDown(button, shift, x, y);
  if (button != mbLeft) return;
  const int tab = IndexOfTabAt(x, y);
  if (tab < 0) return;
  for (TTabSheet *p : FPages) {
    if (p->TabIndex() == tab) {
      SelectPage(p);
      return;
    }
  }
}

void TPageControl::Paint() {
  TCanvas *c = Canvas();
  c->Brush()->SetColor(Color());
  c->FillRect(ClientRect());
  const int strip = StripHeight();
  c->Pen()->SetColor(clBtnShadow);
  if (FStyle == tsTabs) {
    c->Brush()->SetStyle(bsClear);
    c->Rectangle(0, strip, Width(), Height());
  }
  for (TTabSheet *p : FPages) {
    const int index = p->TabIndex();
    if (index < 0) continue;
    TRect r = TabRect(index);
    if (p != FActivePage) r.Top += 2;
    c->Brush()->SetColor(p == FActivePage ? Color() : clBtnShadow);
    c->Rectangle(r.Left, r.Top, r.Right, r.Bottom + (p == FActivePage ? 1 : 0));
    c->Brush()->SetStyle(bsClear);
    c->Font()->Assign(FFont);
    DrawCanvasTextW(*c, p->Caption(), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
}

// ---------------------------------------------------------------------------------------------------------
// TProgressBar

TProgressBar::TProgressBar(TComponent *AOwner) : TCustomControl(AOwner) {
  SetBounds(0, 0, 150, 17);
  FControlStyle &= ~csCaptureMouse;
}

void TProgressBar::SetRange(int min, int max) {
  const int position = std::clamp(FPosition, min, max);
  if (min == FMin && max == FMax && position == FPosition) return;
  FMin = min;
  FMax = max;
  FPosition = position;
  Invalidate();
}

void TProgressBar::SetMin(int value) {
  SetRange(value, std::max(value, FMax));
}

void TProgressBar::SetMax(int value) {
  SetRange(std::min(FMin, value), value);
}

void TProgressBar::SetPosition(int value) {
  value = std::clamp(value, FMin, FMax);
  if (value == FPosition) return;
  FPosition = value;
  Invalidate();
}

void TProgressBar::SetSmooth(bool value) {
  if (value == FSmooth) return;
  FSmooth = value;
  Invalidate();
}

void TProgressBar::StepIt() {
  const qint64 next = qint64(FPosition) + FStep;
  SetPosition(next > FMax || next < FMin ? FMin : int(next));
}

void TProgressBar::StepBy(int delta) {
  SetPosition(int(std::clamp(qint64(FPosition) + delta, qint64(FMin), qint64(FMax))));
}

TRect TProgressBar::BarRect() const {
  // Inside the one-pixel sunken edge.
  const TRect inner(1, 1, std::max(1, Width() - 1), std::max(1, Height() - 1));
  const qint64 range = qint64(FMax) - FMin;
  const qint64 done = range > 0 ? (qint64(FPosition) - FMin) * inner.Width() / range : 0;
  return TRect(inner.Left, inner.Top, inner.Left + int(done), inner.Bottom);
}

void TProgressBar::Paint() {
  TCanvas *c = Canvas();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(Color());
  c->FillRect(ClientRect());
  c->Pen()->SetColor(clBtnShadow);
  c->MoveTo(0, Height() - 1);
  c->LineTo(0, 0);
  c->LineTo(Width(), 0);
  c->Pen()->SetColor(clBtnHighlight);
  c->MoveTo(1, Height() - 1);
  c->LineTo(Width() - 1, Height() - 1);
  c->LineTo(Width() - 1, 0);
  const TRect bar = BarRect();
  if (bar.Width() <= 0) return;
  c->Brush()->SetColor(clHighlight);
  if (FSmooth) {
    c->FillRect(bar);
    return;
  }
  // Blocks two thirds of the bar's height wide with a gap of two pixels; the last one ends at the position.
  const int block = std::max(2, bar.Height() * 2 / 3);
  for (int x = bar.Left; x < bar.Right; x += block + 2) {
    c->FillRect(TRect(x, bar.Top, std::min(x + block, bar.Right), bar.Bottom));
  }
}
