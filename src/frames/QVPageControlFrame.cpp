// The skin's tab strip over a page control's pages.
#include "frames/QVPageControlFrame.h"

#include <QCursor>
#include <algorithm>

#include "ToolsGui/GdiTools.h"
#include "frames/QVSkinHandler.h"

TfmeQVPageControl::TfmeQVPageControl(TComponent *AOwner) : TFrame(AOwner) {
  SetBounds(0, 0, 320, 240);
  SetTabStop(true);
  SetDoubleBuffered(true);
  OnResize = [this](TObject *sender) { FrameResize(sender); };

  FClientPanel = new TPanel(this);
  FClientPanel->SetParent(this);
  FClientPanel->SetAlign(alClient);
  FClientPanel->SetBevelOuter(bvNone);
  FClientPanel->SetCaption(QString());
  FClientPanel->SetColor(clQVBtnFace);

  FTabStrip = new TPaintBox(this);
  FTabStrip->SetParent(this);
  FTabStrip->SetAlign(alTop);
  FTabStrip->SetHeight(4);
  FTabStrip->OnPaint = [this](TObject *sender) { PaintStrip(sender); };
  FTabStrip->OnMouseDown = [this](TObject *, TMouseButton b, TShiftState s, int x, int y) {
    StripMouseDown(b, s, x, y);
  };
  FTabStrip->OnMouseMove = [this](TObject *, TShiftState s, int x, int y) { StripMouseMove(s, x, y); };
  FTabStrip->OnMouseUp = [this](TObject *, TMouseButton b, TShiftState s, int x, int y) {
    StripMouseUp(b, s, x, y);
  };

  auto border = [this](TAlign align) {
    auto *box = new TPaintBox(this);
    box->SetParent(this);
    box->SetAlign(align);
    if (align == alBottom) {
      box->SetHeight(4);
    } else {
      box->SetWidth(4);
    }
    box->OnPaint = [this](TObject *sender) { PaintBorder(sender); };
    return box;
  };
  FLeftBorder = border(alLeft);
  FRightBorder = border(alRight);
  FBottomBorder = border(alBottom);

  FSavedWindowProc = WindowProc;
  WindowProc = [this](TMessage &m) { HookWndProc(m); };
}

TfmeQVPageControl::~TfmeQVPageControl() {
  DetachPageControl();
  FTabs.clear();
  WindowProc = FSavedWindowProc;
}

// ---- Attaching ----

void TfmeQVPageControl::AttachPageControl(TPageControl *pageControl) {
  BeginUpdate();
  DetachPageControl();
  if (pageControl) {
    FPageControl = pageControl;
    for (int i = 0; i < pageControl->PageCount(); ++i) {
      TTabSheet *page = pageControl->Pages(i);
      if (!page) continue;
      FTabs.push_back(std::make_unique<TQVTabSheet>(page));
      page->SetParent(FClientPanel);
    }
    UpdateTabRects();
  }
  EndUpdate();
}

void TfmeQVPageControl::DetachPageControl() {
  if (!FPageControl && FTabs.empty()) return;
  for (auto &tab : FTabs) {
    if (tab->Sheet && FPageControl) tab->Sheet->SetParent(FPageControl);
  }
  FTabs.clear();
  FHotTab = nullptr;
  FPressedTab = nullptr;
  FPageControl = nullptr;
  UpdateTabRects();
  InvalidateStrip();
}

void TfmeQVPageControl::Refresh() {
  UpdateTabRects();
  InvalidateStrip();
}

void TfmeQVPageControl::BeginUpdate() {
  ++FUpdateCount;
}

void TfmeQVPageControl::EndUpdate() {
  if (FUpdateCount > 0) --FUpdateCount;
  UpdateTabRects();
  InvalidateStrip();
}

void TfmeQVPageControl::InvalidateStrip() {
  if (FUpdateCount == 0) FTabStrip->Invalidate();
}

void TfmeQVPageControl::ScrollTabsLeft() {
  if (!FPageControl) return;
  FPageControl->ScrollTabs(-1);
  UpdateTabRects();
  InvalidateStrip();
}

void TfmeQVPageControl::ScrollTabsRight() {
  if (!FPageControl) return;
  FPageControl->ScrollTabs(1);
  UpdateTabRects();
  InvalidateStrip();
}

void TfmeQVPageControl::FrameResize(TObject *) {
  UpdateTabRects();
  InvalidateStrip();
}

