// The progress bar's range on the frame base: Min, Max and a Position always inside them, and the
// orientation. How the bar looks is its descendants' business.
#pragma once

#include "frames/CustomControlFrame.h"

enum TProgressBarOrientation { pbHorizontal, pbVertical };

class TfmeCustomProgressBar : public TfmeCustomControl {
  Q_OBJECT
  Q_PROPERTY(int Max READ Max WRITE SetMax)
  Q_PROPERTY(int Min READ Min WRITE SetMin)
  Q_PROPERTY(int Orientation READ OrientationValue WRITE SetOrientationValue)
  Q_PROPERTY(int Position READ Position WRITE SetPosition)
  Q_PROPERTY(bool Smooth READ Smooth WRITE SetSmooth)
  Q_PROPERTY(int Step READ Step WRITE SetStep)

 public:
  explicit TfmeCustomProgressBar(TComponent *AOwner);

  int Max() const { return FMax; }
  // Lowers Min to a Max below it, then pulls Position into Min..Max.
  void SetMax(int value);
  int Min() const { return FMin; }
  // Raises Max to a Min above it, then pulls Position into Min..Max.
  void SetMin(int value);
  TProgressBarOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TProgressBarOrientation value);
  int OrientationValue() const { return int(FOrientation); }
  void SetOrientationValue(int value) {
    SetOrientation(value == int(pbVertical) ? pbVertical : pbHorizontal);
  }
  int Position() const { return FPosition; }
  // Clamped into Min..Max.
  void SetPosition(int value);
  // Kept for forms that set them; the picture does not depend on them.
  bool Smooth() const { return FSmooth; }
  void SetSmooth(bool value);
  int Step() const { return FStep; }
  void SetStep(int value) { FStep = value; }

 private:
  void ClampPosition();

  int32_t FMax = 100;
  int32_t FMin = 0;
  TProgressBarOrientation FOrientation = pbHorizontal;
  int32_t FPosition = 0;
  bool FSmooth = true;
  int32_t FStep = 10;
};
