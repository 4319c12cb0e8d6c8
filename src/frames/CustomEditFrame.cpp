// The edit frame: the hosted edit, the forwarded properties and operations, the inner edit's events and
// messages, focus and the cursor over the text area.
#include "frames/CustomEditFrame.h"

#include <QCursor>
#include <algorithm>

#include "ToolsGui/GdiTools.h"

// The hosted edit: borderless, and it tells its frame each time its window appears, so that the frame
// watches the window's messages from then on (also when the window comes after loading, or again).
class TFrameInnerEdit : public TEdit {
 public:
  explicit TFrameInnerEdit(TfmeCustomEdit *frame) : TEdit(frame), FFrame(frame) {}

 protected:
  void InitializeHandle() override {
    TEdit::InitializeHandle();
    Edit()->setFrame(false);
    if (FFrame) FFrame->AttachEditMessagePlugin();
  }

 private:
  TfmeCustomEdit *FFrame;
};

TfmeCustomEdit::TfmeCustomEdit(TComponent *AOwner)
    : TfmeCustomControl(AOwner), FDesigning(AOwner && AOwner->HasState(csDesigning)), FSavedCursor(Cursor()) {
  SetColor(clWindow);
  SetParentColor(false);
  SetTabStop(true);
  if (FDesigning) return;
  FInnerEdit = new TFrameInnerEdit(this);
  FInnerEdit->SetParent(this);
  FInnerEdit->SetAutoSize(false);
  FInnerEdit->SetParentFont(true);
  FInnerEdit->SetParentColor(true);
  FInnerEdit->SetText(QString());
  FInnerEdit->SetTabStop(false);
  FInnerEdit->OnChange = [this](TObject *sender) { EditChange(sender); };
  FInnerEdit->OnClick = [this](TObject *sender) { EditClick(sender); };
  FInnerEdit->OnDblClick = [this](TObject *sender) { EditDblClick(sender); };
  FInnerEdit->OnKeyDown = [this](TObject *sender, WORD &key, TShiftState shift) {
    EditKeyDown(sender, key, shift);
  };
  FInnerEdit->OnKeyPress = [this](TObject *sender, QChar &key) { EditKeyPress(sender, key); };
  FInnerEdit->OnKeyUp = [this](TObject *sender, WORD &key, TShiftState shift) {
    EditKeyUp(sender, key, shift);
  };
  FInnerEdit->OnExit = [this](TObject *sender) { EditExit(sender); };
  FInnerEdit->OnEnter = [this](TObject *sender) { EditEnter(sender); };
}

TfmeCustomEdit::~TfmeCustomEdit() {
  FEditMessagePlugin.Detach();
  if (FInnerEdit) {
    FInnerEdit->OnChange = nullptr;
    FInnerEdit->OnExit = nullptr;
    FInnerEdit->OnEnter = nullptr;
  }
}

// ---- Forwarded properties ----

bool TfmeCustomEdit::GetAutoSelect() const {
  return FInnerEdit ? FInnerEdit->AutoSelect() : FAutoSelect;
}

bool TfmeCustomEdit::GetCanUndo() const {
  return FInnerEdit && FInnerEdit->CanUndo();
}

TEditCharCase TfmeCustomEdit::GetCharCase() const {
  return FInnerEdit ? FInnerEdit->CharCase() : FCharCase;
}

bool TfmeCustomEdit::GetHideSelection() const {
  return FInnerEdit ? FInnerEdit->HideSelection() : FHideSelection;
}

int TfmeCustomEdit::GetMaxLength() const {
  return FInnerEdit ? FInnerEdit->MaxLength() : FMaxLength;
}

bool TfmeCustomEdit::GetModified() const {
  return FInnerEdit && FInnerEdit->Modified();
}

QChar TfmeCustomEdit::GetPasswordChar() const {
  return FInnerEdit ? FInnerEdit->PasswordChar() : FPasswordChar;
}

bool TfmeCustomEdit::GetReadOnly() const {
  return FInnerEdit ? FInnerEdit->ReadOnly() : FReadOnly;
}

