// The skinned image button: its sizes, its picture and its link to the image list and the icon library.
#include "frames/QVBitBtnFrame.h"

#include <algorithm>

#include "SkinColors/QVSkinColors.h"
#include "ToolsGui/ColorTools.h"
#include "ToolsGui/GdiTools.h"
#include "ToolsGui/GdiplusTools.h"
#include "icons/ZeltIconFactory.h"
#include "vcl/ActnList.h"

namespace {
constexpr TColor kNotSet = 0x1FFFFFFF;
constexpr int kRadius = 3;
}  // namespace

// ---- Indicator ----

TQVBitBtnIndicator::TQVBitBtnIndicator(TfmeQVBitBtn *owner)
    : FOwner(owner), FColor(clQVLightRed), FWidth(ScaleValue(16)) {}

void TQVBitBtnIndicator::Changed() {
  if (!FOwner) return;
  FOwner->AdjustSize();
  FOwner->Realign();
  FOwner->Remeasure();
}

void TQVBitBtnIndicator::SetColor(TColor value) {
  if (value == FColor) return;
  FColor = value;
  Changed();
}

void TQVBitBtnIndicator::SetVisible(bool value) {
  if (value == FVisible) return;
  FVisible = value;
  Changed();
}

void TQVBitBtnIndicator::SetWidth(int value) {
  value = std::max(value, 3);
  if (value == FWidth) return;
  FWidth = value;
  Changed();
}

void TQVBitBtnIndicator::Assign(const TQVBitBtnIndicator &source) {
  FColor = source.FColor;
  FVisible = source.FVisible;
  FWidth = source.FWidth;
  Changed();
}

// ---- Action link ----

TfmeQVBitBtnActionLink::TfmeQVBitBtnActionLink(TControl *client) : TfmeCustomButtonControlActionLink(client) {
  AssignClient(client);
}

void TfmeQVBitBtnActionLink::AssignClient(QObject *client) {
  TfmeCustomButtonControlActionLink::AssignClient(client);
  FButton = dynamic_cast<TfmeQVBitBtn *>(client);
}

void TfmeQVBitBtnActionLink::SetImageIndex(int value) {
  if (IsImageIndexLinked() && FButton) FButton->SetImageIndex(value);
}

// ---- Button ----

TfmeQVBitBtn::TfmeQVBitBtn(TComponent *AOwner)
    : TfmeCustomButton(AOwner),
      FImageChangeLink(std::make_unique<TChangeLink>()),
      FIndents(std::make_unique<TQVFrameSpacers>(this)),
      FIndicator(std::make_unique<TQVBitBtnIndicator>(this)),
      FParts(std::make_unique<TQVFrameSkinParts>(
          this, [this] { return GetContentWidth(); }, [this] { return GetContentHeight(); })) {
  FImageChangeLink->OnChange = [this](TObject *sender) { ImageListChange(sender); };
  SetColor(0x804000);
  SetParentColor(false);
  SetBounds(Left(), Top(), 116, 32);
}

// The icon is only a reference into the library, and the change link must not call back into a button
// that is gone: both are dropped before anything else.
TfmeQVBitBtn::~TfmeQVBitBtn() {
  FIcon = nullptr;
  if (FImages) {
    FImages->UnRegisterChanges(FImageChangeLink.get());
    FImages->RemoveFreeNotification(this);
    FImages = nullptr;
  }
  FImageChangeLink->OnChange = nullptr;
}

void TfmeQVBitBtn::ClearEvents() {
  TfmeCustomButton::ClearEvents();
  if (FImageChangeLink) FImageChangeLink->OnChange = nullptr;
}

void TfmeQVBitBtn::Resized() {
  AdjustSize();
  Realign();
  Remeasure();
}

int TfmeQVBitBtn::GetImageHeight() {
  return FIcon && FImages ? ScaleValue(FImages->Height()) : 0;
}

int TfmeQVBitBtn::GetImageWidth() {
  return FIcon && FImages ? ScaleValue(FImages->Width()) : 0;
}

int TfmeQVBitBtn::GetIndicatorWidth() {
  return FIndicator->Visible() && FIndicator->Width() >= 3 ? FIndicator->Width() : 0;
}

int TfmeQVBitBtn::GetSpacing() const {
  return ScaleValue(FSpacing);
}

void TfmeQVBitBtn::SetBackColor(TColor value) {
  if (value == FBackColor) return;
  FBackColor = value;
  Redraw();
}

void TfmeQVBitBtn::SetFlat(bool value) {
  if (value == FFlat) return;
  FFlat = value;
  Redraw();
}

