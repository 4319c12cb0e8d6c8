// Matrices, paths from points and point types, font families and string formats of the GDI+ layer.
#pragma once

#include <QFont>
#include <QPainterPath>
#include <QString>
#include <QTransform>
#include <vector>

#include "gdiplus/GdiPlusTypes.h"

namespace Gdiplus {

// Every object keeps the last failed status of its calls; GetLastStatus hands it out once and resets it.
class GdiplusBase {
 public:
  Status GetLastStatus() const {
    const Status s = FLastStatus;
    FLastStatus = Ok;
    return s;
  }

 protected:
  Status SetStatus(Status s) const {
    if (s != Ok) FLastStatus = s;
    return s;
  }

 private:
  mutable Status FLastStatus = Ok;
};

// A 2 x 3 affine matrix (m11 m12 / m21 m22 / dx dy), points as row vectors: p' = p * M.
class Matrix : public GdiplusBase {
 public:
  Matrix() = default;
  Matrix(REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy) : FTransform(m11, m12, m21, m22, dx, dy) {}
  explicit Matrix(const QTransform &t) : FTransform(t) {}

  Matrix *Clone() const { return new Matrix(FTransform); }
  Status GetElements(REAL *m) const;
  Status SetElements(REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy);
  REAL OffsetX() const { return REAL(FTransform.dx()); }
  REAL OffsetY() const { return REAL(FTransform.dy()); }
  Status Reset();
  Status Multiply(const Matrix *other, MatrixOrder order = MatrixOrderPrepend);
  Status Translate(REAL dx, REAL dy, MatrixOrder order = MatrixOrderPrepend);
  Status Scale(REAL sx, REAL sy, MatrixOrder order = MatrixOrderPrepend);
  // Degrees, clockwise on the screen (y grows downwards).
  Status Rotate(REAL angle, MatrixOrder order = MatrixOrderPrepend);
  Status RotateAt(REAL angle, const PointF &center, MatrixOrder order = MatrixOrderPrepend);
  Status Shear(REAL sx, REAL sy, MatrixOrder order = MatrixOrderPrepend);
  Status Invert();
  Status TransformPoints(PointF *points, INT count = 1) const;
  bool IsIdentity() const { return FTransform.isIdentity(); }
  bool IsInvertible() const { return FTransform.isInvertible(); }
  bool Equals(const Matrix *other) const { return other && other->FTransform == FTransform; }

  const QTransform &ToQt() const { return FTransform; }

 private:
  Status Combine(const QTransform &op, MatrixOrder order);
  QTransform FTransform;
};

// A font family of the system's collection. A missing family records FontFamilyNotFound.
class FontFamily : public GdiplusBase {
 public:
  FontFamily() { SetStatus(InvalidParameter); }
  explicit FontFamily(const QString &name, const void *fontCollection = nullptr);
  FontFamily *Clone() const { return new FontFamily(*this); }
  bool IsAvailable() const { return FValid; }
  const QString &GetFamilyName() const { return FName; }
  // A QFont of this family at the given pixel size and style.
  QFont MakeFont(REAL pixelSize, INT style) const;

 private:
  QString FName;
  bool FValid = false;
};

class StringFormat : public GdiplusBase {
 public:
  StringFormat(INT formatFlags = 0) : FFlags(formatFlags) {}
  StringFormat *Clone() const { return new StringFormat(*this); }
  // The typographic format lays text out without the extra padding of the default format.
  static const StringFormat *GenericTypographic();
  static const StringFormat *GenericDefault();
  Status SetFormatFlags(INT flags) {
    FFlags = flags;
    return Ok;
  }
  INT GetFormatFlags() const { return FFlags; }
  Status SetAlignment(StringAlignment a) {
    FAlign = a;
    return Ok;
  }
  StringAlignment GetAlignment() const { return FAlign; }
  Status SetLineAlignment(StringAlignment a) {
    FLineAlign = a;
    return Ok;
  }
  StringAlignment GetLineAlignment() const { return FLineAlign; }
  bool IsTypographic() const { return FTypographic; }

 private:
  INT FFlags = 0;
  StringAlignment FAlign = StringAlignmentNear;
  StringAlignment FLineAlign = StringAlignmentNear;
  bool FTypographic = false;
};

class Pen;

// A path kept as GDI+ keeps it: points with one type byte each (start, line, Bézier, close flag).
class GraphicsPath : public GdiplusBase {
 public:
  explicit GraphicsPath(FillMode fillMode = FillModeAlternate) : FFillMode(fillMode) {}
  // A path from points and types; an inconsistent type sequence leaves the path empty with InvalidParameter.
  GraphicsPath(const PointF *points, const BYTE *types, INT count, FillMode fillMode = FillModeAlternate);

