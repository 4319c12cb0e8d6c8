// Form placement and combo history in an ini object.
#include "KTToolsGui/KTToolsForms.h"

#include <algorithm>

#include "Tools/IniTools.h"
#include "rtl/IniFiles.h"
#include "vcl/Forms.h"
#include "vcl/Graphics.h"
#include "vcl/StdCtrls.h"

namespace KTTools {

namespace {

QString PlacementSection(TCustomForm *form, const QString &section) {
  return section.isEmpty() ? QStringLiteral("Pos:") + QLatin1String(form->metaObject()->className())
                           : section;
}

bool IsSizeable(const TCustomForm *form) {
  return form->BorderStyle() == bsSizeable || form->BorderStyle() == bsSizeToolWin;
}

int MonitorIndex(TMonitor *monitor) {
  if (!monitor || !Screen) return -1;
  for (int i = 0; i < Screen->MonitorCount(); ++i)
    if (Screen->Monitors(i) == monitor) return i;
  return monitor->MonitorNum();
}

// Rectangles that overlap or touch.
bool IntersectsOrTouches(const TRect &a, const TRect &b) {
  return a.Left <= b.Right && b.Left <= a.Right && a.Top <= b.Bottom && b.Top <= a.Bottom;
}

bool LiesOnSomeMonitor(const TRect &bounds) {
  for (int i = 0; i < Screen->MonitorCount(); ++i) {
    TRect inner = Screen->Monitors(i)->WorkareaRect();
    inner.Inflate(-32, -32);
    if (IntersectsOrTouches(bounds, inner)) return true;
  }
  return false;
}

void MakeFullyVisible(TCustomForm *form, TMonitor *monitor) {
  const TRect m = monitor->BoundsRect();
  int left = form->Left(), top = form->Top();
  if (left + form->Width() > m.Right) left = m.Right - form->Width();
  if (left < m.Left) left = m.Left;
  if (top + form->Height() > m.Bottom) top = m.Bottom - form->Height();
  if (top < m.Top) top = m.Top;
  form->SetBounds(left, top, form->Width(), form->Height());
}

}  // namespace

void SaveFormPlacement(TCustomForm *form, TCustomIniFile *ini, const QString &section) {
  if (!form || !ini) return;
  const QString s = PlacementSection(form, section);
  ini->WriteInteger(s, QStringLiteral("Mon"), MonitorIndex(form->Monitor()));
  const bool maximized = form->WindowState() == wsMaximized;
  if (!maximized) {
    if (IsSizeable(form)) {
      ini->WriteInteger(s, QStringLiteral("Width"), form->Width());
      ini->WriteInteger(s, QStringLiteral("Height"), form->Height());
    }
    ini->WriteInteger(s, QStringLiteral("Top"), form->Top());
    ini->WriteInteger(s, QStringLiteral("Left"), form->Left());
  }
  ini->WriteBool(s, QStringLiteral("Maximized"), maximized);
}

void RestoreFormPlacement(TCustomForm *form, TCustomIniFile *ini, bool defaultMaximized,
                          const QString &section, int defaultWidth, int defaultHeight, int defaultLeft,
                          int defaultTop) {
  if (!form || !ini || !Screen || Screen->MonitorCount() == 0) return;
  const QString s = PlacementSection(form, section);
  const int index = ini->ReadInteger(s, QStringLiteral("Mon"), -1);
  TMonitor *target =
      index >= 0 && index < Screen->MonitorCount() ? Screen->Monitors(index) : Screen->PrimaryMonitor();
  if (ini->ReadBool(s, QStringLiteral("Maximized"), defaultMaximized)) {
    if (defaultLeft == kCenterOnWorkArea && defaultTop == kCenterOnWorkArea)
      form->SetBoundsRect(target->WorkareaRect());
    form->SetWindowState(wsMaximized);
    return;
  }
  if (IsSizeable(form)) {
    const int width =
        ini->ReadInteger(s, QStringLiteral("Width"), defaultWidth < 1 ? form->Width() : defaultWidth);
    const int height =
        ini->ReadInteger(s, QStringLiteral("Height"), defaultHeight < 1 ? form->Height() : defaultHeight);
    form->SetBounds(form->Left(), form->Top(), width, height);
  }
  TMonitor *current = form->Monitor() ? form->Monitor() : Screen->PrimaryMonitor();
  const TRect area = current->WorkareaRect();
  const int centredLeft = area.Left + (area.Width() - form->Width()) / 2;
  form->SetLeft(ini->ReadInteger(s, QStringLiteral("Left"),
                                 defaultLeft == kCenterOnWorkArea ? centredLeft : defaultLeft));
  const int centredTop = area.Top + (area.Height() - form->Height()) / 2;
  form->SetTop(
      ini->ReadInteger(s, QStringLiteral("Top"), defaultTop == kCenterOnWorkArea ? centredTop : defaultTop));
  if (form->WindowState() == wsNormal && !LiesOnSomeMonitor(form->BoundsRect()))
    MakeFullyVisible(form, target);
}

void SaveComboHistory(TComboBox *combo, TCustomIniFile *ini, const QString &section) {
  if (!combo || !ini) return;
  TStrings *items = combo->Items();
  const QString text = combo->Text();
  if (!text.isEmpty()) {
    items->Insert(0, text);
    for (int i = items->Count() - 1; i >= 1; --i)
      if (items->Strings(i) == text || items->Strings(i).isEmpty()) items->Delete(i);
    combo->SetText(text);
  }
  const int dropDown = combo->DropDownCount();
  const int n = std::min(items->Count(), dropDown);
  for (int i = 0; i < dropDown; ++i) {
    const QString key = combo->Name() + QString::number(i);
    if (i < n)
      IniTools::IniWriteString(ini, section, key, items->Strings(i));
    else
      ini->DeleteKey(section, key);
  }
}

void LoadComboHistory(TComboBox *combo, TCustomIniFile *ini, const QString &section) {
  if (!combo || !ini) return;
  TStrings *items = combo->Items();
  items->Clear();
  for (int i = 0; i + 1 < combo->DropDownCount(); ++i) {
    const QString key = combo->Name() + QString::number(i);
    if (!ini->ValueExists(section, key)) break;
    const QString value = IniTools::IniReadString(ini, section, key, QString());
    if (!value.isEmpty()) items->Add(value);
  }
}

int GetTextWidthW(TCanvas *canvas, const QString &text) {
  return canvas ? canvas->TextWidth(text) : 0;
}

}  // namespace KTTools
