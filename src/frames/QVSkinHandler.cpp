// The skin handler: its named colours, icon library, scale and metrics, and its start-up step.
#include "frames/QVSkinHandler.h"

#include <QCoreApplication>
#include <algorithm>
#include <memory>

#include "ToolsGui/GdiplusTools.h"
#include "frames/CustomControlFrame.h"
#include "icons/ZeltIconFactory.h"
#include "rtl/ReadAhead.h"
#include "vcl/Forms.h"
#include "vcl/VclStartup.h"

TSkinHandler *SkinHandler = nullptr;
const QString kIconLibraryResource = QStringLiteral("ZELT_ICON_LIB");

namespace {

// The global handler lives from the window layer's start-up to its shut-down.
const bool kSkinHandlerStartup = (AddStartupStep(
                                      QStringLiteral("QVSkinHandler"),
                                      [] {
                                        if (!SkinHandler) SkinHandler = new TSkinHandler;
                                      },
                                      [] {
                                        delete SkinHandler;
                                        SkinHandler = nullptr;
                                      }),
                                  true);

// The built-in icon library read ahead on a thread of its own (StartIconLibraryLoad); null when the read
// failed.
using TIconLibraryLoad = TReadAhead<std::unique_ptr<ZeltIconFactory::TZeltIconLibrary>>;

TIconLibraryLoad &IconLibraryLoad() {
  static TIconLibraryLoad load;
  return load;
}

}  // namespace

void StartIconLibraryLoad() {
  StartIconLibraryLoad([] {
    auto library = std::make_unique<ZeltIconFactory::TZeltIconLibrary>();
    try {
      library->ReadFromResource(0, kIconLibraryResource);
    } catch (...) {
      // The handler reads it again and reports what is wrong, where a message can be shown.
      library.reset();
    }
    return library;
  });
}

void StartIconLibraryLoad(std::function<std::unique_ptr<ZeltIconFactory::TZeltIconLibrary>()> read) {
  // The read uses Qt's types: started before the application, its thread would become Qt's main thread.
  if (!QCoreApplication::instance()) return;
  IconLibraryLoad().Start(std::move(read));
}

TSkinHandler::TSkinHandler(bool withIconLibrary) : FLibraryToCome(withIconLibrary) {
  GdiplusTools::StartupGdiplus();
  SetScreenDPI(Screen ? float(Screen->PixelsPerInch()) : 96.0f);
  if (Application) Application->HintWindowClass = [] { return new TQVHintWindow(nullptr); };
}

TSkinHandler::~TSkinHandler() {
  FCheckedGlyph = FGrayedCheckedGlyph = FUncheckedGlyph = FGrayedUncheckedGlyph = nullptr;
  delete FIconLibrary;
  FIconLibrary = nullptr;
  GdiplusTools::ShutdownGdiplus();
}

void TSkinHandler::MakeIconLibrary() const {
  FLibraryToCome = false;
  FIconLibrary = IconLibraryLoad().Take().value_or(nullptr).release();
  if (!FIconLibrary) {
    FIconLibrary = new ZeltIconFactory::TZeltIconLibrary;
    FIconLibrary->LoadFromResource(0, kIconLibraryResource);
  }
  FindGlyphs();
}

bool TSkinHandler::LoadIconLibrary() {
  // A library still to come is not read for the reload to read it again: its place is taken empty.
  if (FLibraryToCome) {
    FLibraryToCome = false;
    (void)IconLibraryLoad().Take();
    FIconLibrary = new ZeltIconFactory::TZeltIconLibrary;
  }
  if (!FIconLibrary) return false;
  const bool loaded = FIconLibrary->LoadFromResource(0, kIconLibraryResource);
  FindGlyphs();
  return loaded;
}

void TSkinHandler::FindGlyphs() const {
  FCheckedGlyph = FIconLibrary->FindByIndex(kCheckedGlyphIcon);
  FGrayedCheckedGlyph = FIconLibrary->FindByIndex(kGrayedCheckedGlyphIcon);
  FUncheckedGlyph = FIconLibrary->FindByIndex(kUncheckedGlyphIcon);
  FGrayedUncheckedGlyph = FIconLibrary->FindByIndex(kGrayedUncheckedGlyphIcon);
}

void TSkinHandler::SetScreenDPI(float dpi) {
  FScreenDPI = dpi;
  // Formed in extended precision and stored as float32, so 96 DPI gives exactly 1.0.
  FScale = float(static_cast<long double>(dpi) * (1.0L / 96.0L));
  for (int i = 0; i < smMetricCount; ++i) FScaledMetrics[i] = FDesignMetrics[i] * FScale;
}

int TSkinHandler::ScaleValue(int value) const {
  return GenericTools::RoundFloat(float(value) * FScale);
}

int ScaleValue(int value) {
  return SkinHandler ? SkinHandler->ScaleValue(value) : value;
}

TSkinColor *TSkinHandler::FindColorByGuid(const QUuid &guid) const {
  return FindSkinColor(guid);
}

int TSkinHandler::GetColorCount() const {
  return SkinColors().GetCount();
}

TSkinColor *TSkinHandler::GetColorItem(int index) const {
  return SkinColors().GetItem(index);
}
