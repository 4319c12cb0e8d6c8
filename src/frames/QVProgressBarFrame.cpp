// The skinned progress bar's sizes and painting.
#include "frames/QVProgressBarFrame.h"

#include <algorithm>

#include "ToolsGui/GdiTools.h"
#include "ToolsGui/GenericToolsWindow.h"
#include "frames/QVSkinHandler.h"

namespace {
constexpr unsigned kCentredLine = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
}  // namespace

TfmeQVProgressBar::TfmeQVProgressBar(TComponent *AOwner) : TfmeCustomProgressBar(AOwner) {
  FOverlay = new TQVFrameOverlay(
      this, [this](QObject *, GenericTools::TBounds &bounds) { bounds = GetOverlayBounds(); });
  FPrefix = new TQVFramePrefix(this);
  FSpacers = new TQVFrameSpacers(this);
  FSuffix = new TQVFrameSuffix(this);
  FWorkspace = new TQVFrameWorkspace(
      this, [this](QObject *) { return GetContentWidth(); },
      [this](QObject *) { return GetContentHeight(); });
}

TfmeQVProgressBar::~TfmeQVProgressBar() {
  delete FWorkspace;
  delete FSuffix;
  delete FSpacers;
  delete FPrefix;
  delete FOverlay;
  FWorkspace = nullptr;
  FSuffix = nullptr;
  FSpacers = nullptr;
  FPrefix = nullptr;
  FOverlay = nullptr;
}

void TfmeQVProgressBar::SetBackColor(TColor value) {
  if (value == FBackColor) return;
  FBackColor = value;
  Redraw();
}

void TfmeQVProgressBar::SetCaption(const QString &value) {
  FCaption = value;
  AdjustSize();
  Realign();
  Remeasure();
}

int TfmeQVProgressBar::GetProgressSize() const {
  return ScaleValue(FProgressSize);
}

void TfmeQVProgressBar::SetProgressSize(int value) {
  FProgressSize = value;
  AdjustSize();
  Realign();
  Remeasure();
}

int TfmeQVProgressBar::GetContentHeight() {
  if (Orientation() == pbVertical) return 0;
  int caption = 0;
  if (!FCaption.isEmpty()) {
    TCanvas *canvas = GetCanvas();
    if (canvas) {
      canvas->SetFont(*Font());
      caption = GdiTools::GetTextHeight(canvas, QStringLiteral("Yy")) + 2 * ScaleValue(4);
    }
  }
  return std::max(GetProgressSize(), caption);
}

int TfmeQVProgressBar::GetContentWidth() {
  return Orientation() == pbVertical ? GetProgressSize() : 0;
}

int TfmeQVProgressBar::CalcAutoHeight() {
  return GetContentHeight() + FSpacers->GetHeight() + FPrefix->MeasureHeight();
}

int TfmeQVProgressBar::CalcAutoWidth() {
  return GetContentWidth() + FSpacers->GetWidth() + FPrefix->GetWidth() + FSuffix->GetWidth();
}

GenericTools::TBounds TfmeQVProgressBar::GetOverlayBounds() {
  return CalcOverlayBounds(this, FSpacers);
}

void TfmeQVProgressBar::AdjustSize() {
  TfmeCustomProgressBar::AdjustSize();
  if (FSpacers && IsAutoSized()) ReapplyBounds();
}

void TfmeQVProgressBar::WndProc(TMessage &Message) {
  if (HandleAffixGroupMessages(Message, FPrefix, FSuffix)) return;
  TfmeCustomProgressBar::WndProc(Message);
}

void TfmeQVProgressBar::AdjustClientRect(TRect &rect) const {
  TfmeCustomProgressBar::AdjustClientRect(rect);
  if (FSpacers) InsetSkinObjects(SkinObjects(), rect);
}

void TfmeQVProgressBar::DoMeasureWorkSpace(TRect &rect) {
  InsetSkinObjects(SkinObjects(), rect);
  TfmeCustomProgressBar::DoMeasureWorkSpace(rect);
}

bool TfmeQVProgressBar::CanResize(int &newWidth, int &newHeight) {
  if (FSpacers) {
    if (GetAutoHeight()) newHeight = std::max(newHeight, CalcAutoHeight());
    if (GetAutoWidth()) newWidth = std::max(newWidth, CalcAutoWidth());
  }
  return TfmeCustomProgressBar::CanResize(newWidth, newHeight);
}

void TfmeQVProgressBar::ConstrainedResize(int &MinWidth, int &MinHeight, int &MaxWidth, int &MaxHeight) {
  if (FSpacers) {
    // Once painted, an auto-sized bar keeps its thickness fixed to its content.
    if (GetAutoHeight()) {
      MinHeight = std::max(MinHeight, CalcAutoHeight());
      if (Orientation() == pbHorizontal && FPainted) MaxHeight = MinHeight;
    }
    if (GetAutoWidth()) {
      MinWidth = std::max(MinWidth, CalcAutoWidth());
      if (Orientation() == pbVertical && FPainted) MaxWidth = MinWidth;
    }
  }
  TfmeCustomProgressBar::ConstrainedResize(MinWidth, MinHeight, MaxWidth, MaxHeight);
}

void TfmeQVProgressBar::DoPaintPre() {
  TRect r = ClientRect();
  PaintSkinObjects(SkinObjects(), r);
  TfmeCustomProgressBar::DoPaintPre();
}

void TfmeQVProgressBar::DoPaint() {
  FPainted = true;
  TCanvas *canvas = GetCanvas();
  if (canvas && SkinHandler) {
    const TSkinHandler &skin = *SkinHandler;
    const TRect r = GetWorkspace();
    const bool horizontal = Orientation() == pbHorizontal;
    const bool vertical = horizontal;  // the gradient runs across the bar
    const bool atMin = Position() <= Min(), atMax = Position() >= Max();

    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(FBackColor != clNone ? FBackColor : Parent() ? Parent()->Color() : clQVBtnFace);
    canvas->FillRect(r);
    // A bar whose range is empty stands at its Min: nothing is filled, nothing divides.
    if (!atMin) {
      TRect filled = r;
      if (!atMax && Max() > Min()) {
        const double range = double(int64_t(Max()) - Min()), done = double(int64_t(Position()) - Min());
        if (horizontal)
          filled.Right = filled.Left + int(GenericTools::RoundFloat64(done * filled.Width() / range));
        else
          filled.Top = filled.Bottom - int(GenericTools::RoundFloat64(done * filled.Height() / range));
      }
      skin.FillRoundRect(canvas, filled.Left, filled.Top, filled.Right, filled.Bottom, 2, clQVLightBlue,
                         clQVDarkBlue, vertical, 255, 255);
    }
    skin.DrawRoundFrame(canvas, r.Left, r.Top, r.Right, r.Bottom, 2, clQVBtnShadow, 1, 255);
    skin.DrawRoundGloss(canvas, r.Left, r.Top, r.Right, r.Bottom, 2, clWhite, vertical);
    if (!FCaption.isEmpty()) {
      canvas->SetFont(*Font());
      canvas->Brush()->SetStyle(bsClear);
      TRect text = r;
      GdiTools::DrawCanvasText(canvas, text, FCaption, kCentredLine);
    }
  }
  TfmeCustomProgressBar::DoPaint();
}
