// Brushes, pens, fonts and the Graphics surface of the GDI+ layer, drawn with QPainter on an image or a
// painter that a canvas holds.
#pragma once

#include <QBrush>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <memory>
#include <optional>
#include <vector>

#include "gdiplus/GdiPlusPath.h"

namespace Gdiplus {

enum BrushType {
  BrushTypeSolidColor = 0,
  BrushTypeHatchFill,
  BrushTypeTextureFill,
  BrushTypePathGradient,
  BrushTypeLinearGradient
};

class Brush : public GdiplusBase {
 public:
  virtual ~Brush() = default;
  virtual Brush *Clone() const = 0;
  virtual BrushType GetType() const = 0;
  // The Qt brush for filling in world coordinates.
  virtual QBrush ToQt() const = 0;
  // The area outside which the brush paints nothing (path gradients), empty when unlimited.
  virtual std::optional<QPainterPath> PaintArea() const { return std::nullopt; }
};

class SolidBrush : public Brush {
 public:
  explicit SolidBrush(const Color &color) : FColor(color) {}
  Brush *Clone() const override { return new SolidBrush(*this); }
  BrushType GetType() const override { return BrushTypeSolidColor; }
  Status GetColor(Color *color) const;
  Status SetColor(const Color &color) {
    FColor = color;
    return Ok;
  }
  QBrush ToQt() const override { return QBrush(FColor.ToQt()); }

 private:
  Color FColor;
};

class LinearGradientBrush : public Brush {
 public:
  LinearGradientBrush(const PointF &p1, const PointF &p2, const Color &c1, const Color &c2);
  LinearGradientBrush(const RectF &rect, const Color &c1, const Color &c2, LinearGradientMode mode);
  // The angle in degrees, clockwise; the start colour lies on the corner that comes first along the gradient.
  LinearGradientBrush(const RectF &rect, const Color &c1, const Color &c2, REAL angle,
                      bool isAngleScalable = false);
  Brush *Clone() const override { return new LinearGradientBrush(*this); }
  BrushType GetType() const override { return BrushTypeLinearGradient; }
  Status SetLinearColors(const Color &c1, const Color &c2);
  Status GetLinearColors(Color *colors) const;
  Status GetRectangle(RectF *rect) const;
  Status SetWrapMode(WrapMode mode);
  WrapMode GetWrapMode() const { return FWrap; }
  QBrush ToQt() const override;

 private:
  void SetupFromAngle(double degrees, bool scalable);
  RectF FRect;
  PointF FStart, FEnd;
  Color FColors[2];
  WrapMode FWrap = WrapModeTile;
};

class PathGradientBrush : public Brush {
 public:
  explicit PathGradientBrush(const GraphicsPath *path);
  PathGradientBrush(const PointF *points, INT count);
  Brush *Clone() const override { return new PathGradientBrush(*this); }
  BrushType GetType() const override { return BrushTypePathGradient; }
  Status SetCenterColor(const Color &color);
  Status GetCenterColor(Color *color) const;
  // One colour per boundary point; a single colour stands for all of them.
  Status SetSurroundColors(const Color *colors, INT *count);
  Status GetSurroundColors(Color *colors, INT *count) const;
  INT GetSurroundColorCount() const { return INT(FSurround.size()); }
  Status SetCenterPoint(const PointF &point);
  Status GetCenterPoint(PointF *point) const;
  INT GetPointCount() const { return FPath.GetPointCount(); }
  QBrush ToQt() const override;
  std::optional<QPainterPath> PaintArea() const override { return FPath.ToQt(); }

 private:
  void Init();
  GraphicsPath FPath;
  Color FCenter{0xFFFFFFFFu};
  std::vector<Color> FSurround{Color(0xFFFFFFFFu)};
  PointF FCenterPoint;
};

class Pen : public GdiplusBase {
 public:
  explicit Pen(const Color &color, REAL width = 1.0f) : FColor(color), FWidth(width) {}
  Pen(const Brush *brush, REAL width = 1.0f);
  Pen(const Pen &other);
  Pen &operator=(const Pen &other);
  Pen *Clone() const { return new Pen(*this); }
  Status SetColor(const Color &color);
  Status GetColor(Color *color) const;
  Status SetWidth(REAL width);
  REAL GetWidth() const { return FWidth; }
  Status SetDashStyle(DashStyle style);
  DashStyle GetDashStyle() const { return FDashStyle; }
  // Dash and gap lengths in multiples of the pen width; every entry must be above 0.
  Status SetDashPattern(const REAL *pattern, INT count);
  INT GetDashPatternCount() const { return INT(FDashes.size()); }
  Status GetDashPattern(REAL *pattern, INT count) const;
  Status SetDashOffset(REAL offset) {
    FDashOffset = offset;
    return Ok;
  }
  Status SetLineJoin(LineJoin join) {
    FJoin = join;
    return Ok;
  }
  Status SetLineCap(LineCap startCap, LineCap endCap, int dashCap);
  QPen ToQt() const;

 private:
  Color FColor;
  REAL FWidth;
  std::unique_ptr<Brush> FBrush;
  DashStyle FDashStyle = DashStyleSolid;
  std::vector<REAL> FDashes;
  REAL FDashOffset = 0;
  LineJoin FJoin = LineJoinMiter;
  LineCap FCap = LineCapFlat;
};

class Font : public GdiplusBase {
 public:
  Font(const FontFamily *family, REAL emSize, INT style = FontStyleRegular, Unit unit = UnitPoint);
  // The em size in pixels (a point is 96/72 pixels).
  REAL GetPixelSize() const { return FPixelSize; }
  INT GetStyle() const { return FStyle; }
  const FontFamily *GetFamily() const { return &FFamily; }
  bool IsAvailable() const { return FFamily.IsAvailable() && FPixelSize > 0; }

