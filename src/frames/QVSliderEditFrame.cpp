// The skinned slider edit's sizes, button and popup geometry, and painting.
#include "frames/QVSliderEditFrame.h"

#include <algorithm>

#include "ToolsGui/ColorTools.h"
#include "ToolsGui/GdiTools.h"
#include "frames/QVFieldSkin.h"
#include "frames/QVSkinHandler.h"

TfmeQVSliderEdit::TfmeQVSliderEdit(TComponent *AOwner) : TfmeCustomSliderEdit(AOwner) {
  SetColor(0xFFFFFF);
  FBorders = new TQVEditBorders(this);
  FOverlay = new TQVFrameOverlay(
      this, [this](QObject *, GenericTools::TBounds &bounds) { bounds = GetOverlayBounds(); });
  FPrefix = new TQVFramePrefix(this);
  FSpacers = new TQVFrameSpacers(this);
  FSuffix = new TQVFrameSuffix(this);
  FWorkspace = new TQVFrameWorkspace(
      this, [this](QObject *) { return GetContentWidth(); },
      [this](QObject *) { return GetContentHeight(); });
  AdjustSize();
  Remeasure();
}

TfmeQVSliderEdit::~TfmeQVSliderEdit() {
  TQVEditBorders *borders = FBorders;
  TQVFrameSpacers *spacers = FSpacers;
  FBorders = nullptr;
  FSpacers = nullptr;
  delete borders;
  delete FOverlay;
  delete FPrefix;
  delete spacers;
  delete FSuffix;
  delete FWorkspace;
  FOverlay = nullptr;
  FPrefix = nullptr;
  FSuffix = nullptr;
  FWorkspace = nullptr;
}

bool TfmeQVSliderEdit::GetShowBorders() const {
  return FBorders && FBorders->HasAllBorders();
}

void TfmeQVSliderEdit::SetShowBorders(bool value) {
  if (FBorders) FBorders->SetAllBorders(value);
}

void TfmeQVSliderEdit::SetBorders(TQVEditBorders *value) {
  if (value) FBorders->Assign(*value);
}

void TfmeQVSliderEdit::SetInvertText(bool value) {
  if (value == FInvertText) return;
  FInvertText = value;
  if (value) Font()->SetColor(ColorTools::InvertColor(Color()));
}

void TfmeQVSliderEdit::SetOverlay(TQVFrameOverlay *value) {
  if (value) FOverlay->Assign(*value);
}

void TfmeQVSliderEdit::SetPrefix(TQVFramePrefix *value) {
  if (value) FPrefix->Assign(*value);
}

void TfmeQVSliderEdit::SetSpacers(TQVFrameSpacers *value) {
  if (value) FSpacers->Assign(*value);
}

void TfmeQVSliderEdit::SetSuffix(TQVFrameSuffix *value) {
  if (value) FSuffix->Assign(*value);
}

void TfmeQVSliderEdit::SetWorkspace(TQVFrameWorkspace *value) {
  if (value) FWorkspace->Assign(*value);
}

void TfmeQVSliderEdit::CMColorChanged(TMessage &Message) {
  if (FInvertText) {
    const ColorTools::THSLColor hsl(Color());
    const int threshold = hsl.Hue >= 130 && hsl.Hue <= 190 ? 160 : 100;
    Font()->SetColor(hsl.Luminance <= threshold ? clQVHighlightText : clQVWindowText);
  }
  TfmeCustomSliderEdit::CMColorChanged(Message);
}

void TfmeQVSliderEdit::SetDigits(int value) {
  // The caret stays where it was before the text took the new number of decimals.
  const int selStart = GetSelStart();
  TfmeCustomSliderEdit::SetDigits(value);
  AdjustSize();
  Remeasure();
  SetSelStart(0);
  SetSelStart(std::min(selStart, int(GetText().size())));
}

void TfmeQVSliderEdit::SetMax(float value) {
  TfmeCustomSliderEdit::SetMax(value);
  AdjustSize();
  Remeasure();
}

void TfmeQVSliderEdit::SetMin(float value) {
  TfmeCustomSliderEdit::SetMin(value);
  AdjustSize();
  Remeasure();
}

// ---- Sizes ----

float TfmeQVSliderEdit::ButtonThickness() const {
  return SkinHandler ? SkinHandler->GetScaledMetric(smScrollBar) : 17.0f;
}

