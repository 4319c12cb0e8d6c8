// A small frame that wears the skin property objects the way the skinned frames do (spacers, prefix and
// suffix take their share of the workspace in that order; the frame answers the group queries) and writes
// down what its objects make it do: adjust its size, measure, align its children.
#pragma once

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

#include "VclTestStartup.h"
#include "frames/CustomControlFrame.h"
#include "frames/QVFrameAffix.h"
#include "frames/QVFrameProperties.h"
#include "frames/QVSkinHandler.h"

class TSkinTestFrame : public TfmeCustomControl {
 public:
  explicit TSkinTestFrame(TComponent *owner)
      : TfmeCustomControl(owner),
        Spacers(std::make_unique<TQVFrameSpacers>(this)),
        Prefix(std::make_unique<TQVFramePrefix>(this)),
        Suffix(std::make_unique<TQVFrameSuffix>(this)) {}

  void WndProc(TMessage &Message) override {
    if (HandleAffixGroupMessages(Message, Prefix.get(), Suffix.get())) return;
    TfmeCustomControl::WndProc(Message);
  }
  void AdjustSize() override {
    Calls << QStringLiteral("size");
    TfmeCustomControl::AdjustSize();
  }
  int Measures() const { return int(Calls.count(QStringLiteral("measure"))); }
  TFrameSkinObjects SkinObjects() const { return {Spacers.get(), Prefix.get(), Suffix.get()}; }
  using TfmeCustomControl::InsetSkinObjects;
  using TfmeCustomControl::PaintSkinObjects;

  std::unique_ptr<TQVFrameSpacers> Spacers;
  std::unique_ptr<TQVFramePrefix> Prefix;
  std::unique_ptr<TQVFrameSuffix> Suffix;
  QStringList Calls;

 protected:
  void DoMeasurePre() override {
    Calls << QStringLiteral("measure");
    TfmeCustomControl::DoMeasurePre();
  }
  void DoMeasureWorkSpace(TRect &rect) override {
    InsetSkinObjects(SkinObjects(), rect);
    TfmeCustomControl::DoMeasureWorkSpace(rect);
  }
  void DoPaintPre() override {
    TRect r = ClientRect();
    PaintSkinObjects(SkinObjects(), r);
    TfmeCustomControl::DoPaintPre();
  }
  void AlignControls(TControl *control, TRect &rect) override {
    Calls << QStringLiteral("align");
    TfmeCustomControl::AlignControls(control, rect);
  }
};

// The frame's picture as it paints itself, on black.
inline QImage PaintFrameImage(TfmeCustomControl &frame) {
  QImage image(frame.Width(), frame.Height(), QImage::Format_RGB32);
  image.fill(Qt::black);
  QPainter painter(&image);
  frame.PaintTo(&painter, 0, 0);
  return image;
}

inline TColor PixelAt(const QImage &image, int x, int y) {
  return QColorToColor(image.pixelColor(x, y));
}

// The screen at another resolution for the scope of a test: the window layer's screen and fonts, and a
// skin handler of that resolution in the global's place. The global one keeps the resolution it was made
// with, so tests of one process may ask for different ones one after the other.
class TScopedScreenDpi {
 public:
  explicit TScopedScreenDpi(int dpi) {
    // The window layer's first start-up makes the global handler at the resolution it starts with: started
    // at the default one first, the global handler is a 96 DPI one whether this scope comes first or not.
    Started = testsupport::StartVclForTest() &&
              testsupport::StartVclForTest({testsupport::kTestPrimaryMonitor}, dpi);
    FSaved = SkinHandler;
    FHandler = std::make_unique<TSkinHandler>();
    SkinHandler = FHandler.get();
  }
  ~TScopedScreenDpi() {
    SkinHandler = FSaved;
    FHandler.reset();
    testsupport::StartVclForTest();
  }
  TScopedScreenDpi(const TScopedScreenDpi &) = delete;
  TScopedScreenDpi &operator=(const TScopedScreenDpi &) = delete;
  bool Started = false;

 private:
  TSkinHandler *FSaved = nullptr;
  std::unique_ptr<TSkinHandler> FHandler;
};

// Pixels of a text field's picture drawn in one of the highlight colours (a shown selection).
inline int HighlightPixels(QWidget *w) {
  const QImage image = w->grab().toImage();
  const QPalette standard = QApplication::palette(w);
  const QRgb active = standard.color(QPalette::Active, QPalette::Highlight).rgb();
  const QRgb inactive = standard.color(QPalette::Inactive, QPalette::Highlight).rgb();
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (p == active || p == inactive) ++count;
    }
  return count;
}
