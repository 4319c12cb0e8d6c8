// The skin handler's painters: borders and regions of plain controls, owner-drawn menus, list, check-list
// and grid rows, the check-box and radio glyphs, the anti-aliased rounded rectangles, the scroll button with
// its arrow and the slider thumb.
#include <QRegion>
#include <algorithm>
#include <cmath>

#include "ToolsGui/GdiTools.h"
#include "ToolsGui/GdiplusTools.h"
#include "frames/QVSkinHandler.h"
#include "frames/ZeltIconImageList.h"
#include "icons/ZeltIconFactory.h"
#include "vcl/CheckLst.h"
#include "vcl/Forms.h"
#include "vcl/Grids.h"

using GdiplusTools::ColorToARGB;
using GenericTools::RoundFloat;

namespace {

constexpr TColor kBlack = 0x000000;
constexpr unsigned kSingleLineVCenter = DT_SINGLELINE | DT_VCENTER;

// A GDI+ surface on the canvas's device context with anti-aliased smoothing.
struct TSmoothGraphics {
  explicit TSmoothGraphics(TCanvas *canvas) : Graphics(canvas->Handle()) {
    Graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
  }
  Gdiplus::Graphics Graphics;
};

Gdiplus::Color SkinColor(TColor color, uint8_t alpha) {
  return Gdiplus::Color(ColorToARGB(color, alpha));
}

void FillSolid(TCanvas *canvas, const TRect &rect, TColor color) {
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(color);
  canvas->FillRect(rect);
}

void DrawLine(TCanvas *canvas, TColor color, int x1, int y1, int x2, int y2) {
  canvas->Pen()->SetStyle(psSolid);
  canvas->Pen()->SetColor(color);
  GdiTools::DrawLine(canvas, x1, y1, x2, y2);
}

// The rounded outline the rectangles and thumbs share: corner arcs in d x d boxes over a shape whose far
// edges lie at left + w1 and top + h1.
void AddRoundedRect(Gdiplus::GraphicsPath &path, float left, float top, float w1, float h1, float d) {
  path.AddArc(left, top, d, d, -180, 90);
  path.AddArc(left + w1 - d, top, d, d, -90, 90);
  path.AddArc(left + w1 - d, top + h1 - d, d, d, 0, 90);
  path.AddArc(left, top + h1 - d, d, d, 90, 90);
  path.CloseFigure();
}

// The font a menu's items are measured and drawn in: that of the form the menu's owner sits on, else the
// window layer's default font.
TFont MenuFont(const TMenuItem *item) {
  TFont font;
  const TMenuItem *root = item;
  while (root->Parent()) root = root->Parent();
  auto *menu = qobject_cast<TPopupMenu *>(root->Owner());
  TComponent *owner = menu ? menu->Owner() : nullptr;
  TCustomForm *form = qobject_cast<TCustomForm *>(owner);
  if (!form)
    if (auto *control = qobject_cast<TControl *>(owner)) form = control->GetParentForm();
  if (form) font.Assign(*form->Font());
  return font;
}

// The image list that shows a menu item's picture: the menu's.
TCustomImageList *MenuImages(const TMenuItem *item) {
  const TMenuItem *root = item;
  while (root->Parent()) root = root->Parent();
  auto *menu = qobject_cast<TPopupMenu *>(root->Owner());
  return menu ? menu->Images() : nullptr;
}

}  // namespace

// ---- plain controls

void TSkinHandler::SetInsetWindowRegion(TWinControl *control) const {
  // Only a control that has its window: asking for one here, while its form has none yet (the input
  // dialog's combo is sized while the dialog is built), makes the windows of its parents twice, and the
  // message above the combo stayed in the first, hidden behind the value panel.
  if (!control || !control->HandleAllocated()) return;
  control->SetWindowRegion(
      QRegion(2, 2, std::max(0, control->Width() - 4), std::max(0, control->Height() - 4)));
}

void TSkinHandler::FillGutterRect(TCanvas *canvas, const TRect &rect) const {
  if (canvas) FillSolid(canvas, rect, clQVHighlightTo);
}

