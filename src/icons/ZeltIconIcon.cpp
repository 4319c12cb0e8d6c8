// The icon elements and icons.
#include "icons/ZeltIconFactory.h"

#include <algorithm>

#include "Tools/StreamTools.h"
#include "ToolsGui/ColorTools.h"
#include "ToolsGui/GdiplusTools.h"

#include "icons/ZeltIconFactoryShared.h"

namespace ZeltIconFactory {

using namespace Gdiplus;
using GdiplusTools::ARGB;
using namespace Shared;

// ---- Element ----

TZeltIconElement::TZeltIconElement(TZeltIcon *ownerIcon)
    : filling(new TZeltIconFilling(nullptr)), icon(ownerIcon) {}

TZeltIconElement::~TZeltIconElement() {
  filling.reset();
  path.reset();
}

void TZeltIconElement::SetPath(const GraphicsPath *source) {
  path.reset(source ? source->Clone() : nullptr);
}

void TZeltIconElement::Load(TNamedValueReader &reader) {
  ReadGroup(reader, "filling", [&] { filling->Load(reader); });
  ReadGroup(reader, "path", [&] { path = ReadPathNodes(reader); });
}

void TZeltIconElement::Save(TNamedValueWriter &writer) {
  WriteGroup(writer, "filling", filling->FieldCount(), [&] { filling->Save(writer); });
  // An element without a path is stored as an empty one.
  WriteGroup(writer, "path", 3, [&] { WritePathNodes(writer, path.get()); });
}

// ---- Icon ----

TZeltIcon::TZeltIcon(TZeltIconLibrary *ownerLibrary) : library(ownerLibrary) {}

TZeltIconElement *TZeltIcon::AddElement() {
  auto *element = new TZeltIconElement(this);
  elements.Add(element);
  return element;
}

void TZeltIcon::BuildFramePath(GraphicsPath *path, float x, float y, float w, float h, float rx,
                               float ry) const {
  if (!path) return;
  const float d = 2 * rx, e = 2 * ry;
  switch (style) {
    case isRounded:
      GdipAddPathArc(path, x, y, d, e, 180, 90);
      GdipAddPathArc(path, x + w - d, y, d, e, 270, 90);
      GdipAddPathArc(path, x + w - d, y + h - e, d, e, 0, 90);
      GdipAddPathArc(path, x, y + h - e, d, e, 90, 90);
      path->CloseFigure();
      break;
    case isTagLeft:
    case isTagRight:
    case isTagUp:
    case isTagDown: {
      GdipAddPathArc(path, x + d, y, d, e, 200, 70);
      GdipAddPathArc(path, x + w - d, y, d, e, 270, 90);
      GdipAddPathArc(path, x + w - d, y + h - e, d, e, 0, 90);
      GdipAddPathArc(path, x + d, y + h - e, d, e, 90, 70);
      GdipAddPathArc(path, x, y + (h - e) * 0.5f, d, e, 160, 40);
      path->CloseFigure();
      if (style == isTagLeft) break;
      const float angle = style == isTagRight ? 180.0f : style == isTagUp ? 90.0f : -90.0f;
      const Matrix turn = RotationAbout(angle, TFloat2D(x + w * 0.5f, y + h * 0.5f));
      path->Transform(&turn);
      break;
    }
    default:
      break;
  }
}

void TZeltIcon::RenderIcon(Graphics *graphics, float x, float y, float w, float h, bool frame, bool enabled,
                           bool hot) {
  // The drawing space must not be empty: it is the divisor of the scale below.
  if (!graphics || width < 1 || height < 1 || w <= 0 || h <= 0) return;
  graphics->SetSmoothingMode(SmoothingModeAntiAlias);
  graphics->SetPixelOffsetMode(PixelOffsetModeHalf);
  const bool withFrame = frame && style != isNone;
  if (withFrame) {
    DrawIconFrame(graphics, x, y, w, h, enabled, hot);
    x += 1;
    y += 1;
    w -= 2;
    h -= 2;
  }
  const float margin = withFrame ? 1.0f / 15.0f : 0.0f;
  const float scale = 1 - 2 * margin;
  Matrix matrix;
  matrix.Scale(scale * w / float(width), scale * h / float(height), MatrixOrderPrepend);
  matrix.Translate(x + margin * w, y + margin * h, MatrixOrderAppend);
  for (int32_t i = 0; i < ElementCount(); ++i) {
    TZeltIconElement *element = Element(i);
    if (!element->path) continue;
    std::unique_ptr<GraphicsPath> copy(element->path->Clone());
    copy->Transform(&matrix);
    element->filling->FillPath(graphics, copy.get(), &matrix, enabled, hot);
  }
}

void TZeltIcon::Draw(Graphics *graphics, const TBounds &rect, bool frame, bool enabled, bool hot) {
  RenderIcon(graphics, float(rect.GetLeft()), float(rect.GetTop()), float(rect.GetWidth()),
             float(rect.GetHeight()), frame, enabled, hot);
}

void TZeltIcon::Draw(TCanvas *canvas, float x, float y, float w, float h, bool frame, bool enabled,
                     bool hot) {
  if (!canvas || !canvas->Handle()) return;
  Graphics graphics(canvas->Handle());
  RenderIcon(&graphics, x, y, w, h, frame, enabled, hot);
}

void TZeltIcon::Draw(TCanvas *canvas, const TBounds &rect, bool frame, bool enabled, bool hot) {
  if (!canvas || !canvas->Handle()) return;
  Graphics graphics(canvas->Handle());
  Draw(&graphics, rect, frame, enabled, hot);
}

void TZeltIcon::DrawIconFrame(Graphics *graphics, float x, float y, float w, float h, bool enabled,
                              bool hot) {
  if (!graphics) return;
  const auto shade = [&](TColor color) {
    ARGB argb = GdiplusTools::ColorToARGB(color, 255);
    if (!enabled)
      GdiplusTools::GreyARGB(argb);
    else if (hot)
      GdiplusTools::LightenARGB(argb, 30);
    return Gdiplus::Color(argb);
  };
  const float rx = w / 12, ry = h / 12;
  GraphicsPath framePath(FillModeAlternate);
  BuildFramePath(&framePath, x, y, w, h, rx, ry);
  LinearGradientBrush edge(RectF(x, y, w, h), shade(clQVToolShadowLite), shade(clQVToolShadowDark), 45,
                           false);
  edge.SetWrapMode(WrapModeTile);
  graphics->FillPath(&edge, &framePath);

  x += 1, y += 1, w -= 2, h -= 2;
  framePath.Reset();
  BuildFramePath(&framePath, x, y, w, h, rx, ry);
  edge.SetLinearColors(shade(clQVToolBorderLite), shade(clQVToolBorderDark));
  graphics->FillPath(&edge, &framePath);

  x += 1, y += 1, w -= 2, h -= 2;
  framePath.Reset();
  BuildFramePath(&framePath, x, y, w, h, rx, ry);
  GraphicsPath light(FillModeAlternate);
  light.AddEllipse(x - 2.0f / 3.0f * w, y - 2.0f / 3.0f * h, 3 * w, 3 * h);
  PathGradientBrush face(&light);
  face.SetCenterColor(shade(clQVToolButtonLite));
  Gdiplus::Color surround = shade(clQVToolButtonDark);
  INT count = 1;
  face.SetSurroundColors(&surround, &count);
  graphics->FillPath(&face, &framePath);
}

namespace {

bool IsBitmapSize(int32_t width, int32_t height) {
  return width >= 1 && width <= 512 && height >= 1 && height <= 512;
}

void FillBitmap(TBitmap &bitmap, TColor background) {
  TCanvas *canvas = bitmap.Canvas();
  canvas->Brush()->SetColor(background);
  canvas->Brush()->SetStyle(bsSolid);
  canvas->FillRect(TRect(0, 0, bitmap.Width(), bitmap.Height()));
}

}  // namespace

TBitmap *CreateSolidBitmap(int32_t w, int32_t h, TColor colour) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(pf24bit);
  bitmap->SetSize(std::max(0, w), std::max(0, h));
  FillBitmap(*bitmap, colour);
  return bitmap.release();
}

