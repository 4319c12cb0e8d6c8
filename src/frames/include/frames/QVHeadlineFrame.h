// The headline: the dark blue title strip at the top of the setup's main window, with an icon of the icon
// library, the product line in large white letters and a caption line below it, both drawn as anti-aliased
// outlines and centred together with the icon as one block.
#pragma once

#include <memory>

#include "frames/CustomControlFrame.h"
#include "gdiplus/GdiPlus.h"

namespace ZeltIconFactory {
class TZeltIcon;
}

class TfmeQVHeadline : public TfmeCustomControl {
  Q_OBJECT
  Q_PROPERTY(int IconIndex READ IconIndex WRITE SetIconIndex)

 public:
  explicit TfmeQVHeadline(TComponent *AOwner);
  ~TfmeQVHeadline() override;

  int IconIndex() const { return FIconIndex; }
  int IconSize() const { return FIconSize; }
  ZeltIconFactory::TZeltIcon *Icon() const { return FIcon; }
  QString ProductText() const { return FProductText; }
  QString FontName() const { return FFontName; }
  const Gdiplus::RectF &CaptionBounds() const { return FCaptionBounds; }
  const Gdiplus::RectF &ProductBounds() const { return FProductBounds; }
  const Gdiplus::GraphicsPath &CaptionPath() const { return *FCaptionPath; }
  const Gdiplus::GraphicsPath &ProductPath() const { return *FProductPath; }

  // The icon's side on the screen; every other distance follows from it.
  virtual int GetIconSize() const;
  // The outer margin, the distance between icon and text and the one between the two lines.
  virtual int GetMargin() const;
  virtual int GetIconGap() const;
  virtual int GetLineGap() const;
  // Below -1 means none (-1).
  virtual void SetIconIndex(int value);
  // Kept within 8 .. 2048 design pixels; the letters grow with it.
  virtual void SetIconSize(int value);
  virtual void SetProductText(const QString &value);

 protected:
  // The caption (the control's text) changed: its outline is built again.
  void TextChanged() override;
  virtual void BuildCaptionPath();
  virtual void BuildProductPath();
  void DoMeasureSize(int &width, int &height) override;
  void DoPaint() override;

 private:
  void BuildPath(const QString &text, float emSize, Gdiplus::GraphicsPath &path, Gdiplus::RectF &bounds);

  float FCaptionEmSize;
  std::unique_ptr<Gdiplus::GraphicsPath> FCaptionPath;
  Gdiplus::RectF FCaptionBounds;
  QString FFontName = QStringLiteral("Arial Black");
  int FFontStyle = 0;
  int FIconIndex = 546;
  ZeltIconFactory::TZeltIcon *FIcon = nullptr;
  int FIconSize = 48;
  QString FProductText;
  float FProductEmSize;
  std::unique_ptr<Gdiplus::GraphicsPath> FProductPath;
  Gdiplus::RectF FProductBounds;
};