void TfmeQVPageControl::UpdateTabRects() {
  if (!FPageControl) {
    FTabStrip->SetHeight(4);
    FScrollNeeded = false;
    return;
  }
  int bottom = 0;
  int total = 0;
  for (auto &tab : FTabs) {
    const int index = tab->Sheet ? tab->Sheet->TabIndex() : -1;
    if (index < 0) {
      tab->TabRect = TRect();
      continue;
    }
    TRect r;
    FPageControl->SendMessage(TCM_GETITEMRECT, WPARAM(index), LPARAM(&r));
    // One pixel more at the bottom, and the tabs' outlines overlap by one pixel (the first keeps its
    // width).
    r.Bottom += 1;
    if (r.Left > 2) r.Left -= 1;
    if (r.Left < 2) r.Right += 1;
    tab->TabRect = r;
    bottom = std::max(bottom, r.Bottom);
    total += r.Right - r.Left - 1;
  }
  FTabStrip->SetHeight(bottom + 3);
  FScrollNeeded = !FPageControl->MultiLine() && FTabStrip->Width() - 4 < total;
}

// ---- Painting ----

bool TfmeQVPageControl::IsStripUnderCursor() const {
  return FindDragTarget(TPoint::FromQt(QCursor::pos()), true) == FTabStrip;
}

void TfmeQVPageControl::PaintStrip(TObject *) {
  TCanvas *c = FTabStrip->Canvas();
  const TRect r = FTabStrip->ClientRect();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(Parent() ? Parent()->Color() : Color());
  c->FillRect(r);
  // The band that joins the tabs to the pages, with its top line.
  c->Brush()->SetColor(clQVBtnFace);
  c->Pen()->SetColor(clQVBtnShadow);
  c->Rectangle(0, r.Height() - 4, r.Width(), r.Height() + 1);
  PaintTabStrip(c);
}

void TfmeQVPageControl::PaintTabStrip(TCanvas *canvas) {
  if (FTabs.empty() || !FPageControl || !canvas) return;
  const TQVTabSheet *active = nullptr;
  for (auto &tab : FTabs) {
    if (tab->Sheet && tab->Sheet == FPageControl->ActivePage()) {
      active = tab.get();
    } else {
      PaintTab(canvas, *tab, false);
    }
  }
  // The active tab last, so that it lies on top of its neighbours.
  if (active) PaintTab(canvas, *active, true);
  const TRect r = FTabStrip->ClientRect();
  const int thumb = GetSystemMetrics(SM_CXHTHUMB);
  FScrollRightRect = TRect(r.Right - (thumb + 2), r.Top, r.Right, r.Bottom - 3);
  FScrollLeftRect = FScrollRightRect;
  FScrollLeftRect.Offset(-(thumb + 1), 0);
  PaintScrollButton(canvas, &FScrollLeftRect);
  PaintScrollButton(canvas, &FScrollRightRect);
}

