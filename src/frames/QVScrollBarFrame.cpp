// The skinned scroll bar's look.
#include "frames/QVScrollBarFrame.h"

#include "frames/QVSkinHandler.h"

TfmeQVScrollBar::TfmeQVScrollBar(TComponent *AOwner) : TfmeCustomScrollBar(AOwner) {
  SetParentColor(false);
  SetHeight(17);
  SetColor(Designing() ? 0xC8C8C8 : clQVAppWorkSpace);
  const float thickness = !SkinHandler  ? 17.0f
                          : Designing() ? SkinHandler->GetDesignMetric(smScrollBar)
                                        : SkinHandler->GetScaledMetric(smScrollBar);
  SetButtonSize(int(thickness));
}

bool TfmeQVScrollBar::IsButtonSizeStored() const {
  return float(FButtonSize) != 17.0f;
}

void TfmeQVScrollBar::DoPaint() {
  TfmeCustomScrollBar::DoPaint();
  TCanvas *canvas = GetCanvas();
  if (!SkinHandler || !canvas) return;
  const TSkinHandler &skin = *SkinHandler;
  const bool horizontal = Kind() == sbHorizontal;
  const bool vertical = horizontal;  // the gradient runs across the bar
  if (const TScrollBarButton *track = Track(); track && track->Visible) {
    const TRect r = track->GetRect();
    skin.FillRoundRect(canvas, r.Left, r.Top, r.Right, r.Bottom, 1, clQVAppWorkSpace, clQVBtnFace, vertical,
                       255, 255);
  }
  auto button = [&](const TScrollBarButton *part, int direction) {
    if (!part || !part->Visible) return;
    const TRect r = part->GetRect();
    skin.DrawScrollButton(canvas, r.Left, r.Top, r.Right, r.Bottom, direction, Enabled(), part->IsHot(),
                          part->IsPressed(), vertical, 0);
  };
  button(DecreaseButton(), horizontal ? 0 : 2);
  button(IncreaseButton(), horizontal ? 1 : 3);
  const TScrollBarButton *thumb = Thumb();
  if (Enabled() && thumb && thumb->Visible) {
    const bool hot = (thumb->IsHot() || thumb->IsPressed()) && !PageDecrease()->IsPressed() &&
                     !PageIncrease()->IsPressed();
    const TRect r = thumb->GetRect();
    skin.FillRoundRect(canvas, r.Left, r.Top, r.Right, r.Bottom, 2, clQVBtnFace,
                       hot ? clQVBtnHot : clQVAppWorkSpace, vertical, 255, 255);
    skin.DrawRoundFrame(canvas, r.Left, r.Top, r.Right, r.Bottom, 2, clQVBtnShadow, 1, 255);
    skin.DrawRoundGloss(canvas, r.Left, r.Top, r.Right, r.Bottom, 2, clWhite, vertical);
  }
}
