// Geometry value types of the component library: points, sizes and rectangles with exclusive right and
// bottom edges, as the window system counts them.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <algorithm>

struct TPoint {
  int X = 0, Y = 0;
  TPoint() = default;
  TPoint(int x, int y) : X(x), Y(y) {}
  bool operator==(const TPoint &o) const = default;
  QPoint ToQt() const { return QPoint(X, Y); }
  static TPoint FromQt(const QPoint &p) { return TPoint(p.x(), p.y()); }
};

struct TSize {
  int cx = 0, cy = 0;
  TSize() = default;
  TSize(int w, int h) : cx(w), cy(h) {}
  bool operator==(const TSize &o) const = default;
};

// Right and Bottom lie one past the last pixel: the rectangle (0, 0, 10, 10) covers 10 x 10 pixels.
struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  TRect() = default;
  TRect(int l, int t, int r, int b) : Left(l), Top(t), Right(r), Bottom(b) {}
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  bool Contains(const TPoint &p) const { return p.X >= Left && p.X < Right && p.Y >= Top && p.Y < Bottom; }
  TPoint TopLeft() const { return TPoint(Left, Top); }
  TPoint BottomRight() const { return TPoint(Right, Bottom); }
  void Offset(int dx, int dy) {
    Left += dx;
    Right += dx;
    Top += dy;
    Bottom += dy;
  }
  void Inflate(int dx, int dy) {
    Left -= dx;
    Right += dx;
    Top -= dy;
    Bottom += dy;
  }
  TRect Intersect(const TRect &o) const {
    TRect r(std::max(Left, o.Left), std::max(Top, o.Top), std::min(Right, o.Right),
            std::min(Bottom, o.Bottom));
    return r.IsEmpty() ? TRect() : r;
  }
  bool operator==(const TRect &o) const = default;
  QRect ToQt() const { return QRect(Left, Top, Width(), Height()); }
  static TRect FromQt(const QRect &r) { return TRect(r.x(), r.y(), r.x() + r.width(), r.y() + r.height()); }
};

inline TRect Rect(int l, int t, int r, int b) {
  return TRect(l, t, r, b);
}
inline TRect Bounds(int l, int t, int w, int h) {
  return TRect(l, t, l + w, t + h);
}
inline TPoint Point(int x, int y) {
  return TPoint(x, y);
}
inline bool PtInRect(const TRect &r, const TPoint &p) {
  return r.Contains(p);
}
inline bool IsRectEmpty(const TRect &r) {
  return r.IsEmpty();
}
inline void InflateRect(TRect &r, int dx, int dy) {
  r.Inflate(dx, dy);
}
inline void OffsetRect(TRect &r, int dx, int dy) {
  r.Offset(dx, dy);
}
