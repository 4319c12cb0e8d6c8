// TCustomControl and TGraphicControl (controls that paint themselves), the hint window and image lists.
#include "vcl/Controls.h"

#include <QPainter>
#include <algorithm>

// ---------------------------------------------------------------------------------------------------------
// TCustomControl, TGraphicControl

TCustomControl::TCustomControl(TComponent *AOwner)
    : TWinControl(AOwner), FCanvas(std::make_unique<TCanvas>()) {}

TCustomControl::~TCustomControl() = default;

void TCustomControl::PaintWindow(QPainter &painter) {
  FCanvas->Lock();
  FCanvas->SetHandle(&painter);
  FCanvas->Font()->Assign(FFont);
  FCanvas->Brush()->SetColor(Color());
  struct Restore {
    TCanvas *c;
    ~Restore() {
      c->SetHandle(nullptr);
      c->Unlock();
    }
  } restore{FCanvas.get()};
  Paint();
}

TGraphicControl::TGraphicControl(TComponent *AOwner)
    : TControl(AOwner), FCanvas(std::make_unique<TCanvas>()) {}

TGraphicControl::~TGraphicControl() = default;

void TGraphicControl::WMPaint(TMessage &m) {
  auto *painter = reinterpret_cast<QPainter *>(m.WParam);
  if (!painter) return;
  FCanvas->SetHandle(painter);
  FCanvas->Font()->Assign(FFont);
  FCanvas->Brush()->SetColor(Color());
  struct Restore {
    TCanvas *c;
    ~Restore() { c->SetHandle(nullptr); }
  } restore{FCanvas.get()};
  Paint();
}

// ---------------------------------------------------------------------------------------------------------
// THintWindow

THintWindow::THintWindow(TComponent *AOwner) : TCustomControl(AOwner) {
  SetColor(clInfoBk);
  Font()->SetColor(clInfoText);
  SetVisible(false);
}

QWidget *THintWindow::CreateHandleWidget(QWidget *) {
  QWidget *w = TWinControl::CreateHandleWidget(nullptr);
  w->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
  w->setAttribute(Qt::WA_ShowWithoutActivating);
  return w;
}

