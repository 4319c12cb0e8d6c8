// Matrices, paths, font families and string formats of the GDI+ layer.
#include "gdiplus/GdiPlusPath.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainterPathStroker>
#include <QStringList>
#include <cmath>
#include <numbers>

#include "gdiplus/GdiPlusGraphics.h"

namespace Gdiplus {

// ---------------------------------------------------------------------------------------------------------
// Matrix

Status Matrix::GetElements(REAL *m) const {
  if (!m) return SetStatus(InvalidParameter);
  m[0] = REAL(FTransform.m11());
  m[1] = REAL(FTransform.m12());
  m[2] = REAL(FTransform.m21());
  m[3] = REAL(FTransform.m22());
  m[4] = REAL(FTransform.dx());
  m[5] = REAL(FTransform.dy());
  return Ok;
}

Status Matrix::SetElements(REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy) {
  FTransform.setMatrix(m11, m12, 0, m21, m22, 0, dx, dy, 1);
  return Ok;
}

Status Matrix::Reset() {
  FTransform.reset();
  return Ok;
}

Status Matrix::Combine(const QTransform &op, MatrixOrder order) {
  if (order != MatrixOrderPrepend && order != MatrixOrderAppend) return SetStatus(InvalidParameter);
  // Prepending applies the new operation to a point first; with row vectors that is op * M.
  FTransform = order == MatrixOrderPrepend ? op * FTransform : FTransform * op;
  return Ok;
}

Status Matrix::Multiply(const Matrix *other, MatrixOrder order) {
  if (!other) return SetStatus(InvalidParameter);
  return Combine(other->FTransform, order);
}

Status Matrix::Translate(REAL dx, REAL dy, MatrixOrder order) {
  return Combine(QTransform::fromTranslate(dx, dy), order);
}

Status Matrix::Scale(REAL sx, REAL sy, MatrixOrder order) {
  return Combine(QTransform::fromScale(sx, sy), order);
}

Status Matrix::Rotate(REAL angle, MatrixOrder order) {
  return Combine(QTransform().rotate(angle), order);
}

Status Matrix::RotateAt(REAL angle, const PointF &c, MatrixOrder order) {
  const QTransform op = QTransform::fromTranslate(-c.X, -c.Y) * QTransform().rotate(angle) *
                        QTransform::fromTranslate(c.X, c.Y);
  return Combine(op, order);
}

Status Matrix::Shear(REAL sx, REAL sy, MatrixOrder order) {
  return Combine(QTransform(1, sy, sx, 1, 0, 0), order);
}

Status Matrix::Invert() {
  bool ok = false;
  const QTransform inv = FTransform.inverted(&ok);
  if (!ok) return SetStatus(InvalidParameter);
  FTransform = inv;
  return Ok;
}

Status Matrix::TransformPoints(PointF *points, INT count) const {
  if (!points || count <= 0) return SetStatus(InvalidParameter);
  for (INT i = 0; i < count; ++i) {
    const QPointF q = FTransform.map(points[i].ToQt());
    points[i] = PointF(REAL(q.x()), REAL(q.y()));
  }
  return Ok;
}

// ---------------------------------------------------------------------------------------------------------
// FontFamily and StringFormat

namespace {

bool IsInstalledFamily(const QString &name) {
  const QStringList families = QFontDatabase::families();
  if (families.contains(name, Qt::CaseInsensitive)) return true;
  for (const QString &sub : QFont::substitutes(name)) {
    if (families.contains(sub, Qt::CaseInsensitive)) return true;
  }
  return false;
}

}  // namespace

FontFamily::FontFamily(const QString &name, const void * /*fontCollection*/) : FName(name) {
  if (name.trimmed().isEmpty()) {
    SetStatus(InvalidParameter);
  } else if (!IsInstalledFamily(name)) {
    SetStatus(FontFamilyNotFound);
  } else {
    FValid = true;
  }
}

QFont FontFamily::MakeFont(REAL pixelSize, INT style) const {
  QFont f(FName);
  f.setPixelSize(std::max(1, int(std::lround(pixelSize))));
  f.setBold(style & FontStyleBold);
  f.setItalic(style & FontStyleItalic);
  f.setUnderline(style & FontStyleUnderline);
  f.setStrikeOut(style & FontStyleStrikeout);
  f.setHintingPreference(QFont::PreferNoHinting);
  f.setKerning(true);
  return f;
}

const StringFormat *StringFormat::GenericTypographic() {
  static const StringFormat format = [] {
    StringFormat f(StringFormatFlagsNoFitBlackBox | StringFormatFlagsLineLimit | StringFormatFlagsNoClip);
    f.FTypographic = true;
    return f;
  }();
  return &format;
}

const StringFormat *StringFormat::GenericDefault() {
  static const StringFormat format;
  return &format;
}

// ---------------------------------------------------------------------------------------------------------
// GraphicsPath

namespace {

constexpr double kPi = std::numbers::pi;

bool IsValidTypeSequence(const PointF *points, const BYTE *types, INT count) {
  if (count < 0 || (count > 0 && (!points || !types))) return false;
  bool figureOpen = false;
  int bezierRun = 0;
  for (INT i = 0; i < count; ++i) {
    const BYTE kind = types[i] & PathPointTypePathTypeMask;
    if (kind != PathPointTypeBezier && bezierRun % 3 != 0) return false;
    if (kind == PathPointTypeStart) {
      figureOpen = true;
      bezierRun = 0;
    } else if (kind == PathPointTypeLine || kind == PathPointTypeBezier) {
      if (!figureOpen) return false;
      bezierRun = kind == PathPointTypeBezier ? bezierRun + 1 : 0;
    } else {
      return false;
    }
    if (types[i] & PathPointTypeCloseSubpath) {
      if (bezierRun % 3 != 0) return false;
      figureOpen = false;
      bezierRun = 0;
    }
  }
  return bezierRun % 3 == 0;
}

}  // namespace

GraphicsPath::GraphicsPath(const PointF *points, const BYTE *types, INT count, FillMode fillMode)
    : FFillMode(fillMode) {
  if (!IsValidTypeSequence(points, types, count)) {
    SetStatus(InvalidParameter);
    return;
  }
  FPoints.assign(points, points + count);
  FTypes.assign(types, types + count);
  FNewFigure = count == 0 || (FTypes.back() & PathPointTypeCloseSubpath);
}

Status GraphicsPath::Reset() {
  FPoints.clear();
  FTypes.clear();
  FNewFigure = true;
  FFillMode = FillModeAlternate;
  return Ok;
}

Status GraphicsPath::SetFillMode(FillMode mode) {
  if (mode != FillModeAlternate && mode != FillModeWinding) return SetStatus(InvalidParameter);
  FFillMode = mode;
  return Ok;
}

Status GraphicsPath::StartFigure() {
  FNewFigure = true;
  return Ok;
}

Status GraphicsPath::CloseFigure() {
  if (!FTypes.empty()) FTypes.back() |= PathPointTypeCloseSubpath;
  FNewFigure = true;
  return Ok;
}

Status GraphicsPath::CloseAllFigures() {
  for (size_t i = 0; i < FTypes.size(); ++i) {
    const bool lastOfFigure =
        i + 1 == FTypes.size() || (FTypes[i + 1] & PathPointTypePathTypeMask) == PathPointTypeStart;
    if (lastOfFigure) FTypes[i] |= PathPointTypeCloseSubpath;
  }
  FNewFigure = true;
  return Ok;
}

void GraphicsPath::AddPoint(const PointF &p, BYTE type) {
  FPoints.push_back(p);
  FTypes.push_back(type);
}

void GraphicsPath::BeginSegment(const PointF &p) {
  if (FNewFigure || FPoints.empty()) {
    AddPoint(p, PathPointTypeStart);
    FNewFigure = false;
  } else if (!FPoints.back().Equals(p)) {
    AddPoint(p, PathPointTypeLine);
  }
}

Status GraphicsPath::AddLine(REAL x1, REAL y1, REAL x2, REAL y2) {
  BeginSegment(PointF(x1, y1));
  AddPoint(PointF(x2, y2), PathPointTypeLine);
  return Ok;
}

Status GraphicsPath::AddLines(const PointF *points, INT count) {
  if (!points || count < 2) return SetStatus(InvalidParameter);
  BeginSegment(points[0]);
  for (INT i = 1; i < count; ++i) AddPoint(points[i], PathPointTypeLine);
  return Ok;
}

Status GraphicsPath::AddBezier(const PointF &p1, const PointF &p2, const PointF &p3, const PointF &p4) {
  BeginSegment(p1);
  AddPoint(p2, PathPointTypeBezier);
  AddPoint(p3, PathPointTypeBezier);
  AddPoint(p4, PathPointTypeBezier);
  return Ok;
}

Status GraphicsPath::AddBeziers(const PointF *points, INT count) {
  if (!points || count < 4 || (count - 1) % 3 != 0) return SetStatus(InvalidParameter);
  BeginSegment(points[0]);
  for (INT i = 1; i < count; ++i) AddPoint(points[i], PathPointTypeBezier);
  return Ok;
}

namespace {

// The ellipse parameter of the point that the ray at a true angle (degrees) meets, kept continuous in the
// angle.
double ParameterOfAngle(double degrees, double rx, double ry) {
  const double turns = std::ceil((degrees - 180.0) / 360.0);
  const double reduced = (degrees - 360.0 * turns) * kPi / 180.0;
  return std::atan2(rx * std::sin(reduced), ry * std::cos(reduced)) + 2.0 * kPi * turns;
}

}  // namespace

Status GraphicsPath::AddArc(REAL x, REAL y, REAL width, REAL height, REAL startAngle, REAL sweepAngle) {
  if (width <= 0 || height <= 0) return SetStatus(InvalidParameter);
  const double rx = width / 2.0, ry = height / 2.0, cx = x + rx, cy = y + ry;
  const double sweep = std::clamp(double(sweepAngle), -360.0, 360.0);
  const double t0 = ParameterOfAngle(startAngle, rx, ry);
  const double t1 = std::abs(sweep) >= 360.0 ? t0 + (sweep > 0 ? 2 * kPi : -2 * kPi)
                                             : ParameterOfAngle(startAngle + sweep, rx, ry);
  auto at = [&](double t) { return PointF(REAL(cx + rx * std::cos(t)), REAL(cy + ry * std::sin(t))); };
  BeginSegment(at(t0));
  const int segments = std::max(1, int(std::ceil(std::abs(t1 - t0) / (kPi / 2) - 1e-9)));
  if (t1 == t0) return Ok;
  const double step = (t1 - t0) / segments;
  const double k = 4.0 / 3.0 * std::tan(step / 4.0);
  for (int i = 0; i < segments; ++i) {
    const double a = t0 + i * step, b = a + step;
    const PointF p0 = at(a), p3 = at(b);
    AddPoint(PointF(REAL(p0.X - k * rx * std::sin(a)), REAL(p0.Y + k * ry * std::cos(a))),
             PathPointTypeBezier);
    AddPoint(PointF(REAL(p3.X + k * rx * std::sin(b)), REAL(p3.Y - k * ry * std::cos(b))),
             PathPointTypeBezier);
    AddPoint(p3, PathPointTypeBezier);
  }
  return Ok;
}

Status GraphicsPath::AddRectangle(const RectF &r) {
  if (r.Width < 0 || r.Height < 0) return SetStatus(InvalidParameter);
  if (r.Width == 0 || r.Height == 0) return Ok;
  StartFigure();
  const PointF corners[4] = {
      {r.X, r.Y}, {r.GetRight(), r.Y}, {r.GetRight(), r.GetBottom()}, {r.X, r.GetBottom()}};
  AddLines(corners, 4);
  return CloseFigure();
}

Status GraphicsPath::AddEllipse(REAL x, REAL y, REAL width, REAL height) {
  if (width <= 0 || height <= 0) return SetStatus(InvalidParameter);
  StartFigure();
  AddArc(x, y, width, height, 0, 360);
  return CloseFigure();
}

Status GraphicsPath::AddPolygon(const PointF *points, INT count) {
  if (!points || count < 3) return SetStatus(InvalidParameter);
  StartFigure();
  AddLines(points, count);
  return CloseFigure();
}

Status GraphicsPath::AddPath(const GraphicsPath *other, bool connect) {
  if (!other) return SetStatus(InvalidParameter);
  if (other == this) return SetStatus(ObjectBusy);
  for (size_t i = 0; i < other->FPoints.size(); ++i) {
    BYTE type = other->FTypes[i];
    if (i == 0) {
      if (connect && !FNewFigure && !FPoints.empty()) {
        type = BYTE(PathPointTypeLine | (type & PathPointTypeCloseSubpath));
      } else {
        FNewFigure = false;
      }
    }
    AddPoint(other->FPoints[i], type);
  }
  FNewFigure = FTypes.empty() || (FTypes.back() & PathPointTypeCloseSubpath);
  return Ok;
}

Status GraphicsPath::AddString(const QString &text, INT length, const FontFamily *family, INT style,
                               REAL emSize, const RectF &layoutRect, const StringFormat *format) {
  if (!family) return SetStatus(InvalidParameter);
  if (!family->IsAvailable()) return SetStatus(FontFamilyNotFound);
  if (emSize <= 0 || length < -1) return SetStatus(InvalidParameter);
  const StringFormat *fmt = format ? format : StringFormat::GenericDefault();
  QString s = length < 0 ? text : text.left(length);
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.replace(QChar('\r'), QChar('\n'));
  QStringList lines = s.split(QChar('\n'));
  while (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  if (lines.isEmpty()) return Ok;

  // Outlines are taken at a large design size and scaled down, so fractional em sizes stay exact.
  constexpr double kDesign = 512.0;
  const QFont font = family->MakeFont(REAL(kDesign), style);
  const QFontMetricsF fm(font);
  const double scale = emSize / kDesign;
  const double lineHeight = fm.height();
  const double pad = fmt->IsTypographic() ? 0.0 : kDesign / 6.0;
  const double boxW = layoutRect.Width / scale, boxH = layoutRect.Height / scale;
  const double textH = lineHeight * static_cast<double>(lines.size());
  double top = 0;
  if (boxH > 0 && fmt->GetLineAlignment() == StringAlignmentCenter) top = (boxH - textH) / 2;
  if (boxH > 0 && fmt->GetLineAlignment() == StringAlignmentFar) top = boxH - textH;

  QPainterPath glyphs;
  for (int i = 0; i < lines.size(); ++i) {
    const double w = fm.horizontalAdvance(lines[i]);
    double left = pad;
    if (boxW > 0 && fmt->GetAlignment() == StringAlignmentCenter) left = (boxW - w) / 2;
    if (boxW > 0 && fmt->GetAlignment() == StringAlignmentFar) left = boxW - w - pad;
    glyphs.addText(QPointF(left, top + i * lineHeight + fm.ascent()), font, lines[i]);
  }
  const QTransform place =
      QTransform::fromScale(scale, scale) * QTransform::fromTranslate(layoutRect.X, layoutRect.Y);
  GraphicsPath text_path;
  text_path.SetFromQt(place.map(glyphs));
  FNewFigure = true;
  return AddPath(&text_path, false);
}

Status GraphicsPath::Transform(const Matrix *matrix) {
  if (!matrix) return Ok;
  for (PointF &p : FPoints) {
    const QPointF q = matrix->ToQt().map(p.ToQt());
    p = PointF(REAL(q.x()), REAL(q.y()));
  }
  return Ok;
}

void GraphicsPath::SetFromQt(const QPainterPath &path) {
  FPoints.clear();
  FTypes.clear();
  int figureStart = -1;
  auto closeIfBack = [&] {
    if (figureStart >= 0 && int(FPoints.size()) > figureStart + 1 &&
        FPoints.back().Equals(FPoints[static_cast<size_t>(figureStart)])) {
      FTypes.back() |= PathPointTypeCloseSubpath;
    }
  };
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    const PointF p(REAL(e.x), REAL(e.y));
    switch (e.type) {
      case QPainterPath::MoveToElement:
        closeIfBack();
        figureStart = int(FPoints.size());
        AddPoint(p, PathPointTypeStart);
        break;
      case QPainterPath::LineToElement:
        AddPoint(p, PathPointTypeLine);
        break;
      case QPainterPath::CurveToElement:
      case QPainterPath::CurveToDataElement:
        AddPoint(p, PathPointTypeBezier);
        break;
    }
  }
  closeIfBack();
  FNewFigure = true;
  FFillMode = path.fillRule() == Qt::WindingFill ? FillModeWinding : FillModeAlternate;
}

QPainterPath GraphicsPath::ToQt() const {
  QPainterPath path;
  path.setFillRule(FFillMode == FillModeWinding ? Qt::WindingFill : Qt::OddEvenFill);
  for (size_t i = 0; i < FPoints.size(); ++i) {
    const BYTE kind = FTypes[i] & PathPointTypePathTypeMask;
    if (kind == PathPointTypeStart) {
      path.moveTo(FPoints[i].ToQt());
    } else if (kind == PathPointTypeBezier && i + 2 < FPoints.size()) {
      path.cubicTo(FPoints[i].ToQt(), FPoints[i + 1].ToQt(), FPoints[i + 2].ToQt());
      i += 2;
    } else {
      path.lineTo(FPoints[i].ToQt());
    }
    if (FTypes[i] & PathPointTypeCloseSubpath) path.closeSubpath();
  }
  return path;
}

Status GraphicsPath::Flatten(const Matrix *matrix, REAL /*flatness*/) {
  const QTransform t = matrix ? matrix->ToQt() : QTransform();
  const FillMode mode = FFillMode;
  QPainterPath flat;
  for (const QPolygonF &poly : ToQt().toSubpathPolygons(t)) flat.addPolygon(poly);
  SetFromQt(flat);
  FFillMode = mode;
  return Ok;
}

Status GraphicsPath::Outline(const Matrix *matrix, REAL /*flatness*/) {
  QPainterPath path = ToQt();
  if (matrix) path = matrix->ToQt().map(path);
  path.setFillRule(Qt::WindingFill);
  SetFromQt(path.simplified());
  return Ok;
}

Status GraphicsPath::Widen(const Pen *pen, const Matrix *matrix, REAL /*flatness*/) {
  if (!pen) return SetStatus(InvalidParameter);
  QPainterPath path = ToQt();
  if (matrix) path = matrix->ToQt().map(path);
  const QPen qpen = pen->ToQt();
  QPainterPathStroker stroker(qpen);
  QPainterPath wide = stroker.createStroke(path);
  wide.setFillRule(Qt::WindingFill);
  SetFromQt(wide);
  FFillMode = FillModeWinding;
  return Ok;
}

Status GraphicsPath::GetBounds(RectF *bounds, const Matrix *matrix, const Pen *pen) const {
  if (!bounds) return SetStatus(InvalidParameter);
  QPainterPath path = ToQt();
  if (matrix) path = matrix->ToQt().map(path);
  QRectF r = path.boundingRect();
  if (pen) {
    const double half = pen->GetWidth() / 2.0;
    r.adjust(-half, -half, half, half);
  }
  *bounds = RectF(REAL(r.x()), REAL(r.y()), REAL(r.width()), REAL(r.height()));
  return Ok;
}

bool GraphicsPath::IsVisible(REAL x, REAL y) const {
  return ToQt().contains(QPointF(x, y));
}

Status GraphicsPath::GetPathPoints(PointF *points, INT count) const {
  if (!points || count < GetPointCount()) return SetStatus(InsufficientBuffer);
  std::copy(FPoints.begin(), FPoints.end(), points);
  return Ok;
}

Status GraphicsPath::GetPathTypes(BYTE *types, INT count) const {
  if (!types || count < GetPointCount()) return SetStatus(InsufficientBuffer);
  std::copy(FTypes.begin(), FTypes.end(), types);
  return Ok;
}

Status GraphicsPath::GetLastPoint(PointF *point) const {
  if (!point) return SetStatus(InvalidParameter);
  if (FPoints.empty()) return SetStatus(GenericError);
  *point = FPoints.back();
  return Ok;
}

// ---------------------------------------------------------------------------------------------------------
// Flat forms

Status GdipResetPath(GraphicsPath *path) {
  return path ? path->Reset() : InvalidParameter;
}

Status GdipAddPathArc(GraphicsPath *path, REAL x, REAL y, REAL width, REAL height, REAL startAngle,
                      REAL sweepAngle) {
  return path ? path->AddArc(x, y, width, height, startAngle, sweepAngle) : InvalidParameter;
}

Status GdipAddPathString(GraphicsPath *path, const QString &text, INT length, const FontFamily *family,
                         INT style, REAL emSize, const RectF *layoutRect, const StringFormat *format) {
  if (!path) return InvalidParameter;
  return path->AddString(text, length, family, style, emSize, layoutRect ? *layoutRect : RectF(), format);
}

Status GdipWindingModeOutline(GraphicsPath *path, const Matrix *matrix, REAL flatness) {
  return path ? path->Outline(matrix, flatness) : InvalidParameter;
}

Status GdipGetPathWorldBounds(GraphicsPath *path, RectF *bounds, const Matrix *matrix, const Pen *pen) {
  return path ? path->GetBounds(bounds, matrix, pen) : InvalidParameter;
}

}  // namespace Gdiplus
