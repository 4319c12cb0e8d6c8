// The progress bar's range rules.
#include "frames/CustomProgressBarFrame.h"

#include <algorithm>

TfmeCustomProgressBar::TfmeCustomProgressBar(TComponent *AOwner) : TfmeCustomControl(AOwner) {}

void TfmeCustomProgressBar::ClampPosition() {
  FPosition = std::max(FPosition, FMin);
  FPosition = std::min(FPosition, FMax);
}

void TfmeCustomProgressBar::SetMax(int value) {
  if (value == FMax) return;
  FMax = value;
  if (value < FMin) FMin = value;
  ClampPosition();
  Redraw();
}

void TfmeCustomProgressBar::SetMin(int value) {
  if (value == FMin) return;
  FMin = value;
  if (value > FMax) FMax = value;
  ClampPosition();
  Redraw();
}

void TfmeCustomProgressBar::SetPosition(int value) {
  if (value == FPosition) return;
  FPosition = std::min(std::max(value, FMin), FMax);
  Redraw();
}

void TfmeCustomProgressBar::SetOrientation(TProgressBarOrientation value) {
  if (value == FOrientation) return;
  FOrientation = value;
  Remeasure();
}

void TfmeCustomProgressBar::SetSmooth(bool value) {
  if (value == FSmooth) return;
  FSmooth = value;
  Redraw();
}