int TfmeCustomEdit::GetSelLength() const {
  return FInnerEdit ? FInnerEdit->SelLength() : 0;
}

int TfmeCustomEdit::GetSelStart() const {
  return FInnerEdit ? FInnerEdit->SelStart() : 0;
}

QString TfmeCustomEdit::GetSelText() const {
  return FInnerEdit ? FInnerEdit->SelText() : QString();
}

QString TfmeCustomEdit::GetText() const {
  return FInnerEdit ? FInnerEdit->Text() : TfmeCustomControl::GetText();
}

void TfmeCustomEdit::SetAutoSelect(bool value) {
  if (FInnerEdit)
    FInnerEdit->SetAutoSelect(value);
  else
    FAutoSelect = value;
}

void TfmeCustomEdit::SetCharCase(TEditCharCase value) {
  if (FInnerEdit) {
    FInnerEdit->SetCharCase(value);
    return;
  }
  FCharCase = value;
  if (value == ecUpperCase) SetText(GetText().toUpper());
  if (value == ecLowerCase) SetText(GetText().toLower());
  Redraw();
}

void TfmeCustomEdit::SetHideSelection(bool value) {
  if (FInnerEdit)
    FInnerEdit->SetHideSelection(value);
  else
    FHideSelection = value;
}

void TfmeCustomEdit::SetMaxLength(int value) {
  if (FInnerEdit)
    FInnerEdit->SetMaxLength(value);
  else
    FMaxLength = value;
}

void TfmeCustomEdit::SetModified(bool value) {
  if (FInnerEdit) FInnerEdit->SetModified(value);
}

void TfmeCustomEdit::SetPasswordChar(QChar value) {
  if (FInnerEdit)
    FInnerEdit->SetPasswordChar(value);
  else
    FPasswordChar = value;
}

void TfmeCustomEdit::SetReadOnly(bool value) {
  if (FInnerEdit)
    FInnerEdit->SetReadOnly(value);
  else
    FReadOnly = value;
}

void TfmeCustomEdit::SetSelLength(int value) {
  if (FInnerEdit) FInnerEdit->SetSelLength(value);
}

void TfmeCustomEdit::SetSelStart(int value) {
  if (FInnerEdit) FInnerEdit->SetSelStart(value);
}

void TfmeCustomEdit::SetSelText(const QString &value) {
  if (FInnerEdit) FInnerEdit->SetSelText(value);
}

void TfmeCustomEdit::TextChanged() {
  // The frame's own text is what a frame without an inner edit keeps; with one, it goes on to the edit.
  if (FInnerEdit) FInnerEdit->SetText(TfmeCustomControl::GetText());
  Remeasure();
  TfmeCustomControl::TextChanged();
}

// ---- Edit operations ----

void TfmeCustomEdit::Clear() {
  if (FInnerEdit) FInnerEdit->Clear();
}

void TfmeCustomEdit::ClearSelection() {
  if (FInnerEdit) FInnerEdit->ClearSelection();
}

void TfmeCustomEdit::ClearUndo() {
  if (FInnerEdit) FInnerEdit->ClearUndo();
}

void TfmeCustomEdit::CopyToClipboard() {
  if (FInnerEdit) FInnerEdit->CopyToClipboard();
}

void TfmeCustomEdit::CutToClipboard() {
  if (FInnerEdit) FInnerEdit->CutToClipboard();
}

void TfmeCustomEdit::GetSelTextBuf(QChar *Buffer, int BufSize) {
  if (FInnerEdit) FInnerEdit->GetSelTextBuf(Buffer, BufSize);
}

void TfmeCustomEdit::PasteFromClipboard() {
  if (FInnerEdit) FInnerEdit->PasteFromClipboard();
}

void TfmeCustomEdit::SelectAll() {
  if (FInnerEdit) FInnerEdit->SelectAll();
}

void TfmeCustomEdit::SetSelTextBuf(const QChar *Buffer) {
  if (FInnerEdit) FInnerEdit->SetSelTextBuf(Buffer);
}