void TSkinHandler::FillDarkBlueRect(TCanvas *canvas, const TRect &rect) const {
  if (canvas) FillSolid(canvas, rect, clQVDarkBlue);
}

void TSkinHandler::DrawControlBorder(TCanvas *canvas, TControl *control, bool extendRight, int extra,
                                     bool highlight, int dx, int dy) const {
  if (!canvas || !control || !control->Visible()) return;
  TRect r = control->BoundsRect();
  r.Offset(dx, dy);
  if (extendRight) r.Right += extra;
  canvas->Brush()->SetStyle(bsClear);
  canvas->Pen()->SetStyle(psSolid);
  canvas->Pen()->SetColor(highlight ? clQVBtnHighlight : clQVBtnShadow);
  canvas->Rectangle(r);
  r.Inflate(-1, -1);
  canvas->Pen()->SetColor(highlight ? clQVBtnHighlight : control->Color());
  canvas->Rectangle(r);
}

// ---- menus

void TSkinHandler::SkinMenu(TPopupMenu *menu) const {
  if (!menu) return;
  menu->SetOwnerDraw(true);
  // The window layer never assigns hot keys on its own, so the captions stay as written (manual).
  menu->SetAutoLineReduction(maAutomatic);
  for (int i = 0; i < menu->Items()->Count(); ++i)
    SkinMenuItem(menu->Images(), menu->Items()->Items(i), menu);
}

void TSkinHandler::SkinMenuItem(TCustomImageList *images, TMenuItem *item, TPopupMenu *menu) const {
  if (!item) return;
  if (!item->OnMeasureItem)
    item->OnMeasureItem = [this](TObject *sender, TCanvas *canvas, int &width, int &height) {
      MeasureMenuItem(sender, canvas, width, height);
    };
  if (!item->OnAdvancedDrawItem && !item->OnDrawItem)
    item->OnAdvancedDrawItem = [this](TObject *sender, TCanvas *canvas, const TRect &rect,
                                      TOwnerDrawState state) { DrawMenuItem(sender, canvas, rect, state); };
  // Takes caption, picture and state from the action anew.
  if (TBasicAction *action = item->Action()) item->SetAction(action);
  if (images && item->ImageIndex() >= 0 && item->ImageIndex() < images->Count()) {
    const QImage picture = images->Image(item->ImageIndex());
    TBitmap *bitmap = item->Bitmap();
    bitmap->LoadFromImage(picture);
  }
  for (int i = 0; i < item->Count(); ++i) SkinMenuItem(images, item->Items(i), menu);
}

void TSkinHandler::MeasureMenuItem(TObject *sender, TCanvas *canvas, int &width, int &height) const {
  auto *item = qobject_cast<TMenuItem *>(sender);
  if (!item || !canvas) return;
  canvas->SetFont(MenuFont(item));
  const TSize text = GdiTools::GetTextExtent(canvas, item->Caption(), false);
  width = text.cx + text.cy + 2 * ScaleValue(8) + 1;
  if (item->Count() > 0) width += ScaleValue(16);
  if (item->ShortCut() != scNone)
    width +=
        GdiTools::GetTextWidth(canvas, ShortCutToText(item->ShortCut())) + ScaleValue(16) + ScaleValue(8);
  height = item->IsLine() ? ScaleValue(7) : text.cy + 2 * ScaleValue(4);
}