TBitmap *TZeltIcon::CreateIconBitmap(int32_t w, int32_t h, TColor background) {
  if (!IsBitmapSize(w, h)) return nullptr;
  TBitmap *bitmap = CreateSolidBitmap(w, h, background);
  Draw(bitmap->Canvas(), 0, 0, float(w), float(h), true, true, false);
  return bitmap;
}

bool TZeltIcon::RenderToBitmap(TBitmap *bitmap, int32_t w, int32_t h, TColor background, bool frame,
                               int32_t margin) {
  if (!bitmap || !IsBitmapSize(w, h)) return false;
  bitmap->SetSize(w, h);
  FillBitmap(*bitmap, background);
  Draw(bitmap->Canvas(), float(margin), float(margin), float(w - 2 * margin), float(h - 2 * margin), frame,
       true, false);
  return true;
}

void TZeltIcon::Load(TNamedValueReader &reader) {
  guid = reader.GetGuid("guid", guid);
  width = reader.GetInt32("width", width);
  height = reader.GetInt32("height", height);
  index = reader.GetInt32("index", index);
  name = reader.GetString("name", name);
  style = ReadByteEnum(reader, "style", style);
  ReadGroup(reader, "elements", [&] { ReadChildGroups(reader, [&] { AddElement()->Load(reader); }); });
}

bool TZeltIcon::AssignFromProject(const TZeltIconGraphic *graphic) {
  if (!graphic) return false;
  guid = graphic->guid;
  height = int32_t(graphic->height);
  width = int32_t(graphic->width);
  index = graphic->index;
  name = graphic->name;
  style = graphic->style;
  elements.Clear();
  for (int32_t i = 0; i < graphic->ItemCount(); ++i) {
    const TZeltIconAssembly *item = graphic->Item(i);
    if (!item || !item->visible) continue;
    GraphicsPath outline(FillModeAlternate);
    item->BuildPath(&outline, true);
    TZeltIconElement *element = AddElement();
    element->SetFilling(item->GetFilling());
    element->SetPath(&outline);
  }
  return true;
}

void TZeltIcon::Save(TNamedValueWriter &writer) {
  writer.PutGuid("guid", guid);
  writer.PutInt32("width", width);
  writer.PutInt32("height", height);
  writer.PutInt32("index", index);
  writer.PutString("name", name);
  WriteByteEnum(writer, "style", style);
  WriteGroup(writer, "elements", ElementCount(), [&] {
    for (int32_t i = 0; i < ElementCount(); ++i)
      WriteGroup(writer, "element", Element(i)->FieldCount(), [&] { Element(i)->Save(writer); });
  });
}

}  // namespace ZeltIconFactory