void TfmeCustomEdit::Undo() {
  if (FInnerEdit) FInnerEdit->Undo();
}

// ---- Measuring and painting ----

bool TfmeCustomEdit::IsMouseInEdit() const {
  if (!IsMouseOver(false)) return false;
  return FEditRect.Contains(ScreenToClient(TPoint::FromQt(QCursor::pos())));
}

bool TfmeCustomEdit::GetEditVisible() {
  return true;
}

void TfmeCustomEdit::MeasureEditSpace() {
  int textHeight = 0;
  if (TCanvas *canvas = GetCanvas()) {
    canvas->SetFont(*Font());
    textHeight = GdiTools::GetTextHeight(canvas, QStringLiteral("Yy"));
  }
  const TRect w = GetWorkspace();
  FEditRect =
      Bounds(w.Left, w.Top + (w.Height() - textHeight) / 2, std::max(0, w.Width()), std::max(0, textHeight));
  DoMeasureEditSpace(FEditRect);
  if (FInnerEdit) {
    FInnerEdit->SetBounds(FEditRect.Left, FEditRect.Top, FEditRect.Right - FEditRect.Left,
                          FEditRect.Bottom - FEditRect.Top);
    FInnerEdit->SetVisible(GetEditVisible());
  }
}

void TfmeCustomEdit::DoMeasureEditSpace(TRect &rect) {
  if (OnMeasureEditSpace) OnMeasureEditSpace(this, rect);
}

void TfmeCustomEdit::DoMeasureWorkSpace(TRect &rect) {
  TfmeCustomControl::DoMeasureWorkSpace(rect);
  MeasureEditSpace();
}

