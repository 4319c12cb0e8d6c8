// The skinned colour picker's sizes and picture.
#include "frames/QVColorPickerFrame.h"

#include <algorithm>
#include <cmath>

#include "SkinColors/QVSkinColors.h"
#include "ToolsGui/GdiTools.h"
#include "ToolsGui/GdiplusTools.h"
#include "frames/QVSkinHandler.h"

TfmeQVColorPicker::TfmeQVColorPicker(TComponent *AOwner)
    : TfmeCustomColorPicker(AOwner),
      FParts(std::make_unique<TQVFrameSkinParts>(
          this, [this] { return GetContentWidth(); }, [this] { return GetContentHeight(); })) {
  SetColor(0xEAEAEA);
  SetParentColor(false);
}

TfmeQVColorPicker::~TfmeQVColorPicker() = default;

void TfmeQVColorPicker::SetOverlay(TQVFrameOverlay *value) {
  AssignOwned(*FParts->Overlay(), value);
}
void TfmeQVColorPicker::SetPrefix(TQVFramePrefix *value) {
  AssignOwned(*FParts->Prefix(), value);
}
void TfmeQVColorPicker::SetSpacers(TQVFrameSpacers *value) {
  AssignOwned(*FParts->Spacers(), value);
}
void TfmeQVColorPicker::SetSuffix(TQVFrameSuffix *value) {
  AssignOwned(*FParts->Suffix(), value);
}
void TfmeQVColorPicker::SetWorkspace(TQVFrameWorkspace *value) {
  AssignOwned(*FParts->Workspace(), value);
}

int TfmeQVColorPicker::GetGlyphSize() const {
  return SkinHandler ? int(std::lround(SkinHandler->GetScaledMetric(smCheckBoxGlyph))) : 13;
}

int TfmeQVColorPicker::GetContentHeight() {
  TCanvas *canvas = GetCanvas();
  if (!canvas) return 0;
  canvas->SetFont(*Font());
  return std::max(GdiTools::GetTextHeight(canvas, QStringLiteral("Yy")) + 8, GetGlyphSize());
}

int TfmeQVColorPicker::GetContentWidth() {
  return 0;
}

int TfmeQVColorPicker::CalcAutoHeight() {
  return GetContentHeight() + FParts->OuterHeight();
}

int TfmeQVColorPicker::CalcAutoWidth() {
  return GetContentWidth() + FParts->OuterWidth();
}

GenericTools::TBounds TfmeQVColorPicker::GetOverlayBounds() {
  return CalcOverlayBounds(this, FParts->Spacers());
}

bool TfmeQVColorPicker::CanResize(int &newWidth, int &newHeight) {
  if (FParts) QVStateFrame::FitResize(CalcAutoHeight(), true, CalcAutoWidth(), newWidth, newHeight);
  return TfmeCustomColorPicker::CanResize(newWidth, newHeight);
}

void TfmeQVColorPicker::ConstrainedResize(int &MinWidth, int &MinHeight, int &MaxWidth, int &MaxHeight) {
  if (FParts) {
    MinHeight = CalcAutoHeight();
    MaxHeight = MinHeight;
    MinWidth = CalcAutoWidth();
  }
  TfmeCustomColorPicker::ConstrainedResize(MinWidth, MinHeight, MaxWidth, MaxHeight);
}

void TfmeQVColorPicker::AdjustSize() {
  TfmeCustomColorPicker::AdjustSize();
  if (FParts && CanReapplyBounds()) ReapplyBounds();
}

void TfmeQVColorPicker::AdjustClientRect(TRect &rect) const {
  TfmeCustomColorPicker::AdjustClientRect(rect);
  if (FParts) FParts->InsetRect(rect);
}

void TfmeQVColorPicker::WndProc(TMessage &Message) {
  if (FParts && FParts->HandleGroupMessage(Message)) return;
  TfmeCustomColorPicker::WndProc(Message);
}

void TfmeQVColorPicker::DoMeasureWorkSpace(TRect &rect) {
  FParts->InsetRect(rect);
  TfmeCustomColorPicker::DoMeasureWorkSpace(rect);
}

void TfmeQVColorPicker::DoMeasureColorSpace(GenericTools::TBounds &bounds) {
  bounds.SetRect(GetWorkspace());
  TfmeCustomColorPicker::DoMeasureColorSpace(bounds);
}

void TfmeQVColorPicker::DoMeasureCheckSpace(GenericTools::TBounds &bounds) {
  if (ShowCheckBox()) {
    const TRect w = GetWorkspace();
    const int g = GetGlyphSize();
    bounds.SetLeft(w.Left + (w.Width() - g) / 2);
    bounds.SetTop(w.Top + (w.Height() - g) / 2);
    bounds.SetWidth(g);
    bounds.SetHeight(g);
  } else {
    bounds.Reset();
  }
  TfmeCustomColorPicker::DoMeasureCheckSpace(bounds);
}

void TfmeQVColorPicker::DoDrawColorSpace(TRect rect) {
  if (TCanvas *canvas = GetCanvas()) {
    TRect r = rect;
    if (ColorPressed() && ColorHot()) r.Inflate(-1, -1);
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(Checked() && Enabled() ? PickedColor() : clQVBtnFace);
    TColor pen = ColorToRGB(clQVBtnShadow);
    if (ColorHot()) pen = RGB((pen & 0xFF) / 2, ((pen >> 8) & 0xFF) / 2, ((pen >> 16) & 0xFF) / 2);
    canvas->Pen()->SetStyle(psSolid);
    canvas->Pen()->SetColor(pen);
    canvas->Rectangle(r);
    if (Focused()) {
      r.Inflate(-2, -2);
      GdiplusTools::DrawFocusFrame(canvas, r);
    }
  }
  TfmeCustomColorPicker::DoDrawColorSpace(rect);
}

void TfmeQVColorPicker::DoDrawCheckSpace(TRect rect) {
  if (TCanvas *canvas = GetCanvas(); canvas && SkinHandler)
    SkinHandler->DrawCheckBoxGlyph(canvas, rect.Left, rect.Top, CheckPressed() && CheckHot(), Checked(),
                                   Enabled(), int(TSkinStyle::Standard));
  TfmeCustomColorPicker::DoDrawCheckSpace(rect);
}

void TfmeQVColorPicker::DoPaintPre() {
  FParts->PaintBackgrounds(ClientRect());
  TfmeCustomColorPicker::DoPaintPre();
}

void TfmeQVColorPicker::WMMouseLeave(TMessage &Message) {
  FColorHot = false;
  Redraw();
  TfmeCustomColorPicker::WMMouseLeave(Message);
}
