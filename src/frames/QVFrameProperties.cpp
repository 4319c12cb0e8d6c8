// The skin property objects of the skinned frames.
#include "frames/QVFrameProperties.h"

#include <algorithm>

#include "ToolsGui/GdiTools.h"
#include "ToolsGui/GdiplusTools.h"
#include "ToolsGui/GenericToolsWindow.h"
#include "frames/CustomControlFrame.h"
#include "frames/QVSkinHandler.h"
#include "gdiplus/GdiPlusGraphics.h"

namespace {

// The layout notification most objects send: size, measure, then the children's alignment.
void NotifyLayout(TfmeCustomControl *owner) {
  if (!owner) return;
  owner->AdjustSize();
  owner->Remeasure();
  owner->Realign();
}

// Size and measure only.
void NotifyMeasure(TfmeCustomControl *owner) {
  if (!owner) return;
  owner->AdjustSize();
  owner->Remeasure();
}

bool IsBeingRead(const TfmeCustomControl *owner) {
  return owner && (owner->HasState(csReading) || owner->HasState(csLoading));
}

}  // namespace

// ---- Position ----

void TQVFramePosition::Assign(const TQVFramePosition &source) {
  FHorizontal = source.FHorizontal;
  FVertical = source.FVertical;
  Changed();
}

void TQVFramePosition::Changed() {
  NotifyMeasure(FOwner);
}

// ---- Spacers ----

TQVFrameSpacer::TQVFrameSpacer(TQVFrameSpacers *owner) : FColor(clQVBtnFace), FOwner(owner) {}

TQVPanelSpacer::TQVPanelSpacer(TQVFrameSpacers *owner) : TQVFrameSpacer(owner) {
  FColor = clQVAppWorkSpace;
}

TQVFrameIndent::TQVFrameIndent(TQVFrameSpacers *owner) : TQVFrameSpacer(owner) {
  FVisible = true;
}

int TQVFrameSpacer::Size() const {
  return ScaleValue(FSize);
}

void TQVFrameSpacer::SetColor(TColor value) {
  FColor = value;
  PassToSides([value](TQVFrameSpacer &side) { side.SetColor(value); });
  Changed();
}

void TQVFrameSpacer::SetSize(int value) {
  FSize = std::max(0, value);
  PassToSides([value](TQVFrameSpacer &side) { side.SetSize(value); });
  Changed();
}

void TQVFrameSpacer::SetVisible(bool value) {
  FVisible = value;
  PassToSides([value](TQVFrameSpacer &side) { side.SetVisible(value); });
  Changed();
}

void TQVFrameSpacer::PassToSides(const std::function<void(TQVFrameSpacer &)> &apply) {
  if (!FOwner || FOwner->All() != this) return;
  TfmeCustomControl *frame = FOwner->Owner();
  if (IsBeingRead(frame)) return;
  if (frame) frame->BeginUpdate();
  for (TQVFrameSpacer *side : {FOwner->Bottom(), FOwner->Left(), FOwner->Right(), FOwner->Top()})
    if (side) apply(*side);
  if (frame) frame->EndUpdate(true);
}

// The design size is copied, not the scaled one: copying the scaled size as a design size would grow the
// spacer at every copy on a screen that is not at 96 DPI.
void TQVFrameSpacer::Assign(const TQVFrameSpacer &source) {
  FColor = source.FColor;
  FSize = source.FSize;
  FVisible = source.FVisible;
  Changed();
}

void TQVFrameSpacer::Changed() {
  if (FOwner) NotifyLayout(FOwner->Owner());
}

TQVFrameSpacers::TQVFrameSpacers(TfmeCustomControl *owner) : FOwner(owner) {
  CreateSpacers();
}

TQVFrameSpacers::TQVFrameSpacers(TfmeCustomControl *owner, TDeferCreation) : FOwner(owner) {}

TQVFrameSpacers::~TQVFrameSpacers() = default;

