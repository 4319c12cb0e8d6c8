// Bit buttons and speed buttons.
#include "vcl/Buttons.h"

#include <QIcon>
#include <QPixmap>

TBitBtn::TBitBtn(TComponent *AOwner) : TButton(AOwner) {
  FImageChangeLink.OnChange = [this](TObject *) { UpdateIcon(); };
}

void TBitBtn::InitializeHandle() {
  TButton::InitializeHandle();
  UpdateIcon();
}

QImage TBitBtn::ShownImage() const {
  if (FImages && FImageIndex >= 0 && FImageIndex < FImages->Count()) return FImages->Image(FImageIndex);
  if (FGlyph.Empty()) return QImage();
  // The glyph's bottom-left colour is transparent, as the platform's bit buttons treat it.
  return MaskColor(FGlyph.ToImage(), FGlyph.TransparentColor());
}

void TBitBtn::UpdateIcon() {
  auto *b = qobject_cast<QPushButton *>(FHandle.data());
  if (!b) return;
  const QImage image = ShownImage();
  b->setIcon(image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image)));
  if (!image.isNull()) b->setIconSize(image.size());
  b->setLayoutDirection(FLayout == blGlyphRight ? Qt::RightToLeft : Qt::LeftToRight);
}

void TBitBtn::SetGlyph(const TBitmap &glyph) {
  FGlyph.Assign(glyph);
  UpdateIcon();
}

void TBitBtn::SetImages(TCustomImageList *images) {
  if (FImages) FImages->UnRegisterChanges(&FImageChangeLink);
  FImages = images;
  if (images) images->RegisterChanges(&FImageChangeLink);
  UpdateIcon();
}

void TBitBtn::SetImageIndex(int index) {
  FImageIndex = index;
  UpdateIcon();
}

void TBitBtn::SetLayout(TButtonLayout layout) {
  FLayout = layout;
  UpdateIcon();
}

void TBitBtn::SetKind(TBitBtnKind kind) {
  FKind = kind;
  struct KindInfo {
    const char *caption;
    int modalResult;
    bool isDefault, isCancel;
  };
  static const KindInfo kInfo[] = {
      {"", 0, false, false},        {"OK", 1, true, false},    {"Cancel", 2, false, true},
      {"&Help", 0, false, false},   {"&Yes", 6, true, false},  {"&No", 7, false, true},
      {"&Close", 0, false, false},  {"Abort", 3, false, true}, {"&Retry", 4, false, false},
      {"&Ignore", 5, false, false}, {"&All", 8, false, false}};
  if (kind == bkCustom) return;
  const KindInfo &info = kInfo[kind];
  SetCaption(QString::fromLatin1(info.caption));
  SetModalResult(info.modalResult);
  SetDefault(info.isDefault);
  SetCancel(info.isCancel);
}

TSpeedButton::TSpeedButton(TComponent *AOwner) : TGraphicControl(AOwner) {
  SetBounds(0, 0, 23, 22);
  SetColor(clBtnFace);
}

void TSpeedButton::SetDown(bool value) {
  if (FGroupIndex == 0) value = false;
  if (value == FDown) return;
  if (!value && !FAllowAllUp && FGroupIndex > 0) return;  // one of the group stays down
  FDown = value;
  if (value && Parent()) {
    for (int i = 0; i < Parent()->ControlCount(); ++i) {
      auto *other = dynamic_cast<TSpeedButton *>(Parent()->Controls(i));
      if (other && other != this && other->FGroupIndex == FGroupIndex && other->FDown) {
        other->FDown = false;
        other->Invalidate();
      }
    }
  }
  Invalidate();
}

void TSpeedButton::SetFlat(bool value) {
  FFlat = value;
  Invalidate();
}

void TSpeedButton::Click() {
  if (FGroupIndex > 0) {
    if (!FDown) {
      SetDown(true);
    } else if (FAllowAllUp) {
      SetDown(false);
    }
  }
  TGraphicControl::Click();
}

void TSpeedButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == mbLeft && Enabled()) {
    FPressed = true;
    Invalidate();
  }
  TGraphicControl::MouseDown(button, shift, x, y);
}

void TSpeedButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  FPressed = false;
  Invalidate();
  TGraphicControl::MouseUp(button, shift, x, y);
}

void TSpeedButton::MouseEnter() {
  FHot = true;
  Invalidate();
  TGraphicControl::MouseEnter();
}

void TSpeedButton::MouseLeave() {
  FHot = false;
  Invalidate();
  TGraphicControl::MouseLeave();
}

void TSpeedButton::Paint() {
  TCanvas *c = Canvas();
  const TRect r = ClientRect();
  const bool sunken = FDown || FPressed;
  c->Brush()->SetColor(sunken ? clBtnHighlight : Color());
  c->FillRect(r);
  if (!FFlat || FHot || sunken) {
    c->Pen()->SetColor(sunken ? clBtnShadow : clBtnHighlight);
    c->MoveTo(r.Left, r.Bottom - 1);
    c->LineTo(r.Left, r.Top);
    c->LineTo(r.Right - 1, r.Top);
    c->Pen()->SetColor(sunken ? clBtnHighlight : clBtnShadow);
    c->LineTo(r.Right - 1, r.Bottom - 1);
    c->LineTo(r.Left - 1, r.Bottom - 1);
  }
  const int shift = sunken ? 1 : 0;
  int textLeft = 0;
  if (!FGlyph.Empty()) {
    TBitmap glyph;
    glyph.Assign(FGlyph);
    glyph.SetTransparent(true);
    const int gx = Caption().isEmpty() ? (Width() - glyph.Width()) / 2 : 4;
    c->Draw(gx + shift, (Height() - glyph.Height()) / 2 + shift, &glyph);
    textLeft = gx + glyph.Width() + 4;
  }
  if (!Caption().isEmpty()) {
    TRect tr(textLeft + shift, shift, r.Right + shift, r.Bottom + shift);
    c->Brush()->SetStyle(bsClear);
    c->Font()->Assign(*Font());
    if (!Enabled()) c->Font()->SetColor(clGrayText);
    DrawCanvasTextW(*c, Caption(), &tr, (textLeft ? 0 : DT_CENTER) | DT_VCENTER | DT_SINGLELINE);
  }
}
