// The skinned radio button's sizes and picture.
#include "frames/QVRadioButtonFrame.h"

#include "SkinColors/QVSkinColors.h"
#include "frames/QVSkinHandler.h"

TfmeQVRadioButton::TfmeQVRadioButton(TComponent *AOwner)
    : TfmeCustomRadioButton(AOwner),
      FButtonColor(clQVDarkBlue),
      FSpacing(ScaleValue(4)),
      FParts(std::make_unique<TQVFrameSkinParts>(
          this, [this] { return GetContentWidth(); }, [this] { return GetContentHeight(); })) {
  SetColor(0x804000);
  SetParentColor(false);
  SetBounds(Left(), Top(), 116, Height());
}

TfmeQVRadioButton::~TfmeQVRadioButton() = default;

void TfmeQVRadioButton::SetButtonColor(TColor value) {
  if (value == FButtonColor) return;
  FButtonColor = value;
  Redraw();
}

void TfmeQVRadioButton::SetOverlay(TQVFrameOverlay *value) {
  if (value) FParts->Overlay()->Assign(*value);
}

void TfmeQVRadioButton::SetPrefix(TQVFramePrefix *value) {
  if (value) FParts->Prefix()->Assign(*value);
}

void TfmeQVRadioButton::SetSpacers(TQVFrameSpacers *value) {
  if (value) FParts->Spacers()->Assign(*value);
}

void TfmeQVRadioButton::SetSpacing(int value) {
  if (value == FSpacing) return;
  FSpacing = value;
  Remeasure();
}

void TfmeQVRadioButton::SetSuffix(TQVFrameSuffix *value) {
  if (value) FParts->Suffix()->Assign(*value);
}

void TfmeQVRadioButton::SetWorkspace(TQVFrameWorkspace *value) {
  if (value) FParts->Workspace()->Assign(*value);
}

float TfmeQVRadioButton::GlyphSize() const {
  return SkinHandler ? SkinHandler->GetScaledMetric(smRadioGlyph) : 12.0f;
}

int TfmeQVRadioButton::GetContentHeight() {
  return QVStateFrame::ContentHeight(this, int(GlyphSize()));
}

int TfmeQVRadioButton::GetContentWidth() {
  const int tw = QVStateFrame::CaptionWidth(this, FCaption);
  return int(GlyphSize()) + (tw > 0 ? FSpacing + tw : 0) + 1;
}

int TfmeQVRadioButton::CalcAutoHeight() {
  return GetContentHeight() + FParts->OuterHeight();
}

int TfmeQVRadioButton::CalcAutoWidth() {
  return GetContentWidth() + FParts->OuterWidth();
}

GenericTools::TBounds TfmeQVRadioButton::GetOverlayBounds() {
  return CalcOverlayBounds(this, FParts->Spacers());
}

bool TfmeQVRadioButton::CanResize(int &newWidth, int &newHeight) {
  if (FParts) QVStateFrame::FitResize(CalcAutoHeight(), GetAutoWidth(), CalcAutoWidth(), newWidth, newHeight);
  return TfmeCustomRadioButton::CanResize(newWidth, newHeight);
}

void TfmeQVRadioButton::ConstrainedResize(int &MinWidth, int &MinHeight, int &MaxWidth, int &MaxHeight) {
  if (FParts)
    QVStateFrame::FitConstraints(CalcAutoHeight(), GetAutoWidth(), CalcAutoWidth(), MinWidth, MinHeight,
                                 MaxWidth, MaxHeight);
  TfmeCustomRadioButton::ConstrainedResize(MinWidth, MinHeight, MaxWidth, MaxHeight);
}

void TfmeQVRadioButton::AdjustSize() {
  TfmeCustomRadioButton::AdjustSize();
  if (FParts && Constructed() && !IsLoading()) SetBounds(Left(), Top(), Width(), Height());
}

void TfmeQVRadioButton::AdjustClientRect(TRect &rect) const {
  TfmeCustomRadioButton::AdjustClientRect(rect);
  if (FParts) FParts->InsetRect(rect);
}

void TfmeQVRadioButton::DoMeasureWorkSpace(TRect &rect) {
  FParts->InsetRect(rect);
  TfmeCustomRadioButton::DoMeasureWorkSpace(rect);
}

void TfmeQVRadioButton::WndProc(TMessage &Message) {
  if (FParts && FParts->HandleGroupMessage(Message)) return;
  TfmeCustomRadioButton::WndProc(Message);
}

void TfmeQVRadioButton::DoPaintPre() {
  FParts->PaintBackgrounds(ClientRect());
  TfmeCustomRadioButton::DoPaintPre();
}

void TfmeQVRadioButton::DoPaint() {
  TCanvas *canvas = GetCanvas();
  if (canvas && !IsWorkspaceEmpty()) {
    const TRect w = GetWorkspace();
    canvas->SetFont(*Font());
    QVStateFrame::FillBack(canvas, this, w);
    const float r = GlyphSize();
    if (SkinHandler)
      SkinHandler->DrawRadioGlyph(canvas, w.Left, w.Top + int((static_cast<float>(w.Height()) - r) * 0.5f),
                                  FPressed && FHot, GetDown(), Enabled(), FButtonColor);
    const TRect text = QVStateFrame::PaintCaption(
        canvas, this, FCaption, int(static_cast<float>(w.Left) + r + static_cast<float>(FSpacing)), w);
    QVStateFrame::PaintFocus(canvas, this, text);
  }
  TfmeCustomRadioButton::DoPaint();
}