void TfmeQVBitBtn::SetImageIndex(int value) {
  if (value == FImageIndex) return;
  FImageIndex = value;
  ResolveIcon();
  Resized();
}

void TfmeQVBitBtn::SetImages(TCustomImageList *value) {
  if (value == FImages) return;
  if (FImages) {
    FImages->UnRegisterChanges(FImageChangeLink.get());
    FImages->RemoveFreeNotification(this);
  }
  FImages = value;
  if (FImages) {
    FImages->RegisterChanges(FImageChangeLink.get());
    FImages->FreeNotification(this);
  }
  ResolveIcon();
  Resized();
}

void TfmeQVBitBtn::SetIndents(TQVFrameSpacers *value) {
  if (value) FIndents->Assign(*value);
}

void TfmeQVBitBtn::SetIndicator(TQVBitBtnIndicator *value) {
  if (value) FIndicator->Assign(*value);
}

void TfmeQVBitBtn::SetOverlay(TQVFrameOverlay *value) {
  if (value) FParts->Overlay()->Assign(*value);
}

void TfmeQVBitBtn::SetPrefix(TQVFramePrefix *value) {
  if (value) FParts->Prefix()->Assign(*value);
}

void TfmeQVBitBtn::SetSkinStyle(TSkinStyle value) {
  if (value == FSkinStyle) return;
  FSkinStyle = value;
  Remeasure();
}

void TfmeQVBitBtn::SetSpacers(TQVFrameSpacers *value) {
  if (value) FParts->Spacers()->Assign(*value);
}

void TfmeQVBitBtn::SetSpacing(int value) {
  value = std::max(value, 0);
  if (value == FSpacing) return;
  FSpacing = value;
  Resized();
}

void TfmeQVBitBtn::SetSuffix(TQVFrameSuffix *value) {
  if (value) FParts->Suffix()->Assign(*value);
}

void TfmeQVBitBtn::SetWorkspace(TQVFrameWorkspace *value) {
  if (value) FParts->Workspace()->Assign(*value);
}

void TfmeQVBitBtn::ImageListChange(TObject *) {
  ResolveIcon();
  Resized();
}

void TfmeQVBitBtn::ResolveIcon() {
  FIcon = nullptr;
  if (SkinHandler && SkinHandler->GetIconLibrary() && FImages && FImageIndex >= 0)
    FIcon = SkinHandler->GetIconLibrary()->FindByIndex(FImageIndex);
}

void TfmeQVBitBtn::Notification(TComponent *component, TOperation operation) {
  TfmeCustomButton::Notification(component, operation);
  // The list is being destroyed: it has let go of the change link already, and is asked nothing more.
  if (operation == opRemove && component == FImages) {
    FImages = nullptr;
    ResolveIcon();
    Resized();
  }
}

void TfmeQVBitBtn::SetButton(const QString &caption, int imageIndex, TCustomImageList *images,
                             int modalResult, bool isDefault, bool isCancel, TAlignment alignment) {
  BeginUpdate();
  struct TEnd {
    TfmeQVBitBtn *Button;
    ~TEnd() { Button->EndUpdate(true); }
  } end{this};
  SetCaption(caption);
  SetImageIndex(imageIndex);
  SetImages(images);
  FModalResult = modalResult;
  SetDefault(isDefault);
  FCancel = isCancel;
  SetAlignment(alignment);
}

// ---- Sizes ----

int TfmeQVBitBtn::GetContentHeight() {
  int h1 = 0;
  if (TCanvas *canvas = GetCanvas()) {
    canvas->SetFont(*Font());
    h1 = GdiTools::GetTextHeight(canvas, QStringLiteral("Yy")) + 2 * ScaleValue(4);
  }
  const int h2 = FImages ? ScaleValue(FImages->Height()) + 2 * ScaleValue(4) : 0;
  return std::max(h1, h2) + FIndents->Top()->VisibleSize() + FIndents->Bottom()->VisibleSize();
}

int TfmeQVBitBtn::GetContentWidth() {
  int tw = 0;
  if (TCanvas *canvas = GetCanvas()) {
    canvas->SetFont(*Font());
    tw = GdiTools::GetTextExtent(canvas, FCaption, false).cx;
  }
  const int iw = GetImageWidth();
  const int gap = tw > 0 && iw > 0 ? GetSpacing() : 0;
  return GetDropDownRect().Width() + GetIndicatorWidth() + tw + iw + gap + 2 * ScaleValue(4) +
         FIndents->Left()->VisibleSize() + FIndents->Right()->VisibleSize();
}