void TSkinHandler::DrawMenuItem(TObject *sender, TCanvas *canvas, const TRect &rect,
                                TOwnerDrawState state) const {
  auto *item = qobject_cast<TMenuItem *>(sender);
  if (!item || !canvas) return;
  canvas->SetFont(MenuFont(item));
  const bool selected = (state & odSelected) != 0;
  const int h = rect.Bottom - rect.Top;
  FillSolid(canvas, rect, selected ? clQVHighlight : clQVBtnFace);

  const TRect gutter(rect.Left, rect.Top,
                     rect.Left + GdiTools::GetTextHeight(canvas, QStringLiteral("Yy")) + 2 * ScaleValue(4),
                     rect.Top + h);
  if (selected) {
    canvas->Pen()->SetStyle(psSolid);
    canvas->Pen()->SetColor(clQVHighlight);
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(clQVHighlight);
    canvas->Rectangle(gutter);
  } else {
    FillGutterRect(canvas, gutter);
    DrawLine(canvas, clQVBtnShadow, gutter.Right + 1, gutter.Top, gutter.Right + 1, gutter.Bottom);
  }

  TCustomImageList *images = MenuImages(item);
  ZeltIconFactory::TZeltIcon *icon = nullptr;
  if (qobject_cast<TZeltIconImageList *>(images) && GetIconLibrary())
    icon = FIconLibrary->FindByIndex(item->ImageIndex());

  if (item->Checked()) {
    if (icon) {
      FillSolid(canvas, TRect(gutter.Left, gutter.Top, gutter.Left + h, gutter.Bottom), clQVBtnBlue);
    } else {
      const bool radio = item->RadioItem();
      const float glyph = GetScaledMetric(radio ? smRadioGlyph : smCheckBoxGlyph);
      const int offset = RoundFloat((float(h) - glyph) * 0.5f);
      if (radio)
        DrawRadioGlyph(canvas, rect.Left + offset, rect.Top + offset, false, true, item->Enabled(),
                       clQVDarkBlue);
      else
        DrawCheckBoxGlyph(canvas, rect.Left + offset, rect.Top + offset, false, true, item->Enabled(), 0);
    }
  }
  if (icon) {
    const int w = ScaleValue(images->Width()), hh = ScaleValue(images->Height());
    const float x = float(gutter.Left + (gutter.Width() - w) / 2);
    const float y = float(gutter.Top + (gutter.Height() - hh) / 2);
    icon->Draw(canvas, x, y, float(w), float(hh), true, item->Enabled(), false);
  }

  if (item->IsLine()) {
    const int middle = rect.Top + (rect.Bottom - rect.Top) / 2;
    DrawLine(canvas, clQVBtnShadow, gutter.Right + 1, middle, rect.Right, middle);
    return;
  }
  canvas->Font()->SetColor(!item->Enabled() ? clQVBtnShadow : selected ? clQVHighlightText : clQVWindowText);
  canvas->Brush()->SetStyle(bsClear);
  TRect textRect = rect;
  textRect.Left = rect.Left + h + ScaleValue(8);
  GdiTools::DrawCanvasText(canvas, textRect, item->Caption(), kSingleLineVCenter);
  if (item->ShortCut() != scNone) {
    const QString shortCut = ShortCutToText(item->ShortCut());
    TRect shortCutRect = rect;
    shortCutRect.Left = rect.Right - GdiTools::GetTextWidth(canvas, shortCut) - ScaleValue(8);
    GdiTools::DrawCanvasText(canvas, shortCutRect, shortCut, kSingleLineVCenter);
  }
}

// ---- glyphs

void TSkinHandler::DrawCheckBoxGlyph(TCanvas *canvas, int x, int y, bool grayed, bool checked, bool enabled,
                                     int style) const {
  if (!canvas) return;
  if (style == 1) {
    ZeltIconFactory::TZeltIcon *icon = checked ? (grayed ? GetGrayedCheckedGlyph() : GetCheckedGlyph())
                                               : (grayed ? GetGrayedUncheckedGlyph() : GetUncheckedGlyph());
    if (!icon) return;
    const float size = float(GdiTools::GetTextHeight(canvas, QStringLiteral("Yy")));
    icon->Draw(canvas, float(x), float(y), size, size, false, enabled, false);
    return;
  }
  const int s = int(std::ceil(GetScaledMetric(smCheckBoxGlyph)));
  TRect box(x, y, x + s, y + s);
  FillSolid(canvas, box, (!grayed || checked) && enabled ? clQVWindow : clQVAppWorkSpace);
  canvas->Brush()->SetStyle(bsClear);
  canvas->Pen()->SetStyle(psSolid);
  canvas->Pen()->SetColor(enabled ? clQVDarkBlue : clQVBtnShadow);
  const int borders = int(std::floor(2 * FScale));
  for (int i = 0; i < borders; ++i) {
    canvas->Rectangle(box);
    box.Inflate(-1, -1);
  }
  if (grayed && checked) {
    box.Inflate(-2, -2);
    FillSolid(canvas, box, enabled ? clQVDarkBlue : clQVBtnShadow);
  } else if (checked) {
    canvas->Pen()->SetColor(enabled ? clQVDarkBlue : clQVBtnShadow);
    GdiTools::DrawCheckGlyph(canvas, TRect(x, y, x + s, y + s), int(std::floor(2 * FScale)),
                             int(std::floor(3 * FScale)));
  }
}

