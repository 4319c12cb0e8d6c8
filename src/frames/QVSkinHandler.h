// The skin handler: the process-wide skin engine. It offers the named skin colours (QVSkinColors.h), through
// which icon data refers to a skin colour by GUID and reads its current value, and holds the program's
// vector icon library, the screen's scale from design pixels (96 per inch) to screen pixels, and the design
// metrics of the skinned controls.
#pragma once

#include <QString>
#include <QUuid>

#include "Controls.h"
#include "GenericTools.h"
#include "Graphics.h"
#include "QVSkinColors.h"

namespace ZeltIconFactory {
class TZeltIcon;
class TZeltIconLibrary;
}  // namespace ZeltIconFactory

// The design metrics, in design pixels at 96 DPI, in the order the handler keeps them.
enum TSkinMetric {
  smCheckBoxGlyph,  // 13: the check-box glyph
  smSpacing1,       // 3: spacings of the header label
  smSpacing2,       // 2
  smSpacing3,       // 2
  smRadioGlyph,     // 12: the radio-button glyph
  smScrollBar,      // 17: the scroll bar's thickness
  smSpacing4,       // 3
  smMetricCount
};

// The icon numbers of the Material-style check-box glyphs the handler keeps at hand.
enum TSkinGlyphIcon : int32_t {
  kCheckedGlyphIcon = 233,
  kGrayedCheckedGlyphIcon = 606,
  kUncheckedGlyphIcon = 604,
  kGrayedUncheckedGlyphIcon = 605,
};

// The name of the program's built-in icon library resource.
extern const QString kIconLibraryResource;

class TSkinHandler {
 public:
  // Starts GDI+ (counted), creates the icon
  // library and loads it from the built-in resource (without withIconLibrary the handler has no library:
  // the icon library build tool, which needs only the colour table), reads the screen's pixels per inch
  // and installs the skinned hint window as the application's hint window.
  explicit TSkinHandler(bool withIconLibrary = true);
  ~TSkinHandler();
  TSkinHandler(const TSkinHandler &) = delete;
  TSkinHandler &operator=(const TSkinHandler &) = delete;

  // The named skin colours (SkinColors()): the first whose GUID equals the given one; none otherwise.
  TSkinColor *FindColorByGuid(const QUuid &guid) const;
  int GetColorCount() const;
  TSkinColor *GetColorItem(int index) const;

  // (Re)loads the icon library from the built-in resource and looks the four check-box glyphs up again;
  // the load's result. False at once, changing nothing, without a library. Icon pointers taken from the
  // library before are invalid afterwards (the library's Generation tells).
  bool LoadIconLibrary();
  // The owned icon library; null for a handler made without one.
  ZeltIconFactory::TZeltIconLibrary *GetIconLibrary() const { return FIconLibrary; }
  // The check-box glyphs of the library (icons 233, 606, 604, 605); null when the library has no such icon.
  // Valid until the next LoadIconLibrary or the handler's end.
  ZeltIconFactory::TZeltIcon *GetCheckedGlyph() const { return FCheckedGlyph; }
  ZeltIconFactory::TZeltIcon *GetGrayedCheckedGlyph() const { return FGrayedCheckedGlyph; }
  ZeltIconFactory::TZeltIcon *GetUncheckedGlyph() const { return FUncheckedGlyph; }
  ZeltIconFactory::TZeltIcon *GetGrayedUncheckedGlyph() const { return FGrayedUncheckedGlyph; }

  // Design pixels to screen pixels: the length times the scale, rounded half away from zero (negative
  // lengths such as font heights scale the same way).
  int ScaleValue(int value) const;
  float GetScreenDPI() const { return FScreenDPI; }
  float GetScale() const { return FScale; }
  float GetDesignMetric(TSkinMetric metric) const { return FDesignMetrics[metric]; }
  // The design metric times the scale, unrounded.
  float GetScaledMetric(TSkinMetric metric) const { return FScaledMetrics[metric]; }

  // Limits a windowed control to the region (2, 2, Width - 2, Height - 2); nothing for none.
  void SetInsetWindowRegion(TWinControl *control) const;
  // The skin's border around a visible control, drawn on its parent's canvas: an outline of the control's
  // bounds moved by (dx, dy), extra pixels wider when extendRight, in clQVBtnShadow, and one pixel inside it
  // an outline in the control's own colour; both in clQVBtnHighlight when highlighted.
  void DrawControlBorder(TCanvas *canvas, TControl *control, bool extendRight, int extra, bool highlight,
                         int dx, int dy) const;

 private:
  void SetScreenDPI(float dpi);

  ZeltIconFactory::TZeltIconLibrary *FIconLibrary = nullptr;
  ZeltIconFactory::TZeltIcon *FCheckedGlyph = nullptr;
  ZeltIconFactory::TZeltIcon *FGrayedCheckedGlyph = nullptr;
  ZeltIconFactory::TZeltIcon *FUncheckedGlyph = nullptr;
  ZeltIconFactory::TZeltIcon *FGrayedUncheckedGlyph = nullptr;
  float FScreenDPI = 96.0f;
  float FScale = 1.0f;
  float FDesignMetrics[smMetricCount] = {13, 3, 2, 2, 12, 17, 3};
  float FScaledMetrics[smMetricCount] = {};
};

// The one skin handler of the process: made by the window layer's start-up (after the screen and the
// application exist) and freed by its shut-down; null outside that time.
extern TSkinHandler *SkinHandler;

// ScaleValue of the global skin handler; the length unchanged while there is none.
int ScaleValue(int value);
