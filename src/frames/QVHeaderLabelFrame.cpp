// The header label.
#include "frames/QVHeaderLabelFrame.h"

#include "Tools/PropertyTools.h"
#include "ToolsGui/GdiTools.h"
#include "frames/QVSkinHandler.h"
#include "vcl/Forms.h"

namespace {

// Posted to itself by the first paint: the ancestors' relayout runs after the paint, as changing a
// geometry inside a paint would paint again within the paint.
const UINT kRelayoutParentsMessage = WM_USER + 0x0127;

bool PublishedBool(QObject *object, const char *name) {
  PropertyTools::TPropertyItem item;
  return PropertyTools::FindPropertyItem(object, QString::fromLatin1(name), &item) &&
         PropertyTools::GetBoolPropertyValue(item);
}

// The ordinal of a published alignment property; alNone (0) when there is none.
int PublishedAlign(QObject *object, const char *name) {
  PropertyTools::TPropertyItem item;
  if (!PropertyTools::FindPropertyItem(object, QString::fromLatin1(name), &item)) return alNone;
  const QVariant value = item.PropInfo.read(item.Instance);
  bool ok = false;
  const int ordinal = value.toInt(&ok);
  return ok ? ordinal : int(alNone);
}

}  // namespace

TfmeQVHeaderLabel::TfmeQVHeaderLabel(TComponent *AOwner)
    : TfmeCustomControl(AOwner),
      FBorders(std::make_unique<TQVFrameBorders>(this)),
      FExpandButton(std::make_unique<TQVGroupBoxButton>(this)),
      FCheckBoxButton(std::make_unique<TQVGroupBoxButton>(this)),
      FOverlay(std::make_unique<TQVFrameOverlay>(
          this, [this](QObject *, GenericTools::TBounds &bounds) { bounds = GetOverlayBounds(); })),
      FSpacers(std::make_unique<TQVPanelSpacers>(this)) {
  SetColor(0xEAEAEA);
  SetParentColor(false);
}

TfmeQVHeaderLabel::~TfmeQVHeaderLabel() {
  FHotPart = FPressedPart = nullptr;
}

void TfmeQVHeaderLabel::SetAlignment(TAlignment value) {
  if (value == FAlignment) return;
  FAlignment = value;
  Remeasure();
}

void TfmeQVHeaderLabel::SetCaptionBold(bool value) {
  if (value == FCaptionBold) return;
  FCaptionBold = value;
  Remeasure();
}

void TfmeQVHeaderLabel::SetChecked(bool value) {
  if (value == FChecked) return;
  FChecked = value;
  Redraw();
}

void TfmeQVHeaderLabel::SetExpanded(bool value) {
  if (value == FExpanded) return;
  FExpanded = value;
  Redraw();
  RelayoutParents();
}

void TfmeQVHeaderLabel::SetShowButton(bool value) {
  if (!FExpandButton || FExpandButton->Visible() == value) return;
  FExpandButton->SetVisible(value);
  Remeasure();
}

void TfmeQVHeaderLabel::SetShowCheckBox(bool value) {
  if (!FCheckBoxButton || FCheckBoxButton->Visible() == value) return;
  FCheckBoxButton->SetVisible(value);
  Remeasure();
}

GenericTools::TBounds TfmeQVHeaderLabel::GetOverlayBounds() {
  return CalcOverlayBounds(this, FSpacers.get());
}

int TfmeQVHeaderLabel::CalcAutoHeight() {
  int h = 0;
  if (TCanvas *canvas = GetCanvas()) {
    canvas->Font()->Assign(*Font());
    if (FCaptionBold) canvas->Font()->SetStyle(fsBold);
    h = GdiTools::GetTextHeight(canvas, QStringLiteral("Yy")) + 6;
  }
  return h + (FBorders->Top() ? 1 : 0) + (FBorders->Bottom() ? 1 : 0) + FSpacers->GetHeight();
}

int TfmeQVHeaderLabel::CalcAutoWidth() {
  return (FBorders->Left() ? 1 : 0) + (FBorders->Right() ? 1 : 0) + FSpacers->GetWidth();
}

bool TfmeQVHeaderLabel::CanResize(int &newWidth, int &newHeight) {
  newHeight = std::max(newHeight, CalcAutoHeight());
  newWidth = std::max(newWidth, CalcAutoWidth());
  return TfmeCustomControl::CanResize(newWidth, newHeight);
}