int TfmeQVBitBtn::CalcAutoHeight() {
  return GetContentHeight() + FParts->OuterHeight();
}

int TfmeQVBitBtn::CalcAutoWidth() {
  return GetContentWidth() + FParts->OuterWidth();
}

GenericTools::TBounds TfmeQVBitBtn::GetOverlayBounds() {
  return CalcOverlayBounds(this, FParts->Spacers());
}

bool TfmeQVBitBtn::CanResize(int &newWidth, int &newHeight) {
  if (FParts) {
    if (GetAutoHeight()) newHeight = std::max(newHeight, CalcAutoHeight());
    if (GetAutoWidth()) newWidth = std::max(newWidth, CalcAutoWidth());
  }
  return TfmeCustomButton::CanResize(newWidth, newHeight);
}

void TfmeQVBitBtn::ConstrainedResize(int &MinWidth, int &MinHeight, int &MaxWidth, int &MaxHeight) {
  if (FParts) {
    if (GetAutoHeight()) {
      MinHeight = std::max(MinHeight, CalcAutoHeight());
      MaxHeight = MinHeight;
    }
    if (GetAutoWidth()) {
      MinWidth = std::max(MinWidth, CalcAutoWidth());
      MaxWidth = MinWidth;
    }
  }
  TfmeCustomButton::ConstrainedResize(MinWidth, MinHeight, MaxWidth, MaxHeight);
}

void TfmeQVBitBtn::AdjustSize() {
  TfmeCustomButton::AdjustSize();
  if (FParts && (GetAutoHeight() || GetAutoWidth()) && Constructed() && !IsLoading())
    SetBounds(Left(), Top(), Width(), Height());
}

void TfmeQVBitBtn::AdjustClientRect(TRect &rect) const {
  TfmeCustomButton::AdjustClientRect(rect);
  if (FParts) FParts->InsetRect(rect);
}

void TfmeQVBitBtn::DoMeasureWorkSpace(TRect &rect) {
  FParts->InsetRect(rect);
  TfmeCustomButton::DoMeasureWorkSpace(rect);
}

void TfmeQVBitBtn::DoSetDropDownRect(TRect &Rect) {
  Rect = GetWorkspace();
  Rect.Left = Rect.Right - ScaleValue(16);
}

void TfmeQVBitBtn::WndProc(TMessage &Message) {
  if (FParts && FParts->HandleGroupMessage(Message)) return;
  TfmeCustomButton::WndProc(Message);
}

// ---- Action ----

std::unique_ptr<TControlActionLink> TfmeQVBitBtn::CreateActionLink() {
  return std::make_unique<TfmeQVBitBtnActionLink>(this);
}

void TfmeQVBitBtn::ActionChange(TObject *Sender, bool CheckDefaults) {
  BeginUpdate();
  struct TEnd {
    TfmeQVBitBtn *Button;
    ~TEnd() { Button->EndUpdate(true); }
  } end{this};
  TfmeCustomButton::ActionChange(Sender, CheckDefaults);
  if (auto *action = dynamic_cast<TAction *>(Sender)) SetImageIndex(action->ImageIndex());
}

// ---- Painting ----

void TfmeQVBitBtn::DoPaintPre() {
  FParts->PaintBackgrounds(ClientRect());
  TfmeCustomButton::DoPaintPre();
}