QString TfmeQVSliderEdit::WidthSample() const {
  QString sample = QString::fromLatin1(GenericTools::FloatToText(Max(), Digits()));
  const QString min = QString::fromLatin1(GenericTools::FloatToText(Min(), Digits()));
  if (min.size() > sample.size()) sample = min;
  const qsizetype point = sample.indexOf(QLatin1Char('.'));
  if (point < 0) return sample;
  const bool negative = sample.startsWith(QLatin1Char('-'));
  const qsizetype integerDigits = point - (negative ? 1 : 0);
  const qsizetype decimals = sample.size() - point - 1;
  return (negative ? QStringLiteral("-") : QString()) + QString(integerDigits, QLatin1Char('0')) +
         SliderDecimalSeparator() + QString(decimals, QLatin1Char('0'));
}

int TfmeQVSliderEdit::GetContentHeight() {
  int textHeight = 0;
  if (TCanvas *canvas = GetCanvas()) {
    canvas->SetFont(*Font());
    textHeight = GdiTools::GetTextHeight(canvas, QStringLiteral("Yy"));
  }
  const int sp2 = ScaleValue(2);
  const int buttons = ShowSlider() || ShowUpDown() ? int(ButtonThickness()) : 0;
  return std::max(textHeight + TopBorder() * sp2 + BottomBorder() * sp2, buttons) + 2 * TopBorder() +
         2 * BottomBorder();
}

int TfmeQVSliderEdit::GetContentWidth() {
  const float s = ButtonThickness();
  const int sp2 = ScaleValue(2);
  float w = 0;
  if (ShowEdit()) {
    int textWidth = 0;
    if (TCanvas *canvas = GetCanvas()) {
      canvas->SetFont(*Font());
      textWidth = GdiTools::GetTextWidth(canvas, WidthSample());
    }
    w = float(1 + textWidth + LeftBorder() * sp2 + (RightBorder() || ShowSlider() || ShowUpDown() ? sp2 : 0));
  }
  if (ShowSlider()) w = float(int(w + s));
  if (ShowUpDown()) w = float(int(w + s + (ShowSlider() ? 1 : 0)));
  return int(w) + 2 * LeftBorder() + 2 * RightBorder();
}

TQVFieldSkin TfmeQVSliderEdit::Skin() const {
  return TQVFieldSkin{FSpacers, FPrefix, FSuffix, FWorkspace, FBorders};
}

int TfmeQVSliderEdit::GetRequiredHeight() {
  return FSpacers ? FieldRequiredHeight(Skin(), GetContentHeight()) : 0;
}

int TfmeQVSliderEdit::GetMinimumWidth() {
  return FSpacers ? FieldMinimumWidth(Skin(), GetContentWidth()) : 0;
}

void TfmeQVSliderEdit::DoMeasureSize(int &width, int &height) {
  TfmeCustomSliderEdit::DoMeasureSize(width, height);
  if (!FSpacers) return;
  height = GetRequiredHeight();
  width = GetAutoWidth() ? GetMinimumWidth() : std::max(width, GetMinimumWidth());
}

bool TfmeQVSliderEdit::CanResize(int &newWidth, int &newHeight) {
  if (FSpacers) {
    newHeight = std::max(newHeight, GetRequiredHeight());
    newWidth = std::max(newWidth, GetMinimumWidth());
  }
  return TfmeCustomSliderEdit::CanResize(newWidth, newHeight);
}

void TfmeQVSliderEdit::ConstrainedResize(int &MinWidth, int &MinHeight, int &MaxWidth, int &MaxHeight) {
  if (FSpacers) {
    MinHeight = GetRequiredHeight();
    MinWidth = GetMinimumWidth();
    MaxHeight = MinHeight;
    if (GetAutoWidth()) MaxWidth = MinWidth;
  }
  TfmeCustomSliderEdit::ConstrainedResize(MinWidth, MinHeight, MaxWidth, MaxHeight);
}

GenericTools::TBounds TfmeQVSliderEdit::GetOverlayBounds() {
  return CalcOverlayBounds(this, FSpacers);
}

// ---- Measuring ----

void TfmeQVSliderEdit::AdjustClientRect(TRect &rect) const {
  if (FSpacers) ShrinkByFieldSkin(Skin(), rect);
}

void TfmeQVSliderEdit::DoMeasureWorkSpace(TRect &rect) {
  if (FSpacers) ShrinkByFieldSkin(Skin(), rect);
  TfmeCustomSliderEdit::DoMeasureWorkSpace(rect);
}

void TfmeQVSliderEdit::MeasureButtons() {
  for (int i = 0; i < ButtonCount(); ++i) Button(i)->Bounds.Reset();
  const int s = int(ButtonThickness());
  const TRect w = GetWorkspace();
  const int h = w.Bottom - w.Top;
  int x = w.Right - s;
  if (ShowSlider() && SliderButton()) {
    SliderButton()->Bounds = GenericTools::TBounds(x, w.Top, x + s, w.Top + h);
    x -= s + 1;
  }
  if (ShowUpDown() && UpButton() && DownButton()) {
    const int half = h / 2;
    UpButton()->Bounds = GenericTools::TBounds(x, w.Top, x + s, w.Top + half);
    DownButton()->Bounds = GenericTools::TBounds(x, w.Bottom - half, x + s, w.Bottom);
  }
}

