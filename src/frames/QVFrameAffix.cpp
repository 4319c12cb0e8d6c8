// The prefix and suffix text blocks of the skinned frames.
#include "frames/QVFrameAffix.h"

#include <algorithm>

#include "ToolsGui/GdiTools.h"
#include "frames/CustomControlFrame.h"
#include "frames/QVSkinHandler.h"

UINT GetPrefixGroupMessage() {
  static const UINT message = RegisterWindowMessage(QStringLiteral("{CC031B47-549A-4522-8F17-95AEE408B795}"));
  return message;
}

UINT GetSuffixGroupMessage() {
  static const UINT message = RegisterWindowMessage(QStringLiteral("{F076466A-EB9A-4022-B6F1-3FF4ED964FC0}"));
  return message;
}

TQVFrameAffix::TQVFrameAffix(TfmeCustomControl *owner, UINT groupMessage)
    : FBackColor(clQVBtnFace),
      FOwner(owner),
      FGroupMessage(groupMessage),
      FOrientation(std::make_unique<TQVFramePosition>(owner)) {}

TQVFrameAffix::~TQVFrameAffix() = default;

// The fixed width is copied as stored: the effective width may be a group's, which is not this block's to
// keep, and a scaled one would grow at every copy on a screen that is not at 96 DPI.
void TQVFrameAffix::Assign(const TQVFrameAffix &source) {
  FAutoWidth = source.FAutoWidth;
  FBackColor = source.FBackColor;
  FBold = source.FBold;
  FCaption = source.FCaption;
  FGap = source.FGap;
  FGroupIndex = source.FGroupIndex;
  FIndent = source.FIndent;
  FVisible = source.FVisible;
  FOrientation->Assign(*source.FOrientation);
  FWidth = source.FWidth;
  Changed();
}

TCanvas *TQVFrameAffix::PrepareCanvas() {
  TCanvas *canvas = FOwner ? FOwner->GetCanvas() : nullptr;
  if (!canvas) return nullptr;
  canvas->Font()->Assign(*FOwner->Font());
  if (FBold) canvas->Font()->SetStyle(fsBold);
  return canvas;
}

int TQVFrameAffix::MeasureWidth() {
  if (!FVisible) return 0;
  if (!FAutoWidth) return FWidth;
  TCanvas *canvas = PrepareCanvas();
  if (!canvas) return 0;
  return GdiTools::GetTextWidth(canvas, FCaption) + GetScaledGap();
}

int TQVFrameAffix::GetScaledGap() const {
  return ScaleValue(FGap);
}

int TQVFrameAffix::GetGroupWidth() {
  TWinControl *parent = FOwner ? FOwner->Parent() : nullptr;
  if (!parent) return 0;
  LRESULT widest = 0;
  for (int i = 0; i < parent->ControlCount(); ++i) {
    const LRESULT answer =
        parent->Controls(i)->Perform(FGroupMessage, WPARAM(FGroupIndex), reinterpret_cast<LPARAM>(this));
    widest = std::max(widest, answer);
  }
  return int(widest);
}

int TQVFrameAffix::MeasureHeight() {
  if (!FVisible) return 0;
  TCanvas *canvas = PrepareCanvas();
  if (!canvas) return 0;
  return GdiTools::GetTextHeight(canvas, QStringLiteral("Yy")) + GetScaledGap();
}

unsigned TQVFrameAffix::GetTextFlags() const {
  unsigned flags = DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS;
  switch (FOrientation->Horizontal()) {
    case TQVFramePositionHorz::Left:
      break;
    case TQVFramePositionHorz::Center:
      flags |= DT_CENTER;
      break;
    case TQVFramePositionHorz::Right:
      flags |= DT_RIGHT;
      break;
  }
  switch (FOrientation->Vertical()) {
    case TQVFramePositionVert::Top:
      break;
    case TQVFramePositionVert::Center:
      flags |= DT_VCENTER;
      break;
    case TQVFramePositionVert::Bottom:
      flags |= DT_BOTTOM;
      break;
  }
  return flags;
}

int TQVFrameAffix::GetWidth() {
  if (!FVisible) return 0;
  return FGroupIndex != 0 ? GetGroupWidth() : MeasureWidth();
}

void TQVFrameAffix::SetAutoWidth(bool value) {
  Store(FAutoWidth, value);
}

void TQVFrameAffix::SetBackColor(TColor value) {
  Store(FBackColor, value);
}

void TQVFrameAffix::SetBold(bool value) {
  Store(FBold, value);
}

void TQVFrameAffix::SetCaption(const QString &value) {
  Store(FCaption, value);
}

void TQVFrameAffix::SetGap(int value) {
  Store(FGap, std::max(0, value));
}

void TQVFrameAffix::SetGroupIndex(int value) {
  Store(FGroupIndex, value);
}

void TQVFrameAffix::SetIndent(int value) {
  Store(FIndent, std::max(0, value));
}