void TQVFrameSpacers::CreateSpacers() {
  FAll = CreateSpacer();
  FBottom = CreateSpacer();
  FLeft = CreateSpacer();
  FRight = CreateSpacer();
  FTop = CreateSpacer();
}

std::unique_ptr<TQVFrameSpacer> TQVFrameSpacers::CreateSpacer() {
  return std::make_unique<TQVFrameSpacer>(this);
}

TQVPanelSpacers::TQVPanelSpacers(TfmeCustomControl *owner) : TQVFrameSpacers(owner, TDeferCreation()) {
  CreateSpacers();
}

std::unique_ptr<TQVFrameSpacer> TQVPanelSpacers::CreateSpacer() {
  return std::make_unique<TQVPanelSpacer>(this);
}

TQVFrameIndents::TQVFrameIndents(TfmeCustomControl *owner) : TQVFrameSpacers(owner, TDeferCreation()) {
  CreateSpacers();
}

std::unique_ptr<TQVFrameSpacer> TQVFrameIndents::CreateSpacer() {
  return std::make_unique<TQVFrameIndent>(this);
}

void TQVFrameSpacers::SetAll(TQVFrameSpacer *value) {
  AssignOwned(*FAll, value);
}

void TQVFrameSpacers::SetBottom(TQVFrameSpacer *value) {
  AssignOwned(*FBottom, value);
}

void TQVFrameSpacers::SetLeft(TQVFrameSpacer *value) {
  AssignOwned(*FLeft, value);
}

void TQVFrameSpacers::SetRight(TQVFrameSpacer *value) {
  AssignOwned(*FRight, value);
}

void TQVFrameSpacers::SetTop(TQVFrameSpacer *value) {
  AssignOwned(*FTop, value);
}

void TQVFrameSpacers::Assign(const TQVFrameSpacers &source) {
  FAll->Assign(*source.FAll);
  FBottom->Assign(*source.FBottom);
  FLeft->Assign(*source.FLeft);
  FRight->Assign(*source.FRight);
  FTop->Assign(*source.FTop);
}

int TQVFrameSpacers::GetHeight() const {
  return FTop->VisibleSize() + FBottom->VisibleSize();
}

int TQVFrameSpacers::GetWidth() const {
  return FLeft->VisibleSize() + FRight->VisibleSize();
}

void TQVFrameSpacers::AdjustRect(TRect &rect) const {
  if (FBottom->Visible()) rect.Bottom -= FBottom->Size();
  if (FLeft->Visible()) rect.Left += FLeft->Size();
  if (FRight->Visible()) rect.Right -= FRight->Size();
  if (FTop->Visible()) rect.Top += FTop->Size();
}

void TQVFrameSpacers::Paint(const TRect &rect) const {
  TCanvas *canvas = FOwner ? FOwner->GetCanvas() : nullptr;
  if (!canvas) return;
  canvas->Brush()->SetStyle(bsSolid);
  const auto fill = [canvas](const TQVFrameSpacer &spacer, const TRect &strip) {
    if (!spacer.Visible()) return;
    canvas->Brush()->SetColor(spacer.Color());
    canvas->FillRect(strip);
  };
  fill(*FLeft, TRect(rect.Left, rect.Top, rect.Left + FLeft->Size(), rect.Bottom));
  fill(*FRight, TRect(rect.Right - FRight->Size(), rect.Top, rect.Right, rect.Bottom));
  fill(*FTop, TRect(rect.Left, rect.Top, rect.Right, rect.Top + FTop->Size()));
  fill(*FBottom, TRect(rect.Left, rect.Bottom - FBottom->Size(), rect.Right, rect.Bottom));
}

// ---- Borders ----

void TQVFrameBorders::SetBottom(bool value) {
  FBottom = value;
  Changed();
}

void TQVFrameBorders::SetLeft(bool value) {
  FLeft = value;
  Changed();
}

void TQVFrameBorders::SetRight(bool value) {
  FRight = value;
  Changed();
}

void TQVFrameBorders::SetTop(bool value) {
  FTop = value;
  Changed();
}

