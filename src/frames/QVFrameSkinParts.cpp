// The skin objects of button-like frames.
#include "frames/QVFrameSkinParts.h"

#include <algorithm>

#include "SkinColors/QVSkinColors.h"
#include "ToolsGui/GdiTools.h"
#include "ToolsGui/GdiplusTools.h"
#include "frames/CustomControlFrame.h"
#include "frames/QVSkinHandler.h"

TQVFrameSkinParts::TQVFrameSkinParts(TfmeCustomControl *owner, TSizeCall contentWidth,
                                     TSizeCall contentHeight)
    : FOwner(owner),
      FOverlay(std::make_unique<TQVFrameOverlay>(owner,
                                                 [this](QObject *, GenericTools::TBounds &bounds) {
                                                   bounds = CalcOverlayBounds(FOwner, FSpacers.get());
                                                 })),
      FPrefix(std::make_unique<TQVFramePrefix>(owner)),
      FSpacers(std::make_unique<TQVFrameSpacers>(owner)),
      FSuffix(std::make_unique<TQVFrameSuffix>(owner)),
      FWorkspace(std::make_unique<TQVFrameWorkspace>(
          owner, [contentWidth](QObject *) { return contentWidth(); },
          [contentHeight](QObject *) { return contentHeight(); })) {}

TQVFrameSkinParts::~TQVFrameSkinParts() = default;

void TQVFrameSkinParts::InsetRect(TRect &rect) const {
  TfmeCustomControl::InsetSkinObjects(Objects(), rect);
}

void TQVFrameSkinParts::PaintBackgrounds(const TRect &client) const {
  TRect r = client;
  TfmeCustomControl::PaintSkinObjects(Objects(), r);
}

int TQVFrameSkinParts::OuterHeight() const {
  return FSpacers->Top()->VisibleSize() + FSpacers->Bottom()->VisibleSize() + FPrefix->MeasureHeight();
}

int TQVFrameSkinParts::OuterWidth() const {
  return FSpacers->Left()->VisibleSize() + FSpacers->Right()->VisibleSize() + FPrefix->GetWidth() +
         FSuffix->GetWidth();
}

bool TQVFrameSkinParts::HandleGroupMessage(TMessage &Message) const {
  return HandleAffixGroupMessages(Message, FPrefix.get(), FSuffix.get());
}

namespace QVStateFrame {

int ContentHeight(TfmeCustomControl *frame, int glyph) {
  int line = 0;
  if (TCanvas *canvas = frame->GetCanvas()) {
    canvas->SetFont(*frame->Font());
    line = GdiTools::GetTextHeight(canvas, QStringLiteral("Yy"));
  }
  return std::max(line + 2 * ScaleValue(2), glyph);
}

int CaptionWidth(TfmeCustomControl *frame, const QString &caption) {
  TCanvas *canvas = caption.isEmpty() ? nullptr : frame->GetCanvas();
  if (!canvas) return 0;
  canvas->SetFont(*frame->Font());
  return GdiTools::GetTextExtent(canvas, caption, false).cx;
}

void FitResize(int autoHeight, bool autoWidth, int autoWidthValue, int &newWidth, int &newHeight) {
  newHeight = std::max(newHeight, autoHeight);
  if (autoWidth) newWidth = std::max(newWidth, autoWidthValue);
}

void FitConstraints(int autoHeight, bool autoWidth, int autoWidthValue, int &MinWidth, int &MinHeight,
                    int &MaxWidth, int &MaxHeight) {
  MinHeight = autoHeight;
  MaxHeight = MinHeight;
  if (autoWidth) {
    MinWidth = std::max(MinWidth, autoWidthValue);
    MaxWidth = MinWidth;
  }
}

void FillBack(TCanvas *canvas, TfmeCustomControl *frame, const TRect &workspace) {
  const TColor color = frame->ParentColor() ? frame->Color() : clQVBtnFace;
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(color);
  canvas->Pen()->SetStyle(psSolid);
  canvas->Pen()->SetColor(color);
  canvas->Rectangle(workspace);
}

TRect PaintCaption(TCanvas *canvas, TfmeCustomControl *frame, const QString &caption, int tx,
                   const TRect &workspace) {
  if (caption.isEmpty()) return TRect();
  const TSize extent = GdiTools::GetTextExtent(canvas, caption, false);
  const int ty = workspace.Top + (workspace.Height() - extent.cy) / 2;
  if (!frame->Enabled()) canvas->Font()->SetColor(clQVBtnShadow);
  canvas->Brush()->SetStyle(bsClear);
  TRect text(tx, ty, tx + extent.cx, ty + extent.cy);
  TRect drawn = text;
  GdiTools::DrawCanvasText(canvas, drawn, caption, DT_SINGLELINE | DT_NOCLIP);
  return text;
}

void PaintFocus(TCanvas *canvas, TfmeCustomControl *frame, TRect text) {
  if (!frame->Focused() || !frame->IsParentFormActive() || text.IsEmpty()) return;
  text.Inflate(1, ScaleValue(2));
  GdiplusTools::DrawFocusFrame(canvas, text);
}

}  // namespace QVStateFrame
