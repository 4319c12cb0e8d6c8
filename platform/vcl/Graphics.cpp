// Colours, fonts, pens, brushes, canvas, bitmaps and DrawText.
#include "vcl/Graphics.h"

#include <QFontMetrics>
#include <QHash>
#include <QImageReader>
#include <QTextLayout>
#include <QtMath>
#include <cmath>

// ---------------------------------------------------------------------------------------------------------
// Colours

TColor ColorToRGB(TColor color) {
  if ((color & clSystemColor) != clSystemColor) return color;
  // The classic window colour scheme, as 0x00BBGGRR.
  static const TColor kSystem[] = {0xC8C8C8, 0x000000, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464,
                                   0x000000, 0x000000, 0x000000, 0xB4B4B4, 0xFCF7F4, 0xABABAB, 0xD77800,
                                   0xFFFFFF, 0xF0F0F0, 0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF,
                                   0x696969, 0xE3E3E3, 0x000000, 0xE1FFFF, 0x000000, 0xCC6600};
  const int index = color & 0xFF;
  return index < int(std::size(kSystem)) ? kSystem[index] : clBlack;
}

QColor ColorToQColor(TColor color) {
  if (color == clNone) return QColor(Qt::transparent);
  const TColor rgb = ColorToRGB(color == clDefault ? clWindow : color);
  return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

TColor QColorToColor(const QColor &c) {
  return RGB(c.red(), c.green(), c.blue());
}

// ---------------------------------------------------------------------------------------------------------
// Font, pen, brush

namespace {
int &DefaultPixelsPerInch() {
  static int ppi = 96;
  return ppi;
}
}  // namespace

void TFont::SetDefaultPixelsPerInch(int ppi) {
  DefaultPixelsPerInch() = ppi > 0 ? ppi : 96;
}

int TFont::DefaultPixelsPerInchValue() {
  return DefaultPixelsPerInch();
}

// The platform's default font: Tahoma, 8 points at the screen's pixels per inch.
TFont::TFont()
    : FName(QStringLiteral("Tahoma")),
      FHeight(-int(std::lround(8.0 * DefaultPixelsPerInch() / 72.0))),
      FColor(clWindowText),
      FPixelsPerInch(DefaultPixelsPerInch()) {}

void TFont::Assign(const TFont &s) {
  FName = s.FName;
  FHeight = s.FHeight;
  FColor = s.FColor;
  FStyle = s.FStyle;
  FPixelsPerInch = s.FPixelsPerInch;
  Changed();
}

void TFont::SetName(const QString &name) {
  if (name == FName) return;
  FName = name;
  Changed();
}

void TFont::SetHeight(int height) {
  if (height == FHeight) return;
  FHeight = height;
  Changed();
}

int TFont::Size() const {
  return -int(std::lround(double(FHeight) * 72.0 / FPixelsPerInch));
}

void TFont::SetSize(int points) {
  SetHeight(-int(std::lround(double(points) * FPixelsPerInch / 72.0)));
}

void TFont::SetColor(TColor color) {
  if (color == FColor) return;
  FColor = color;
  Changed();
}

void TFont::SetStyle(TFontStyles style) {
  if (style == FStyle) return;
  FStyle = style;
  Changed();
}

QFont TFont::ToQt() const {
  QFont f(FName);
  f.setBold(FStyle & fsBold);
  f.setItalic(FStyle & fsItalic);
  f.setUnderline(FStyle & fsUnderline);
  f.setStrikeOut(FStyle & fsStrikeOut);
  if (FHeight < 0) {
    f.setPixelSize(-FHeight);
  } else if (FHeight > 0) {
    // A positive height is the whole cell; the em is that part of it the font's own proportions give.
    f.setPixelSize(FHeight);
    const QFontMetricsF fm(f);
    f.setPixelSize(std::max(1, int(std::lround(FHeight * FHeight / fm.height()))));
  }
  return f;
}

void TPen::Assign(const TPen &s) {
  FColor = s.FColor;
  FWidth = s.FWidth;
  FStyle = s.FStyle;
  FMode = s.FMode;
  Changed();
}

void TPen::SetColor(TColor color) {
  FColor = color;
  Changed();
}

void TPen::SetWidth(int width) {
  FWidth = std::max(0, width);
  Changed();
}

void TPen::SetStyle(TPenStyle style) {
  FStyle = style;
  Changed();
}

void TPen::SetMode(TPenMode mode) {
  FMode = mode;
  Changed();
}

void TBrush::Assign(const TBrush &s) {
  FColor = s.FColor;
  FStyle = s.FStyle;
  Changed();
}

void TBrush::SetColor(TColor color) {
  FColor = color;
  if (FStyle == bsClear) FStyle = bsSolid;  // choosing a colour makes a cleared brush solid again
  Changed();
}

void TBrush::SetStyle(TBrushStyle style) {
  FStyle = style;
  Changed();
}

// ---------------------------------------------------------------------------------------------------------
// Canvas

namespace {
QHash<QPainter *, TCanvas *> &CanvasOfDC() {
  static QHash<QPainter *, TCanvas *> map;
  return map;
}
}  // namespace

TCanvas::TCanvas() = default;

TCanvas::~TCanvas() {
  EndOwnPainter();
  if (FPainter) CanvasOfDC().remove(FPainter);
}

TCanvas *TCanvas::FromHandle(HDC dc) {
  return dc ? CanvasOfDC().value(dc, nullptr) : nullptr;
}

void TCanvas::SetHandle(QPainter *painter) {
  if (FPainter) CanvasOfDC().remove(FPainter);
  FOwnPainter.reset();
  FPainter = painter;
  if (FPainter) CanvasOfDC().insert(FPainter, this);
}

void TCanvas::BeginOwnPainter(QPaintDevice *device) {
  if (FOwnPainter) return;
  auto painter = std::make_unique<QPainter>(device);
  if (!painter->isActive()) return;
  SetHandle(painter.get());
  FOwnPainter = std::move(painter);
}

void TCanvas::EndOwnPainter() {
  if (!FOwnPainter) return;
  CanvasOfDC().remove(FPainter);
  FOwnPainter->end();
  FOwnPainter.reset();
  FPainter = nullptr;
}

QPainter *TCanvas::Prepared() {
  RequireHandle();
  if (!FPainter) {
    // A canvas without a surface of its own (a control's outside its paint) still has a device context,
    // as on the window system: text measures in it, and what is drawn there is not kept.
    if (FScratch.isNull()) FScratch = QImage(1, 1, QImage::Format_ARGB32);
    BeginOwnPainter(&FScratch);
  }
  if (!FPainter) return nullptr;
  FPainter->setRenderHint(QPainter::Antialiasing, false);
  FPainter->setFont(FFont.ToQt());
  return FPainter;
}

HDC TCanvas::Handle() {
  QPainter *p = Prepared();
  if (!p) return nullptr;
  ApplyPen(*p);
  ApplyBrush(*p);
  return p;
}

void TCanvas::ApplyPen(QPainter &p) const {
  if (FPen.Style() == psClear) {
    p.setPen(Qt::NoPen);
    return;
  }
  QPen pen(ColorToQColor(FPen.Color()), std::max(1, FPen.Width()));
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  p.setPen(pen);
  p.setCompositionMode(FPen.Mode() == pmXor || FPen.Mode() == pmNotXor
                           ? QPainter::RasterOp_SourceXorDestination
                       : FPen.Mode() == pmNot ? QPainter::RasterOp_NotDestination
                                              : QPainter::CompositionMode_SourceOver);
}

void TCanvas::ApplyBrush(QPainter &p) const {
  p.setBrush(FBrush.Style() == bsClear ? QBrush(Qt::NoBrush) : QBrush(ColorToQColor(FBrush.Color())));
}

void TCanvas::PlotLine(QPainter &p, const TPoint &a, const TPoint &b) {
  // The dash patterns of a one-pixel pen, in pixels on and off.
  static const std::vector<int> kPatterns[] = {{}, {18, 6}, {3, 3}, {9, 6, 3, 6}, {9, 3, 3, 3, 3, 3}};
  const std::vector<int> &pattern = FPen.Style() <= psDashDotDot ? kPatterns[FPen.Style()] : kPatterns[0];
  int period = 0;
  for (int n : pattern) period += n;
  auto on = [&](int phase) {
    if (pattern.empty()) return true;
    phase %= period;
    for (size_t i = 0; i < pattern.size(); ++i) {
      if (phase < pattern[i]) return i % 2 == 0;
      phase -= pattern[i];
    }
    return true;
  };
  // The pixels are filled as rectangles, a run along a row or a column as one: where the window system
  // scales the surface by a fraction (150 %), a plotted point covers a single device pixel and a line of
  // points falls apart into dots, while neighbouring rectangles still meet.
  QList<QRect> runs;
  const auto add = [&runs](int px, int py) {
    if (!runs.isEmpty()) {
      QRect &last = runs.last();
      const bool alongRow =
          last.height() == 1 && py == last.top() && (px == last.left() - 1 || px == last.right() + 1);
      const bool alongColumn =
          last.width() == 1 && px == last.left() && (py == last.top() - 1 || py == last.bottom() + 1);
      if (alongRow || alongColumn) {
        last |= QRect(px, py, 1, 1);
        return;
      }
    }
    runs.append(QRect(px, py, 1, 1));
  };
  int x = a.X, y = a.Y;
  const int dx = std::abs(b.X - a.X), dy = -std::abs(b.Y - a.Y);
  const int sx = a.X < b.X ? 1 : -1, sy = a.Y < b.Y ? 1 : -1;
  int err = dx + dy;
  while (x != b.X || y != b.Y) {
    if (on(FDashPhase++)) add(x, y);
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
  const QColor color = ColorToQColor(FPen.Color());
  for (const QRect &run : runs) p.fillRect(run, color);
}

void TCanvas::LineTo(int x, int y) {
  const TPoint from = FPenPos;
  FPenPos = TPoint(x, y);
  QPainter *p = Prepared();
  if (!p || FPen.Style() == psClear || from == FPenPos) return;
  ApplyPen(*p);
  if (FPen.Width() <= 1) {
    PlotLine(*p, from, FPenPos);
    return;
  }
  // A wide pen is drawn along the pixel centres; the end stays open as with thin lines.
  p->save();
  p->translate(0.5, 0.5);
  p->drawLine(from.ToQt(), FPenPos.ToQt());
  p->restore();
}

void TCanvas::Polyline(const std::vector<TPoint> &points) {
  if (points.empty()) return;
  MoveTo(points[0].X, points[0].Y);
  for (size_t i = 1; i < points.size(); ++i) LineTo(points[i].X, points[i].Y);
}

void TCanvas::Polygon(const std::vector<TPoint> &points) {
  QPainter *p = Prepared();
  if (!p || points.size() < 2) return;
  QPolygon poly;
  for (const TPoint &pt : points) poly << pt.ToQt();
  if (FBrush.Style() != bsClear) {
    p->save();
    p->setPen(Qt::NoPen);
    ApplyBrush(*p);
    p->drawPolygon(poly, Qt::OddEvenFill);
    p->restore();
  }
  // The outline reaches every vertex, so each edge's open end is the next edge's start.
  const TPoint saved = FPenPos;
  Polyline(points);
  LineTo(points[0].X, points[0].Y);
  FPenPos = saved;
}

void TCanvas::FillRect(const TRect &r) {
  QPainter *p = Prepared();
  if (!p || r.IsEmpty() || FBrush.Style() == bsClear) return;
  p->fillRect(r.ToQt(), ColorToQColor(FBrush.Color()));
}

void TCanvas::FrameRect(const TRect &r) {
  QPainter *p = Prepared();
  if (!p || r.IsEmpty()) return;
  const QColor c = ColorToQColor(FBrush.Color());
  p->fillRect(QRect(r.Left, r.Top, r.Width(), 1), c);
  p->fillRect(QRect(r.Left, r.Bottom - 1, r.Width(), 1), c);
  p->fillRect(QRect(r.Left, r.Top, 1, r.Height()), c);
  p->fillRect(QRect(r.Right - 1, r.Top, 1, r.Height()), c);
}

void TCanvas::DrawFocusRect(const TRect &r) {
  QPainter *p = Prepared();
  if (!p || r.IsEmpty()) return;
  const QColor c = ColorToQColor(FFont.Color());
  // The dots continue round the corners: one count along the top, down the right, back along the bottom.
  int step = 0;
  auto dot = [&](int x, int y) {
    if (step++ % 2 == 0) p->fillRect(QRect(x, y, 1, 1), c);
  };
  for (int x = r.Left; x < r.Right; ++x) dot(x, r.Top);
  for (int y = r.Top + 1; y < r.Bottom; ++y) dot(r.Right - 1, y);
  for (int x = r.Right - 2; x >= r.Left; --x) dot(x, r.Bottom - 1);
  for (int y = r.Bottom - 2; y > r.Top; --y) dot(r.Left, y);
}

void TCanvas::Rectangle(int left, int top, int right, int bottom) {
  QPainter *p = Prepared();
  if (!p) return;
  const TRect r(std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom));
  if (r.IsEmpty()) return;
  const bool pen = FPen.Style() != psClear;
  const int w = pen ? std::max(1, FPen.Width()) : 0;
  // The brush fills inside the outline; without a pen the filled area is one pixel smaller on the right and
  // bottom, as the outline would have been there.
  if (FBrush.Style() != bsClear) {
    FillRect(pen ? TRect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1)
                 : TRect(r.Left, r.Top, r.Right - 1, r.Bottom - 1));
  }
  if (!pen) return;
  if (w <= 1) {
    const TPoint saved = FPenPos;
    const int phase = FDashPhase;
    FDashPhase = 0;
    Polyline({{r.Left, r.Top}, {r.Right - 1, r.Top}, {r.Right - 1, r.Bottom - 1}, {r.Left, r.Bottom - 1}});
    LineTo(r.Left, r.Top);
    FDashPhase = phase;
    FPenPos = saved;
    return;
  }
  ApplyPen(*p);
  p->save();
  p->setBrush(Qt::NoBrush);
  p->drawRect(QRectF(r.Left + w / 2.0, r.Top + w / 2.0, r.Width() - w, r.Height() - w));
  p->restore();
}