void TSkinHandler::DrawRadioGlyph(TCanvas *canvas, int x, int y, bool grayed, bool checked, bool enabled,
                                  TColor dotColor) const {
  if (!canvas) return;
  TSmoothGraphics g(canvas);
  g.Graphics.TranslateTransform(float(x), float(y));
  g.Graphics.ScaleTransform(FScale, FScale);
  const Gdiplus::SolidBrush face(SkinColor(!grayed && enabled ? clQVWindow : clQVBtnFace, 255));
  g.Graphics.FillEllipse(&face, Gdiplus::RectF(0, 0, 12, 12));
  const TColor ring = enabled ? dotColor : clQVBtnShadow;
  const Gdiplus::Pen pen(SkinColor(ring, 255), 2);
  g.Graphics.DrawEllipse(&pen, Gdiplus::RectF(1, 1, 10, 10));
  if (checked) {
    const Gdiplus::SolidBrush dot(SkinColor(ring, 255));
    g.Graphics.FillEllipse(&dot, Gdiplus::RectF(4, 4, 4, 4));
  }
}

// ---- rows

int TSkinHandler::GetItemHeight(TCanvas *canvas, int minimumHeight) const {
  if (!canvas) return 0;
  return std::max(GdiTools::GetTextHeight(canvas, QStringLiteral("Yy")), minimumHeight) + 2 * ScaleValue(2);
}

void TSkinHandler::DrawSkinItem(TCanvas *canvas, const TRect &rect, TOwnerDrawState state,
                                const QString &text, ZeltIconFactory::TZeltIcon *icon, int iconSize) const {
  if (!canvas) return;
  const bool selected = (state & odSelected) != 0, grayed = (state & odGrayed) != 0;
  FillSolid(canvas, rect, selected && grayed ? clQVBtnShadow : selected ? clQVHighlight : clQVWindow);
  const TColor fontColor = selected ? clQVHighlightText : grayed ? clQVBtnShadow : clQVWindowText;
  canvas->Font()->SetColor(fontColor);
  if (text == QLatin1String("-")) {
    const int middle = rect.Top + (rect.Bottom - rect.Top) / 2;
    DrawLine(canvas, fontColor, rect.Left, middle, rect.Right, middle);
    return;
  }
  TRect textRect = rect;
  if (iconSize >= 1) textRect.Left += iconSize + 2 * ScaleValue(3);
  if (icon) {
    const int h = rect.Height();
    if (!selected)
      FillSolid(
          canvas,
          TRect(rect.Left, rect.Top, rect.Left + h + RoundFloat(float(ScaleValue(3)) * 0.5f), rect.Top + h),
          clQVBtnFace);
    icon->Draw(canvas, float(rect.Left + ScaleValue(3)), float(rect.Top + (h - iconSize) / 2),
               float(iconSize), float(iconSize), true, true, false);
  }
  textRect.Left += ScaleValue(3);
  textRect.Right -= ScaleValue(3);
  canvas->Brush()->SetStyle(bsClear);
  GdiTools::DrawCanvasText(canvas, textRect, text, kSingleLineVCenter);
  if ((state & odFocused) && !selected) GdiplusTools::DrawFocusFrame(canvas, rect);
}

int TSkinHandler::GetGridRowHeight(TStringGrid *grid) const {
  if (!grid) return 0;
  TCanvas *canvas = grid->Canvas();
  canvas->SetFont(*grid->Font());
  return GdiTools::GetTextHeight(canvas, QStringLiteral("Yy")) + 2 * ScaleValue(3);
}

void TSkinHandler::ApplyGridRowHeight(TStringGrid *grid) const {
  if (grid) grid->SetDefaultRowHeight(GetGridRowHeight(grid));
}

