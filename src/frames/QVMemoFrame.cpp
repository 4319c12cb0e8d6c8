#include "frames/QVMemoFrame.h"

#include "SkinColors/QVSkinColors.h"
#include "frames/QVScrollBarFrame.h"
#include "frames/QVSkinHandler.h"

TfmeQVMemo::TfmeQVMemo(TComponent *AOwner)
    : TfmeCustomMemo(AOwner),
      FBorders(std::make_unique<TQVFrameBorders>(this)),
      FOverlay(std::make_unique<TQVFrameOverlay>(this,
                                                 [this](QObject *, GenericTools::TBounds &bounds) {
                                                   bounds = CalcOverlayBounds(this, FSpacers.get());
                                                 })),
      FSpacers(std::make_unique<TQVFrameSpacers>(this)),
      FPrefix(std::make_unique<TQVFramePrefix>(this)) {
  SetColor(clWhite);
  // At run time only; the owner's state tells (the frame's own is not set yet while it is made).
  if (!(AOwner && AOwner->HasState(csDesigning))) {
    auto command = [this](void (TfmeQVMemo::*handler)(TObject *)) {
      return [this, handler](TObject *sender) { (this->*handler)(sender); };
    };
    FMenu = MakeFieldMenu(this,
                          {command(&TfmeQVMemo::MenuUndoClick), command(&TfmeQVMemo::MenuCutClick),
                           command(&TfmeQVMemo::MenuCopyClick), command(&TfmeQVMemo::MenuPasteClick),
                           command(&TfmeQVMemo::MenuDeleteClick), command(&TfmeQVMemo::MenuSelectAllClick)},
                          [this](TObject *sender) { ContextMenuPopup(sender); });
    // The inner memo's only: the frame's own area (bars, prefix) has none.
    if (InnerEdit()) InnerEdit()->SetPopupMenu(FMenu.Menu);
  }
  BeginUpdate();
  FOwnHorzScrollBar = std::make_unique<TfmeQVScrollBar>(nullptr);
  FOwnVertScrollBar = std::make_unique<TfmeQVScrollBar>(nullptr);
  SetHorzScrollBar(FOwnHorzScrollBar.get());
  SetVertScrollBar(FOwnVertScrollBar.get());
  SetScrollBarSize(FOwnVertScrollBar->ButtonSize());
  EndUpdate(true);
}

// The bars go before the frame's children are taken down, so the frame never holds a dangling bar.
TfmeQVMemo::~TfmeQVMemo() {
  SetHorzScrollBar(nullptr);
  SetVertScrollBar(nullptr);
  FOwnHorzScrollBar.reset();
  FOwnVertScrollBar.reset();
}

void TfmeQVMemo::SetBorders(TQVFrameBorders *value) {
  if (value) FBorders->Assign(*value);
}
void TfmeQVMemo::SetOverlay(TQVFrameOverlay *value) {
  if (value) FOverlay->Assign(*value);
}
void TfmeQVMemo::SetSpacers(TQVFrameSpacers *value) {
  if (value) FSpacers->Assign(*value);
}
void TfmeQVMemo::SetPrefix(TQVFramePrefix *value) {
  if (value) FPrefix->Assign(*value);
}

bool TfmeQVMemo::IsScrollBarSizeStored() const {
  const float design = SkinHandler ? SkinHandler->GetDesignMetric(smScrollBar) : 17.0f;
  return float(ScrollBarSize()) != design;
}

void TfmeQVMemo::InsetRect(TRect &rect) {
  FBorders->AdjustRect(rect);
  FSpacers->AdjustRect(rect);
  FPrefix->AdjustRect(rect);
}

// The prefix measures its caption on the back buffer's canvas, so the read-only question needs the frame.
void TfmeQVMemo::AdjustClientRect(TRect &rect) const {
  const_cast<TfmeQVMemo *>(this)->InsetRect(rect);
}

void TfmeQVMemo::DoMeasureWorkSpace(TRect &rect) {
  InsetRect(rect);
  TfmeCustomMemo::DoMeasureWorkSpace(rect);
}

void TfmeQVMemo::DoPaintPre() {
  TRect r = ClientRect();
  FSpacers->Paint(r);
  FSpacers->AdjustRect(r);
  FPrefix->Paint(r);
  FPrefix->AdjustRect(r);
  FBorders->Paint(r);
  TfmeCustomMemo::DoPaintPre();
}

void TfmeQVMemo::DoPaintPost() {
  TfmeCustomScrollBar *horizontal = HorzScrollBar();
  TfmeCustomScrollBar *vertical = VertScrollBar();
  TCanvas *canvas = GetCanvas();
  if (canvas && horizontal && vertical && horizontal->Visible() && vertical->Visible()) {
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(clQVAppWorkSpace);
    canvas->FillRect(TRect(vertical->Left(), horizontal->Top(), vertical->Left() + vertical->Width(),
                           horizontal->Top() + horizontal->Height()));
  }
  TfmeCustomMemo::DoPaintPost();
}

void TfmeQVMemo::WndProc(TMessage &Message) {
  if (FPrefix->HandleGroupMessage(Message)) return;
  TfmeCustomMemo::WndProc(Message);
}

int TfmeQVMemo::MinHeight() {
  int height = (FBorders->Top() ? 1 : 0) + (FBorders->Bottom() ? 1 : 0);
  height += FSpacers->Bottom()->VisibleSize() + FSpacers->Top()->VisibleSize();
  height += FPrefix->MeasureHeight();
  if (HorzScrollBar() && HorzScrollBar()->Visible()) height += HorzScrollBar()->Height();
  return height;
}

int TfmeQVMemo::MinWidth() {
  int width = (FBorders->Left() ? 1 : 0) + (FBorders->Right() ? 1 : 0);
  width += FSpacers->Left()->VisibleSize() + FSpacers->Right()->VisibleSize();
  width += FPrefix->GetWidth();
  if (VertScrollBar() && VertScrollBar()->Visible()) width += VertScrollBar()->Width();
  return width;
}

bool TfmeQVMemo::CanResize(int &newWidth, int &newHeight) {
  newHeight = std::max(newHeight, MinHeight());
  newWidth = std::max(newWidth, MinWidth());
  return TfmeCustomMemo::CanResize(newWidth, newHeight);
}

void TfmeQVMemo::ConstrainedResize(int &MinWidthOut, int &MinHeightOut, int &MaxWidth, int &MaxHeight) {
  MinHeightOut = MinHeight();
  MinWidthOut = MinWidth();
  TfmeCustomMemo::ConstrainedResize(MinWidthOut, MinHeightOut, MaxWidth, MaxHeight);
}

// ---- The context menu ----

void TfmeQVMemo::ContextMenuPopup(TObject *) {
  EnableFieldMenu(
      FMenu, {GetCanUndo(), ReadOnly(), false, GetSelLength(), InnerEdit() ? InnerEdit()->GetTextLen() : 0});
}

void TfmeQVMemo::MenuUndoClick(TObject *) {
  Undo();
}
void TfmeQVMemo::MenuCutClick(TObject *) {
  CutToClipboard();
}
void TfmeQVMemo::MenuCopyClick(TObject *) {
  CopyToClipboard();
}
void TfmeQVMemo::MenuPasteClick(TObject *) {
  PasteFromClipboard();
}
void TfmeQVMemo::MenuDeleteClick(TObject *) {
  ClearSelection();
}
void TfmeQVMemo::MenuSelectAllClick(TObject *) {
  SelectAll();
}
