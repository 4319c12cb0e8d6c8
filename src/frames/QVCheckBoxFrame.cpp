// The skinned check box's sizes and picture.
#include "frames/QVCheckBoxFrame.h"

#include <algorithm>

#include "ToolsGui/GdiTools.h"

TfmeQVCheckBox::TfmeQVCheckBox(TComponent *AOwner)
    : TfmeCustomCheckBox(AOwner),
      FBadge(std::make_unique<TQVFrameBadge>(this)),
      FSpacing(ScaleValue(4)),
      FParts(std::make_unique<TQVFrameSkinParts>(
          this, [this] { return GetContentWidth(); }, [this] { return GetContentHeight(); })) {
  SetColor(0xEAEAEA);
  SetParentColor(false);
  SetBounds(Left(), Top(), 116, Height());
}

TfmeQVCheckBox::~TfmeQVCheckBox() = default;

void TfmeQVCheckBox::SetBadge(TQVFrameBadge *value) {
  if (value) FBadge->Assign(*value);
}

void TfmeQVCheckBox::SetOverlay(TQVFrameOverlay *value) {
  if (value) FParts->Overlay()->Assign(*value);
}

void TfmeQVCheckBox::SetPrefix(TQVFramePrefix *value) {
  if (value) FParts->Prefix()->Assign(*value);
}

void TfmeQVCheckBox::SetSkinStyle(TSkinStyle value) {
  if (value == FSkinStyle) return;
  FSkinStyle = value;
  Remeasure();
}

void TfmeQVCheckBox::SetSpacers(TQVFrameSpacers *value) {
  if (value) FParts->Spacers()->Assign(*value);
}

void TfmeQVCheckBox::SetSpacing(int value) {
  if (value == FSpacing) return;
  FSpacing = value;
  Remeasure();
}

void TfmeQVCheckBox::SetSuffix(TQVFrameSuffix *value) {
  if (value) FParts->Suffix()->Assign(*value);
}

void TfmeQVCheckBox::SetWorkspace(TQVFrameWorkspace *value) {
  if (value) FParts->Workspace()->Assign(*value);
}

void TfmeQVCheckBox::ClearEvents() {
  TfmeCustomCheckBox::ClearEvents();
  OnDrawBack = nullptr;
}

void TfmeQVCheckBox::DoDrawBack(TCanvas *canvas) {
  if (OnDrawBack) OnDrawBack(this, canvas);
}

int TfmeQVCheckBox::GetGlyphSize() {
  if (FSkinStyle == TSkinStyle::Material) {
    TCanvas *canvas = GetCanvas();
    if (!canvas) return 0;
    canvas->SetFont(*Font());
    return GdiTools::GetTextHeight(canvas, QStringLiteral("Yy"));
  }
  return SkinHandler ? int(SkinHandler->GetScaledMetric(smCheckBoxGlyph)) : 13;
}

int TfmeQVCheckBox::GetContentHeight() {
  return QVStateFrame::ContentHeight(this, GetGlyphSize());
}

int TfmeQVCheckBox::GetContentWidth() {
  const int tw = QVStateFrame::CaptionWidth(this, FCaption);
  return GetGlyphSize() + (tw > 0 ? FSpacing + tw + 1 : 0);
}

int TfmeQVCheckBox::CalcAutoHeight() {
  return GetContentHeight() + FParts->OuterHeight();
}

int TfmeQVCheckBox::CalcAutoWidth() {
  return GetContentWidth() + FParts->OuterWidth() +
         (FBadge->Visible() ? FBadge->GetWidth() + ScaleValue(4) : 0);
}

GenericTools::TBounds TfmeQVCheckBox::GetOverlayBounds() {
  return CalcOverlayBounds(this, FParts->Spacers());
}

bool TfmeQVCheckBox::CanResize(int &newWidth, int &newHeight) {
  if (FParts) QVStateFrame::FitResize(CalcAutoHeight(), GetAutoWidth(), CalcAutoWidth(), newWidth, newHeight);
  return TfmeCustomCheckBox::CanResize(newWidth, newHeight);
}

void TfmeQVCheckBox::ConstrainedResize(int &MinWidth, int &MinHeight, int &MaxWidth, int &MaxHeight) {
  if (FParts)
    QVStateFrame::FitConstraints(CalcAutoHeight(), GetAutoWidth(), CalcAutoWidth(), MinWidth, MinHeight,
                                 MaxWidth, MaxHeight);
  TfmeCustomCheckBox::ConstrainedResize(MinWidth, MinHeight, MaxWidth, MaxHeight);
}

void TfmeQVCheckBox::AdjustSize() {
  TfmeCustomCheckBox::AdjustSize();
  if (FParts && Constructed() && !IsLoading()) SetBounds(Left(), Top(), Width(), Height());
}

void TfmeQVCheckBox::AdjustClientRect(TRect &rect) const {
  TfmeCustomCheckBox::AdjustClientRect(rect);
  if (FParts) FParts->InsetRect(rect);
}

void TfmeQVCheckBox::DoMeasureWorkSpace(TRect &rect) {
  FParts->InsetRect(rect);
  TfmeCustomCheckBox::DoMeasureWorkSpace(rect);
}

void TfmeQVCheckBox::WndProc(TMessage &Message) {
  if (FParts && FParts->HandleGroupMessage(Message)) return;
  TfmeCustomCheckBox::WndProc(Message);
}

void TfmeQVCheckBox::DoPaintPre() {
  FParts->PaintBackgrounds(ClientRect());
  TfmeCustomCheckBox::DoPaintPre();
}

void TfmeQVCheckBox::DoPaint() {
  TCanvas *canvas = GetCanvas();
  if (canvas && !IsWorkspaceEmpty()) {
    const TRect w = GetWorkspace();
    canvas->SetFont(*Font());
    if (OnDrawBack)
      DoDrawBack(canvas);
    else
      QVStateFrame::FillBack(canvas, this, w);
    const int g = GetGlyphSize();
    if (SkinHandler)
      SkinHandler->DrawCheckBoxGlyph(canvas, w.Left, w.Top + (w.Height() - g) / 2,
                                     FState == cbGrayed || (FPressed && FHot),
                                     FState == cbGrayed || GetDown(), Enabled(), int(FSkinStyle));
    const TRect text = QVStateFrame::PaintCaption(canvas, this, FCaption, w.Left + g + FSpacing, w);
    if (FBadge->Visible()) {
      FBadge->SetHeight(w.Height());
      // Without caption the badge follows the glyph instead of landing on it.
      const int after = text.IsEmpty() ? w.Left + g : text.Right;
      FBadge->Paint(after + ScaleValue(4), w.Top, false);
    }
    QVStateFrame::PaintFocus(canvas, this, text);
  }
  TfmeCustomCheckBox::DoPaint();
}