void TfmeQVBitBtn::DoPaint() {
  TCanvas *canvas = GetCanvas();
  if (canvas && SkinHandler && !IsWorkspaceEmpty()) {
    const TSkinHandler &skin = *SkinHandler;
    canvas->SetFont(*Font());
    const bool inWS = IsCursorInWorkspace(false, false);
    const bool designing = IsDesigning();
    TRect r = GetWorkspace();
    if (BackErase()) {
      canvas->Brush()->SetStyle(bsSolid);
      canvas->Brush()->SetColor(FBackColor != kNotSet ? FBackColor
                                : Parent()            ? Parent()->Color()
                                                      : clQVAppWorkSpace);
      canvas->FillRect(r);
    }
    const bool ddDown = FDropDownPressed && FDropDownHot;
    const bool mainDown = !ddDown && FPressed && FHot;
    if (mainDown) r.Inflate(-1, -1);

    if (FSkinStyle == TSkinStyle::Standard) {
      const bool down = GetDown() && Enabled();
      if (FFlat) {
        const TColor f = down ? clQVHotLight : FBackColor != kNotSet ? FBackColor : clQVAppWorkSpace;
        skin.FillRoundRect(canvas, r.Left, r.Top, r.Right, r.Bottom, kRadius, f, f, true, 255, 255);
      } else {
        const TColor f = down ? clQVHotLight : !designing && inWS ? clQVBtnHot : clQVAppWorkSpace;
        skin.FillRoundRect(canvas, r.Left, r.Top, r.Right, r.Bottom, kRadius, clQVBtnFace, f, true, 255, 255);
      }
    } else {
      canvas->Brush()->SetStyle(bsSolid);
      canvas->Brush()->SetColor(Enabled() ? Color() : ColorTools::GetGreyColor(Color()));
      canvas->FillRect(r);
    }

    const int indW = GetIndicatorWidth();
    if (indW > 0) {
      TRect ir = r;
      ir.Right = r.Left + FIndicator->Width();
      skin.DrawRoundRect(canvas, ir.Left, ir.Top, ir.Right, ir.Bottom, kRadius, 210, FIndicator->Color(),
                         FIndicator->Color(), FFlat ? 255 : 0, 255, 1);
      if (!FFlat) {
        canvas->Pen()->SetColor(clQVBtnShadow);
        GdiTools::DrawLine(canvas, ir.Right - 1, ir.Top, ir.Right - 1, ir.Bottom);
      }
    }

    int ddWidth = 0;
    if (Style() == TCustomButtonStyle::SplitButton) {
      TRect dr = GetDropDownRect();
      ddWidth = dr.Right - dr.Left;
      if (mainDown) dr.Inflate(-1, -1);
      if (!FFlat || FHot || designing) {
        canvas->Pen()->SetColor(clQVBtnShadow);
        GdiTools::DrawLine(canvas, dr.Left, dr.Top, dr.Left, dr.Bottom);
      }
      if (mainDown) dr.Offset(1, 1);
      GdiplusTools::DrawSmoothTriangleGlyph(canvas, dr, ScaleValue(ddDown ? 5 : 6), 1,
                                            Enabled() ? Font()->Color() : clQVBtnShadow);
    }

    if (FSkinStyle == TSkinStyle::Standard && (!FFlat || FHot || designing))
      skin.DrawRoundFrame(canvas, r.Left, r.Top, r.Right, r.Bottom, kRadius, clQVBtnShadow,
                          FActive && Enabled() && !FFlat ? 2 : 1, 255);

    // Layout of icon and caption in the unshrunk workspace.
    const int tw = GdiTools::GetTextExtent(canvas, FCaption, false).cx;
    const int iw = GetImageWidth();
    const int ih = GetImageHeight();
    const int gap = tw > 0 && iw > 0 ? GetSpacing() : 0;
    const int cw = iw + gap + tw;
    const int il = FIndents->Left()->VisibleSize();
    const int it = FIndents->Top()->VisibleSize();
    const int ih2 = il + FIndents->Right()->VisibleSize();
    const int iv2 = it + FIndents->Bottom()->VisibleSize();
    const TRect w = GetWorkspace();
    const int x0 = Alignment() == taLeftJustify
                       ? w.Left + indW + ScaleValue(4) + il
                       : w.Left + indW + il + (w.Width() - indW - cw - ddWidth - ih2) / 2;

    if (iw > 0 && ih > 0 && FIcon) {
      int x = x0;
      int y = w.Top + it + (w.Height() - ih - iv2) / 2;
      if (mainDown) {
        ++x;
        ++y;
      }
      FIcon->Draw(canvas, float(x + 1), float(y + 1), float(iw - 2), float(ih - 2), false, Enabled(), false);
    }

    if (FSkinStyle == TSkinStyle::Standard && Enabled() && !FFlat)
      skin.DrawRoundGloss(canvas, r.Left, r.Top, r.Right, r.Bottom, kRadius, clWhite, true);

    if (!FCaption.isEmpty()) {
      const int th = GdiTools::GetTextHeight(canvas, FCaption);
      int tx = x0 + iw + gap;
      int ty = w.Top + it + (w.Height() - th - iv2) / 2;
      if (mainDown) {
        ++tx;
        ++ty;
      }
      if (!Enabled()) canvas->Font()->SetColor(clQVBtnShadow);
      canvas->Brush()->SetStyle(bsClear);
      TRect text(tx, ty, tx + tw, ty + th);
      GdiTools::DrawCanvasText(canvas, text, FCaption, DT_SINGLELINE | DT_NOCLIP);
    }

    if (Focused() && IsParentFormActive()) {
      TRect focus = r;
      focus.Inflate(-2, -2);
      GdiplusTools::DrawFocusFrame(canvas, focus);
    }
  }
  TfmeCustomButton::DoPaint();
}
