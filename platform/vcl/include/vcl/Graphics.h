// Colours, fonts, pens, brushes, the canvas with the window system's pixel rules, and bitmaps.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "vcl/Types.h"

// Colours are 0x00BBGGRR; 0xFF0000nn are system colours that ColorToRGB resolves.
using TColor = std::int32_t;
constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clOlive = 0x008080,
                 clNavy = 0x800000, clPurple = 0x800080, clTeal = 0x808000, clGray = 0x808080,
                 clSilver = 0xC0C0C0, clRed = 0x0000FF, clLime = 0x00FF00, clYellow = 0x00FFFF,
                 clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00, clWhite = 0xFFFFFF;
constexpr TColor clNone = 0x1FFFFFFF, clDefault = 0x20000000;
constexpr TColor clSystemColor = TColor(0xFF000000u);
constexpr TColor clScrollBar = clSystemColor | 0, clBackground = clSystemColor | 1,
                 clActiveCaption = clSystemColor | 2, clInactiveCaption = clSystemColor | 3,
                 clMenu = clSystemColor | 4, clWindow = clSystemColor | 5, clWindowFrame = clSystemColor | 6,
                 clMenuText = clSystemColor | 7, clWindowText = clSystemColor | 8,
                 clCaptionText = clSystemColor | 9, clActiveBorder = clSystemColor | 10,
                 clInactiveBorder = clSystemColor | 11, clAppWorkSpace = clSystemColor | 12,
                 clHighlight = clSystemColor | 13, clHighlightText = clSystemColor | 14,
                 clBtnFace = clSystemColor | 15, clBtnShadow = clSystemColor | 16,
                 clGrayText = clSystemColor | 17, clBtnText = clSystemColor | 18,
                 clInactiveCaptionText = clSystemColor | 19, clBtnHighlight = clSystemColor | 20,
                 cl3DDkShadow = clSystemColor | 21, cl3DLight = clSystemColor | 22,
                 clInfoText = clSystemColor | 23, clInfoBk = clSystemColor | 24,
                 clHotLight = clSystemColor | 26;

// The RGB value of a colour (system colours resolved to the classic scheme); clNone and clDefault stay.
TColor ColorToRGB(TColor color);
QColor ColorToQColor(TColor color);
TColor QColorToColor(const QColor &color);
inline TColor RGB(int r, int g, int b) {
  return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
}

enum TFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = int;
enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum TPenMode { pmCopy, pmNot, pmXor, pmNotXor };
enum TBrushStyle { bsSolid, bsClear };

// Base of font, pen and brush: OnChange runs after every change.
class TGraphicsObject {
 public:
  virtual ~TGraphicsObject() = default;
  std::function<void()> OnChange;

 protected:
  void Changed() {
    if (OnChange) OnChange();
  }
};

class TFont : public TGraphicsObject {
 public:
  TFont();
  void Assign(const TFont &source);
  const QString &Name() const { return FName; }
  void SetName(const QString &name);
  // Negative: the character height in pixels; positive: the cell height.
  int Height() const { return FHeight; }
  void SetHeight(int height);
  // Points at PixelsPerInch.
  int Size() const;
  void SetSize(int points);
  TColor Color() const { return FColor; }
  void SetColor(TColor color);
  TFontStyles Style() const { return FStyle; }
  void SetStyle(TFontStyles style);
  int PixelsPerInch() const { return FPixelsPerInch; }
  // The pixels per inch new fonts start with (the start-up sets the screen's).
  static void SetDefaultPixelsPerInch(int ppi);
  static int DefaultPixelsPerInchValue();
  void SetPixelsPerInch(int ppi) { FPixelsPerInch = ppi; }
  QFont ToQt() const;

 private:
  QString FName;
  int FHeight;
  TColor FColor;
  TFontStyles FStyle = 0;
  int FPixelsPerInch;
};

class TPen : public TGraphicsObject {
 public:
  void Assign(const TPen &source);
  TColor Color() const { return FColor; }
  void SetColor(TColor color);
  int Width() const { return FWidth; }
  void SetWidth(int width);
  TPenStyle Style() const { return FStyle; }
  void SetStyle(TPenStyle style);
  TPenMode Mode() const { return FMode; }
  void SetMode(TPenMode mode);

 private:
  TColor FColor = clBlack;
  int FWidth = 1;
  TPenStyle FStyle = psSolid;
  TPenMode FMode = pmCopy;
};

