// The headline.
#include "frames/QVHeadlineFrame.h"

#include <algorithm>

#include "Dictionary/uqDictionary.h"
#include "ToolsGui/GdiplusTools.h"
#include "ToolsGui/GenericToolsWindow.h"
#include "frames/QVSkinHandler.h"
#include "gdiplus/GdiPlusGraphics.h"
#include "icons/ZeltIconFactory.h"

namespace {

ZeltIconFactory::TZeltIcon *FindIcon(int index) {
  ZeltIconFactory::TZeltIconLibrary *library = SkinHandler ? SkinHandler->GetIconLibrary() : nullptr;
  return library && index >= 0 ? library->FindByIndex(index) : nullptr;
}

float SkinScale() {
  return SkinHandler ? SkinHandler->GetScale() : 1.0f;
}

}  // namespace

TfmeQVHeadline::TfmeQVHeadline(TComponent *AOwner)
    : TfmeCustomControl(AOwner),
      FCaptionEmSize(16 * SkinScale()),
      FCaptionPath(std::make_unique<Gdiplus::GraphicsPath>()),
      FIcon(FindIcon(546)),
      FProductText(TranslateText(QStringLiteral("%B"))),
      FProductEmSize(24 * SkinScale()),
      FProductPath(std::make_unique<Gdiplus::GraphicsPath>()) {
  SetAlign(alTop);
  BuildProductPath();
  BuildCaptionPath();
}

TfmeQVHeadline::~TfmeQVHeadline() = default;

int TfmeQVHeadline::GetIconSize() const {
  return ScaleValue(FIconSize);
}

int TfmeQVHeadline::GetMargin() const {
  return GenericTools::RoundFloat(float(GetIconSize()) * 6 * (1.0f / 48));
}

int TfmeQVHeadline::GetIconGap() const {
  return GenericTools::RoundFloat(float(GetIconSize()) * 8 * (1.0f / 48));
}

int TfmeQVHeadline::GetLineGap() const {
  return GenericTools::RoundFloat(float(GetIconSize()) * 6 * (1.0f / 48));
}

void TfmeQVHeadline::TextChanged() {
  TfmeCustomControl::TextChanged();
  BuildCaptionPath();
  AdjustSize();
  Remeasure();
}

void TfmeQVHeadline::SetIconIndex(int value) {
  value = std::max(-1, value);
  if (value == FIconIndex) return;
  FIconIndex = value;
  FIcon = FindIcon(value);
  AdjustSize();
  Remeasure();
}

void TfmeQVHeadline::SetIconSize(int value) {
  value = std::clamp(value, 8, 2048);
  if (value == FIconSize) return;
  FIconSize = value;
  FProductEmSize = float(GetIconSize()) * 24 * (1.0f / 48);
  FCaptionEmSize = float(GetIconSize()) * 16 * (1.0f / 48);
  BuildProductPath();
  BuildCaptionPath();
  AdjustSize();
  Remeasure();
}

void TfmeQVHeadline::SetProductText(const QString &value) {
  FProductText = value;
  BuildProductPath();
  AdjustSize();
  Remeasure();
}

void TfmeQVHeadline::BuildCaptionPath() {
  BuildPath(Caption(), FCaptionEmSize, *FCaptionPath, FCaptionBounds);
}

void TfmeQVHeadline::BuildProductPath() {
  BuildPath(FProductText, FProductEmSize, *FProductPath, FProductBounds);
}

// The outline of the text's glyphs, moved so that its top-left corner lies at the origin. The bounds keep
// where it was; only their width and height are used. A failing call leaves its status on the path.
void TfmeQVHeadline::BuildPath(const QString &text, float emSize, Gdiplus::GraphicsPath &path,
                               Gdiplus::RectF &bounds) {
  Gdiplus::GdipResetPath(&path);
  bounds = Gdiplus::RectF();
  if (text.isEmpty()) return;
  const QString line = text + QChar(0x0D);
  const Gdiplus::FontFamily family(FFontName);
  const Gdiplus::RectF layout(0, 0, 0, 0);
  if (Gdiplus::GdipAddPathString(&path, line, int(line.size()), &family, FFontStyle, emSize, &layout,
                                 GdiplusTools::GenericTypographicFormat()) != Gdiplus::Ok)
    return;
  Gdiplus::GdipWindingModeOutline(&path, nullptr, 0.25f);
  Gdiplus::GdipGetPathWorldBounds(&path, &bounds, nullptr, nullptr);
  const Gdiplus::Matrix shift(1, 0, 0, 1, -bounds.X, -bounds.Y);
  path.Transform(&shift);
}

void TfmeQVHeadline::DoMeasureSize(int &width, int &height) {
  const bool hasProduct = !FProductText.isEmpty();
  const bool hasCaption = !Caption().isEmpty();
  float textHeight = 0;
  if (hasProduct) textHeight += FProductBounds.Height;
  if (hasCaption) textHeight += FCaptionBounds.Height;
  if (hasProduct && hasCaption) textHeight += float(GetLineGap());
  const float iconHeight = FIcon ? float(GetIconSize()) : 0.0f;
  height = GenericTools::RoundFloat(std::max(iconHeight, textHeight)) + 2 * GetMargin();
  TfmeCustomControl::DoMeasureSize(width, height);
}

void TfmeQVHeadline::DoPaint() {
  TCanvas *canvas = GetCanvas();
  if (SkinHandler) SkinHandler->FillDarkBlueRect(canvas, ClientRect());
  {
    Gdiplus::Graphics graphics(canvas->Handle());
    graphics.SetPageUnit(Gdiplus::UnitPixel);
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
    const Gdiplus::SolidBrush brush(Gdiplus::Color(GdiplusTools::ColorToARGB(0xFFFFFF, 255)));
    const bool hasProduct = !FProductText.isEmpty();
    const bool hasCaption = !Caption().isEmpty();
    const int s = GetIconSize();
    const float textWidth = std::max(FCaptionBounds.Width, FProductBounds.Width);
    float totalWidth = textWidth;
    if (FIcon) totalWidth += float(s);
    if (FIcon && (hasProduct || hasCaption)) totalWidth += float(GetIconGap());
    float x = std::max(float(int((float(ClientWidth()) - totalWidth) * 0.5f)), float(GetMargin()));
    if (FIcon) {
      const GenericTools::TBounds square(int(x), (ClientHeight() - s) / 2, int(x) + s,
                                         (ClientHeight() - s) / 2 + s);
      FIcon->Draw(&graphics, square, false, Enabled(), false);
      x += float(s);
      if (float(s) < totalWidth) x += float(GetIconGap());
    }
    float textHeight = FProductBounds.Height + FCaptionBounds.Height;
    if (hasProduct && hasCaption) textHeight += float(GetLineGap());
    const float y0 = (float(ClientHeight()) - textHeight) * 0.5f;
    graphics.TranslateTransform(x, y0);
    if (hasProduct) {
      graphics.FillPath(&brush, FProductPath.get());
      graphics.TranslateTransform(0, FProductBounds.Height + (hasCaption ? float(GetLineGap()) : 0.0f));
    }
    if (hasCaption) graphics.FillPath(&brush, FCaptionPath.get());
  }
  TfmeCustomControl::DoPaint();
}
