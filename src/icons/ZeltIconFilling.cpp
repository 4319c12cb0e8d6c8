// The icon colours, path data and fillings.
#include "icons/ZeltIconFactory.h"

#include <algorithm>
#include <cmath>

#include "ToolsGui/ColorTools.h"
#include "ToolsGui/GdiplusTools.h"

#include "icons/ZeltIconFactoryShared.h"

namespace ZeltIconFactory {

using namespace Gdiplus;
using GdiplusTools::ARGB;
using namespace Shared;

namespace {

// The skin colours a new filling starts from.
const QUuid DarkBlueGuid("{9CE0986B-6466-4EAE-9990-886B13E61A3C}");
const QUuid HotLightGuid("{A0D62CBA-A538-4980-B297-E5DEB5E5BC9F}");

}  // namespace

// ---- Colour and path data ----

uint32_t TZeltIconColor::GetARGB() const {
  return (uint32_t(alpha) << 24) | (uint32_t(GetRed()) << 16) | (uint32_t(GetGreen()) << 8) | GetBlue();
}

Gdiplus::Color TZeltIconColor::GetGreyGdiColor() const {
  const uint32_t grey = Luminance();
  return Gdiplus::Color((uint32_t(alpha) << 24) | (grey << 16) | (grey << 8) | grey);
}

TColor TZeltIconColor::GetGrey() const {
  const uint8_t grey = Luminance();
  return RGB(grey, grey, grey);
}

QByteArray TZeltIconColor::GetHtmlColor() const {
  return "#" + GenericTools::ByteToHexA(GetRed()) + GenericTools::ByteToHexA(GetGreen()) +
         GenericTools::ByteToHexA(GetBlue());
}

void TZeltIconColor::SetARGB(uint32_t argb) {
  alpha = uint8_t(argb >> 24);
  color = RGB(uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb));
}

void TZeltIconColor::SetARGBNoSkin(uint32_t argb) {
  SetARGB(argb);
  skinColor = nullptr;
}

uint8_t TZeltIconColor::Luminance() const {
  return uint8_t(ColorTools::GetLuminance(GetRed(), GetGreen(), GetBlue()));
}

void TZeltIconColor::Assign(const TZeltIconColor *source) {
  if (!source) return;
  alpha = source->alpha;
  color = source->GetColor();
  skinColor = source->skinColor;
}

void TZeltIconPathData::PointsFromFloats() {
  points.clear();
  if (count < 1 || floatPoints.empty()) return;
  const size_t n = std::min(size_t(count), floatPoints.size());
  for (size_t i = 0; i < n; ++i) points.emplace_back(floatPoints[i].x, floatPoints[i].y);
}

void TZeltIconPathData::FloatsFromPoints() {
  floatPoints.clear();
  if (count < 1 || points.empty()) return;
  const size_t n = std::min(size_t(count), points.size());
  for (size_t i = 0; i < n; ++i) floatPoints.emplace_back(points[i].X, points[i].Y);
}

// ---- Filling ----

TZeltIconFilling::TZeltIconFilling(TZeltIconItem *ownerItem)
    : figure(new TZeltIconFigure(ownerItem)),
      gradientEllipse(new TZeltIconEllipse(figure.get())),
      gradientRect(new TZeltIconRect(figure.get())),
      owner(ownerItem) {
  gradientColor.skinColor = FindSkinColor(HotLightGuid);
  primaryColor.skinColor = FindSkinColor(DarkBlueGuid);
  // The gradients span the canvas of the owner's document; without one (every filling of the running
  // program) they are empty.
  const TZeltIconGraphic *graphic = owner ? owner->GetGraphic() : nullptr;
  for (TZeltIconBounds *shape : {static_cast<TZeltIconBounds *>(gradientRect.get()),
                                 static_cast<TZeltIconBounds *>(gradientEllipse.get())}) {
    shape->BeginUpdate();
    shape->SetX1(0);
    shape->SetY1(0);
    shape->SetX2(graphic ? graphic->width : 0);
    shape->SetY2(graphic ? graphic->height : 0);
    shape->EndUpdate();
  }
}

TZeltIconFilling::~TZeltIconFilling() {
  gradientEllipse.reset();
  gradientRect.reset();
  figure.reset();
}

void TZeltIconFilling::SetLinearAngle(float degrees) {
  degrees = std::fmod(degrees, 360.0f);
  if (degrees < 0) degrees += 360.0f;
  if (degrees >= 360.0f) degrees = 0;
  linearAngle = degrees;
}