class TBrush : public TGraphicsObject {
 public:
  void Assign(const TBrush &source);
  TColor Color() const { return FColor; }
  void SetColor(TColor color);
  TBrushStyle Style() const { return FStyle; }
  void SetStyle(TBrushStyle style);

 private:
  TColor FColor = clWhite;
  TBrushStyle FStyle = bsSolid;
};

class TGraphic;

// The device context a canvas hands out: the painter it draws with.
using HDC = QPainter *;

// Drawing with the window system's rules: FillRect and Rectangle leave out the right and bottom edge, LineTo
// leaves out its end point, text is drawn with its cell's top-left at the given point. A canvas draws only
// while it has a painter (a bitmap's, or a control's during its paint); measuring text needs none.
class TCanvas {
 public:
  TCanvas();
  virtual ~TCanvas();
  TCanvas(const TCanvas &) = delete;
  TCanvas &operator=(const TCanvas &) = delete;

  TFont *Font() { return &FFont; }
  TPen *Pen() { return &FPen; }
  TBrush *Brush() { return &FBrush; }
  void SetFont(const TFont &font) { FFont.Assign(font); }
  // The painter with font, pen and brush applied. A canvas without a surface (a control's outside its
  // paint) hands out a scratch context: text measures there, drawings are not kept.
  HDC Handle();
  bool HandleAllocated() const { return FPainter != nullptr; }
  // Puts the canvas on a painter it does not own (a control's paint), or takes it off with null.
  void SetHandle(QPainter *painter);
  // The canvas that holds a device context, to read its text colour and background.
  static TCanvas *FromHandle(HDC dc);

  TPoint PenPos() const { return FPenPos; }
  void SetPenPos(const TPoint &p) { FPenPos = p; }
  // Moving the pen starts the dash pattern afresh.
  void MoveTo(int x, int y) {
    FPenPos = TPoint(x, y);
    FDashPhase = 0;
  }
  void LineTo(int x, int y);
  void Polyline(const std::vector<TPoint> &points);
  void Polygon(const std::vector<TPoint> &points);
  void FillRect(const TRect &r);
  void FrameRect(const TRect &r);
  // The focus rectangle: a dotted one-pixel frame in the text colour (the font's), every other pixel set.
  void DrawFocusRect(const TRect &r);
  void Rectangle(int left, int top, int right, int bottom);
  void Rectangle(const TRect &r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
  void Ellipse(int left, int top, int right, int bottom);
  void Ellipse(const TRect &r) { Ellipse(r.Left, r.Top, r.Right, r.Bottom); }
  TColor Pixel(int x, int y) const;
  void SetPixel(int x, int y, TColor color);

  void TextOut(int x, int y, const QString &text);
  void TextRect(const TRect &r, int x, int y, const QString &text);
  int TextWidth(const QString &text) const;
  int TextHeight(const QString &text) const;
  TSize TextExtent(const QString &text) const;

  void Draw(int x, int y, const TGraphic *graphic);
  void StretchDraw(const TRect &r, const TGraphic *graphic);
  void CopyRect(const TRect &dest, TCanvas *source, const TRect &sourceRect);

  // Clipping in canvas coordinates; the clip rectangle is the drawable area (the whole surface without clip).
  void IntersectClipRect(const TRect &r);
  void SelectClipRect(const TRect *r);
  TRect ClipRect();

  void Lock() { ++FLockCount; }
  void Unlock() {
    if (FLockCount > 0) --FLockCount;
  }
  int LockCount() const { return FLockCount; }
  // The image a bitmap canvas draws on, null for others.
  virtual QImage *Image() const { return nullptr; }

 protected:
  // Called before the canvas draws; a bitmap canvas opens its painter here.
  virtual void RequireHandle() {}
  void BeginOwnPainter(QPaintDevice *device);
  void EndOwnPainter();
  QPainter *Painter() const { return FPainter; }

 private:
  void ApplyPen(QPainter &p) const;
  void ApplyBrush(QPainter &p) const;
  // Plots the pixels of a one-pixel line from a to b without b, in the pen's dash pattern.
  void PlotLine(QPainter &p, const TPoint &a, const TPoint &b);
  QPainter *Prepared();

  TFont FFont;
  TPen FPen;
  TBrush FBrush;
  TPoint FPenPos;
  QPainter *FPainter = nullptr;
  QImage FScratch;  // before the painter: it must outlive the painter on it
  std::unique_ptr<QPainter> FOwnPainter;
  int FLockCount = 0;
  int FDashPhase = 0;
};

class TGraphic {
 public:
  virtual ~TGraphic() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual bool Empty() const { return Width() == 0 || Height() == 0; }
  // The picture as an image with alpha (transparent pixels have alpha 0).
  virtual QImage ToImage() const = 0;
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool value) { FTransparent = value; }
  bool LoadFromFile(const QString &fileName);
  bool SaveToFile(const QString &fileName) const;
  virtual bool LoadFromImage(const QImage &image) = 0;

