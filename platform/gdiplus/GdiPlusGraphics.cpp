// Brushes, pens, fonts and the Graphics surface of the GDI+ layer.
#include "gdiplus/GdiPlusGraphics.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QRadialGradient>
#include <QRegularExpression>
#include <QStringList>
#include <cmath>
#include <numbers>
#include <set>

namespace Gdiplus {

// ---------------------------------------------------------------------------------------------------------
// Brushes

Status SolidBrush::GetColor(Color *color) const {
  if (!color) return SetStatus(InvalidParameter);
  *color = FColor;
  return Ok;
}

LinearGradientBrush::LinearGradientBrush(const PointF &p1, const PointF &p2, const Color &c1, const Color &c2)
    : FStart(p1), FEnd(p2), FColors{c1, c2} {
  FRect = RectF(std::min(p1.X, p2.X), std::min(p1.Y, p2.Y), std::abs(p2.X - p1.X), std::abs(p2.Y - p1.Y));
  if (p1.Equals(p2)) SetStatus(OutOfMemory);  // the platform reports a degenerate gradient so
}

LinearGradientBrush::LinearGradientBrush(const RectF &rect, const Color &c1, const Color &c2,
                                         LinearGradientMode mode)
    : FRect(rect), FColors{c1, c2} {
  static const double kAngles[] = {0, 90, 45, 135};
  if (mode < LinearGradientModeHorizontal || mode > LinearGradientModeBackwardDiagonal) {
    SetStatus(InvalidParameter);
    return;
  }
  SetupFromAngle(kAngles[mode], true);
}

LinearGradientBrush::LinearGradientBrush(const RectF &rect, const Color &c1, const Color &c2, REAL angle,
                                         bool isAngleScalable)
    : FRect(rect), FColors{c1, c2} {
  SetupFromAngle(angle, isAngleScalable);
}

void LinearGradientBrush::SetupFromAngle(double degrees, bool scalable) {
  if (FRect.Width <= 0 || FRect.Height <= 0) {
    SetStatus(OutOfMemory);
    return;
  }
  const double a = degrees * std::numbers::pi / 180.0;
  double dx = std::cos(a), dy = std::sin(a);
  if (scalable) {
    // The angle holds in the unit square that is then stretched onto the rectangle.
    dx /= FRect.Width;
    dy /= FRect.Height;
  }
  const double len = std::hypot(dx, dy);
  dx /= len;
  dy /= len;
  // The gradient runs between the two corners that lie furthest back and ahead along its direction.
  const double cx = FRect.X + FRect.Width / 2.0, cy = FRect.Y + FRect.Height / 2.0;
  const double reach = std::abs(FRect.Width / 2.0 * dx) + std::abs(FRect.Height / 2.0 * dy);
  FStart = PointF(REAL(cx - reach * dx), REAL(cy - reach * dy));
  FEnd = PointF(REAL(cx + reach * dx), REAL(cy + reach * dy));
}

Status LinearGradientBrush::SetLinearColors(const Color &c1, const Color &c2) {
  FColors[0] = c1;
  FColors[1] = c2;
  return Ok;
}

Status LinearGradientBrush::GetLinearColors(Color *colors) const {
  if (!colors) return SetStatus(InvalidParameter);
  colors[0] = FColors[0];
  colors[1] = FColors[1];
  return Ok;
}

Status LinearGradientBrush::GetRectangle(RectF *rect) const {
  if (!rect) return SetStatus(InvalidParameter);
  *rect = FRect;
  return Ok;
}

Status LinearGradientBrush::SetWrapMode(WrapMode mode) {
  if (mode < WrapModeTile || mode > WrapModeClamp) return SetStatus(InvalidParameter);
  FWrap = mode;
  return Ok;
}

QBrush LinearGradientBrush::ToQt() const {
  QLinearGradient g(FStart.ToQt(), FEnd.ToQt());
  g.setColorAt(0, FColors[0].ToQt());
  g.setColorAt(1, FColors[1].ToQt());
  g.setSpread(FWrap == WrapModeTile    ? QGradient::RepeatSpread
              : FWrap == WrapModeClamp ? QGradient::PadSpread
                                       : QGradient::ReflectSpread);
  return QBrush(g);
}

PathGradientBrush::PathGradientBrush(const GraphicsPath *path) {
  if (!path || path->GetPointCount() < 2) {
    SetStatus(OutOfMemory);
    return;
  }
  FPath = *path;
  Init();
}

PathGradientBrush::PathGradientBrush(const PointF *points, INT count) {
  if (!points || count < 2) {
    SetStatus(OutOfMemory);
    return;
  }
  FPath.AddPolygon(points, count);
  Init();
}

void PathGradientBrush::Init() {
  // The centre is the centroid of the outline's area, the middle of its bounds for a degenerate outline.
  double area = 0, cx = 0, cy = 0;
  for (const QPolygonF &poly : FPath.ToQt().toSubpathPolygons()) {
    for (int i = 0; i < poly.size(); ++i) {
      const QPointF &p = poly[i], &q = poly[(i + 1) % poly.size()];
      const double cross = p.x() * q.y() - q.x() * p.y();
      area += cross;
      cx += (p.x() + q.x()) * cross;
      cy += (p.y() + q.y()) * cross;
    }
  }
  if (std::abs(area) > 1e-9) {
    FCenterPoint = PointF(REAL(cx / (3 * area)), REAL(cy / (3 * area)));
  } else {
    RectF b;
    FPath.GetBounds(&b);
    FCenterPoint = PointF(b.X + b.Width / 2, b.Y + b.Height / 2);
  }
}

Status PathGradientBrush::SetCenterColor(const Color &color) {
  FCenter = color;
  return Ok;
}

Status PathGradientBrush::GetCenterColor(Color *color) const {
  if (!color) return SetStatus(InvalidParameter);
  *color = FCenter;
  return Ok;
}

Status PathGradientBrush::SetSurroundColors(const Color *colors, INT *count) {
  if (!colors || !count || *count <= 0 || *count > GetPointCount()) return SetStatus(InvalidParameter);
  FSurround.assign(colors, colors + *count);
  return Ok;
}

Status PathGradientBrush::GetSurroundColors(Color *colors, INT *count) const {
  if (!colors || !count || *count < INT(FSurround.size())) return SetStatus(InsufficientBuffer);
  std::copy(FSurround.begin(), FSurround.end(), colors);
  *count = INT(FSurround.size());
  return Ok;
}

Status PathGradientBrush::SetCenterPoint(const PointF &point) {
  FCenterPoint = point;
  return Ok;
}

Status PathGradientBrush::GetCenterPoint(PointF *point) const {
  if (!point) return SetStatus(InvalidParameter);
  *point = FCenterPoint;
  return Ok;
}

QBrush PathGradientBrush::ToQt() const {
  // The colour runs from the centre to the outline. The outline is taken as the ellipse of the path's bounds,
  // which is exact for the elliptic outlines this layer is used with; the unit circle is mapped onto it.
  RectF b;
  FPath.GetBounds(&b);
  const QTransform unitToBounds =
      QTransform::fromScale(std::max(b.Width, 1e-3f) / 2.0, std::max(b.Height, 1e-3f) / 2.0) *
      QTransform::fromTranslate(b.X + b.Width / 2.0, b.Y + b.Height / 2.0);
  const QPointF focal = unitToBounds.inverted().map(FCenterPoint.ToQt());
  QRadialGradient g(QPointF(0, 0), 1.0, focal);
  g.setColorAt(0, FCenter.ToQt());
  g.setColorAt(1, FSurround.front().ToQt());
  g.setSpread(QGradient::PadSpread);
  QBrush brush(g);
  brush.setTransform(unitToBounds);
  return brush;
}

// ---------------------------------------------------------------------------------------------------------
// Pen

Pen::Pen(const Brush *brush, REAL width) : FWidth(width) {
  if (!brush) {
    SetStatus(InvalidParameter);
    return;
  }
  FBrush.reset(brush->Clone());
}

Pen::Pen(const Pen &other)
    : GdiplusBase(other),
      FColor(other.FColor),
      FWidth(other.FWidth),
      FBrush(other.FBrush ? other.FBrush->Clone() : nullptr),
      FDashStyle(other.FDashStyle),
      FDashes(other.FDashes),
      FDashOffset(other.FDashOffset),
      FJoin(other.FJoin),
      FCap(other.FCap) {}

Pen &Pen::operator=(const Pen &other) {
  if (this != &other) {
    Pen copy(other);
    std::swap(FColor, copy.FColor);
    std::swap(FWidth, copy.FWidth);
    std::swap(FBrush, copy.FBrush);
    std::swap(FDashStyle, copy.FDashStyle);
    std::swap(FDashes, copy.FDashes);
    std::swap(FDashOffset, copy.FDashOffset);
    std::swap(FJoin, copy.FJoin);
    std::swap(FCap, copy.FCap);
  }
  return *this;
}

Status Pen::SetColor(const Color &color) {
  FColor = color;
  FBrush.reset();
  return Ok;
}

Status Pen::GetColor(Color *color) const {
  if (!color) return SetStatus(InvalidParameter);
  if (FBrush) return SetStatus(WrongState);
  *color = FColor;
  return Ok;
}

Status Pen::SetWidth(REAL width) {
  if (width < 0) return SetStatus(InvalidParameter);
  FWidth = width;
  return Ok;
}

Status Pen::SetDashStyle(DashStyle style) {
  static const std::vector<REAL> kPatterns[] = {{}, {3, 1}, {1, 1}, {3, 1, 1, 1}, {3, 1, 1, 1, 1, 1}};
  if (style < DashStyleSolid || style > DashStyleCustom) return SetStatus(InvalidParameter);
  FDashStyle = style;
  if (style != DashStyleCustom) FDashes = kPatterns[style];
  return Ok;
}

Status Pen::SetDashPattern(const REAL *pattern, INT count) {
  if (!pattern || count <= 0) return SetStatus(InvalidParameter);
  for (INT i = 0; i < count; ++i) {
    if (!(pattern[i] > 0)) return SetStatus(InvalidParameter);
  }
  FDashes.assign(pattern, pattern + count);
  FDashStyle = DashStyleCustom;
  return Ok;
}

Status Pen::GetDashPattern(REAL *pattern, INT count) const {
  if (!pattern || count < GetDashPatternCount()) return SetStatus(InsufficientBuffer);
  std::copy(FDashes.begin(), FDashes.end(), pattern);
  return Ok;
}

Status Pen::SetLineCap(LineCap startCap, LineCap /*endCap*/, int /*dashCap*/) {
  if (startCap < LineCapFlat || startCap > LineCapTriangle) return SetStatus(InvalidParameter);
  FCap = startCap;
  return Ok;
}

QPen Pen::ToQt() const {
  QPen pen(FBrush ? FBrush->ToQt() : QBrush(FColor.ToQt()), FWidth);
  pen.setCapStyle(FCap == LineCapRound ? Qt::RoundCap : FCap == LineCapSquare ? Qt::SquareCap : Qt::FlatCap);
  pen.setJoinStyle(FJoin == LineJoinRound   ? Qt::RoundJoin
                   : FJoin == LineJoinBevel ? Qt::BevelJoin
                                            : Qt::MiterJoin);
  if (FDashStyle != DashStyleSolid && !FDashes.empty()) {
    QList<qreal> dashes(FDashes.begin(), FDashes.end());
    // An odd pattern repeats once more so that dashes and gaps alternate across the repeat.
    if (dashes.size() % 2) dashes += QList<qreal>(FDashes.begin(), FDashes.end());
    pen.setDashPattern(dashes);
    pen.setDashOffset(FDashOffset);
  }
  return pen;
}

// ---------------------------------------------------------------------------------------------------------
// Font

Font::Font(const FontFamily *family, REAL emSize, INT style, Unit unit)
    : FFamily(family ? *family : FontFamily()),
      FPixelSize(unit == UnitPoint ? emSize * 96.0f / 72.0f : emSize),
      FStyle(style) {
  if (!family || emSize <= 0)
    SetStatus(InvalidParameter);
  else if (!family->IsAvailable())
    SetStatus(FontFamilyNotFound);
}

// ---------------------------------------------------------------------------------------------------------
// Graphics

Graphics::Graphics(QImage *image) {
  if (!image || image->isNull()) {
    SetStatus(InvalidParameter);
    return;
  }
  FOwnPainter = std::make_unique<QPainter>(image);
  if (!FOwnPainter->isActive()) {
    FOwnPainter.reset();
    SetStatus(GenericError);
    return;
  }
  FPainter = FOwnPainter.get();
}

Graphics::Graphics(QPainter *hdc) {
  if (!hdc || !hdc->isActive()) {
    SetStatus(InvalidParameter);
    return;
  }
  FPainter = hdc;
  FBase = hdc->worldTransform();
}

Graphics::~Graphics() = default;

Status Graphics::SetSmoothingMode(SmoothingMode mode) {
  if (mode < SmoothingModeDefault || mode > SmoothingModeAntiAlias8x8) return SetStatus(InvalidParameter);
  FSmoothing = mode;
  return Ok;
}

Status Graphics::SetPixelOffsetMode(PixelOffsetMode mode) {
  if (mode < PixelOffsetModeDefault || mode > PixelOffsetModeHalf) return SetStatus(InvalidParameter);
  FPixelOffset = mode;
  return Ok;
}

Status Graphics::SetTextRenderingHint(TextRenderingHint hint) {
  if (hint < TextRenderingHintSystemDefault || hint > TextRenderingHintClearTypeGridFit) {
    return SetStatus(InvalidParameter);
  }
  FTextHint = hint;
  return Ok;
}

Status Graphics::SetPageUnit(Unit unit) {
  if (unit != UnitPixel && unit != UnitDisplay) return SetStatus(NotImplemented);
  FPageUnit = unit;
  return Ok;
}

Status Graphics::SetTransform(const Matrix *matrix) {
  if (!matrix) return SetStatus(InvalidParameter);
  FWorld = matrix->ToQt();
  return Ok;
}

Status Graphics::GetTransform(Matrix *matrix) const {
  if (!matrix) return SetStatus(InvalidParameter);
  *matrix = Matrix(FWorld);
  return Ok;
}

Status Graphics::ResetTransform() {
  FWorld.reset();
  return Ok;
}

Status Graphics::MultiplyTransform(const Matrix *matrix, MatrixOrder order) {
  if (!matrix) return SetStatus(InvalidParameter);
  Matrix m(FWorld);
  const Status s = m.Multiply(matrix, order);
  FWorld = m.ToQt();
  return SetStatus(s);
}

Status Graphics::TranslateTransform(REAL dx, REAL dy, MatrixOrder order) {
  Matrix m(FWorld);
  const Status s = m.Translate(dx, dy, order);
  FWorld = m.ToQt();
  return SetStatus(s);
}

Status Graphics::ScaleTransform(REAL sx, REAL sy, MatrixOrder order) {
  Matrix m(FWorld);
  const Status s = m.Scale(sx, sy, order);
  FWorld = m.ToQt();
  return SetStatus(s);
}

Status Graphics::RotateTransform(REAL angle, MatrixOrder order) {
  Matrix m(FWorld);
  const Status s = m.Rotate(angle, order);
  FWorld = m.ToQt();
  return SetStatus(s);
}

bool Graphics::IsSmoothing() const {
  return FSmoothing == SmoothingModeAntiAlias || FSmoothing == SmoothingModeAntiAlias8x8 ||
         FSmoothing == SmoothingModeHighQuality;
}

QTransform Graphics::DeviceTransform() const {
  // Without the half-pixel offset a pixel's centre lies on whole coordinates, so everything moves by half a
  // pixel in the painter's space, where a pixel spans from one whole coordinate to the next.
  // Aliased filling decides a pixel whose centre lies exactly on an edge the other way round than GDI+ does
  // (QPainter takes the right and bottom one), so the shift stops a hair short of half a pixel there.
  const bool half = FPixelOffset == PixelOffsetModeHalf || FPixelOffset == PixelOffsetModeHighQuality;
  const double shift = IsSmoothing() ? 0.5 : 0.5 - 1.0 / 32;
  return half ? FWorld : FWorld * QTransform::fromTranslate(shift, shift);
}

Status Graphics::SetClip(const RectF &rect) {
  QPainterPath p;
  p.addRect(rect.ToQt());
  FClip = DeviceTransform().map(p);
  return Ok;
}

Status Graphics::SetClip(const GraphicsPath *path) {
  if (!path) return SetStatus(InvalidParameter);
  FClip = DeviceTransform().map(path->ToQt());
  return Ok;
}

Status Graphics::ResetClip() {
  FClip.reset();
  return Ok;
}

template <class Draw>
Status Graphics::Paint(Draw &&draw) {
  if (!FPainter) return SetStatus(WrongState);
  FPainter->save();
  FPainter->setWorldTransform(FBase);
  if (FClip) FPainter->setClipPath(*FClip, FPainter->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
  FPainter->setRenderHint(QPainter::Antialiasing, IsSmoothing());
  FPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
  FPainter->setWorldTransform(DeviceTransform() * FBase);
  const Status s = draw(*FPainter);
  FPainter->restore();
  return SetStatus(s);
}

Status Graphics::Clear(const Color &color) {
  if (!FPainter) return SetStatus(WrongState);
  FPainter->save();
  FPainter->setWorldTransform(FBase);
  if (FClip) FPainter->setClipPath(*FClip, FPainter->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
  FPainter->setCompositionMode(QPainter::CompositionMode_Source);
  FPainter->resetTransform();
  FPainter->fillRect(QRect(0, 0, FPainter->device()->width(), FPainter->device()->height()), color.ToQt());
  FPainter->restore();
  return Ok;
}

Status Graphics::FillWith(const Brush *brush, const QPainterPath &path) {
  if (!brush) return SetStatus(InvalidParameter);
  QPainterPath area = path;
  // A path gradient paints only inside its own outline.
  if (const auto limit = brush->PaintArea()) area = path.intersected(*limit);
  const QBrush qbrush = brush->ToQt();
  return Paint([&](QPainter &p) {
    p.fillPath(area, qbrush);
    return Ok;
  });
}

Status Graphics::FillPath(const Brush *brush, const GraphicsPath *path) {
  if (!path) return SetStatus(InvalidParameter);
  return FillWith(brush, path->ToQt());
}

Status Graphics::DrawPath(const Pen *pen, const GraphicsPath *path) {
  if (!pen || !path) return SetStatus(InvalidParameter);
  const QPen qpen = pen->ToQt();
  const QPainterPath qpath = path->ToQt();
  return Paint([&](QPainter &p) {
    p.strokePath(qpath, qpen);
    return Ok;
  });
}

Status Graphics::FillRectangle(const Brush *brush, const RectF &rect) {
  QPainterPath p;
  p.addRect(rect.ToQt());
  return FillWith(brush, p);
}

Status Graphics::DrawRectangle(const Pen *pen, const RectF &rect) {
  GraphicsPath path;
  path.AddRectangle(rect);
  return DrawPath(pen, &path);
}

Status Graphics::FillEllipse(const Brush *brush, const RectF &rect) {
  GraphicsPath path;
  if (path.AddEllipse(rect) != Ok) return SetStatus(InvalidParameter);
  return FillPath(brush, &path);
}

Status Graphics::DrawEllipse(const Pen *pen, const RectF &rect) {
  GraphicsPath path;
  if (path.AddEllipse(rect) != Ok) return SetStatus(InvalidParameter);
  return DrawPath(pen, &path);
}

Status Graphics::FillPolygon(const Brush *brush, const PointF *points, INT count, FillMode mode) {
  GraphicsPath path(mode);
  if (path.AddPolygon(points, count) != Ok) return SetStatus(InvalidParameter);
  return FillPath(brush, &path);
}

Status Graphics::DrawPolygon(const Pen *pen, const PointF *points, INT count) {
  GraphicsPath path;
  if (path.AddPolygon(points, count) != Ok) return SetStatus(InvalidParameter);
  return DrawPath(pen, &path);
}

Status Graphics::DrawLine(const Pen *pen, REAL x1, REAL y1, REAL x2, REAL y2) {
  GraphicsPath path;
  path.AddLine(x1, y1, x2, y2);
  return DrawPath(pen, &path);
}

Status Graphics::DrawLines(const Pen *pen, const PointF *points, INT count) {
  GraphicsPath path;
  if (path.AddLines(points, count) != Ok) return SetStatus(InvalidParameter);
  return DrawPath(pen, &path);
}

Status Graphics::DrawArc(const Pen *pen, const RectF &rect, REAL startAngle, REAL sweepAngle) {
  GraphicsPath path;
  if (path.AddArc(rect, startAngle, sweepAngle) != Ok) return SetStatus(InvalidParameter);
  return DrawPath(pen, &path);
}

Status Graphics::DrawString(const QString &text, INT length, const Font *font, const RectF &layoutRect,
                            const StringFormat *format, const Brush *brush) {
  if (!font || !brush) return SetStatus(InvalidParameter);
  if (!font->IsAvailable()) return SetStatus(FontFamilyNotFound);
  GraphicsPath path(FillModeWinding);
  const Status s = path.AddString(text, length, font->GetFamily(), font->GetStyle(), font->GetPixelSize(),
                                  layoutRect, format);
  if (s != Ok) return SetStatus(s);
  const SmoothingMode saved = FSmoothing;
  const bool smoothText =
      FTextHint == TextRenderingHintAntiAlias || FTextHint == TextRenderingHintAntiAliasGridFit ||
      FTextHint == TextRenderingHintClearTypeGridFit || FTextHint == TextRenderingHintSystemDefault;
  FSmoothing = smoothText ? SmoothingModeAntiAlias : SmoothingModeNone;
  const Status result = FillPath(brush, &path);
  FSmoothing = saved;
  return result;
}

Status Graphics::MeasureString(const QString &text, INT length, const Font *font, const RectF &layoutRect,
                               const StringFormat *format, RectF *boundingBox) const {
  if (!font || !boundingBox) return SetStatus(InvalidParameter);
  if (!font->IsAvailable()) return SetStatus(FontFamilyNotFound);
  const StringFormat *fmt = format ? format : StringFormat::GenericDefault();
  QString s = length < 0 ? text : text.left(length);
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QStringList lines = s.split(QChar('\n'));
  while (lines.size() > 1 && lines.back().isEmpty()) lines.removeLast();
  constexpr double kDesign = 512.0;
  const QFontMetricsF fm(font->GetFamily()->MakeFont(REAL(kDesign), font->GetStyle()));
  const double scale = font->GetPixelSize() / kDesign;
  double width = 0;
  for (const QString &line : lines) {
    const QString measured = (fmt->GetFormatFlags() & StringFormatFlagsMeasureTrailingSpaces)
                                 ? line
                                 : QString(line).remove(QRegularExpression(QStringLiteral("\\s+$")));
    width = std::max(width, fm.horizontalAdvance(measured));
  }
  const double pad = fmt->IsTypographic() ? 0.0 : kDesign / 3.0;
  *boundingBox = RectF(layoutRect.X, layoutRect.Y, REAL((width + (width > 0 ? pad : 0)) * scale),
                       REAL(fm.height() * static_cast<double>(lines.size()) * scale));
  return Ok;
}

// ---------------------------------------------------------------------------------------------------------
// Start-up

namespace {
std::set<std::uintptr_t> &LiveTokens() {
  static std::set<std::uintptr_t> tokens;
  return tokens;
}
}  // namespace

Status GdiplusStartup(std::uintptr_t *token, const GdiplusStartupInput *input, GdiplusStartupOutput *output) {
  if (!token || !input) return InvalidParameter;
  if (input->GdiplusVersion != 1) return UnsupportedGdiplusVersion;
  static std::uintptr_t next = 0;
  *token = ++next;
  LiveTokens().insert(*token);
  if (output) *output = GdiplusStartupOutput{};
  return Ok;
}

void GdiplusShutdown(std::uintptr_t token) {
  LiveTokens().erase(token);
}

}  // namespace Gdiplus