 private:
  FontFamily FFamily;
  REAL FPixelSize;
  INT FStyle;
};

// One drawing surface. On an image the graphics owns its painter; on a painter (a canvas's device context)
// it changes that painter only inside each call and leaves it as it found it.
class Graphics : public GdiplusBase {
 public:
  explicit Graphics(QImage *image);
  explicit Graphics(QPainter *hdc);
  ~Graphics();
  Graphics(const Graphics &) = delete;
  Graphics &operator=(const Graphics &) = delete;
  static Graphics *FromImage(QImage *image) { return new Graphics(image); }
  static Graphics *FromHDC(QPainter *hdc) { return new Graphics(hdc); }

  Status SetSmoothingMode(SmoothingMode mode);
  SmoothingMode GetSmoothingMode() const { return FSmoothing; }
  Status SetPixelOffsetMode(PixelOffsetMode mode);
  PixelOffsetMode GetPixelOffsetMode() const { return FPixelOffset; }
  Status SetTextRenderingHint(TextRenderingHint hint);
  TextRenderingHint GetTextRenderingHint() const { return FTextHint; }
  Status SetPageUnit(Unit unit);
  Unit GetPageUnit() const { return FPageUnit; }

  Status SetTransform(const Matrix *matrix);
  Status GetTransform(Matrix *matrix) const;
  Status ResetTransform();
  Status MultiplyTransform(const Matrix *matrix, MatrixOrder order = MatrixOrderPrepend);
  Status TranslateTransform(REAL dx, REAL dy, MatrixOrder order = MatrixOrderPrepend);
  Status ScaleTransform(REAL sx, REAL sy, MatrixOrder order = MatrixOrderPrepend);
  Status RotateTransform(REAL angle, MatrixOrder order = MatrixOrderPrepend);

  Status SetClip(const RectF &rect);
  Status SetClip(const GraphicsPath *path);
  Status ResetClip();

  Status Clear(const Color &color);
  Status FillPath(const Brush *brush, const GraphicsPath *path);
  Status DrawPath(const Pen *pen, const GraphicsPath *path);
  Status FillRectangle(const Brush *brush, const RectF &rect);
  Status FillRectangle(const Brush *brush, REAL x, REAL y, REAL w, REAL h) {
    return FillRectangle(brush, RectF(x, y, w, h));
  }
  Status DrawRectangle(const Pen *pen, const RectF &rect);
  Status DrawRectangle(const Pen *pen, REAL x, REAL y, REAL w, REAL h) {
    return DrawRectangle(pen, RectF(x, y, w, h));
  }
  Status FillEllipse(const Brush *brush, const RectF &rect);
  Status DrawEllipse(const Pen *pen, const RectF &rect);
  Status FillPolygon(const Brush *brush, const PointF *points, INT count, FillMode mode = FillModeAlternate);
  Status DrawPolygon(const Pen *pen, const PointF *points, INT count);
  Status DrawLine(const Pen *pen, REAL x1, REAL y1, REAL x2, REAL y2);
  Status DrawLines(const Pen *pen, const PointF *points, INT count);
  Status DrawArc(const Pen *pen, const RectF &rect, REAL startAngle, REAL sweepAngle);
  Status DrawString(const QString &text, INT length, const Font *font, const RectF &layoutRect,
                    const StringFormat *format, const Brush *brush);
  Status DrawString(const QString &text, INT length, const Font *font, const PointF &origin,
                    const Brush *brush) {
    return DrawString(text, length, font, RectF(origin.X, origin.Y, 0, 0), nullptr, brush);
  }
  // The layout box of a text: width of its longest line, height of its lines.
  Status MeasureString(const QString &text, INT length, const Font *font, const RectF &layoutRect,
                       const StringFormat *format, RectF *boundingBox) const;

 private:
  template <class Draw>
  Status Paint(Draw &&draw);
  Status FillWith(const Brush *brush, const QPainterPath &path);
  QTransform DeviceTransform() const;
  bool IsSmoothing() const;

  std::unique_ptr<QPainter> FOwnPainter;
  QPainter *FPainter = nullptr;
  QTransform FBase;
  QTransform FWorld;
  std::optional<QPainterPath> FClip;
  SmoothingMode FSmoothing = SmoothingModeDefault;
  PixelOffsetMode FPixelOffset = PixelOffsetModeDefault;
  TextRenderingHint FTextHint = TextRenderingHintSystemDefault;
  Unit FPageUnit = UnitDisplay;
};

// Start and shut-down of the layer. Nothing needs to be started for drawing; the token pairs the calls.
struct GdiplusStartupInput {
  UINT GdiplusVersion = 1;
  void *DebugEventCallback = nullptr;
  bool SuppressBackgroundThread = false;
  bool SuppressExternalCodecs = false;
};
struct GdiplusStartupOutput {
  void *NotificationHook = nullptr;
  void *NotificationUnhook = nullptr;
};
Status GdiplusStartup(std::uintptr_t *token, const GdiplusStartupInput *input, GdiplusStartupOutput *output);
void GdiplusShutdown(std::uintptr_t token);

}  // namespace Gdiplus