void TZeltIconFilling::Assign(const TZeltIconFilling *source) {
  if (!source) return;
  primaryColor.Assign(&source->primaryColor);
  gradientColor.Assign(&source->gradientColor);
  gradientEllipse->Assign(*source->gradientEllipse);
  gradientRect->Assign(*source->gradientRect);
  linearAngle = source->linearAngle;
  style = source->style;
}

Gdiplus::Color TZeltIconFilling::PrepareColor(const TZeltIconColor &color, bool enabled, bool hot) {
  ARGB argb;
  if (enabled) {
    argb = color.GetGdiColor().GetValue();
    if (hot) GdiplusTools::LightenARGB(argb, 30);
  } else {
    argb = color.GetGreyGdiColor().GetValue();
    GdiplusTools::SetARGBAlpha(argb, 160);
  }
  return Gdiplus::Color(argb);
}

void TZeltIconFilling::FillPath(Graphics *graphics, const GraphicsPath *path, const Matrix *matrix,
                                bool enabled, bool hot) {
  if (!graphics || !path) return;
  const Gdiplus::Color primary = PrepareColor(primaryColor, enabled, hot);
  switch (style) {
    case fsSolid: {
      SolidBrush brush(primary);
      graphics->FillPath(&brush, path);
      break;
    }
    case fsLinear: {
      const RectF bounds = gradientRect->GetBoundsRect();
      PointF corners[2] = {PointF(bounds.X, bounds.Y), PointF(bounds.GetRight(), bounds.GetBottom())};
      if (matrix) matrix->TransformPoints(corners, 2);
      const RectF rect(corners[0].X, corners[0].Y, corners[1].X - corners[0].X, corners[1].Y - corners[0].Y);
      LinearGradientBrush brush(rect, primary, PrepareColor(gradientColor, enabled, hot), linearAngle, false);
      brush.SetWrapMode(WrapModeTile);
      graphics->FillPath(&brush, path);
      break;
    }
    case fsPath: {
      GraphicsPath ellipse(FillModeAlternate);
      ellipse.AddEllipse(gradientEllipse->GetBoundsRect());
      if (matrix) ellipse.Transform(matrix);
      PathGradientBrush brush(&ellipse);
      brush.SetCenterColor(primary);
      Gdiplus::Color surround = PrepareColor(gradientColor, enabled, hot);
      INT count = 1;
      brush.SetSurroundColors(&surround, &count);
      graphics->FillPath(&brush, path);
      break;
    }
    default:
      break;
  }
}

void TZeltIconFilling::Load(TNamedValueReader &reader) {
  primaryColor.SetARGB(reader.GetUInt32("primary_argb", primaryColor.GetARGB()));
  primaryColor.skinColor = FindSkinColor(reader.GetGuid("primary_skin", QUuid()));
  gradientColor.SetARGB(reader.GetUInt32("gradient_argb", gradientColor.GetARGB()));
  gradientColor.skinColor = FindSkinColor(reader.GetGuid("gradient_skin", QUuid()));
  style = ReadByteEnum(reader, "style", style);
  linearAngle = reader.GetFloat("linear_angle", linearAngle);
  ReadGroup(reader, "gradient_rect", [&] { gradientRect->Load(reader); });
  ReadGroup(reader, "gradient_ellipse", [&] { gradientEllipse->Load(reader); });
}

bool TZeltIconFilling::Offset(float dx, float dy) {
  if (dx == 0 && dy == 0) return false;
  gradientEllipse->Offset(dx, dy);
  gradientRect->Offset(dx, dy);
  return true;
}

void TZeltIconFilling::Save(TNamedValueWriter &writer) {
  const auto skinGuid = [](const TZeltIconColor &c) { return c.skinColor ? c.skinColor->Guid : QUuid(); };
  writer.PutUInt32("primary_argb", primaryColor.GetARGB());
  writer.PutGuid("primary_skin", skinGuid(primaryColor));
  writer.PutUInt32("gradient_argb", gradientColor.GetARGB());
  writer.PutGuid("gradient_skin", skinGuid(gradientColor));
  WriteByteEnum(writer, "style", style);
  writer.PutFloat("linear_angle", linearAngle);
  WriteGroup(writer, "gradient_rect", gradientRect->FieldCount(), [&] { gradientRect->Save(writer); });
  WriteGroup(writer, "gradient_ellipse", gradientEllipse->FieldCount(),
             [&] { gradientEllipse->Save(writer); });
}

bool TZeltIconFilling::Scale(float sx, float sy) {
  if (sx <= 0 || sy <= 0) return false;
  gradientEllipse->Scale(sx, sy);
  gradientRect->Scale(sx, sy);
  return true;
}

void TZeltIconFilling::Transform(const Matrix &matrix) {
  gradientEllipse->Transform(matrix);
  gradientRect->Transform(matrix);
}

}  // namespace ZeltIconFactory