  GraphicsPath *Clone() const { return new GraphicsPath(*this); }
  Status Reset();
  FillMode GetFillMode() const { return FFillMode; }
  Status SetFillMode(FillMode mode);
  Status StartFigure();
  Status CloseFigure();
  Status CloseAllFigures();

  Status AddLine(REAL x1, REAL y1, REAL x2, REAL y2);
  Status AddLine(const PointF &p1, const PointF &p2) { return AddLine(p1.X, p1.Y, p2.X, p2.Y); }
  Status AddLines(const PointF *points, INT count);
  Status AddBezier(const PointF &p1, const PointF &p2, const PointF &p3, const PointF &p4);
  Status AddBeziers(const PointF *points, INT count);
  // Angles in degrees, clockwise on the screen from the positive x axis, measured as true angles on the
  // ellipse.
  Status AddArc(REAL x, REAL y, REAL width, REAL height, REAL startAngle, REAL sweepAngle);
  Status AddArc(const RectF &r, REAL startAngle, REAL sweepAngle) {
    return AddArc(r.X, r.Y, r.Width, r.Height, startAngle, sweepAngle);
  }
  Status AddRectangle(const RectF &r);
  Status AddEllipse(REAL x, REAL y, REAL width, REAL height);
  Status AddEllipse(const RectF &r) { return AddEllipse(r.X, r.Y, r.Width, r.Height); }
  Status AddPolygon(const PointF *points, INT count);
  Status AddPath(const GraphicsPath *other, bool connect);
  // Glyph outlines of a text. The em size is in world units; the layout rectangle's origin is the top-left
  // corner of the first line; a width of 0 means no wrapping or horizontal alignment.
  Status AddString(const QString &text, INT length, const FontFamily *family, INT style, REAL emSize,
                   const RectF &layoutRect, const StringFormat *format);
  Status AddString(const QString &text, INT length, const FontFamily *family, INT style, REAL emSize,
                   const PointF &origin, const StringFormat *format) {
    return AddString(text, length, family, style, emSize, RectF(origin.X, origin.Y, 0, 0), format);
  }

  Status Transform(const Matrix *matrix);
  // Replaces curves by line segments.
  Status Flatten(const Matrix *matrix = nullptr, REAL flatness = 0.25f);
  // Replaces the path by the outline of its filled area under the winding rule.
  Status Outline(const Matrix *matrix = nullptr, REAL flatness = 0.25f);
  Status Widen(const Pen *pen, const Matrix *matrix = nullptr, REAL flatness = 0.25f);
  Status GetBounds(RectF *bounds, const Matrix *matrix = nullptr, const Pen *pen = nullptr) const;
  bool IsVisible(REAL x, REAL y) const;

  INT GetPointCount() const { return INT(FPoints.size()); }
  Status GetPathPoints(PointF *points, INT count) const;
  Status GetPathTypes(BYTE *types, INT count) const;
  Status GetLastPoint(PointF *point) const;
  const std::vector<PointF> &Points() const { return FPoints; }
  const std::vector<BYTE> &Types() const { return FTypes; }

  // The path for QPainter, with its fill rule.
  QPainterPath ToQt() const;

 private:
  // Appends a point of the given kind; a new figure begins with a start point.
  void AddPoint(const PointF &p, BYTE type);
  // First point of a new segment: a start point in a new figure, else a line from the last point.
  void BeginSegment(const PointF &p);
  void SetFromQt(const QPainterPath &path);

  std::vector<PointF> FPoints;
  std::vector<BYTE> FTypes;
  FillMode FFillMode;
  bool FNewFigure = true;
};

// The flat-API forms the drawing code calls directly; each records its failure on the path as well.
Status GdipResetPath(GraphicsPath *path);
Status GdipAddPathArc(GraphicsPath *path, REAL x, REAL y, REAL width, REAL height, REAL startAngle,
                      REAL sweepAngle);
Status GdipAddPathString(GraphicsPath *path, const QString &text, INT length, const FontFamily *family,
                         INT style, REAL emSize, const RectF *layoutRect, const StringFormat *format);
Status GdipWindingModeOutline(GraphicsPath *path, const Matrix *matrix, REAL flatness);
Status GdipGetPathWorldBounds(GraphicsPath *path, RectF *bounds, const Matrix *matrix, const Pen *pen);

}  // namespace Gdiplus