 private:
  bool FTransparent = false;
};

enum TPixelFormat { pfDevice, pf24bit, pf32bit };

class TBitmap : public TGraphic {
 public:
  TBitmap();
  TBitmap(int width, int height);
  ~TBitmap() override;
  void Assign(const TBitmap &source);
  // The size in the canvas's coordinates; the picture holds that many times the device pixel ratio pixels.
  int Width() const override { return LogicalExtent(FImage.width()); }
  int Height() const override { return LogicalExtent(FImage.height()); }
  void SetWidth(int w) { SetSize(w, Height()); }
  void SetHeight(int h) { SetSize(Width(), h); }
  // Keeps the picture's top-left part; new pixels are white.
  void SetSize(int width, int height);
  // How many pixels of the picture make one of the canvas's (1 by default): a picture that a screen shows
  // at a higher density is painted at that density, with the canvas's coordinates unchanged. Keeps the
  // size and the picture (enlarged or reduced to the new density).
  qreal DevicePixelRatio() const { return FDevicePixelRatio; }
  void SetDevicePixelRatio(qreal ratio);
  TPixelFormat PixelFormat() const { return FPixelFormat; }
  void SetPixelFormat(TPixelFormat format);
  TCanvas *Canvas();
  // The transparent colour: the bottom-left pixel unless set.
  TColor TransparentColor() const;
  void SetTransparentColor(TColor color) { FTransparentColor = color; }
  const QImage &Image() const { return FImage; }
  QImage ToImage() const override;
  bool LoadFromImage(const QImage &image) override;

 private:
  class TBitmapCanvas;
  int LogicalExtent(int pixels) const;
  QImage FImage;
  qreal FDevicePixelRatio = 1;
  TPixelFormat FPixelFormat = pfDevice;
  TColor FTransparentColor = clDefault;
  std::unique_ptr<TBitmapCanvas> FCanvas;
};

// The picture with every pixel of the colour made fully transparent.
QImage MaskColor(const QImage &image, TColor color);

// A PNG picture with its alpha channel.
class TPngImage : public TGraphic {
 public:
  int Width() const override { return FImage.width(); }
  int Height() const override { return FImage.height(); }
  QImage ToImage() const override { return FImage; }
  bool LoadFromImage(const QImage &image) override;

 private:
  QImage FImage;
};

// Copies a block from the device context of a bitmap's canvas to another device context, replacing what
// is there (the window system's SRCCOPY). False when the source holds no picture.
constexpr unsigned SRCCOPY = 0x00CC0020;
bool BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
            unsigned rop = SRCCOPY);

// DrawText: the flags and the text layout of the window system, on a canvas's device context.
constexpr unsigned DT_TOP = 0x0, DT_LEFT = 0x0, DT_CENTER = 0x1, DT_RIGHT = 0x2, DT_VCENTER = 0x4,
                   DT_BOTTOM = 0x8, DT_WORDBREAK = 0x10, DT_SINGLELINE = 0x20, DT_EXPANDTABS = 0x40,
                   DT_NOCLIP = 0x100, DT_CALCRECT = 0x400, DT_NOPREFIX = 0x800, DT_PATH_ELLIPSIS = 0x4000,
                   DT_END_ELLIPSIS = 0x8000, DT_RTLREADING = 0x20000, DT_WORD_ELLIPSIS = 0x40000;
// Draws (or with DT_CALCRECT measures, widening or narrowing rect) the text; returns the text's height.
// A '&' marks the next character as a shortcut (underlined) unless DT_NOPREFIX; "&&" is one '&'.
int DrawTextW(HDC dc, const QString &text, int count, TRect *rect, unsigned format);

// A 3-D frame of the given width inside the rectangle: top and left lines in one colour, bottom and right in
// the other; the rectangle comes back shrunk by the width.
void Frame3D(TCanvas *canvas, TRect &rect, TColor topColor, TColor bottomColor, int width);
// The same on a canvas whose painter may not exist (measuring only then).
int DrawCanvasTextW(TCanvas &canvas, const QString &text, TRect *rect, unsigned format);
// A path shortened with "..." in its middle so that it fits the width in the font.
QString MinimizeName(const QString &fileName, const QFont &font, int maxWidth);