int TSkinHandler::GetListItemHeight(TCustomListBox *listBox) const {
  if (!listBox) return 0;
  TCanvas *canvas = listBox->Canvas();
  canvas->SetFont(*listBox->Font());
  return std::max(GetItemHeight(canvas, 0), RoundFloat(GetScaledMetric(smCheckBoxGlyph)) + 2 * ScaleValue(2));
}

void TSkinHandler::ApplyListItemHeight(TCustomListBox *listBox) const {
  if (listBox) listBox->SetItemHeight(GetListItemHeight(listBox));
}

void TSkinHandler::DrawListItem(TWinControl *control, int index, const TRect &rect, TOwnerDrawState state,
                                bool radio) const {
  auto *box = qobject_cast<TCheckListBox *>(control);
  if (!box || index < 0 || index >= box->Count()) return;
  if (!box->Enabled()) state |= odGrayed;
  TCanvas *canvas = box->Canvas();
  DrawSkinItem(canvas, rect, state, box->Items()->Strings(index), nullptr, 0);

  const float glyph = GetScaledMetric(radio ? smRadioGlyph : smCheckBoxGlyph);
  const TRect cell(int(std::trunc(float(rect.Left) - glyph - 2.0f)), rect.Top, rect.Left, rect.Bottom);
  FillSolid(canvas, cell, clQVWindow);
  const int x = int(std::trunc(float(cell.Left) + (float(cell.Width()) - glyph) * 0.5f));
  const int y = int(std::trunc(float(cell.Top) + (float(cell.Height()) - glyph) * 0.5f));
  const bool grayed = (state & odGrayed) != 0;
  const bool enabled = box->Enabled() && box->ItemEnabled(index);
  if (radio)
    DrawRadioGlyph(canvas, x, y, grayed, box->Checked(index), enabled, clQVDarkBlue);
  else
    DrawCheckBoxGlyph(canvas, x, y, grayed, box->Checked(index), enabled, 0);
}

int TSkinHandler::GetListBoxItemHeight(TCustomListBox *listBox, int minimumHeight) const {
  if (!listBox) return 0;
  TCanvas *canvas = listBox->Canvas();
  canvas->SetFont(*listBox->Font());
  return GetItemHeight(canvas, minimumHeight);
}

void TSkinHandler::DrawListBoxItem(TCustomListBox *listBox, int index, const TRect &rect,
                                   TOwnerDrawState state, ZeltIconFactory::TZeltIcon *icon,
                                   int iconSize) const {
  if (!listBox || index < 0 || index >= listBox->Count()) return;
  if (!listBox->Enabled()) state |= odGrayed;
  TCanvas *canvas = listBox->Canvas();
  canvas->SetFont(*listBox->Font());
  DrawSkinItem(canvas, rect, state, listBox->Items()->Strings(index), icon, iconSize);
}

// ---- rounded rectangles

void TSkinHandler::DrawRoundRect(TCanvas *canvas, int left, int top, int right, int bottom, int radius,
                                 int style, TColor color1, TColor color2, uint8_t alpha1, uint8_t alpha2,
                                 float penWidth) const {
  if (!canvas || right - left <= 0 || bottom - top <= 0) return;
  if (style != 100 && style != 200 && style != 210 && style != 300 && style != 310) return;
  // Gradients run over the whole rectangle, also when only half of it is drawn.
  const Gdiplus::RectF full(float(left), float(top), float(right - left), float(bottom - top));
  if (style == 310) bottom = top + (bottom - top) / 2;
  if (style == 300) right = left + (right - left) / 2;
  const float w1 = float(right - left - 1), h1 = float(bottom - top - 1);
  Gdiplus::GraphicsPath path;
  if (radius < 1)
    path.AddRectangle(Gdiplus::RectF(float(left), float(top), w1, h1));
  else
    AddRoundedRect(path, float(left), float(top), w1, h1, float(2 * radius));
  if (color2 == clNone) color2 = color1;

  TSmoothGraphics g(canvas);
  const auto mode = style == 210 || style == 310 ? Gdiplus::LinearGradientModeVertical
                                                 : Gdiplus::LinearGradientModeHorizontal;
  switch (style) {
    case 100: {
      const Gdiplus::Pen pen(SkinColor(color1, alpha1), penWidth);
      g.Graphics.DrawPath(&pen, &path);
      break;
    }
    case 200:
    case 210:
      if (color2 == clNone) {
        const Gdiplus::SolidBrush brush(SkinColor(color1, alpha1));
        g.Graphics.FillPath(&brush, &path);
      } else {
        const Gdiplus::LinearGradientBrush brush(full, SkinColor(color1, alpha1), SkinColor(color2, alpha2),
                                                 mode);
        g.Graphics.FillPath(&brush, &path);
      }
      break;
    default: {
      const Gdiplus::LinearGradientBrush brush(full, SkinColor(color1, 150), SkinColor(color2, 40), mode);
      g.Graphics.FillPath(&brush, &path);
      break;
    }
  }
}

