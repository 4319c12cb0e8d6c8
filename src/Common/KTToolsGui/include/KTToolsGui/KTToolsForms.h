// Persistence of a form's monitor, size, position and maximised state, and of a combo box's recent entries,
// in an ini object; the width of a text on a canvas.
#pragma once

#include <QString>

class TCustomForm;
class TComboBox;
class TCustomIniFile;
class TCanvas;

namespace KTTools {

// The default left or top position that centres the form on its monitor's work area.
constexpr int kCenterOnWorkArea = -8888;

// The section is the given one, or "Pos:" followed by the form's class name. Nothing without an ini object.
void SaveFormPlacement(TCustomForm *form, TCustomIniFile *ini, const QString &section);
// Defaults of width or height below 1 mean the form's present size. A form that would lie less than 32
// pixels inside every monitor's work area is moved fully onto the saved monitor (the primary one when the
// saved one is gone). Nothing without a form or an ini object.
void RestoreFormPlacement(TCustomForm *form, TCustomIniFile *ini, bool defaultMaximized,
                          const QString &section, int defaultWidth, int defaultHeight,
                          int defaultLeft = kCenterOnWorkArea, int defaultTop = kCenterOnWorkArea);

// Keys are the combo box's name followed by the index, newest entry first; as many keys as the drop-down
// count. Saving puts the present text on top first.
void SaveComboHistory(TComboBox *combo, TCustomIniFile *ini, const QString &section);
// Loads at most drop-down count - 1 entries and stops at the first missing key; the text stays.
void LoadComboHistory(TComboBox *combo, TCustomIniFile *ini, const QString &section);

// The width in pixels of the text in the canvas's current font (no shortcut prefixes, no line breaks);
// 0 without a canvas.
int GetTextWidthW(TCanvas *canvas, const QString &text);

}  // namespace KTTools
