// The skin handler: the process-wide skin engine. It offers the named skin colours (QVSkinColors.h), through
// which icon data refers to a skin colour by GUID and reads its current value, and holds the program's
// vector icon library, the screen's scale from design pixels (96 per inch) to screen pixels, and the design
// metrics of the skinned controls.
#pragma once

#include <QString>
#include <QUuid>
#include <functional>
#include <memory>

#include "SkinColors/QVSkinColors.h"
#include "Tools/GenericTools.h"
#include "vcl/Controls.h"
#include "vcl/Graphics.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"

class TStringGrid;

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

// The look of a skinned control: the rounded, glossy standard skin or the flat material skin.
enum class TSkinStyle : int32_t { Standard = 0, Material = 1 };

// The name of the program's built-in icon library resource.
extern const QString kIconLibraryResource;

// Starts reading the built-in icon library on a thread of its own, so that the skin handler takes it ready
// when the library is first asked for instead of reading it then. The read uses Qt's types, so it starts
// only once the application exists (called in main right after it); a call before does nothing, and so
// does a call while one read is still to be taken. The next handler made with a library takes it when its
// library is first asked for; a library that could not be read is read by that handler again, which
// reports why.
void StartIconLibraryLoad();
// The same with another read in place of the built-in library's (tests); a null library stands for a read
// that failed.
void StartIconLibraryLoad(std::function<std::unique_ptr<ZeltIconFactory::TZeltIconLibrary>()> read);

class TSkinHandler {
 public:
  // Starts GDI+ (counted), reads the screen's pixels per inch and installs the skinned hint window as the
  // application's hint window. The icon library comes when it is first asked for (the library, a glyph, a
  // reload or a painter that draws an icon): the one StartIconLibraryLoad read, or else one the handler
  // loads from the built-in resource then. A window that shows no icon, as the launcher's busy window, thus
  // neither reads nor waits for it. Without withIconLibrary the handler has no library: the icon library
  // build tool, which needs only the colour table.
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
  ZeltIconFactory::TZeltIconLibrary *GetIconLibrary() const {
    EnsureIconLibrary();
    return FIconLibrary;
  }
  // The check-box glyphs of the library (icons 233, 606, 604, 605); null when the library has no such icon.
  // Valid until the next LoadIconLibrary or the handler's end.
  ZeltIconFactory::TZeltIcon *GetCheckedGlyph() const {
    EnsureIconLibrary();
    return FCheckedGlyph;
  }
  ZeltIconFactory::TZeltIcon *GetGrayedCheckedGlyph() const {
    EnsureIconLibrary();
    return FGrayedCheckedGlyph;
  }
  ZeltIconFactory::TZeltIcon *GetUncheckedGlyph() const {
    EnsureIconLibrary();
    return FUncheckedGlyph;
  }
  ZeltIconFactory::TZeltIcon *GetGrayedUncheckedGlyph() const {
    EnsureIconLibrary();
    return FGrayedUncheckedGlyph;
  }

  // Design pixels to screen pixels: the length times the scale, rounded half away from zero (negative
  // lengths such as font heights scale the same way).
  int ScaleValue(int value) const;
  float GetScreenDPI() const { return FScreenDPI; }
  float GetScale() const { return FScale; }
  float GetDesignMetric(TSkinMetric metric) const { return FDesignMetrics[metric]; }
  // The design metric times the scale, unrounded.
  float GetScaledMetric(TSkinMetric metric) const { return FScaledMetrics[metric]; }

  // The painters of the skin (QVSkinPainters.cpp). Colours are the skin colour variables read at the moment
  // of drawing; distances are design pixels scaled by ScaleValue unless said otherwise. A canvas, control,
  // menu or item of none draws nothing.

  // Plain controls.
  // Limits a windowed control to the region (2, 2, Width - 2, Height - 2); nothing for none.
  void SetInsetWindowRegion(TWinControl *control) const;
  void FillGutterRect(TCanvas *canvas, const TRect &rect) const;
  void FillDarkBlueRect(TCanvas *canvas, const TRect &rect) const;
  // The skin's border around a visible control, drawn on its parent's canvas: an outline of the control's
  // bounds moved by (dx, dy), extra pixels wider when extendRight, in clQVBtnShadow, and one pixel inside it
  // an outline in the control's own colour; both in clQVBtnHighlight when highlighted.
  void DrawControlBorder(TCanvas *canvas, TControl *control, bool extendRight, int extra, bool highlight,
                         int dx, int dy) const;