void TQVFrameBorders::SetBorders(bool left, bool top, bool right, bool bottom) {
  FLeft = left;
  FTop = top;
  FRight = right;
  FBottom = bottom;
  Changed();
}

void TQVFrameBorders::Assign(const TQVFrameBorders &source) {
  FBottom = source.FBottom;
  FLeft = source.FLeft;
  FRight = source.FRight;
  FTop = source.FTop;
  Changed();
}

void TQVFrameBorders::Changed() {
  NotifyLayout(FOwner);
}

void TQVFrameBorders::AdjustRect(TRect &rect) const {
  const int d = EdgeThickness();
  if (FBottom) rect.Bottom -= d;
  if (FLeft) rect.Left += d;
  if (FRight) rect.Right -= d;
  if (FTop) rect.Top += d;
}

void TQVFrameBorders::Paint(const TRect &rect) const {
  TCanvas *canvas = FOwner ? FOwner->GetCanvas() : nullptr;
  if (!canvas) return;
  canvas->Pen()->SetStyle(psSolid);
  canvas->Pen()->SetColor(clQVBtnShadow);
  canvas->Pen()->SetWidth(1);
  if (HasAllBorders()) {
    const TBrushStyle style = canvas->Brush()->Style();
    canvas->Brush()->SetStyle(bsClear);
    canvas->Rectangle(rect);
    canvas->Brush()->SetStyle(style);
    return;
  }
  if (FLeft) GdiTools::DrawLine(canvas, rect.Left, rect.Top, rect.Left, rect.Bottom);
  if (FRight) GdiTools::DrawLine(canvas, rect.Right - 1, rect.Top, rect.Right - 1, rect.Bottom);
  if (FTop) GdiTools::DrawLine(canvas, rect.Left, rect.Top, rect.Right, rect.Top);
  if (FBottom) GdiTools::DrawLine(canvas, rect.Left, rect.Bottom - 1, rect.Right, rect.Bottom - 1);
}

// ---- Workspace ----

TQVFrameWorkspace::TQVFrameWorkspace(TfmeCustomControl *owner, TQVGetSizeEvent onGetMinWidth,
                                     TQVGetSizeEvent onGetMinHeight)
    : OnGetMinHeight(std::move(onGetMinHeight)),
      OnGetMinWidth(std::move(onGetMinWidth)),
      FOwner(owner),
      FAlignment(std::make_unique<TQVFramePosition>(owner)) {}

TQVFrameWorkspace::~TQVFrameWorkspace() = default;

int TQVFrameWorkspace::GetMaxHeight() const {
  return ScaleValue(FMaxHeight);
}

int TQVFrameWorkspace::GetMaxWidth() const {
  return ScaleValue(FMaxWidth);
}

int TQVFrameWorkspace::GetMinHeight() const {
  return OnGetMinHeight ? std::max(0, OnGetMinHeight(const_cast<TQVFrameWorkspace *>(this))) : 0;
}

int TQVFrameWorkspace::GetMinWidth() const {
  return OnGetMinWidth ? std::max(0, OnGetMinWidth(const_cast<TQVFrameWorkspace *>(this))) : 0;
}

void TQVFrameWorkspace::SetAlignment(TQVFramePosition *value) {
  AssignOwned(*FAlignment, value);
}

void TQVFrameWorkspace::SetColor(TColor value) {
  if (StoreNew(FColor, value) && FOwner) FOwner->Redraw();
}

void TQVFrameWorkspace::SetMaxHeight(int value) {
  if (value < 0) value = 0;
  if (value > 0) value = std::max(value, GetMinHeight());
  if (value == FMaxHeight) return;
  FMaxHeight = value;
  Changed();
}

void TQVFrameWorkspace::SetMaxWidth(int value) {
  if (value < 0) value = 0;
  if (value > 0) value = std::max(value, GetMinWidth());
  if (value == FMaxWidth) return;
  FMaxWidth = value;
  Changed();
}