void TfmeQVHeaderLabel::ConstrainedResize(int &MinWidth, int &MinHeight, int &MaxWidth, int &MaxHeight) {
  MinHeight = CalcAutoHeight();
  MinWidth = CalcAutoWidth();
  MaxHeight = MinHeight;
  TfmeCustomControl::ConstrainedResize(MinWidth, MinHeight, MaxWidth, MaxHeight);
}

// Setting the present bounds again passes them through the limits, which follow the font and the lines.
void TfmeQVHeaderLabel::AdjustSize() {
  TfmeCustomControl::AdjustSize();
  if (CanReapplyBounds()) ReapplyBounds();
}

void TfmeQVHeaderLabel::AdjustClientRect(TRect &rect) const {
  FBorders->AdjustRect(rect);
  InsetSkinObjects({.Spacers = FSpacers.get()}, rect);
}

void TfmeQVHeaderLabel::ClearEvents() {
  OnButtonClick = nullptr;
  OnCheckBoxClick = nullptr;
  TfmeCustomControl::ClearEvents();
}

void TfmeQVHeaderLabel::DoMeasureWorkSpace(TRect &rect) {
  FBorders->AdjustRect(rect);
  InsetSkinObjects({.Spacers = FSpacers.get()}, rect);
  TfmeCustomControl::DoMeasureWorkSpace(rect);
  if (GetShowButton()) {
    TRect b = rect;
    b.Left = rect.Right - (rect.Bottom - rect.Top);
    b.Inflate(-1, -1);
    FExpandButton->Left = b.Left;
    FExpandButton->Top = b.Top;
    FExpandButton->Width = b.Width();
    FExpandButton->Height = b.Height();
  }
  if (FCheckBoxButton && FCheckBoxButton->Visible()) {
    const float m = SkinHandler ? SkinHandler->GetScaledMetric(smCheckBoxGlyph) : 13.0f;
    const int g = int(m);
    const int o = int((float(rect.Bottom - rect.Top) - m) * 0.5f);
    FCheckBoxButton->Left = rect.Left + o;
    FCheckBoxButton->Top = rect.Top + o;
    FCheckBoxButton->Width = g;
    FCheckBoxButton->Height = g;
  }
}

void TfmeQVHeaderLabel::DoPaintPre() {
  if (FRelayoutPending) {
    FRelayoutPending = false;
    PostMessage(kRelayoutParentsMessage);
  }
  TRect r = ClientRect();
  PaintSkinObjects({.Spacers = FSpacers.get()}, r);
  FBorders->Paint(r);
  FBorders->AdjustRect(r);
  TfmeCustomControl::DoPaintPre();
}

void TfmeQVHeaderLabel::WndProc(TMessage &Message) {
  if (Message.Msg == kRelayoutParentsMessage) {
    RelayoutParents();
    return;
  }
  TfmeCustomControl::WndProc(Message);
}

void TfmeQVHeaderLabel::DoPaint() {
  TCanvas *c = GetCanvas();
  c->Brush()->SetStyle(bsSolid);
  c->Pen()->SetStyle(psSolid);
  c->Brush()->SetColor(clQVBtnFace);
  c->Pen()->SetColor(clQVBtnShadow);
  const TRect client = ClientRect();
  if (SkinHandler)
    SkinHandler->FillRoundRect(c, client.Left, client.Top, client.Right - 1, client.Bottom - 1, 0,
                               clQVBtnFace, clQVAppWorkSpace, true, 255, 255);

  if (!Caption().isEmpty()) {
    TRect t = GetWorkspace();
    t.Left = (GetShowCheckBox() ? FCheckBoxButton->Left + FCheckBoxButton->Width : t.Left) + ScaleValue(3);
    t.Right = GetShowButton() ? FExpandButton->Left - ScaleValue(3) : t.Right - ScaleValue(3);
    c->Font()->Assign(*Font());
    c->Font()->SetColor(Enabled() ? clQVWindowText : clQVBtnShadow);
    if (FCaptionBold) c->Font()->SetStyle(fsBold);
    c->Brush()->SetStyle(bsClear);
    unsigned flags = DT_SINGLELINE | DT_VCENTER;
    switch (FAlignment) {
      case taLeftJustify:
        flags |= DT_END_ELLIPSIS;
        break;
      case taRightJustify:
        flags |= DT_RIGHT;
        break;
      case taCenter:
        flags |= DT_CENTER;
        break;
    }
    DrawCanvasTextW(*c, Caption(), &t, flags);
  }

  if (GetShowCheckBox() && SkinHandler)
    SkinHandler->DrawCheckBoxGlyph(c, FCheckBoxButton->Left, FCheckBoxButton->Top,
                                   FHotPart == FCheckBoxButton.get() && FPressedPart == FCheckBoxButton.get(),
                                   FChecked, Enabled(), 0);

  if (GetShowButton()) {
    TRect br = FExpandButton->BoundsRect();
    if (Enabled()) {
      const bool hot = FHotPart == FExpandButton.get();
      const bool pressed = FPressedPart == FExpandButton.get();
      if (hot && pressed) br.Inflate(-1, -1);
      if (hot && SkinHandler) {
        SkinHandler->FillRoundRect(c, br.Left, br.Top, br.Right, br.Bottom, 1, clQVBtnFace,
                                   IsDesigning() ? clQVAppWorkSpace : clQVBtnHot, true, 255, 255);
        SkinHandler->DrawRoundFrame(c, br.Left, br.Top, br.Right, br.Bottom, 1, clQVDarkBlue, 1, 255);
      }
    }
    c->Pen()->SetColor(Enabled() ? clQVWindowText : clQVBtnShadow);
    const auto metric = [](TSkinMetric m) { return SkinHandler ? int(SkinHandler->GetScaledMetric(m)) : 0; };
    GdiTools::DrawChevronGlyph(c, FExpanded ? 2 : 3, br.Left, br.Top, br.Right, br.Bottom, metric(smSpacing1),
                               metric(smSpacing2), metric(smSpacing3));
  }
  TfmeCustomControl::DoPaint();
}