void TfmeQVSliderEdit::DoMeasureEditSpace(TRect &rect) {
  if (!ShowEdit()) {
    rect = TRect(0, 0, 0, 0);
  } else {
    const float s = ButtonThickness();
    const int sp2 = ScaleValue(2);
    const bool buttons = ShowSlider() || ShowUpDown();
    rect = GetWorkspace();
    if (ShowSlider()) rect.Right = int(float(rect.Right) - s);
    if (ShowUpDown()) {
      if (ShowSlider()) rect.Right -= 1;
      rect.Right = int(float(rect.Right) - s);
    }
    if (FBorders) {
      if (FBorders->Left()) rect.Left += sp2;
      if (FBorders->Right() || buttons) rect.Right -= sp2;
      if (FBorders->Top())
        rect.Top += sp2;
      else if (buttons)
        rect.Top += 2;
      if (FBorders->Bottom())
        rect.Bottom -= sp2;
      else if (buttons)
        rect.Bottom -= 2;
    }
  }
  TfmeCustomSliderEdit::DoMeasureEditSpace(rect);
}

void TfmeQVSliderEdit::DoMeasureDropSpace(TRect &rect) {
  const TPoint origin = ClientToScreen(TPoint(0, 0));
  rect = Bounds(origin.X, origin.Y, Width(), Height());
  if (BottomBorder()) rect.Offset(0, -1);
  FSpacers->AdjustRect(rect);
  FPrefix->AdjustRect(rect);
  FSuffix->AdjustRect(rect);
  rect.Top = rect.Bottom;
  rect.Bottom = rect.Top + ScaleValue(21);
  TfmeCustomSliderEdit::DoMeasureDropSpace(rect);
}

void TfmeQVSliderEdit::DoMeasureSliderSpace(TRect &rect) {
  rect.Inflate(-2, -2);
  const int halfThumb = ScaleValue(9) / 2;
  rect.Left += halfThumb;
  rect.Right -= halfThumb;
  const int d = (rect.Height() - ScaleValue(11)) / 2;
  rect.Top += d;
  rect.Bottom -= d;
  TfmeCustomSliderEdit::DoMeasureSliderSpace(rect);
}

// ---- Painting ----

void TfmeQVSliderEdit::DoPaintPre() {
  if (FSpacers) PaintFieldSkin(Skin(), ClientRect());
  TfmeCustomSliderEdit::DoPaintPre();
}

void TfmeQVSliderEdit::PaintButton(TCustomSliderEditButton *button) {
  TCanvas *canvas = GetCanvas();
  if (!canvas || !SkinHandler || !button) return;
  const TRect r = button->Bounds.GetRect();
  const int direction = button == UpButton() ? 2 : 3;
  SkinHandler->DrawScrollButton(canvas, r.Left, r.Top, r.Right, r.Bottom, direction, Enabled(),
                                button->IsHot(), button->IsDown(), true, 0);
}

void TfmeQVSliderEdit::PopupPaint(TObject *) {
  TCustomSliderEditPopup *popup = Popup();
  if (!popup || !SkinHandler) return;
  TCanvas *canvas = popup->Canvas();
  const TRect client = popup->ClientRect();
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(clQVBtnFace);
  canvas->Pen()->SetColor(clQVBtnShadow);
  canvas->Rectangle(client.Left, client.Top, client.Right, client.Bottom);
  const TRect track = SliderRect();
  SkinHandler->FillRoundRect(canvas, track.Left, track.Top, track.Right, track.Bottom, 2, clQVAppWorkSpace,
                             clQVBtnFace, true, 255, 255);
  SkinHandler->DrawRoundFrame(canvas, track.Left, track.Top, track.Right, track.Bottom, 2, clQVBtnShadow, 1,
                              255);
  TRect thumb = Bounds(2, 2, ScaleValue(9), ScaleValue(17));
  TPoint p;
  ThumbPoint(p);
  const int dx = p.X - PopupBounds().Left - track.Left;
  thumb.Left += dx;
  thumb.Right += dx;
  SkinHandler->DrawSliderThumb(canvas, thumb.Left, thumb.Top, thumb.Right, thumb.Bottom, false, 2, true,
                               true);
}

void TfmeQVSliderEdit::WndProc(TMessage &Message) {
  if (HandleAffixGroupMessages(Message, FPrefix, FSuffix)) return;
  TfmeCustomSliderEdit::WndProc(Message);
}
