// What the vector icons cost against ready-made pictures: loading the built-in icon library and drawing
// every icon at 24 x 24 pixels (as the icon image list does), against decoding the same number of 24 x 24
// PNG pictures (made from the same icons at start) and drawing them with Qt. The ratios to the PNG
// baseline are printed at the end.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "BenchRatio.h"
#include "frames/QVSkinHandler.h"
#include "icons/ZeltIconFactory.h"

using ZeltIconFactory::TZeltIcon;
using ZeltIconFactory::TZeltIconLibrary;

namespace {

constexpr int kSize = 24;
std::vector<QByteArray> *Pngs = nullptr;

// Draws every icon of the library at 24 pixels, framed on the button face, as the image list's pictures.
void DrawEveryIcon(TZeltIconLibrary &library) {
  for (int32_t i = 0; i < library.Count(); ++i) {
    std::unique_ptr<TBitmap> bitmap(library.Items(i)->CreateIconBitmap(kSize, kSize, clQVBtnFace));
    benchmark::DoNotOptimize(bitmap.get());
  }
}

void BM_LoadLibrary(benchmark::State &state) {
  TZeltIconLibrary library;
  for (auto _ : state) benchmark::DoNotOptimize(library.LoadFromResource(0, kIconLibraryResource));
  state.counters["icons"] = library.Count();
}

void BM_DrawEveryIcon(benchmark::State &state) {
  TZeltIconLibrary library;
  library.LoadFromResource(0, kIconLibraryResource);
  for (auto _ : state) DrawEveryIcon(library);
}

void BM_LoadAndDrawEveryIcon(benchmark::State &state) {
  TZeltIconLibrary library;
  for (auto _ : state) {
    library.LoadFromResource(0, kIconLibraryResource);
    DrawEveryIcon(library);
  }
}

// The baseline: decode each PNG and draw it on a 24-pixel picture of the button face.
void BM_DecodeAndDrawPngs(benchmark::State &state) {
  for (auto _ : state) {
    for (const QByteArray &png : *Pngs) {
      QImage target(kSize, kSize, QImage::Format_RGB32);
      target.fill(ColorToQColor(clQVBtnFace));
      QPainter painter(&target);
      painter.drawImage(0, 0, QImage::fromData(png, "PNG"));
      painter.end();
      benchmark::DoNotOptimize(target.constBits());
    }
  }
}

}  // namespace

int main(int argc, char **argv) {
  QTemporaryDir root;
  qputenv("BRAMLIND_ROOT", root.path().toLocal8Bit());
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  TSkinHandler handler;
  SkinHandler = &handler;
  TZeltIconLibrary *library = handler.GetIconLibrary();
  if (library->Count() == 0) {
    std::fprintf(stderr, "the built-in icon library is empty\n");
    return 1;
  }
  // The same icons as PNG pictures of the same size, made once before the runs.
  std::vector<QByteArray> pngs;
  for (int32_t i = 0; i < library->Count(); ++i) {
    std::unique_ptr<TBitmap> bitmap(library->Items(i)->CreateIconBitmap(kSize, kSize, clQVBtnFace));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    bitmap->ToImage().save(&buffer, "PNG");
    pngs.push_back(bytes);
  }
  Pngs = &pngs;

  const char *names[] = {"DecodeAndDrawPngs", "LoadLibrary", "DrawEveryIcon", "LoadAndDrawEveryIcon"};
  benchmark::RegisterBenchmark(names[0], BM_DecodeAndDrawPngs)->UseRealTime();
  benchmark::RegisterBenchmark(names[1], BM_LoadLibrary)->UseRealTime();
  benchmark::RegisterBenchmark(names[2], BM_DrawEveryIcon)->UseRealTime();
  benchmark::RegisterBenchmark(names[3], BM_LoadAndDrawEveryIcon)->UseRealTime();
  benchmark::Initialize(&argc, argv);
  benchsupport::TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const std::string baseline = std::string(names[0]) + "/real_time";
  if (reporter.Times.count(baseline)) {
    std::printf("\nTime for %d icons at %d pixels against decoding and drawing as many PNGs:\n",
                int(pngs.size()), kSize);
    benchsupport::PrintBaseline("the same icons as PNG pictures of the same size, decoded and drawn");
    for (const char *name : names) {
      const std::string key = std::string(name) + "/real_time";
      if (reporter.Times.count(key))
        std::printf("  %-22s %7.2fx\n", name, reporter.Times[key] / reporter.Times[baseline]);
    }
  }
  SkinHandler = nullptr;
  benchmark::Shutdown();
  return 0;
}