TQVGroupBoxButton *TfmeQVHeaderLabel::HitTestPart(int x, int y) const {
  for (TQVGroupBoxButton *part : {FExpandButton.get(), FCheckBoxButton.get()})
    if (part && part->Visible() && part->BoundsRect().Contains(TPoint(x, y))) return part;
  return nullptr;
}

void TfmeQVHeaderLabel::ButtonClick() {
  if (!GetShowButton()) return;
  SetExpanded(!FExpanded);
  if (OnButtonClick) OnButtonClick(this);
}

void TfmeQVHeaderLabel::CheckBoxClick() {
  SetChecked(!FChecked);
  if (OnCheckBoxClick) OnCheckBoxClick(this);
}

void TfmeQVHeaderLabel::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (!IsDesigning() && Button == mbLeft) {
    FPressedPart = FHotPart = HitTestPart(X, Y);
    if ((Shift & ssDouble) && !FPressedPart) ButtonClick();
    Redraw();
  }
  TfmeCustomControl::MouseDown(Button, Shift, X, Y);
}

void TfmeQVHeaderLabel::MouseMove(TShiftState Shift, int X, int Y) {
  if (!IsDesigning()) {
    TQVGroupBoxButton *part = HitTestPart(X, Y);
    if (part != FHotPart) {
      FHotPart = part;
      Redraw();
    }
  }
  TfmeCustomControl::MouseMove(Shift, X, Y);
}

void TfmeQVHeaderLabel::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (!IsDesigning() && Button == mbLeft) {
    TQVGroupBoxButton *pressed = FPressedPart;
    const bool click = pressed && Enabled() && pressed->Enabled() && pressed == FHotPart;
    FPressedPart = nullptr;
    Redraw();
    Update();
    if (click) {
      if (pressed == FCheckBoxButton.get())
        CheckBoxClick();
      else
        ButtonClick();
    }
  }
  TfmeCustomControl::MouseUp(Button, Shift, X, Y);
}

void TfmeQVHeaderLabel::DoMouseLeave(TMessage &Message) {
  if (!IsDesigning()) {
    FHotPart = nullptr;
    Redraw();
  }
  TfmeCustomControl::DoMouseLeave(Message);
}

// Each ancestor sized by its content (a published AutoSize or AutoHeight that is true) is made one pixel
// lower when it is a frame or form or is aligned to the top or bottom: it answers by taking its content
// height again, and its parent realigns it. The walk goes on to the top.
void TfmeQVHeaderLabel::RelayoutParents() {
  for (TWinControl *p = Parent(); p; p = p->Parent()) {
    if (!PublishedBool(p, "AutoSize") && !PublishedBool(p, "AutoHeight")) continue;
    const int align = PublishedAlign(p, "Align");
    const int clientAlign = PublishedAlign(p, "ClientAlign");
    const bool frameOrForm = dynamic_cast<TFrame *>(p) || dynamic_cast<TCustomForm *>(p);
    if (frameOrForm || align == alTop || align == alBottom || clientAlign == alTop || clientAlign == alBottom)
      p->SetHeight(p->Height() - 1);
  }
}