void TfmeQVPageControl::PaintTab(TCanvas *c, const TQVTabSheet &tab, bool selected) {
  if (!tab.Sheet || !tab.Sheet->TabVisible()) return;
  const bool hot = !selected && &tab == FHotTab && IsStripUnderCursor();
  TRect r = tab.TabRect;
  if (selected) {
    c->Brush()->SetColor(clQVBtnFace);
    r = TRect(r.Left - 2, r.Top - 2, r.Right + 2, tab.TabRect.Bottom);
  } else {
    c->Brush()->SetColor(hot ? clQVHighlight : clQVAppWorkSpace);
  }
  c->Brush()->SetStyle(bsSolid);
  c->Pen()->SetColor(clQVBtnShadow);
  c->Rectangle(r);
  c->Font()->Assign(*FPageControl->Font());
  c->Font()->SetColor(hot ? clQVHighlightText : clQVWindowText);
  c->Brush()->SetStyle(bsClear);
  TRect text(r.Left + 6, r.Top, r.Right - 6, r.Bottom);
  DrawCanvasTextW(*c, tab.Sheet->Caption(), &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  if (!selected) return;
  // Opens the tab towards its page.
  c->Pen()->SetColor(clQVBtnFace);
  c->MoveTo(r.Left + 1, r.Bottom - 1);
  c->LineTo(r.Right - 1, r.Bottom - 1);
  if (Focused()) {
    // Dotted in the text's colour, so that it shows on the tab's light face.
    c->Brush()->SetStyle(bsClear);
    c->Font()->SetColor(clQVWindowText);
    TRect focus = r;
    focus.Inflate(-2, -2);
    c->DrawFocusRect(focus);
  }
}

void TfmeQVPageControl::PaintScrollButton(TCanvas *c, const TRect *rect) {
  if (!FScrollNeeded) return;
  const bool hot = rect == FHotArrow && IsStripUnderCursor();
  const bool down = hot && rect == FPressedArrow;
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(hot ? clQVHighlight : clQVBtnFace);
  c->Pen()->SetColor(clQVBtnShadow);
  c->Rectangle(*rect);
  c->Pen()->SetColor(hot ? clQVHighlightText : clQVWindowText);
  GdiTools::DrawArrowGlyph(c, rect == &FScrollLeftRect ? 0 : 1, *rect, down ? 3 : 4);
}

void TfmeQVPageControl::PaintBorder(TObject *Sender) {
  auto *box = static_cast<TPaintBox *>(Sender);
  TCanvas *c = box->Canvas();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(clQVBtnFace);
  c->Pen()->SetColor(clQVBtnShadow);
  const int w = box->Width(), h = box->Height();
  // Each box shows only its outer lines.
  if (box == FLeftBorder) c->Rectangle(0, -1, w + 1, h + 1);
  if (box == FRightBorder) c->Rectangle(-1, -1, w, h + 1);
  if (box == FBottomBorder) c->Rectangle(0, -1, w, h);
}

// ---- Mouse ----

TQVTabSheet *TfmeQVPageControl::TabAt(int X, int Y) const {
  for (auto &tab : FTabs) {
    if (tab->Sheet && tab->Sheet->TabVisible() && tab->TabRect.Contains(TPoint(X, Y))) return tab.get();
  }
  return nullptr;
}

const TRect *TfmeQVPageControl::ArrowAt(int X, int Y) const {
  if (!FScrollNeeded) return nullptr;
  if (FScrollLeftRect.Contains(TPoint(X, Y))) return &FScrollLeftRect;
  if (FScrollRightRect.Contains(TPoint(X, Y))) return &FScrollRightRect;
  return nullptr;
}

void TfmeQVPageControl::StripMouseDown(TMouseButton Button, TShiftState, int X, int Y) {
  if (Button != mbLeft) return;
  FPressedArrow = ArrowAt(X, Y);
  if (FPressedArrow) {
    InvalidateStrip();
    return;
  }
  FPressedTab = TabAt(X, Y);
  if (FPressedTab && !Focused() && CanFocus()) SetFocus();
}

void TfmeQVPageControl::StripMouseMove(TShiftState Shift, int X, int Y) {
  // The window layer reports the leaving of the frame by itself.
  FTrackingMouse = true;
  const bool held = (Shift & ssLeft) != 0;
  const TRect *arrow = ArrowAt(X, Y);
  if (held && arrow != FPressedArrow) arrow = nullptr;
  if (arrow != FHotArrow) {
    FHotArrow = arrow;
    FHotTab = nullptr;
    InvalidateStrip();
  }
  if (arrow) return;
  TQVTabSheet *tab = TabAt(X, Y);
  if (held && tab != FPressedTab) tab = nullptr;
  if (tab != FHotTab) {
    FHotTab = tab;
    InvalidateStrip();
  }
}

void TfmeQVPageControl::StripMouseUp(TMouseButton Button, TShiftState, int X, int Y) {
  if (Button != mbLeft) return;
  // A release ends the press wherever it happens.
  const TRect *pressedArrow = FPressedArrow;
  TQVTabSheet *pressedTab = FPressedTab;
  FPressedArrow = nullptr;
  FPressedTab = nullptr;
  if (const TRect *arrow = ArrowAt(X, Y)) {
    if (arrow == pressedArrow) {
      if (arrow == &FScrollLeftRect) {
        ScrollTabsLeft();
      } else {
        ScrollTabsRight();
      }
    }
  } else {
    TQVTabSheet *tab = TabAt(X, Y);
    if (tab && tab == pressedTab && FPageControl && tab->Sheet != FPageControl->ActivePage()) SelectTab(tab);
  }
  InvalidateStrip();
}

void TfmeQVPageControl::SelectTab(TQVTabSheet *tab) {
  TPageControl *pages = FPageControl.data();
  if (!pages || !tab || !tab->Sheet) return;
  if (pages->OnChanging) {
    bool allow = true;
    pages->OnChanging(pages, allow);
    if (!allow) return;
  }
  pages->SetActivePage(tab->Sheet);
  if (pages->OnChange) pages->OnChange(pages);
  Refresh();
}

// ---- Window hook ----

void TfmeQVPageControl::HookWndProc(TMessage &Message) {
  switch (Message.Msg) {
    case WM_KEYDOWN: {
      const WORD key = WORD(Message.WParam);
      if (key >= VK_END && key <= VK_DOWN && FPageControl) {
        FPageControl->SendMessage(WM_KEYDOWN, key, 0);
        FPageControl->SendMessage(WM_KEYUP, key, 0);
        UpdateTabRects();
        InvalidateStrip();
      }
      return;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case CM_ENABLEDCHANGED:
      InvalidateStrip();
      return;
    case WM_GETDLGCODE:
      Message.Result = DLGC_WANTARROWS;
      return;
    case WM_MOUSELEAVE:
      FTrackingMouse = false;
      FHotArrow = nullptr;
      FHotTab = nullptr;
      InvalidateStrip();
      return;
    default:
      if (FSavedWindowProc) FSavedWindowProc(Message);
      return;
  }
}