void TCanvas::Ellipse(int left, int top, int right, int bottom) {
  QPainter *p = Prepared();
  if (!p) return;
  ApplyPen(*p);
  ApplyBrush(*p);
  p->drawEllipse(QRectF(left + 0.5, top + 0.5, right - left - 1, bottom - top - 1));
}

namespace {

// A rectangle of the canvas's coordinates in the pixels of a picture painted at its device pixel ratio.
QRect DevicePixels(const QImage &image, const QRect &r) {
  const qreal ratio = image.devicePixelRatio();
  if (ratio == 1) return r;
  return QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio).toAlignedRect();
}

}  // namespace

TColor TCanvas::Pixel(int x, int y) const {
  const QImage *image = Image();
  if (!image) return clNone;
  const QPoint at = DevicePixels(*image, QRect(x, y, 1, 1)).topLeft();
  if (!image->valid(at)) return clNone;
  return QColorToColor(QColor(image->pixel(at)));
}

void TCanvas::SetPixel(int x, int y, TColor color) {
  QPainter *p = Prepared();
  if (!p) return;
  p->fillRect(QRect(x, y, 1, 1), ColorToQColor(color));
}

void TCanvas::TextOut(int x, int y, const QString &text) {
  const TSize size = TextExtent(text);
  QPainter *p = Prepared();
  if (p) {
    if (FBrush.Style() != bsClear) p->fillRect(QRect(x, y, size.cx, size.cy), ColorToQColor(FBrush.Color()));
    p->setPen(ColorToQColor(FFont.Color()));
    p->drawText(QPointF(x, y + QFontMetrics(FFont.ToQt()).ascent()), text);
  }
  FPenPos = TPoint(x + size.cx, y);
}