TRect THintWindow::CalcHintRect(int maxWidth, const QString &hint, void *) {
  TRect r(0, 0, maxWidth, 0);
  TCanvas *c = Canvas();
  c->Font()->Assign(*Font());
  DrawCanvasTextW(*c, hint, &r, DT_CALCRECT | DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
  r.Right += 6;
  r.Bottom += 2;
  return r;
}

void THintWindow::ActivateHint(const TRect &rect, const QString &hint) {
  SetCaption(hint);
  TRect r = rect;
  r.Bottom += 4;  // the window's own frame takes these, so the measured content keeps its height
  SetBounds(r.Left, r.Top, r.Width(), r.Height());
  QWidget *w = Handle();
  UpdateNative();
  SetVisible(true);
  w->show();
  w->raise();
  Invalidate();
}

void THintWindow::ActivateHintData(const TRect &rect, const QString &hint, void *) {
  ActivateHint(rect, hint);
}

void THintWindow::ReleaseHandle() {
  SetVisible(false);
  if (HandleAllocated()) Handle()->hide();
}

void THintWindow::Paint() {
  TCanvas *c = Canvas();
  TRect r = ClientRect();
  c->Brush()->SetColor(Color());
  c->FillRect(r);
  r.Left += 2;
  r.Top += 2;
  c->Font()->SetColor(Font()->Color());
  c->Brush()->SetStyle(bsClear);
  DrawCanvasTextW(*c, Caption(), &r, DT_WORDBREAK | DT_NOPREFIX);
}

void THintWindow::NCPaint(TCanvas &canvas) {
  canvas.Brush()->SetColor(clWindowFrame);
  canvas.FrameRect(ClientRect());
}

void THintWindow::PaintWindow(QPainter &painter) {
  TCustomControl::PaintWindow(painter);
  Canvas()->SetHandle(&painter);
  NCPaint(*Canvas());
  Canvas()->SetHandle(nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// TCustomImageList

TCustomImageList::TCustomImageList(TComponent *AOwner) : TComponent(AOwner) {}

void TCustomImageList::SetWidth(int w) {
  SetSize(w, FHeight);
}

void TCustomImageList::SetHeight(int h) {
  SetSize(FWidth, h);
}

void TCustomImageList::SetSize(int w, int h) {
  w = std::max(1, w);
  h = std::max(1, h);
  if (w == FWidth && h == FHeight) return;
  FWidth = w;
  FHeight = h;
  FImages.clear();  // a new size empties the list, as the platform's image list does
  Changed();
}

TCustomImageList::~TCustomImageList() {
  for (TChangeLink *link : FLinks) link->FSender = nullptr;
}

void TCustomImageList::RegisterChanges(TChangeLink *link) {
  if (!link || link->FSender == this) return;
  if (link->FSender) link->FSender->UnRegisterChanges(link);
  link->FSender = this;
  FLinks.push_back(link);
}

void TCustomImageList::UnRegisterChanges(TChangeLink *link) {
  if (!link || link->FSender != this) return;
  FLinks.erase(std::remove(FLinks.begin(), FLinks.end(), link), FLinks.end());
  link->FSender = nullptr;
}

void TCustomImageList::Changed() {
  if (OnChange) OnChange(this);
  // A link's handler may free or unregister links: each one is told only while it is still registered.
  const std::vector<TChangeLink *> links = FLinks;
  for (TChangeLink *link : links)
    if (std::find(FLinks.begin(), FLinks.end(), link) != FLinks.end()) link->Change();
}

TChangeLink::~TChangeLink() {
  if (FSender) FSender->UnRegisterChanges(this);
}

void TChangeLink::Change() {
  if (OnChange) OnChange(FSender);
}

int TCustomImageList::Add(const QImage &image) {
  if (image.isNull()) return -1;
  QImage img = image.convertToFormat(QImage::Format_ARGB32);
  if (img.width() != FWidth || img.height() != FHeight) {
    img = img.scaled(FWidth, FHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  FImages.push_back(img);
  Changed();
  return int(FImages.size()) - 1;
}

int TCustomImageList::Add(const TGraphic *image, const TGraphic *) {
  return image ? Add(image->ToImage()) : -1;
}

int TCustomImageList::AddMasked(const TBitmap *bitmap, TColor maskColor) {
  if (!bitmap) return -1;
  return Add(MaskColor(bitmap->ToImage(), maskColor == clDefault ? bitmap->TransparentColor() : maskColor));
}

void TCustomImageList::Replace(int index, const QImage &image) {
  if (index < 0 || index >= Count() || image.isNull()) return;
  FImages[size_t(index)] = image.convertToFormat(QImage::Format_ARGB32).scaled(FWidth, FHeight);
  Changed();
}

void TCustomImageList::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  FImages.erase(FImages.begin() + index);
  Changed();
}

void TCustomImageList::Clear() {
  FImages.clear();
  Changed();
}

QImage TCustomImageList::Image(int index) const {
  return index >= 0 && index < Count() ? FImages[size_t(index)] : QImage();
}

bool TCustomImageList::GetBitmap(int index, TBitmap *bitmap) const {
  if (!bitmap || index < 0 || index >= Count()) return false;
  return bitmap->LoadFromImage(FImages[size_t(index)]);
}

void TCustomImageList::Draw(TCanvas *canvas, int x, int y, int index, bool enabled) const {
  StretchDraw(canvas, Bounds(x, y, FWidth, FHeight), index, enabled);
}

void TCustomImageList::StretchDraw(TCanvas *canvas, const TRect &rect, int index, bool enabled) const {
  if (!canvas || index < 0 || index >= Count()) return;
  QImage img = FImages[size_t(index)];
  if (!enabled) {
    for (int yy = 0; yy < img.height(); ++yy) {
      auto *line = reinterpret_cast<QRgb *>(img.scanLine(yy));
      for (int xx = 0; xx < img.width(); ++xx) {
        const int g = qGray(line[xx]);
        line[xx] = qRgba(g, g, g, qAlpha(line[xx]) / 2);
      }
    }
  }
  TPngImage picture;
  picture.LoadFromImage(img);
  canvas->StretchDraw(rect, &picture);
}
