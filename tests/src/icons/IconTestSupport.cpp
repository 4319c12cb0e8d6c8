#include "IconTestSupport.h"

#include <cstdlib>

using namespace ZeltIconFactory;

namespace icontest {

Gdiplus::GraphicsPath SquarePath(float x, float y, float side) {
  Gdiplus::GraphicsPath path;
  path.AddRectangle(Gdiplus::RectF(x, y, side, side));
  return path;
}

TZeltIcon *AddSquareIcon(TZeltIconLibrary &library, int32_t index, const QString &name, uint32_t argb) {
  TZeltIcon *icon = library.AddNew();
  icon->width = icon->height = 512;
  icon->index = index;
  icon->name = name;
  icon->style = TZeltIcon::isNone;
  icon->guid = QUuid::createUuid();
  TZeltIconElement *element = icon->AddElement();
  const Gdiplus::GraphicsPath square = SquarePath(0, 0, 512);
  element->SetPath(&square);
  element->filling->primaryColor.SetARGBNoSkin(argb);
  return icon;
}

QImage Render(TZeltIcon &icon, int size, bool frame, bool enabled, bool hot) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(Qt::white);
  {
    Gdiplus::Graphics graphics(&image);
    icon.RenderIcon(&graphics, 0, 0, float(size), float(size), frame, enabled, hot);
  }
  return image;
}

uint32_t Pixel(const QImage &image, int x, int y) {
  return image.pixel(x, y);
}

bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift = 0; shift < 32; shift += 8)
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
  return true;
}

}  // namespace icontest