// Design values, as the spacers copy theirs.
void TQVFrameWorkspace::Assign(const TQVFrameWorkspace &source) {
  FColor = source.FColor;
  FMaxHeight = source.FMaxHeight;
  FMaxWidth = source.FMaxWidth;
  FAlignment->Assign(*source.FAlignment);
}

void TQVFrameWorkspace::Changed() {
  NotifyMeasure(FOwner);
}

void TQVFrameWorkspace::AlignRect(TRect &rect) const {
  const int w = GetMaxWidth();
  const int availableWidth = rect.Right - rect.Left;
  if (w > 0 && w < availableWidth) {
    switch (FAlignment->Horizontal()) {
      case TQVFramePositionHorz::Left:
        rect.Right = rect.Left + w;
        break;
      case TQVFramePositionHorz::Center: {
        rect.Right = rect.Left + w;
        const int shift = GenericTools::RoundFloat(float(availableWidth - w) * 0.5f);
        rect.Left += shift;
        rect.Right += shift;
        break;
      }
      case TQVFramePositionHorz::Right:
        rect.Left = rect.Right - w;
        break;
    }
  }
  const int h = GetMaxHeight();
  const int availableHeight = rect.Bottom - rect.Top;
  if (h > 0 && h < availableHeight) {
    switch (FAlignment->Vertical()) {
      case TQVFramePositionVert::Top:
        rect.Bottom = rect.Top + h;
        break;
      case TQVFramePositionVert::Center: {
        rect.Bottom = rect.Top + h;
        const int shift = GenericTools::RoundFloat(float(availableHeight - h) * 0.5f);
        rect.Top += shift;
        rect.Bottom += shift;
        break;
      }
      case TQVFramePositionVert::Bottom:
        rect.Top = rect.Bottom - h;
        break;
    }
  }
}

// The canvas clips to rectangles only, so the space outside the content is filled as up to four strips
// (above, below, left and right of the content) inside the frame's saved clipping.
void TQVFrameWorkspace::PaintBackground(const TRect &content, const TRect &space) const {
  TCanvas *canvas = FOwner ? FOwner->GetCanvas() : nullptr;
  if (!canvas) return;
  FOwner->SaveClipRegion();
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(FColor);
  const int innerTop = std::clamp(content.Top, space.Top, space.Bottom);
  const int innerBottom = std::clamp(content.Bottom, innerTop, space.Bottom);
  const int innerLeft = std::clamp(content.Left, space.Left, space.Right);
  const int innerRight = std::clamp(content.Right, innerLeft, space.Right);
  const TRect strips[] = {
      TRect(space.Left, space.Top, space.Right, innerTop),
      TRect(space.Left, innerBottom, space.Right, space.Bottom),
      TRect(space.Left, innerTop, innerLeft, innerBottom),
      TRect(innerRight, innerTop, space.Right, innerBottom),
  };
  for (const TRect &strip : strips)
    if (!strip.IsEmpty()) canvas->FillRect(strip);
  FOwner->RestoreClipRegion();
}

// ---- Filler ----

void TQVFrameFiller::Assign(const TQVFrameFiller &source) {
  FText = source.FText;
  FVisible = source.FVisible;
  Changed();
}

void TQVFrameFiller::Changed() {
  NotifyLayout(FOwner);
}

