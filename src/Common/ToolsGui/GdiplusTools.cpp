// GDI+ start-up with its shared string format, ARGB arithmetic and the anti-aliased glyphs.
#include "ToolsGui/GdiplusTools.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "ToolsGui/ColorTools.h"
#include "vcl/VclStartup.h"

namespace GdiplusTools {

namespace {

struct TGdiplusState {
  int Count = 0;
  std::uintptr_t Token = 0;
  Gdiplus::GdiplusStartupInput Input;
  Gdiplus::GdiplusStartupOutput Output;
  std::unique_ptr<Gdiplus::StringFormat> TypographicFormat;
};

TGdiplusState &State() {
  static TGdiplusState state;
  return state;
}

// The unit's own use of GDI+ spans the window layer's start-up and shut-down; the skin handler adds its
// own counted pair.
const bool kGdiplusStartup =
    (AddStartupStep(
         QStringLiteral("GdiplusTools"), [] { StartupGdiplus(); }, [] { ShutdownGdiplus(); }),
     true);

int TruncatePixel(float value) {
  return int(std::trunc(value - 0.5f));
}

}  // namespace

Gdiplus::Status StartupGdiplus() {
  TGdiplusState &s = State();
  if (s.Count > 0) {
    ++s.Count;
    return Gdiplus::Ok;
  }
  s.Input = Gdiplus::GdiplusStartupInput();
  s.Input.SuppressBackgroundThread = true;
  s.Input.SuppressExternalCodecs = false;
  const Gdiplus::Status status = Gdiplus::GdiplusStartup(&s.Token, &s.Input, &s.Output);
  if (status != Gdiplus::Ok) return status;
  s.Count = 1;
  std::unique_ptr<Gdiplus::StringFormat> format(Gdiplus::StringFormat::GenericTypographic()->Clone());
  format->SetFormatFlags(format->GetFormatFlags() | Gdiplus::StringFormatFlagsMeasureTrailingSpaces);
  s.TypographicFormat = std::move(format);
  return Gdiplus::Ok;
}

void ShutdownGdiplus() {
  TGdiplusState &s = State();
  if (s.Count <= 0) return;
  if (--s.Count > 0) return;
  s.TypographicFormat.reset();
  Gdiplus::GdiplusShutdown(s.Token);
  s.Token = 0;
}

int GetGdiplusStartupCount() {
  return State().Count;
}

const Gdiplus::StringFormat *GenericTypographicFormat() {
  return State().TypographicFormat.get();
}

Gdiplus::ARGB ColorToARGB(TColor color, uint8_t alpha) {
  const TColor rgb = ColorToRGB(color);
  return Gdiplus::Color::MakeARGB(alpha, uint8_t(rgb & 0xFF), uint8_t((rgb >> 8) & 0xFF),
                                  uint8_t((rgb >> 16) & 0xFF));
}

void SetARGBAlpha(Gdiplus::ARGB &argb, uint8_t alpha) {
  argb = (argb & 0x00FFFFFFu) | (Gdiplus::ARGB(alpha) << 24);
}

void LightenARGB(Gdiplus::ARGB &argb, uint8_t amount) {
  const Gdiplus::Color c(argb);
  auto up = [amount](uint8_t v) { return uint8_t(std::min(255, int(v) + amount)); };
  argb = Gdiplus::Color::MakeARGB(c.GetA(), up(c.GetR()), up(c.GetG()), up(c.GetB()));
}

void GreyARGB(Gdiplus::ARGB &argb) {
  const Gdiplus::Color c(argb);
  const auto grey = uint8_t(ColorTools::GetLuminance(c.GetR(), c.GetG(), c.GetB()));
  argb = Gdiplus::Color::MakeARGB(c.GetA(), grey, grey, grey);
}

Gdiplus::Rect RectToGdipRect(int left, int top, int right, int bottom) {
  return Gdiplus::Rect(left, top, right - left, bottom - top);
}

void DrawFocusFrame(TCanvas *canvas, const TRect &rect) {
  if (!canvas || !canvas->Handle()) return;
  Gdiplus::Graphics graphics(canvas->Handle());
  const Gdiplus::SmoothingMode previous = graphics.GetSmoothingMode();
  graphics.SetSmoothingMode(Gdiplus::SmoothingModeNone);
  Gdiplus::Rect frame = RectToGdipRect(rect.Left, rect.Top, rect.Right, rect.Bottom);
  frame.Width -= 1;
  frame.Height -= 1;
  Gdiplus::Pen pen(Gdiplus::Color(0xFF000000u), 1.0f);
  graphics.DrawRectangle(&pen, frame);
  const Gdiplus::REAL dots[2] = {1.0f, 1.0f};
  pen.SetDashPattern(dots, 2);
  pen.SetColor(Gdiplus::Color(0xFFFFFFFFu));
  graphics.DrawRectangle(&pen, frame);
  graphics.SetSmoothingMode(previous);
}

void DrawSmoothTriangleGlyph(TCanvas *canvas, const TRect &rect, int size, int direction, TColor color,
                             bool /*flag*/) {
  if (!canvas || !canvas->Handle() || direction < 0 || direction > 3) return;
  const float s = float(size);
  const bool vertical = direction == 0 || direction == 1;
  const float w = vertical ? s : 0.866f * s;
  const float h = vertical ? 0.866f * s : s;
  const float x0 = float(rect.Left) + (float(rect.Right - rect.Left) - w) * 0.5f;
  const float y0 = float(rect.Top) + (float(rect.Bottom - rect.Top) - h) * 0.5f;
  Gdiplus::PointF p[3];
  switch (direction) {
    case 0:
      p[0] = {x0, y0 + h}, p[1] = {x0 + w, y0 + h}, p[2] = {x0 + w / 2, y0};
      break;
    case 1:
      p[0] = {x0, y0}, p[1] = {x0 + w, y0}, p[2] = {x0 + w / 2, y0 + h};
      break;
    case 2:
      p[0] = {x0, y0 + h / 2}, p[1] = {x0 + w, y0}, p[2] = {x0 + w, y0 + h};
      break;
    default:
      p[0] = {x0 + w, y0 + h / 2}, p[1] = {x0, y0}, p[2] = {x0, y0 + h};
      break;
  }
  Gdiplus::GraphicsPath path;
  for (auto &point : p) point = Gdiplus::PointF(float(TruncatePixel(point.X)), float(TruncatePixel(point.Y)));
  path.AddLine(p[0], p[1]);
  path.AddLine(p[1], p[2]);
  path.CloseFigure();
  Gdiplus::Graphics graphics(canvas->Handle());
  graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
  Gdiplus::SolidBrush brush(Gdiplus::Color(ColorToARGB(color, 255)));
  graphics.FillPath(&brush, &path);
}

}  // namespace GdiplusTools