void TSkinHandler::DrawRoundFrame(TCanvas *canvas, int left, int top, int right, int bottom, int radius,
                                  TColor color, float penWidth, uint8_t alpha) const {
  DrawRoundRect(canvas, left, top, right, bottom, radius, 100, color, clNone, alpha, 255, penWidth);
}

void TSkinHandler::FillRoundRect(TCanvas *canvas, int left, int top, int right, int bottom, int radius,
                                 TColor color1, TColor color2, bool vertical, uint8_t alpha1,
                                 uint8_t alpha2) const {
  DrawRoundRect(canvas, left, top, right, bottom, radius, vertical ? 210 : 200, color1, color2, alpha1,
                alpha2, 1);
}

void TSkinHandler::DrawRoundGloss(TCanvas *canvas, int left, int top, int right, int bottom, int radius,
                                  TColor color, bool vertical) const {
  DrawRoundRect(canvas, left, top, right, bottom, radius, vertical ? 310 : 300, color, clNone, 255, 255, 1);
}

// ---- scroll button and arrow

void TSkinHandler::DrawScrollButton(TCanvas *canvas, int left, int top, int right, int bottom, int direction,
                                    bool enabled, bool hot, bool pressed, bool vertical,
                                    int arrowStyle) const {
  if (!canvas) return;
  FillRoundRect(canvas, left, top, right, bottom, 2, clQVBtnFace, hot ? clQVBtnHot : clQVAppWorkSpace,
                vertical, 255, 255);
  DrawRoundFrame(canvas, left, top, right, bottom, 2, clQVBtnShadow, 1, 255);
  if (enabled && !(hot && pressed)) DrawRoundGloss(canvas, left, top, right, bottom, 2, clWhite, vertical);
  float size = 0.4f * float(std::min(right - left, bottom - top));
  if (pressed) size -= 1;
  DrawArrowShape(canvas, left, top, right, bottom, size, direction, enabled ? kBlack : clQVBtnShadow, true,
                 arrowStyle);
}

void TSkinHandler::DrawArrowShape(TCanvas *canvas, int left, int top, int right, int bottom, float size,
                                  int direction, TColor color, bool centred, int arrowStyle) const {
  if (!canvas) return;
  const float h = std::sqrt(0.75f);
  Gdiplus::GraphicsPath path(Gdiplus::FillModeWinding);
  const Gdiplus::PointF triangle[3] = {{0.5f, 0}, {1, h}, {0, h}};
  path.AddPolygon(triangle, 3);
  if (arrowStyle == 1) {
    const Gdiplus::PointF second[3] = {{0.5f, h}, {1, 2 * h}, {0, 2 * h}};
    path.AddPolygon(second, 3);
  } else if (arrowStyle == 2) {
    path.AddRectangle(Gdiplus::RectF(0, 0, 1, h / 4));
  }
  path.Outline(nullptr, 0.25f);
  Gdiplus::RectF bounds;
  path.GetBounds(&bounds);
  const float bw = bounds.Width, bh = bounds.Height;

  Gdiplus::Matrix m;
  switch (direction) {
    case 0:
      m.Rotate(270, Gdiplus::MatrixOrderAppend);
      m.Translate(0, bw, Gdiplus::MatrixOrderAppend);
      break;
    case 1:
      m.Rotate(90, Gdiplus::MatrixOrderAppend);
      m.Translate(bh, 0, Gdiplus::MatrixOrderAppend);
      break;
    case 3:
      m.Rotate(180, Gdiplus::MatrixOrderAppend);
      m.Translate(bw, bh, Gdiplus::MatrixOrderAppend);
      break;
    default:
      break;
  }
  m.Scale(size, size, Gdiplus::MatrixOrderAppend);
  m.Translate(float(left), float(top), Gdiplus::MatrixOrderAppend);
  path.Transform(&m);
  if (centred) {
    Gdiplus::RectF placed;
    path.GetBounds(&placed);
    Gdiplus::Matrix centre;
    centre.Translate((float(right - left) - placed.Width) * 0.5f,
                     (float(bottom - top) - placed.Height) * 0.5f);
    path.Transform(&centre);
  }
  TSmoothGraphics g(canvas);
  g.Graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
  const Gdiplus::SolidBrush brush(SkinColor(color, 255));
  g.Graphics.FillPath(&brush, &path);
}