void TQVFrameAffix::SetOrientation(TQVFramePosition *value) {
  AssignOwned(*FOrientation, value);
}

void TQVFrameAffix::SetVisible(bool value) {
  Store(FVisible, value);
}

void TQVFrameAffix::SetWidth(int value) {
  Store(FWidth, std::max(0, value));
}

void TQVFrameAffix::Changed() {
  if (!FOwner) return;
  FOwner->AdjustSize();
  FOwner->Remeasure();
  FOwner->Realign();
  NotifyGroup();
}

void TQVFrameAffix::NotifyGroup() {
  TWinControl *parent = FOwner->Parent();
  if (!parent || FGroupIndex == 0) return;
  for (int i = 0; i < parent->ControlCount(); ++i) {
    auto *sibling = dynamic_cast<TfmeCustomControl *>(parent->Controls(i));
    if (!sibling || sibling == FOwner) continue;
    sibling->Remeasure();
    sibling->Realign();
  }
}

bool TQVFrameAffix::HandleGroupMessage(TMessage &Message) {
  if (Message.Msg != FGroupMessage) return false;
  if (int(Message.WParam) != FGroupIndex) return true;
  Message.Result = MeasureWidth();
  return true;
}

void TQVFrameAffix::PaintBlock(const TRect &strip, TRect text) {
  TCanvas *canvas = FOwner->GetCanvas();
  canvas->Brush()->SetStyle(bsSolid);
  canvas->Brush()->SetColor(FBackColor);
  canvas->FillRect(strip);
  if (FCaption.isEmpty()) return;
  if (FOrientation->Vertical() == TQVFramePositionVert::Top)
    text.Top += FIndent;
  else if (FOrientation->Vertical() == TQVFramePositionVert::Bottom)
    text.Bottom -= FIndent;
  canvas->Brush()->SetStyle(bsClear);
  if (!FOwner->Enabled()) canvas->Font()->SetColor(clQVBtnShadow);
  GdiTools::DrawCanvasText(canvas, text, FCaption, GetTextFlags());
}

// ---- Prefix ----

TQVFramePrefix::TQVFramePrefix(TfmeCustomControl *owner) : TQVFrameAffix(owner, GetPrefixGroupMessage()) {}

void TQVFramePrefix::SetPosition(TQVFramePrefixPosition value) {
  if (StoreNew(FPosition, value)) Changed();
}

void TQVFramePrefix::Assign(const TQVFrameAffix &source) {
  if (const auto *prefix = dynamic_cast<const TQVFramePrefix *>(&source)) FPosition = prefix->FPosition;
  TQVFrameAffix::Assign(source);
}

int TQVFramePrefix::MeasureWidth() {
  if (FPosition == TQVFramePrefixPosition::Top) return 0;
  return TQVFrameAffix::MeasureWidth();
}

int TQVFramePrefix::MeasureHeight() {
  if (FPosition == TQVFramePrefixPosition::Left) return 0;
  return TQVFrameAffix::MeasureHeight();
}

int TQVFramePrefix::AdjustRect(TRect &rect) {
  if (FPosition == TQVFramePrefixPosition::Left) {
    const int w = GetWidth();
    rect.Left += w;
    return w;
  }
  const int h = MeasureHeight();
  rect.Top += h;
  return h;
}

void TQVFramePrefix::Paint(const TRect &rect) {
  if (!Visible() || !PrepareCanvas()) return;
  TRect strip = rect;
  if (FPosition == TQVFramePrefixPosition::Left)
    strip.Right = strip.Left + GetWidth();
  else
    strip.Bottom = strip.Top + MeasureHeight();
  // Measuring the group may have used the canvas: the block's font again.
  PrepareCanvas();
  TRect text = strip;
  if (FPosition == TQVFramePrefixPosition::Left && FAutoWidth) text.Right -= GetScaledGap();
  PaintBlock(strip, text);
}

// ---- Suffix ----

TQVFrameSuffix::TQVFrameSuffix(TfmeCustomControl *owner) : TQVFrameAffix(owner, GetSuffixGroupMessage()) {
  FBold = false;
}

int TQVFrameSuffix::AdjustRect(TRect &rect) {
  const int w = GetWidth();
  rect.Right -= w;
  return w;
}

void TQVFrameSuffix::Paint(const TRect &rect) {
  if (!Visible() || !PrepareCanvas()) return;
  TRect strip = rect;
  strip.Left = strip.Right - GetWidth();
  PrepareCanvas();
  TRect text = strip;
  if (FAutoWidth) text.Left += GetScaledGap();
  PaintBlock(strip, text);
}

bool HandleAffixGroupMessages(TMessage &Message, TQVFrameAffix *prefix, TQVFrameAffix *suffix) {
  return (prefix && prefix->HandleGroupMessage(Message)) || (suffix && suffix->HandleGroupMessage(Message));
}
