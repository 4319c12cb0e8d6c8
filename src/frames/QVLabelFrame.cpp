// The skinned label.
#include "frames/QVLabelFrame.h"

#include <algorithm>

#include "ToolsGui/GdiTools.h"
#include "frames/QVSkinHandler.h"
#include "icons/ZeltIconFactory.h"

TQVLabelBorders::TQVLabelBorders(TfmeCustomControl *owner) : TQVFrameBorders(owner) {
  FBottom = FLeft = FRight = FTop = false;
}

TfmeQVLabel::TfmeQVLabel(TComponent *AOwner)
    : TfmeCustomControl(AOwner),
      FBorders(std::make_unique<TQVLabelBorders>(this)),
      FIndents(std::make_unique<TQVPanelSpacers>(this)),
      FOverlay(std::make_unique<TQVFrameOverlay>(
          this, [this](QObject *, GenericTools::TBounds &bounds) { bounds = GetOverlayBounds(); })),
      FSpacers(std::make_unique<TQVPanelSpacers>(this)) {
  SetColor(0xEAEAEA);
  SetParentColor(false);
}

TfmeQVLabel::~TfmeQVLabel() = default;

ZeltIconFactory::TZeltIcon *TfmeQVLabel::GetIcon() {
  ZeltIconFactory::TZeltIconLibrary *library = SkinHandler ? SkinHandler->GetIconLibrary() : nullptr;
  if (!library) return nullptr;
  // A reloaded library has new icons: the cached one is looked up again.
  if (FIcon && FIconGeneration != library->Generation()) FIcon = nullptr;
  if (!FIcon && FIconIndex >= 0) {
    FIcon = library->FindByIndex(FIconIndex);
    FIconGeneration = library->Generation();
  }
  return FIcon;
}

GenericTools::TBounds TfmeQVLabel::GetOverlayBounds() {
  return CalcOverlayBounds(this, FSpacers.get());
}

void TfmeQVLabel::TextChanged() {
  TfmeCustomControl::TextChanged();
  AdjustSize();
  Remeasure();
}

void TfmeQVLabel::SetCaptionBold(bool value) {
  FCaptionBold = value;
  AdjustSize();
  Remeasure();
}

void TfmeQVLabel::SetIconIndex(int value) {
  value = std::max(-1, value);
  if (value == FIconIndex) return;
  FIcon = nullptr;
  FIconIndex = value;
  AdjustSize();
  Remeasure();
}

void TfmeQVLabel::SetIconSize(int value) {
  value = std::clamp(value, 0, 512);
  if (value == FIconSize) return;
  FIconSize = value;
  AdjustSize();
  Remeasure();
}

void TfmeQVLabel::SetStyle(TQVLabelStyle value) {
  struct TStyleLook {
    TColor color;
    int icon;
  };
  // The message colours are fixed values, not the present skin colours; None takes the skin's face.
  const TStyleLook looks[] = {
      {clQVBtnFace, -1}, {0xD5A19C, 401}, {0x93E6FD, 389}, {0x8080FF, 501}, {0xB9FFB9, 502},
  };
  const int index = int(value);
  if (index < 0 || index > 4) return;
  BeginUpdate();
  SetIconIndex(looks[index].icon);
  SetColor(looks[index].color);
  FIndents->All()->SetColor(looks[index].color);
  AdjustSize();
  EndUpdate(true);
  FStyle = value;
}

void TfmeQVLabel::InsetRect(TRect &rect) const {
  FBorders->AdjustRect(rect);
  FIndents->AdjustRect(rect);
  InsetSkinObjects({.Spacers = FSpacers.get()}, rect);
}

void TfmeQVLabel::AdjustClientRect(TRect &rect) const {
  InsetRect(rect);
}

void TfmeQVLabel::DoMeasureWorkSpace(TRect &rect) {
  InsetRect(rect);
  TfmeCustomControl::DoMeasureWorkSpace(rect);
}

void TfmeQVLabel::DoPaintPre() {
  TRect r = ClientRect();
  PaintSkinObjects({.Spacers = FSpacers.get()}, r);
  FBorders->Paint(r);
  FBorders->AdjustRect(r);
  FIndents->Paint(r);
  TfmeCustomControl::DoPaintPre();
}

// Measuring works on the workspace the present size gives (the last measured one may be of another
// width); painting uses the measured workspace.
int TfmeQVLabel::DrawContent(bool measureOnly) {
  TCanvas *canvas = GetCanvas();
  if (!canvas) return 0;
  canvas->Font()->Assign(*Font());
  if (!Enabled()) canvas->Font()->SetColor(clQVBtnShadow);
  if (FCaptionBold) canvas->Font()->SetStyle(fsBold);
  TRect workspace = GetWorkspace();
  if (measureOnly) {
    workspace = ClientRect();
    InsetRect(workspace);
  }
  int s = 0;
  ZeltIconFactory::TZeltIcon *icon = GetIcon();
  if (icon) {
    s = ScaleValue(FIconSize);
    if (!measureOnly)
      icon->Draw(canvas, float(workspace.Left), float(workspace.Top), float(s), float(s), false, Enabled(),
                 false);
  }
  TRect text = workspace;
  if (icon) text.Left += ScaleValue(8) + s;
  TRect calc = text;
  const int h = GdiTools::DrawCanvasText(canvas, calc, Caption(),
                                         DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
  const bool single = h == GdiTools::GetTextHeight(canvas, QStringLiteral("Yy"));
  if (!measureOnly) {
    canvas->Brush()->SetStyle(bsClear);
    GdiTools::DrawCanvasText(canvas, text, Caption(),
                             single ? DT_SINGLELINE | DT_VCENTER | DT_EXPANDTABS | DT_NOPREFIX
                                    : DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
  }
  return std::max(h, s);
}

void TfmeQVLabel::DoPaint() {
  DrawContent(false);
  TfmeCustomControl::DoPaint();
}

int TfmeQVLabel::CalcAutoHeight() {
  return DrawContent(true) + (FBorders->Top() ? 1 : 0) + (FBorders->Bottom() ? 1 : 0) +
         FIndents->GetHeight() + FSpacers->GetHeight();
}

int TfmeQVLabel::CalcAutoWidth() {
  const int icon = GetIcon() ? ScaleValue(8) + ScaleValue(FIconSize) : 0;
  return icon + (FBorders->Left() ? 1 : 0) + (FBorders->Right() ? 1 : 0) + FIndents->GetWidth() +
         FSpacers->GetWidth();
}

// Setting the present bounds again passes them through the limits, which follow the content.
void TfmeQVLabel::AdjustSize() {
  TfmeCustomControl::AdjustSize();
  if (CanReapplyBounds()) ReapplyBounds();
}

bool TfmeQVLabel::CanResize(int &newWidth, int &newHeight) {
  newHeight = std::max(newHeight, CalcAutoHeight());
  newWidth = std::max(newWidth, CalcAutoWidth());
  return TfmeCustomControl::CanResize(newWidth, newHeight);
}

void TfmeQVLabel::ConstrainedResize(int &MinWidth, int &MinHeight, int &MaxWidth, int &MaxHeight) {
  MinHeight = CalcAutoHeight();
  MaxHeight = MinHeight;
  MinWidth = CalcAutoWidth();
  TfmeCustomControl::ConstrainedResize(MinWidth, MinHeight, MaxWidth, MaxHeight);
}