// ---- slider thumb

void TSkinHandler::DrawSliderThumb(TCanvas *canvas, int left, int top, int right, int bottom, bool pointing,
                                   int orientation, bool hot, bool enabled) const {
  if (!canvas || right - left <= 0 || bottom - top <= 0) return;
  const float l = float(left), t = float(top);
  const float w1 = float(right - left - 1), h1 = float(bottom - top - 1);
  constexpr float d = 4;
  Gdiplus::GraphicsPath path;
  if (orientation == 0 && pointing) {
    path.AddArc(l, t, d, d, 180, 90);
    path.AddLine(l + w1 - h1 / 2, t, l + w1, t + h1 / 2);
    path.AddLine(l + w1, t + h1 / 2, l + w1 - h1 / 2, t + h1);
    path.AddArc(l, t + h1 - d, d, d, 90, 90);
  } else if (orientation == 0) {
    path.AddArc(l, t, d, d, 180, 90);
    path.AddArc(l + w1 - d, t, d, d, 270, 90);
    path.AddLine(l + w1, t + h1 - w1 / 2, l + w1 / 2, t + h1);
    path.AddLine(l + w1 / 2, t + h1, l, t + h1 - w1 / 2);
  } else if (orientation == 1 && pointing) {
    path.AddArc(l + w1 - d, t, d, d, 270, 90);
    path.AddArc(l + w1 - d, t + h1 - d, d, d, 0, 90);
    path.AddLine(l + h1 / 2, t + h1, l, t + h1 / 2);
    path.AddLine(l, t + h1 / 2, l + h1 / 2, t);
  } else if (orientation == 1) {
    path.AddLine(l, t + w1 / 2, l + w1 / 2, t);
    path.AddLine(l + w1 / 2, t, l + w1, t + w1 / 2);
    path.AddArc(l + w1 - d, t + h1 - d, d, d, 0, 90);
    path.AddArc(l, t + h1 - d, d, d, 90, 90);
  } else {
    AddRoundedRect(path, l, t, w1, h1, d);
  }
  path.CloseFigure();

  TSmoothGraphics g(canvas);
  const Gdiplus::RectF full(l, t, float(right - left), float(bottom - top));
  const auto mode = pointing ? Gdiplus::LinearGradientModeVertical : Gdiplus::LinearGradientModeHorizontal;
  const Gdiplus::LinearGradientBrush fill(full,
                                          SkinColor(hot && enabled ? clQVBtnHot : clQVAppWorkSpace, 255),
                                          SkinColor(clQVBtnFace, 255), mode);
  g.Graphics.FillPath(&fill, &path);
  if (enabled) {
    const Gdiplus::RectF half = pointing ? Gdiplus::RectF(l, t, full.Width, full.Height / 2)
                                         : Gdiplus::RectF(l, t, full.Width / 2, full.Height);
    g.Graphics.SetClip(half);
    const Gdiplus::LinearGradientBrush gloss(full, SkinColor(clWhite, 40), SkinColor(clWhite, 150), mode);
    g.Graphics.FillPath(&gloss, &path);
    g.Graphics.ResetClip();
  }
  const Gdiplus::Pen pen(SkinColor(clQVBtnShadow, enabled ? 255 : 128), 1);
  g.Graphics.DrawPath(&pen, &path);
}