void TQVFrameFiller::Paint(const TRect &rect) const {
  if (!FVisible || !FOwner || FText.isEmpty()) return;
  TCanvas *canvas = FOwner->GetCanvas();
  if (!canvas) return;
  canvas->Font()->Assign(*FOwner->Font());
  canvas->Font()->SetStyle(fsItalic);
  canvas->Font()->SetColor(clQVBtnShadow);
  canvas->Brush()->SetStyle(bsClear);
  TRect r = rect;
  GdiTools::DrawCanvasText(canvas, r, FText, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
}

// ---- Overlay ----

GenericTools::TBounds TQVFrameOverlay::GetBounds() {
  GenericTools::TBounds bounds;
  if (OnGetBounds) OnGetBounds(this, bounds);
  return bounds;
}

GenericTools::TBounds CalcOverlayBounds(TfmeCustomControl *frame, const TQVFrameSpacers *spacers) {
  if (!frame) return GenericTools::TBounds();
  TRect r = frame->ClientRect();
  if (spacers) spacers->AdjustRect(r);
  if (TCustomForm *form = frame->GetParentForm()) {
    const TPoint frameOrigin = frame->ClientToScreen(TPoint(0, 0));
    const TPoint formOrigin = form->ClientToScreen(TPoint(0, 0));
    r.Offset(frameOrigin.X - formOrigin.X, frameOrigin.Y - formOrigin.Y);
  }
  return GenericTools::TBounds(r.Left, r.Top, r.Right, r.Bottom);
}

// ---- Badge ----

void TQVFrameBadge::SetCaption(const QString &value) {
  FCaption = value;
  Changed();
}

void TQVFrameBadge::SetCaptionBold(bool value) {
  FCaptionBold = value;
  Changed();
}

void TQVFrameBadge::SetCaptionColor(TColor value) {
  FCaptionColor = value;
  Changed();
}

void TQVFrameBadge::SetColor(TColor value) {
  FColor = value;
  Changed();
}

void TQVFrameBadge::SetEnabled(bool value) {
  FEnabled = value;
  Changed();
}

void TQVFrameBadge::SetVisible(bool value) {
  FVisible = value;
  Changed();
}

void TQVFrameBadge::Assign(const TQVFrameBadge &source) {
  FCaption = source.FCaption;
  FCaptionBold = source.FCaptionBold;
  FCaptionColor = source.FCaptionColor;
  FColor = source.FColor;
  FEnabled = source.FEnabled;
  FHeight = source.FHeight;
  FVisible = source.FVisible;
}

void TQVFrameBadge::Changed() {
  if (!FOwner) return;
  FOwner->AdjustSize();
  FOwner->Redraw();
}

int TQVFrameBadge::Paint(int x, int y, bool measureOnly) {
  if (!FVisible || !FOwner) return 0;
  TCanvas *canvas = FOwner->GetCanvas();
  if (!canvas) return 0;
  canvas->Font()->Assign(*FOwner->Font());
  canvas->Font()->SetStyle(FCaptionBold ? TFontStyles(fsBold) : 0);
  const int w = GdiTools::GetTextWidth(canvas, FCaption);
  if (!measureOnly) {
    {
      Gdiplus::Graphics graphics(canvas->Handle());
      graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
      graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
      Gdiplus::GraphicsPath path;
      const auto h = Gdiplus::REAL(FHeight);
      path.AddArc(Gdiplus::REAL(x), Gdiplus::REAL(y), h, h, 90, 180);
      path.AddArc(Gdiplus::REAL(x + w), Gdiplus::REAL(y), h, h, 270, 180);
      path.CloseFigure();
      const Gdiplus::SolidBrush brush(Gdiplus::Color(GdiplusTools::ColorToARGB(FColor, 255)));
      graphics.FillPath(&brush, &path);
    }
    if (!FCaption.isEmpty()) {
      canvas->Font()->SetColor(FCaptionColor);
      canvas->Brush()->SetStyle(bsClear);
      TRect r(x + FHeight / 2, y, x + FHeight / 2 + w, y + FHeight);
      GdiTools::DrawCanvasText(canvas, r, FCaption, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
  }
  return w + FHeight;
}

// ---- Group-box button ----

void TQVGroupBoxButton::SetEnabled(bool value) {
  if (StoreNew(FEnabled, value) && FOwner) FOwner->Remeasure();
}

void TQVGroupBoxButton::SetVisible(bool value) {
  if (StoreNew(FVisible, value) && FOwner) FOwner->Remeasure();
}

void TQVGroupBoxButton::Assign(const TQVGroupBoxButton &source) {
  Left = source.Left;
  Top = source.Top;
  Width = source.Width;
  Height = source.Height;
  FEnabled = source.FEnabled;
  FVisible = source.FVisible;
  if (FOwner) FOwner->Remeasure();
}