void TCanvas::TextRect(const TRect &r, int x, int y, const QString &text) {
  QPainter *p = Prepared();
  if (!p) return;
  p->save();
  p->setClipRect(r.ToQt(), p->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
  FillRect(r);
  p->setPen(ColorToQColor(FFont.Color()));
  p->drawText(QPointF(x, y + QFontMetrics(FFont.ToQt()).ascent()), text);
  p->restore();
}

int TCanvas::TextWidth(const QString &text) const {
  return TextExtent(text).cx;
}

int TCanvas::TextHeight(const QString &text) const {
  return TextExtent(text).cy;
}

TSize TCanvas::TextExtent(const QString &text) const {
  const QFontMetrics fm(FFont.ToQt());
  return TSize(fm.horizontalAdvance(text), fm.height());
}

void TCanvas::Draw(int x, int y, const TGraphic *graphic) {
  if (!graphic || graphic->Empty()) return;
  StretchDraw(Bounds(x, y, graphic->Width(), graphic->Height()), graphic);
}

void TCanvas::StretchDraw(const TRect &r, const TGraphic *graphic) {
  QPainter *p = Prepared();
  if (!p || !graphic || graphic->Empty()) return;
  QImage image = graphic->ToImage();
  if (const auto *bitmap = dynamic_cast<const TBitmap *>(graphic); bitmap && bitmap->Transparent()) {
    // A transparent bitmap leaves out every pixel of its transparent colour.
    image = MaskColor(image, bitmap->TransparentColor());
  }
  p->drawImage(r.ToQt(), image);
}

void TCanvas::CopyRect(const TRect &dest, TCanvas *source, const TRect &sourceRect) {
  QPainter *p = Prepared();
  if (!p || !source || !source->Image()) return;
  const QImage *image = source->Image();
  // Copied first: the source may be this canvas's own picture.
  const QImage part = image->copy(DevicePixels(*image, sourceRect.ToQt()));
  p->drawImage(dest.ToQt(), part);
}

void TCanvas::IntersectClipRect(const TRect &r) {
  QPainter *p = Prepared();
  if (!p) return;
  p->setClipRect(r.ToQt(), p->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

void TCanvas::SelectClipRect(const TRect *r) {
  QPainter *p = Prepared();
  if (!p) return;
  if (r) {
    p->setClipRect(r->ToQt(), Qt::ReplaceClip);
  } else {
    p->setClipping(false);
  }
}

TRect TCanvas::ClipRect() {
  RequireHandle();
  if (!FPainter || !FPainter->device()) return TRect();
  // A device's size is in its pixels; the canvas's coordinates are a device pixel ratio coarser.
  const QPaintDevice *device = FPainter->device();
  const qreal ratio = device->devicePixelRatio();
  const QRect all(0, 0, qFloor(device->width() / ratio), qFloor(device->height() / ratio));
  if (!FPainter->hasClipping()) return TRect::FromQt(FPainter->worldTransform().inverted().mapRect(all));
  return TRect::FromQt(FPainter->clipBoundingRect().toAlignedRect());
}

// ---------------------------------------------------------------------------------------------------------
// Graphics and bitmaps

bool BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, unsigned) {
  TCanvas *from = TCanvas::FromHandle(source);
  if (!dest || !from || !from->Image() || width <= 0 || height <= 0) return false;
  const QImage *image = from->Image();
  const QImage part = image->copy(DevicePixels(*image, QRect(sourceX, sourceY, width, height)));
  dest->save();
  dest->setCompositionMode(QPainter::CompositionMode_Source);
  dest->drawImage(QPoint(x, y), part);
  dest->restore();
  return true;
}

QImage MaskColor(const QImage &image, TColor color) {
  QImage img = image.convertToFormat(QImage::Format_ARGB32);
  const QRgb key = ColorToQColor(color).rgb();
  for (int y = 0; y < img.height(); ++y) {
    auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x) {
      if ((line[x] | 0xFF000000u) == key) line[x] = 0;
    }
  }
  return img;
}

bool TGraphic::LoadFromFile(const QString &fileName) {
  QImageReader reader(fileName);
  const QImage image = reader.read();
  if (image.isNull()) return false;
  return LoadFromImage(image);
}

bool TGraphic::SaveToFile(const QString &fileName) const {
  return ToImage().save(fileName);
}

class TBitmap::TBitmapCanvas : public TCanvas {
 public:
  explicit TBitmapCanvas(TBitmap *owner) : FOwner(owner) {}
  ~TBitmapCanvas() override { EndOwnPainter(); }
  QImage *Image() const override { return &FOwner->FImage; }
  void Close() { EndOwnPainter(); }

 protected:
  void RequireHandle() override {
    if (!Painter() && !FOwner->FImage.isNull()) BeginOwnPainter(&FOwner->FImage);
  }

 private:
  TBitmap *FOwner;
};

TBitmap::TBitmap() = default;

TBitmap::TBitmap(int width, int height) {
  SetSize(width, height);
}

TBitmap::~TBitmap() {
  if (FCanvas) FCanvas->Close();
}

void TBitmap::Assign(const TBitmap &source) {
  if (&source == this) return;
  if (FCanvas) FCanvas->Close();
  FImage = source.FImage.copy();
  FDevicePixelRatio = source.FDevicePixelRatio;
  FPixelFormat = source.FPixelFormat;
  FTransparentColor = source.FTransparentColor;
  SetTransparent(source.Transparent());
}

int TBitmap::LogicalExtent(int pixels) const {
  if (FDevicePixelRatio == 1) return pixels;
  // A picture holds its size times the ratio, rounded up: rounded down again here.
  return int(pixels / FDevicePixelRatio + 1e-6);
}

void TBitmap::SetSize(int width, int height) {
  width = std::max(0, width);
  height = std::max(0, height);
  if (width == Width() && height == Height()) return;
  if (FCanvas) FCanvas->Close();
  const QImage::Format format = FPixelFormat == pf32bit ? QImage::Format_ARGB32 : QImage::Format_RGB32;
  QImage next(qCeil(width * FDevicePixelRatio - 1e-6), qCeil(height * FDevicePixelRatio - 1e-6), format);
  if (!next.isNull()) {
    next.setDevicePixelRatio(FDevicePixelRatio);
    next.fill(Qt::white);
    if (!FImage.isNull()) {
      QPainter p(&next);
      p.setCompositionMode(QPainter::CompositionMode_Source);
      p.drawImage(0, 0, FImage);
    }
  }
  FImage = next;
}

void TBitmap::SetDevicePixelRatio(qreal ratio) {
  if (!(ratio > 0) || ratio == FDevicePixelRatio) return;
  const int width = Width(), height = Height();
  if (FCanvas) FCanvas->Close();
  const QImage old = FImage;
  FDevicePixelRatio = ratio;
  FImage = QImage();
  SetSize(width, height);
  if (old.isNull() || FImage.isNull()) return;
  QPainter p(&FImage);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.drawImage(QRectF(0, 0, width, height), old);
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
  if (format == FPixelFormat) return;
  if (FCanvas) FCanvas->Close();
  FPixelFormat = format;
  if (!FImage.isNull()) {
    FImage = FImage.convertToFormat(format == pf32bit ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  }
}

TCanvas *TBitmap::Canvas() {
  if (!FCanvas) FCanvas = std::make_unique<TBitmapCanvas>(this);
  return FCanvas.get();
}

TColor TBitmap::TransparentColor() const {
  if (FTransparentColor != clDefault || FImage.isNull()) return FTransparentColor;
  return QColorToColor(QColor(FImage.pixel(0, FImage.height() - 1)));
}

QImage TBitmap::ToImage() const {
  return FImage.convertToFormat(QImage::Format_ARGB32);
}

bool TBitmap::LoadFromImage(const QImage &image) {
  if (image.isNull()) return false;
  if (FCanvas) FCanvas->Close();
  FPixelFormat = image.hasAlphaChannel() ? pf32bit : pf24bit;
  FImage = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  FDevicePixelRatio = FImage.devicePixelRatio();
  return true;
}

bool TPngImage::LoadFromImage(const QImage &image) {
  if (image.isNull()) return false;
  FImage = image.convertToFormat(QImage::Format_ARGB32);
  return true;
}

// ---------------------------------------------------------------------------------------------------------
// DrawText

namespace {

// Removes the shortcut marks and reports the position of the underlined character (-1 for none).
QString StripPrefix(const QString &text, int *underline) {
  QString out;
  *underline = -1;
  for (int i = 0; i < text.size(); ++i) {
    if (text[i] == QChar('&') && i + 1 < text.size()) {
      ++i;
      if (text[i] != QChar('&') && *underline < 0) *underline = int(out.size());
    }
    out += text[i];
  }
  return out;
}

QStringList BreakLines(const QString &text, const QFontMetrics &fm, int width, bool wordBreak) {
  QStringList result;
  QString normal = text;
  normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  normal.replace(QChar('\r'), QChar('\n'));
  for (const QString &para : normal.split(QChar('\n'))) {
    if (!wordBreak) {
      result << para;
      continue;
    }
    QString line;
    const QStringList words = para.split(QChar(' '));
    for (const QString &word : words) {
      const QString candidate = line.isEmpty() ? word : line + QChar(' ') + word;
      if (!line.isEmpty() && fm.horizontalAdvance(candidate) > width) {
        result << line;
        line = word;
      } else {
        line = candidate;
      }
    }
    result << line;
  }
  return result;
}

int LayoutText(QPainter *painter, const QFont &font, const QColor &textColor, const QString &rawText,
               TRect *rect, unsigned format) {
  const QFontMetrics fm(font);
  int underline = -1;
  QString text = (format & DT_NOPREFIX) ? rawText : StripPrefix(rawText, &underline);
  if (format & DT_EXPANDTABS) text.replace(QChar('\t'), QStringLiteral("        "));
  const bool single = format & DT_SINGLELINE;
  QString oneLine = text;  // the single line: the text without its line breaks
  QStringList lines =
      single ? QStringList{oneLine.replace(QChar('\r'), QString()).replace(QChar('\n'), QString())}
             : BreakLines(text, fm, rect->Width(), format & DT_WORDBREAK);
  if (format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS)) {
    const Qt::TextElideMode mode = (format & DT_PATH_ELLIPSIS) ? Qt::ElideMiddle : Qt::ElideRight;
    // Only a line wider than the rectangle in whole pixels, as the measuring gives them: Qt would also
    // shorten a line whose width exceeds it by a fraction of a pixel.
    for (QString &line : lines)
      if (fm.horizontalAdvance(line) > rect->Width()) line = fm.elidedText(line, mode, rect->Width());
  }
  int widest = 0;
  for (const QString &line : lines) widest = std::max(widest, fm.horizontalAdvance(line));
  const int height = fm.height() * int(lines.size());
  if (format & DT_CALCRECT) {
    rect->Right = rect->Left + widest;
    rect->Bottom = rect->Top + height;
    return height;
  }
  if (!painter) return height;
  int top = rect->Top;
  if (single && (format & DT_VCENTER)) top = rect->Top + (rect->Height() - height) / 2;
  if (single && (format & DT_BOTTOM)) top = rect->Bottom - height;
  painter->save();
  if (!(format & DT_NOCLIP))
    painter->setClipRect(rect->ToQt(), painter->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
  QFont f = font;
  painter->setPen(textColor);
  for (int i = 0; i < lines.size(); ++i) {
    const int w = fm.horizontalAdvance(lines[i]);
    int left = rect->Left;
    if (format & DT_CENTER) left = rect->Left + (rect->Width() - w) / 2;
    if (format & DT_RIGHT) left = rect->Right - w;
    const int baseline = top + i * fm.height() + fm.ascent();
    painter->setFont(f);
    painter->drawText(QPoint(left, baseline), lines[i]);
    if (i == 0 && underline >= 0 && underline < lines[i].size()) {
      const int x0 = left + fm.horizontalAdvance(lines[i].left(underline));
      const int x1 = x0 + fm.horizontalAdvance(lines[i].at(underline));
      painter->fillRect(QRect(x0, baseline + fm.underlinePos(), x1 - x0, std::max(1, fm.lineWidth())),
                        textColor);
    }
  }
  painter->restore();
  return height;
}

}  // namespace

void Frame3D(TCanvas *canvas, TRect &rect, TColor topColor, TColor bottomColor, int width) {
  for (int i = 0; i < width; ++i) {
    canvas->Pen()->SetColor(topColor);
    canvas->MoveTo(rect.Left, rect.Bottom - 1);
    canvas->LineTo(rect.Left, rect.Top);
    canvas->LineTo(rect.Right - 1, rect.Top);
    canvas->Pen()->SetColor(bottomColor);
    canvas->LineTo(rect.Right - 1, rect.Bottom - 1);
    canvas->LineTo(rect.Left - 1, rect.Bottom - 1);
    rect.Inflate(-1, -1);
  }
}

int DrawTextW(HDC dc, const QString &text, int count, TRect *rect, unsigned format) {
  if (!dc || !rect) return 0;
  const QString s = count < 0 ? text : text.left(count);
  if (s.isEmpty()) return 0;
  TCanvas *canvas = TCanvas::FromHandle(dc);
  const QColor color = canvas ? ColorToQColor(canvas->Font()->Color()) : dc->pen().color();
  return LayoutText(dc, dc->font(), color, s, rect, format);
}

int DrawCanvasTextW(TCanvas &canvas, const QString &text, TRect *rect, unsigned format) {
  if (!rect || text.isEmpty()) return 0;
  HDC dc = (format & DT_CALCRECT) ? nullptr : canvas.Handle();
  return LayoutText(dc, canvas.Font()->ToQt(), ColorToQColor(canvas.Font()->Color()), text, rect, format);
}

QString MinimizeName(const QString &fileName, const QFont &font, int maxWidth) {
  const QFontMetrics fm(font);
  if (fm.horizontalAdvance(fileName) <= maxWidth) return fileName;
  // Drop whole folders after the first one, then shorten the name itself.
  QStringList parts = fileName.split(QChar('/'));
  while (parts.size() > 2) {
    parts.removeAt(1);
    const QString candidate = parts.first() + QStringLiteral("/.../") + parts.mid(1).join(QChar('/'));
    if (fm.horizontalAdvance(candidate) <= maxWidth) return candidate;
  }
  return fm.elidedText(fileName, Qt::ElideMiddle, maxWidth);
}