void TfmeCustomEdit::DoPaint() {
  const QString text = GetText();
  if (FDesigning && !text.isEmpty()) {
    if (TCanvas *canvas = GetCanvas()) {
      canvas->Brush()->SetStyle(bsClear);
      canvas->SetFont(*Font());
      const QString shown = GetPasswordChar().isNull() ? text : QString(text.size(), GetPasswordChar());
      TRect r = GetEditRect();
      GdiTools::DrawCanvasText(canvas, r, shown, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
  }
  TfmeCustomControl::DoPaint();
}

// ---- The inner edit's events and messages ----

void TfmeCustomEdit::Change() {
  if (OnChange) OnChange(this);
}

void TfmeCustomEdit::EditChange(TObject *) {
  if (NotifyChange) Change();
}

void TfmeCustomEdit::EditClick(TObject *) {
  Click();
}

void TfmeCustomEdit::EditDblClick(TObject *) {
  DblClick();
}

void TfmeCustomEdit::EditKeyDown(TObject *, WORD &Key, TShiftState Shift) {
  KeyDown(Key, Shift);
}

void TfmeCustomEdit::EditKeyPress(TObject *, QChar &Key) {
  KeyPress(Key);
}

void TfmeCustomEdit::EditKeyUp(TObject *, WORD &Key, TShiftState Shift) {
  KeyUp(Key, Shift);
}

void TfmeCustomEdit::EditExit(TObject *) {
  SetTabStop(true);
  if (OnExit) OnExit(FInnerEdit);
}

void TfmeCustomEdit::EditEnter(TObject *) {
  SetTabStop(false);
  if (OnEnter) OnEnter(FInnerEdit);
}

void TfmeCustomEdit::AttachEditMessagePlugin() {
  if (!FInnerEdit || FEditMessagePlugin.Window() == FInnerEdit) return;
  FEditMessagePlugin.Attach(
      FInnerEdit,
      [this](GenericTools::TWindowMessagePlugin *, TMessage &message, bool &handled) {
        HandlingEditMessage(message, handled);
      },
      [this](GenericTools::TWindowMessagePlugin *, TMessage &message) { HandledEditMessage(message); });
}

void TfmeCustomEdit::HandlingEditMessage(TMessage &Message, bool &Handled) {
  if (Message.Msg == WM_MOUSEWHEEL) {
    // The frame turns with the inner edit; the edit still gets the wheel (not handled here).
    const TShiftState shift = TShiftState(Message.WParam & 0x7F);
    const int delta = int16_t(uint16_t(Message.WParam >> 16));
    const TPoint pos(int(uint16_t(Message.LParam & 0xFFFF)), int(uint16_t((Message.LParam >> 16) & 0xFFFF)));
    Message.Result = DoMouseWheel(shift, delta, pos) ? 1 : 0;
    FWheelSeen = true;
    FWheelWParam = Message.WParam;
    FWheelLParam = Message.LParam;
    FWheelResult = Message.Result;
  }
  if (OnHandlingEditMessage) OnHandlingEditMessage(this, Message, Handled);
}

void TfmeCustomEdit::HandledEditMessage(TMessage &Message) {
  // A wheel the inner edit kept does not come up to the frame's window.
  if (Message.Msg == WM_MOUSEWHEEL && Message.Result != 0) FWheelSeen = false;
  if (OnHandledEditMessage) OnHandledEditMessage(this, Message);
}

void TfmeCustomEdit::WndProc(TMessage &Message) {
  if (Message.Msg == WM_MOUSEWHEEL && FWheelSeen) {
    FWheelSeen = false;
    if (Message.WParam == FWheelWParam && Message.LParam == FWheelLParam) {
      Message.Result = FWheelResult;
      return;
    }
  }
  TfmeCustomControl::WndProc(Message);
}

void TfmeCustomEdit::Loaded() {
  TfmeCustomControl::Loaded();
  if (FInnerEdit && FInnerEdit->HandleAllocated()) AttachEditMessagePlugin();
}

void TfmeCustomEdit::ClearEvents() {
  OnChange = nullptr;
  OnMeasureEditSpace = nullptr;
  OnHandlingEditMessage = nullptr;
  OnHandledEditMessage = nullptr;
  TfmeCustomControl::ClearEvents();
}

// ---- Focus ----

void TfmeCustomEdit::SetFocus() {
  if (FInnerEdit && FInnerEdit->Visible() && FInnerEdit->CanFocus())
    FInnerEdit->SetFocus();
  else if (TfmeCustomControl::CanFocus())
    TfmeCustomControl::SetFocus();
}

bool TfmeCustomEdit::Focused() const {
  return FInnerEdit && FInnerEdit->Visible() ? FInnerEdit->Focused() : TfmeCustomControl::Focused();
}

bool TfmeCustomEdit::CanFocus() const {
  return FInnerEdit && FInnerEdit->Visible() ? FInnerEdit->CanFocus() : TfmeCustomControl::CanFocus();
}

void TfmeCustomEdit::DoEnter() {
  MeasureEditSpace();
  SetFocus();
  TfmeCustomControl::DoEnter();
}

void TfmeCustomEdit::DoExit() {
  MeasureEditSpace();
  TfmeCustomControl::DoExit();
}

// ---- Mouse, cursor, enabling ----

void TfmeCustomEdit::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (!Focused() && IsMouseInEdit()) SetFocus();
  TfmeCustomControl::MouseDown(Button, Shift, X, Y);
}

void TfmeCustomEdit::MouseMove(TShiftState Shift, int X, int Y) {
  if (IBeamOverEdit) {
    FCursorGuard = true;
    SetCursor(IsMouseInEdit() ? crIBeam : FSavedCursor);
    FCursorGuard = false;
  } else {
    SetCursor(FSavedCursor);
  }
  TfmeCustomControl::MouseMove(Shift, X, Y);
}

void TfmeCustomEdit::CMCursorChanged(TMessage &Message) {
  if (!FCursorGuard) FSavedCursor = Cursor();
  TfmeCustomControl::CMCursorChanged(Message);
}

void TfmeCustomEdit::CMEnabledChanged(TMessage &Message) {
  TfmeCustomControl::CMEnabledChanged(Message);
  if (FInnerEdit) FInnerEdit->SetEnabled(Enabled());
}

void TfmeCustomEdit::WMGetDlgCode(TMessage &Message) {
  Message.Result = DLGC_WANTARROWS;
  TfmeCustomControl::WMGetDlgCode(Message);
}