  // Owner-drawn menus: SkinMenu switches a menu to owner drawing and gives every item (sub-items too) the
  // skin's measure and draw handlers, unless an item has handlers of its own.
  void SkinMenu(TPopupMenu *menu) const;
  void SkinMenuItem(TCustomImageList *images, TMenuItem *item, TPopupMenu *menu) const;
  void MeasureMenuItem(TObject *sender, TCanvas *canvas, int &width, int &height) const;
  void DrawMenuItem(TObject *sender, TCanvas *canvas, const TRect &rect, TOwnerDrawState state) const;

  // Glyphs. Style 1 draws the check box as the library's icon (as high as the canvas's text), any other
  // style as a box of the scaled check-box size.
  void DrawCheckBoxGlyph(TCanvas *canvas, int x, int y, bool grayed, bool checked, bool enabled,
                         int style) const;
  void DrawRadioGlyph(TCanvas *canvas, int x, int y, bool grayed, bool checked, bool enabled,
                      TColor dotColor) const;

  // Rows of lists and grids.
  int GetItemHeight(TCanvas *canvas, int minimumHeight) const;
  void DrawSkinItem(TCanvas *canvas, const TRect &rect, TOwnerDrawState state, const QString &text,
                    ZeltIconFactory::TZeltIcon *icon, int iconSize) const;
  int GetGridRowHeight(TStringGrid *grid) const;
  void ApplyGridRowHeight(TStringGrid *grid) const;
  // A row high enough for the text and for a check-box glyph.
  int GetListItemHeight(TCustomListBox *listBox) const;
  void ApplyListItemHeight(TCustomListBox *listBox) const;
  // A check-list box's row: the text in the rectangle, the glyph in the cell left of it (where the box
  // keeps its check marks). Nothing for any other control.
  void DrawListItem(TWinControl *control, int index, const TRect &rect, TOwnerDrawState state,
                    bool radio) const;
  int GetListBoxItemHeight(TCustomListBox *listBox, int minimumHeight) const;
  void DrawListBoxItem(TCustomListBox *listBox, int index, const TRect &rect, TOwnerDrawState state,
                       ZeltIconFactory::TZeltIcon *icon, int iconSize) const;

  // Anti-aliased rounded rectangles. Styles: 100 outline, 200/210 horizontal/vertical gradient fill,
  // 300/310 gloss over the left/upper half; any other style draws nothing. A second colour of clNone
  // stands for the first.
  void DrawRoundRect(TCanvas *canvas, int left, int top, int right, int bottom, int radius, int style,
                     TColor color1, TColor color2, uint8_t alpha1, uint8_t alpha2, float penWidth) const;
  void DrawRoundFrame(TCanvas *canvas, int left, int top, int right, int bottom, int radius, TColor color,
                      float penWidth, uint8_t alpha) const;
  void FillRoundRect(TCanvas *canvas, int left, int top, int right, int bottom, int radius, TColor color1,
                     TColor color2, bool vertical, uint8_t alpha1, uint8_t alpha2) const;
  void DrawRoundGloss(TCanvas *canvas, int left, int top, int right, int bottom, int radius, TColor color,
                      bool vertical) const;

  // Scroll button and arrow. Directions: 0 left, 1 right, 2 up, 3 down. Arrow styles: 0 single, 1 double,
  // 2 with a bar before the tip.
  void DrawScrollButton(TCanvas *canvas, int left, int top, int right, int bottom, int direction,
                        bool enabled, bool hot, bool pressed, bool vertical, int arrowStyle) const;
  void DrawArrowShape(TCanvas *canvas, int left, int top, int right, int bottom, float size, int direction,
                      TColor color, bool centred, int arrowStyle) const;

  // The slider's thumb: orientation 0 points right (pointing) or down, 1 left or up, 2 is a plain rounded
  // rectangle.
  void DrawSliderThumb(TCanvas *canvas, int left, int top, int right, int bottom, bool pointing,
                       int orientation, bool hot, bool enabled) const;

 private:
  void SetScreenDPI(float dpi);
  // Makes the library on the first call of a handler that is to have one (see the constructor).
  void EnsureIconLibrary() const {
    if (FLibraryToCome) MakeIconLibrary();
  }
  void MakeIconLibrary() const;
  void FindGlyphs() const;

  // Made on the first request; the handler's own from then on.
  mutable bool FLibraryToCome = false;
  mutable ZeltIconFactory::TZeltIconLibrary *FIconLibrary = nullptr;
  mutable ZeltIconFactory::TZeltIcon *FCheckedGlyph = nullptr;
  mutable ZeltIconFactory::TZeltIcon *FGrayedCheckedGlyph = nullptr;
  mutable ZeltIconFactory::TZeltIcon *FUncheckedGlyph = nullptr;
  mutable ZeltIconFactory::TZeltIcon *FGrayedUncheckedGlyph = nullptr;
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
