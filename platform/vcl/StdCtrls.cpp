// The standard controls.
#include "vcl/StdCtrls.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextOption>

#include <algorithm>
#include <functional>
#include <limits>

#include <QAbstractItemView>
#include <QPainter>
#include <QStyledItemDelegate>

#include "vcl/Clipbrd.h"
#include "vcl/Forms.h"

// ---------------------------------------------------------------------------------------------------------
// TCustomLabel

TCustomLabel::TCustomLabel(TComponent *AOwner) : TGraphicControl(AOwner) {
  SetParentColor(true);
  SetBounds(0, 0, 65, 17);
  SetAutoSize(true);
}

unsigned TCustomLabel::DrawTextFlags() const {
  unsigned flags = FWordWrap ? DT_WORDBREAK : 0;
  if (!FShowAccelChar) flags |= DT_NOPREFIX;
  if (FAlignment == taCenter) flags |= DT_CENTER;
  if (FAlignment == taRightJustify) flags |= DT_RIGHT;
  return flags;
}

bool TCustomLabel::CanAutoSize(int &newWidth, int &newHeight) {
  TCanvas measure;
  measure.Font()->Assign(FFont);
  TRect r(0, 0, FWordWrap ? Width() : 0, 0);
  const QString text = Caption().isEmpty() ? QStringLiteral(" ") : Caption();
  DrawCanvasTextW(measure, text, &r, DrawTextFlags() | DT_CALCRECT);
  if (!FWordWrap) newWidth = r.Width();
  newHeight = r.Height();
  return true;
}

void TCustomLabel::Paint() {
  TCanvas *c = Canvas();
  const TRect client = ClientRect();
  if (!FTransparent) {
    c->Brush()->SetColor(Color());
    c->FillRect(client);
  }
  c->Brush()->SetStyle(bsClear);
  c->Font()->Assign(FFont);
  if (!Enabled()) c->Font()->SetColor(clGrayText);
  TRect measure(0, 0, client.Width(), 0);
  DrawCanvasTextW(*c, Caption(), &measure, DrawTextFlags() | DT_CALCRECT);
  TRect r = client;
  if (FLayout == tlCenter) r.Top = (client.Height() - measure.Height()) / 2;
  if (FLayout == tlBottom) r.Top = client.Height() - measure.Height();
  DrawCanvasTextW(*c, Caption(), &r, DrawTextFlags());
}

void TCustomLabel::SetAlignment(TAlignment a) {
  FAlignment = a;
  Invalidate();
}

void TCustomLabel::SetLayout(TTextLayout l) {
  FLayout = l;
  Invalidate();
}

void TCustomLabel::SetWordWrap(bool value) {
  FWordWrap = value;
  AdjustSize();
  Invalidate();
}

void TCustomLabel::SetTransparent(bool value) {
  FTransparent = value;
  Invalidate();
}

void TCustomLabel::CMDialogChar(TMessage &m) {
  // Alt plus the marked letter of the caption moves the focus to the label's control.
  const QChar key(char16_t(m.WParam));
  if (FShowAccelChar && FFocusControl && IsAccel(key, Caption()) && FFocusControl->CanFocus()) {
    FFocusControl->SetFocus();
    m.Result = 1;
  }
}

// ---------------------------------------------------------------------------------------------------------
// TCustomEdit

TCustomEdit::TCustomEdit(TComponent *AOwner) : TWinControl(AOwner) {
  SetBounds(0, 0, 121, 21);
  SetTabStop(true);
  FControlStyle &= ~(csClickEvents | csCaptureMouse);
}

QLineEdit *TCustomEdit::Edit() const {
  return qobject_cast<QLineEdit *>(FHandle.data());
}

namespace {

// The edit's line edit. Leaving it keeps the selection where it was (the window system's edits do;
// HideSelection only decides whether it is drawn meanwhile).
QString InCharCase(const QString &text, TEditCharCase charCase);

class TEditLine : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;
  TEditCharCase CharCase = ecNormal;

 protected:
  void keyPressEvent(QKeyEvent *event) override {
    // A masked line keeps its text to itself: the copy and cut keys do nothing at all there (the line edit
    // would delete the selection on a cut key without copying it).
    if (echoMode() != QLineEdit::Normal &&
        (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut))) {
      event->accept();
      return;
    }
    // Typed letters take the edit's case before they go in, so the typing stays one undoable edit.
    const QString text = InCharCase(event->text(), CharCase);
    if (text != event->text()) {
      QKeyEvent converted(event->type(), event->key(), event->modifiers(), text, event->isAutoRepeat(),
                          ushort(event->count()));
      QLineEdit::keyPressEvent(&converted);
      event->setAccepted(converted.isAccepted());
      return;
    }
    QLineEdit::keyPressEvent(event);
  }
  void focusOutEvent(QFocusEvent *event) override {
    const int cursor = cursorPosition(), start = selectionStart(), length = selectionLength();
    QLineEdit::focusOutEvent(event);
    if (start < 0 || length <= 0 || hasSelectedText()) return;
    const QSignalBlocker quiet(this);
    if (cursor == start)
      setSelection(start + length, -length);
    else
      setSelection(start, length);
    // A selection made shows the caret again (Qt's style lets it blink in a selection), also in an edit
    // without the focus: the focus's loss is told once more, as a window's would be, which hides the caret
    // and keeps the selection (its signals stay blocked).
    QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QLineEdit::focusOutEvent(&away);
  }
};

QString InCharCase(const QString &text, TEditCharCase charCase) {
  if (charCase == ecUpperCase) return text.toUpper();
  if (charCase == ecLowerCase) return text.toLower();
  return text;
}

}  // namespace

namespace {
// Draws a text field's selection in the highlight colours, or, hidden, in the field's own: the selection
// itself stays where it is.
void ShowTextSelection(QWidget *field, bool shown) {
  QPalette palette = field->palette();
  const QPalette standard = QApplication::palette(field);
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(
        group, QPalette::Highlight,
        shown ? standard.color(group, QPalette::Highlight) : palette.color(group, QPalette::Base));
    palette.setColor(
        group, QPalette::HighlightedText,
        shown ? standard.color(group, QPalette::HighlightedText) : palette.color(group, QPalette::Text));
  }
  field->setPalette(palette);
}

// Whether a focus change leaves the selection shown: it comes in, or an open popup (a menu) holds Qt's
// focus where the window system's menus take none, and the menu's commands act on the selection.
bool KeepsSelectionShown(const QEvent *event) {
  return event->type() == QEvent::FocusIn ||
         static_cast<const QFocusEvent *>(event)->reason() == Qt::PopupFocusReason;
}
}  // namespace

QWidget *TCustomEdit::CreateHandleWidget(QWidget *parentWidget) {
  return new TEditLine(parentWidget);
}

void TCustomEdit::InitializeHandle() {
  QLineEdit *e = Edit();
  e->setText(Caption());
  e->setMaxLength(FMaxLength > 0 ? FMaxLength : 32767);
  e->setReadOnly(FReadOnly);
  e->setEchoMode(FPasswordChar.isNull() ? QLineEdit::Normal : QLineEdit::Password);
  e->setModified(FModified);
  if (auto *line = dynamic_cast<TEditLine *>(e)) line->CharCase = FCharCase;
  ApplySelectionLook(e->hasFocus());
  QObject::connect(e, &QLineEdit::textEdited, this, [this](const QString &text) {
    SafeCall([&] {
      FSyncing = true;
      QString t = text;
      if (FCharCase == ecUpperCase) t = t.toUpper();
      if (FCharCase == ecLowerCase) t = t.toLower();
      if (t != text) {
        Edit()->setText(t);
        Edit()->setModified(true);
      }
      SetText(t);
      FSyncing = false;
    });
    FSyncing = false;
  });
}

void TCustomEdit::TextChanged() {
  if (!FSyncing && Edit() && Edit()->text() != Caption()) Edit()->setText(Caption());
  Change();
}

void TCustomEdit::Change() {
  if (OnChange) OnChange(this);
}

void TCustomEdit::SetMaxLength(int value) {
  FMaxLength = std::max(0, value);
  if (Edit()) Edit()->setMaxLength(FMaxLength > 0 ? FMaxLength : 32767);
}

void TCustomEdit::SetReadOnly(bool value) {
  FReadOnly = value;
  if (Edit()) Edit()->setReadOnly(value);
}

void TCustomEdit::SetPasswordChar(QChar c) {
  FPasswordChar = c;
  if (Edit()) Edit()->setEchoMode(c.isNull() ? QLineEdit::Normal : QLineEdit::Password);
}

void TCustomEdit::SetCharCase(TEditCharCase value) {
  FCharCase = value;
  if (auto *line = dynamic_cast<TEditLine *>(Edit())) line->CharCase = value;
  if (value == ecUpperCase) SetText(Caption().toUpper());
  if (value == ecLowerCase) SetText(Caption().toLower());
}

int TCustomEdit::SelStart() const {
  return Edit() ? Edit()->selectionStart() < 0 ? Edit()->cursorPosition() : Edit()->selectionStart() : 0;
}

void TCustomEdit::SetSelStart(int value) {
  if (Edit()) Edit()->setCursorPosition(value);
}

int TCustomEdit::SelLength() const {
  return Edit() ? int(Edit()->selectedText().size()) : 0;
}

void TCustomEdit::SetSelLength(int value) {
  if (Edit()) Edit()->setSelection(SelStart(), value);
}

void TCustomEdit::SelectAll() {
  if (Edit()) Edit()->selectAll();
}

bool TCustomEdit::CanUndo() const {
  return Edit() && Edit()->isUndoAvailable();
}

void TCustomEdit::Undo() {
  QLineEdit *e = Edit();
  if (!e || !e->isUndoAvailable()) return;
  e->undo();
  if (e->text() != Caption()) {
    FSyncing = true;
    SetText(e->text());
    FSyncing = false;
  }
}

void TCustomEdit::ClearUndo() {
  QLineEdit *e = Edit();
  if (!e || (!e->isUndoAvailable() && !e->isRedoAvailable())) return;
  // Setting the text starts the line edit's history afresh; caret and selection are put back.
  const int cursor = e->cursorPosition(), start = e->selectionStart(), length = e->selectionLength();
  const bool modified = e->isModified();
  const QSignalBlocker quiet(e);
  e->setText(e->text());
  if (start >= 0 && length > 0) {
    // The caret stays at the end of the selection it was at.
    if (cursor == start)
      e->setSelection(start + length, -length);
    else
      e->setSelection(start, length);
  } else {
    e->setCursorPosition(cursor);
  }
  e->setModified(modified);
}

bool TCustomEdit::HandleEvent(QObject *watched, QEvent *event) {
  if (watched == FHandle.data() && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
    ApplySelectionLook(KeepsSelectionShown(event));
  if (event->type() != QEvent::FocusIn || watched != FHandle.data())
    return TWinControl::HandleEvent(watched, event);
  // The layer moves the focus by code (tab keys included); only a click keeps the caret where it lands.
  FFocusReason = static_cast<QFocusEvent *>(event)->reason();
  const bool consumed = TWinControl::HandleEvent(watched, event);
  FFocusReason = Qt::OtherFocusReason;
  return consumed;
}

void TCustomEdit::TakeEditText() {
  QLineEdit *e = Edit();
  if (!e || e->text() == Caption()) return;
  FSyncing = true;
  struct Reset {
    bool &flag;
    ~Reset() { flag = false; }
  } reset{FSyncing};
  SetText(e->text());
}

QString TCustomEdit::SelText() const {
  return Edit() ? Edit()->selectedText() : QString();
}

void TCustomEdit::SetSelText(const QString &value) {
  QLineEdit *e = Edit();
  if (!e) {
    // Without a window the caret stands at the start.
    SetText(value + Caption());
    return;
  }
  e->insert(value);
  TakeEditText();
}

int TCustomEdit::GetSelTextBuf(QChar *Buffer, int BufSize) const {
  if (!Buffer || BufSize <= 0) return 0;
  const QString text = SelText();
  const int count = std::min(int(text.size()), BufSize - 1);
  std::copy_n(text.constData(), count, Buffer);
  Buffer[count] = QChar(0);
  return count;
}

void TCustomEdit::SetSelTextBuf(const QChar *Buffer) {
  if (!Buffer) return;
  int length = 0;
  while (!Buffer[length].isNull()) ++length;
  SetSelText(QString(Buffer, length));
}

void TCustomEdit::CopyToClipboard() {
  if (!FPasswordChar.isNull()) return;
  const QString text = SelText();
  if (!text.isEmpty()) Clipboard()->SetAsText(text);
}

void TCustomEdit::CutToClipboard() {
  if (!FPasswordChar.isNull() || FReadOnly) return;
  const QString text = SelText();
  if (text.isEmpty()) return;
  Clipboard()->SetAsText(text);
  ClearSelection();
  SetModified(true);
}

void TCustomEdit::PasteFromClipboard() {
  if (FReadOnly || !Clipboard()->HasFormat(CF_TEXT)) return;
  QString text = Clipboard()->AsText();
  // One line: what follows the first line break stays out, as the window system's edit does it.
  const qsizetype lineEnd = text.indexOf(QRegularExpression(QStringLiteral("[\\r\\n]")));
  if (lineEnd >= 0) text.truncate(lineEnd);
  SetSelText(InCharCase(text, FCharCase));
  SetModified(true);
}

bool TCustomEdit::Modified() const {
  return Edit() ? Edit()->isModified() : FModified;
}

void TCustomEdit::SetModified(bool value) {
  FModified = value;
  if (Edit()) Edit()->setModified(value);
}

void TCustomEdit::SetHideSelection(bool value) {
  FHideSelection = value;
  if (Edit()) ApplySelectionLook(Edit()->hasFocus());
}

void TCustomEdit::ApplySelectionLook(bool focused) {
  if (QLineEdit *e = Edit()) ShowTextSelection(e, !FHideSelection || focused);
}

void TCustomEdit::DoEnter() {
  if (FAutoSelect && FFocusReason != Qt::MouseFocusReason) SelectAll();
  TWinControl::DoEnter();
}

// ---------------------------------------------------------------------------------------------------------
// TMemo

namespace {

// The length a text takes in a memo's window: each line break counts as CR LF.
int WindowLength(const QString &text) {
  return int(text.size() + text.count(QLatin1Char('\n')) + text.count(QChar(QChar::ParagraphSeparator)));
}

// The memo's text window. With a limit, what the user types, pastes, drops or composes goes in only as far
// as the text stays within it (line breaks counting as CR LF, as the window counts them); a key whose
// character does not fit beeps. Text set from code is not limited.
class TMemoEditor : public QPlainTextEdit {
 public:
  using QPlainTextEdit::QPlainTextEdit;
  int MaxLength = 0;

  // The longest start of the text that fits in place of the selection.
  QString Fitting(const QString &text) const {
    if (MaxLength <= 0) return text;
    const QTextDocument *d = document();
    const int length = d->characterCount() - 1 + d->blockCount() - 1;
    int room = MaxLength - (length - WindowLength(textCursor().selectedText()));
    qsizetype end = 0;
    while (end < text.size()) {
      const int cost =
          text[end] == QLatin1Char('\n') || text[end] == QChar(QChar::ParagraphSeparator) ? 2 : 1;
      if (cost > room) break;
      room -= cost;
      ++end;
    }
    return text.left(end);
  }

 protected:
  void keyPressEvent(QKeyEvent *event) override {
    if (MaxLength > 0 && !isReadOnly()) {
      const bool lineBreak = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
      const QString typed = lineBreak ? QStringLiteral("\n") : event->text();
      const bool inserts =
          lineBreak || (!typed.isEmpty() && (typed[0].isPrint() || typed[0] == QLatin1Char('\t')) &&
                        !(event->modifiers() & Qt::ControlModifier));
      if (inserts && Fitting(typed).size() < typed.size()) {
        QApplication::beep();
        event->accept();
        return;
      }
    }
    QPlainTextEdit::keyPressEvent(event);
  }
  void insertFromMimeData(const QMimeData *source) override {
    if (MaxLength <= 0 || !source || !source->hasText()) {
      QPlainTextEdit::insertFromMimeData(source);
      return;
    }
    const QString text = Fitting(source->text());
    if (text.size() < source->text().size()) QApplication::beep();
    insertPlainText(text);
  }
  void inputMethodEvent(QInputMethodEvent *event) override {
    if (MaxLength > 0 && !event->commitString().isEmpty()) {
      const QString text = Fitting(event->commitString());
      if (text.size() < event->commitString().size()) {
        QApplication::beep();
        event->setCommitString(text, event->replacementStart(), event->replacementLength());
      }
    }
    QPlainTextEdit::inputMethodEvent(event);
  }
};

}  // namespace

TMemo::TMemo(TComponent *AOwner) : TWinControl(AOwner) {
  SetBounds(0, 0, 185, 89);
  SetTabStop(true);
  FControlStyle &= ~(csClickEvents | csCaptureMouse);
  FLines.OnChange = [this](TStrings &) { LinesChanged(); };
}

TMemo::~TMemo() {
  FLines.OnChange = nullptr;
}

QWidget *TMemo::CreateHandleWidget(QWidget *parentWidget) {
  return new TMemoEditor(parentWidget);
}

std::vector<QWidget *> TMemo::EventWidgets() const {
  auto *edit = qobject_cast<QPlainTextEdit *>(FHandle.data());
  if (!edit) return {FHandle.data()};
  return {FHandle.data(), edit->viewport()};
}

void TMemo::InitializeHandle() {
  auto *e = qobject_cast<QPlainTextEdit *>(FHandle.data());
  // The text lies on the whole text area (ClientRect), as wide as the memo less its edge.
  e->document()->setDocumentMargin(0);
  QString text = FLines.Text();
  if (text.endsWith(QStringLiteral("\r\n"))) text.chop(2);
  e->setPlainText(text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  e->setReadOnly(FReadOnly);
  e->setLineWrapMode(FWordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
  e->setTabChangesFocus(!FWantTabs);
  if (auto *editor = dynamic_cast<TMemoEditor *>(e)) editor->MaxLength = FMaxLength;
  ShowTextSelection(e, !FHideSelection || e->hasFocus());
  SetScrollBars(FScrollBars);
  SetBorderStyle(FBorderStyle);
  SetAlignment(FAlignment);
  QObject::connect(e, &QPlainTextEdit::textChanged, this, [this, e] {
    if (FSyncing) return;
    SafeCall([&] {
      FSyncing = true;
      FLines.SetText(e->toPlainText());
      FSyncing = false;
      if (OnChange) OnChange(this);
    });
    FSyncing = false;
  });
}

QPlainTextEdit *TMemo::Editor() const {
  return qobject_cast<QPlainTextEdit *>(FHandle.data());
}

bool TMemo::CanUndo() const {
  return Editor() && Editor()->document()->isUndoAvailable();
}

void TMemo::Undo() {
  if (CanUndo()) Editor()->undo();  // the text change updates the lines
}

bool TMemo::CanRedo() const {
  return Editor() && Editor()->document()->isRedoAvailable();
}

void TMemo::Redo() {
  if (CanRedo()) Editor()->redo();  // the text change updates the lines
}

void TMemo::ClearUndo() {
  if (QPlainTextEdit *e = Editor()) e->document()->clearUndoRedoStacks();
}

QString TMemo::SelText() const {
  QPlainTextEdit *e = Editor();
  if (!e) return QString();
  QString text = e->textCursor().selectedText();
  text.replace(QChar(QChar::ParagraphSeparator), QStringLiteral("\r\n"));
  return text;
}

int TMemo::GetTextLen() const {
  QPlainTextEdit *e = Editor();
  if (!e) return 0;
  const QTextDocument *document = e->document();
  return document->characterCount() - 1 + document->blockCount() - 1;
}

void TMemo::SelectAll() {
  if (QPlainTextEdit *e = Editor()) e->selectAll();
}

void TMemo::ClearSelection() {
  QPlainTextEdit *e = Editor();
  if (!e || FReadOnly) return;
  QTextCursor cursor = e->textCursor();
  cursor.removeSelectedText();
  e->setTextCursor(cursor);  // the text change updates the lines
}

void TMemo::CopyToClipboard() {
  const QString text = SelText();
  if (!text.isEmpty()) Clipboard()->SetAsText(text);
}

void TMemo::CutToClipboard() {
  if (FReadOnly) return;
  const QString text = SelText();
  if (text.isEmpty()) return;
  Clipboard()->SetAsText(text);
  ClearSelection();
}

void TMemo::PasteFromClipboard() {
  QPlainTextEdit *e = Editor();
  if (!e || FReadOnly || !Clipboard()->HasFormat(CF_TEXT)) return;
  QString text = Clipboard()->AsText();
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  if (auto *editor = dynamic_cast<TMemoEditor *>(e)) text = editor->Fitting(text);
  e->insertPlainText(text);
}

void TMemo::SetMaxLength(int value) {
  FMaxLength = std::max(0, value);
  if (auto *editor = dynamic_cast<TMemoEditor *>(Editor())) editor->MaxLength = FMaxLength;
}

void TMemo::SetHideSelection(bool value) {
  FHideSelection = value;
  if (QPlainTextEdit *e = Editor()) ShowTextSelection(e, !FHideSelection || e->hasFocus());
}

bool TMemo::HandleEvent(QObject *watched, QEvent *event) {
  QPlainTextEdit *e = Editor();
  if (e && watched == e && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
    ShowTextSelection(e, !FHideSelection || KeepsSelectionShown(event));
  return TWinControl::HandleEvent(watched, event);
}

int TMemo::FirstVisibleLine() const {
  QPlainTextEdit *e = Editor();
  return e ? e->verticalScrollBar()->value() : 0;
}

int TMemo::LineCount() const {
  QPlainTextEdit *e = Editor();
  if (!e) return std::max(1, FLines.Count());
  // The plain text layout measures the document's height in screen lines.
  return std::max(1, int(e->document()->documentLayout()->documentSize().height()));
}

namespace {
// A Qt bar runs its value from minimum to maximum with a page of pageStep; the window system's range ends
// at the last unit of the last page.
TScrollInfo ScrollInfoOf(const QScrollBar *bar) {
  TScrollInfo info;
  if (!bar) return info;
  info.nMin = bar->minimum();
  info.nPage = bar->pageStep();
  info.nMax = bar->maximum() + bar->pageStep() - 1;
  info.nPos = bar->value();
  return info;
}
}  // namespace

TScrollInfo TMemo::GetVertScrollInfo() const {
  return ScrollInfoOf(Editor() ? Editor()->verticalScrollBar() : nullptr);
}

TScrollInfo TMemo::GetHorzScrollInfo() const {
  return ScrollInfoOf(Editor() ? Editor()->horizontalScrollBar() : nullptr);
}

bool TMemo::GetScrollBarInfo(int object, TScrollBarInfo &info) const {
  QPlainTextEdit *e = Editor();
  if (!e || (object != OBJID_HSCROLL && object != OBJID_VSCROLL)) return false;
  const bool horizontal = object == OBJID_HSCROLL;
  const bool shown = horizontal ? (FScrollBars == ssHorizontal || FScrollBars == ssBoth)
                                : (FScrollBars == ssVertical || FScrollBars == ssBoth);
  const QScrollBar *bar = horizontal ? e->horizontalScrollBar() : e->verticalScrollBar();
  uint32_t state = 0;
  if (!shown) state |= STATE_SYSTEM_INVISIBLE;
  if (bar->maximum() <= bar->minimum() || !Enabled()) state |= STATE_SYSTEM_UNAVAILABLE;
  info = TScrollBarInfo();
  info.rgstate[0] = state;
  return true;
}

TRect TMemo::ClientRect() const {
  int edge = 0;
  if (const QPlainTextEdit *e = Editor())
    edge = e->frameWidth();
  else if (FBorderStyle != bsNone)
    edge = 2;
  const int right = FWidth - edge -
                    (FScrollBars == ssVertical || FScrollBars == ssBoth ? GetSystemMetrics(SM_CXVSCROLL) : 0);
  const int bottom =
      FHeight - edge -
      (FScrollBars == ssHorizontal || FScrollBars == ssBoth ? GetSystemMetrics(SM_CYHSCROLL) : 0);
  return TRect(0, 0, std::max(0, right - edge), std::max(0, bottom - edge));
}

void TMemo::SetAlignment(TAlignment value) {
  FAlignment = value;
  if (QPlainTextEdit *e = Editor()) {
    QTextOption option = e->document()->defaultTextOption();
    option.setAlignment(value == taRightJustify ? Qt::AlignRight
                        : value == taCenter     ? Qt::AlignHCenter
                                                : Qt::AlignLeft);
    e->document()->setDefaultTextOption(option);
  }
}

void TMemo::SetBorderStyle(TFormBorderStyle value) {
  FBorderStyle = value == bsNone ? bsNone : bsSingle;
  if (QPlainTextEdit *e = Editor())
    e->setFrameShape(FBorderStyle == bsNone ? QFrame::NoFrame : QFrame::StyledPanel);
}

bool TMemo::GetScrollInfo(int bar, TScrollInfo &info) const {
  if (!Editor() || (bar != SB_HORZ && bar != SB_VERT)) return false;
  info = bar == SB_HORZ ? GetHorzScrollInfo() : GetVertScrollInfo();
  return true;
}

void TMemo::Dispatch(TMessage &Message) {
  // A memo that takes Enter keeps Escape from the dialog route too (both are "all keys"), but has no use for
  // it: as the window system's multi-line edit does, it hands an Escape its own key handler left on to its
  // form, whose cancel button takes it.
  if (Message.Msg == WM_KEYDOWN && Message.WParam == VK_ESCAPE) {
    TWinControl::Dispatch(Message);
    if (Message.WParam != VK_ESCAPE || (TShiftState(Message.LParam) & (ssShift | ssAlt | ssCtrl)) != 0)
      return;
    if (TCustomForm *form = GetParentForm(); form && form->Perform(CM_DIALOGKEY, VK_ESCAPE, Message.LParam))
      Message.WParam = 0;
    return;
  }
  QPlainTextEdit *e = Editor();
  if ((Message.Msg != WM_HSCROLL && Message.Msg != WM_VSCROLL) || !e) {
    TWinControl::Dispatch(Message);
    return;
  }
  QScrollBar *bar = Message.Msg == WM_HSCROLL ? e->horizontalScrollBar() : e->verticalScrollBar();
  const int request = int(Message.WParam & 0xFFFF);
  // The position fills what lies above the low word, so that it is not cut to 16 bits.
  const int position = int(std::min<WPARAM>(Message.WParam >> 16, WPARAM(std::numeric_limits<int>::max())));
  switch (request) {
    case SB_LINEUP:
      bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
      break;
    case SB_LINEDOWN:
      bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
      break;
    case SB_PAGEUP:
      bar->triggerAction(QAbstractSlider::SliderPageStepSub);
      break;
    case SB_PAGEDOWN:
      bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
      break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      bar->setValue(position);
      break;
    case SB_TOP:
      bar->setValue(bar->minimum());
      break;
    case SB_BOTTOM:
      bar->setValue(bar->maximum());
      break;
    default:
      break;
  }
  Message.Result = 0;
}

void TMemo::ScrollToLine(int line) {
  if (QPlainTextEdit *e = Editor()) e->verticalScrollBar()->setValue(line);
}

void TMemo::LinesChanged() {
  if (FSyncing) return;
  if (auto *e = qobject_cast<QPlainTextEdit *>(FHandle.data())) {
    FSyncing = true;
    QString text = FLines.Text();
    if (text.endsWith(QStringLiteral("\r\n"))) text.chop(2);
    e->setPlainText(text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    FSyncing = false;
  }
  if (OnChange) OnChange(this);
}

void TMemo::TextChanged() {
  FLines.SetText(Caption());
}

void TMemo::SetReadOnly(bool value) {
  FReadOnly = value;
  if (auto *e = qobject_cast<QPlainTextEdit *>(FHandle.data())) e->setReadOnly(value);
}

void TMemo::SetWordWrap(bool value) {
  FWordWrap = value;
  if (auto *e = qobject_cast<QPlainTextEdit *>(FHandle.data())) {
    e->setLineWrapMode(value ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
  }
}

void TMemo::SetScrollBars(TScrollStyle value) {
  FScrollBars = value;
  if (auto *e = qobject_cast<QPlainTextEdit *>(FHandle.data())) {
    e->setHorizontalScrollBarPolicy(value == ssHorizontal || value == ssBoth ? Qt::ScrollBarAlwaysOn
                                                                             : Qt::ScrollBarAlwaysOff);
    e->setVerticalScrollBarPolicy(value == ssVertical || value == ssBoth ? Qt::ScrollBarAlwaysOn
                                                                         : Qt::ScrollBarAlwaysOff);
  }
}

LRESULT TMemo::DefaultDlgCode() const {
  LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
  if (FWantTabs) code |= DLGC_WANTTAB;
  if (FWantReturns) code |= DLGC_WANTALLKEYS;
  return code;
}

// ---------------------------------------------------------------------------------------------------------
// TComboBox

TComboBox::TComboBox(TComponent *AOwner) : TWinControl(AOwner) {
  SetBounds(0, 0, 145, 21);
  SetTabStop(true);
  FControlStyle &= ~(csClickEvents | csCaptureMouse);
  FItems.OnChange = [this](TStrings &) { ItemsChanged(); };
}

TComboBox::~TComboBox() {
  FItems.OnChange = nullptr;
}

QComboBox *TComboBox::Combo() const {
  return qobject_cast<QComboBox *>(FHandle.data());
}

QWidget *TComboBox::CreateHandleWidget(QWidget *parentWidget) {
  return new QComboBox(parentWidget);
}

std::vector<QWidget *> TComboBox::EventWidgets() const {
  std::vector<QWidget *> parts{FHandle.data()};
  if (Combo() && Combo()->lineEdit()) parts.push_back(Combo()->lineEdit());
  return parts;
}

void TComboBox::InitializeHandle() {
  QComboBox *c = Combo();
  c->setEditable(FStyle == csDropDown || FStyle == csSimple);
  c->setInsertPolicy(QComboBox::NoInsert);
  c->setMaxVisibleItems(FDropDownCount);
  ItemsChanged();
  if (c->lineEdit()) {
    c->lineEdit()->installEventFilter(this);
    QObject::connect(c->lineEdit(), &QLineEdit::textEdited, this, [this](const QString &text) {
      SafeCall([&] {
        FSyncing = true;
        FItemIndex = FItems.IndexOf(text);
        SetText(text);
        FSyncing = false;
      });
      FSyncing = false;
    });
  }
  QObject::connect(c, QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
    if (FSyncing) return;
    SafeCall([&] {
      FSyncing = true;
      FItemIndex = index;
      SetText(FItems.Strings(index));
      FSyncing = false;
      if (OnSelect) OnSelect(this);
      if (OnChange) OnChange(this);
    });
    FSyncing = false;
  });
}

void TComboBox::ItemsChanged() {
  if (FItemIndex >= FItems.Count()) FItemIndex = -1;
  QComboBox *c = Combo();
  if (!c) return;
  FSyncing = true;
  c->clear();
  c->addItems(FItems.ToStringList());
  c->setCurrentIndex(FItemIndex);
  if (c->isEditable()) c->setEditText(Caption());
  FSyncing = false;
}

void TComboBox::TextChanged() {
  if (!FSyncing) {
    FItemIndex = FItems.IndexOf(Caption());
    if (QComboBox *c = Combo()) {
      FSyncing = true;
      c->setCurrentIndex(FItemIndex);
      if (c->isEditable()) c->setEditText(Caption());
      FSyncing = false;
    }
  }
  if (!FSyncing && OnChange) OnChange(this);
}

void TComboBox::SetItemIndex(int index) {
  if (index < -1 || index >= FItems.Count()) index = -1;
  FItemIndex = index;
  FSyncing = true;
  SetText(index >= 0 ? FItems.Strings(index) : (FStyle == csDropDownList ? QString() : Caption()));
  if (QComboBox *c = Combo()) c->setCurrentIndex(index);
  FSyncing = false;
}

void TComboBox::SetStyle(TComboBoxStyle style) {
  FStyle = style;
  if (QComboBox *c = Combo()) c->setEditable(style == csDropDown || style == csSimple);
}

bool TComboBox::DroppedDown() const {
  return Combo() && Combo()->view() && Combo()->view()->isVisible();
}

LRESULT TComboBox::DefaultDlgCode() const {
  // An open list keeps Enter and Escape for itself.
  return DLGC_WANTARROWS | DLGC_WANTCHARS | (DroppedDown() ? DLGC_WANTALLKEYS : 0);
}

// ---------------------------------------------------------------------------------------------------------
// TButton

TButton::TButton(TComponent *AOwner) : TWinControl(AOwner) {
  SetBounds(0, 0, 75, 25);
  SetTabStop(true);
  FControlStyle &= ~(csClickEvents | csCaptureMouse);
}

QWidget *TButton::CreateHandleWidget(QWidget *parentWidget) {
  return new QPushButton(parentWidget);
}

void TButton::InitializeHandle() {
  auto *b = qobject_cast<QPushButton *>(FHandle.data());
  b->setText(Caption());
  b->setAutoDefault(false);
  b->setDefault(FDefault);
  QObject::connect(b, &QPushButton::clicked, this, [this] { SafeCall([this] { Click(); }); });
}

void TButton::TextChanged() {
  if (auto *b = qobject_cast<QPushButton *>(FHandle.data())) b->setText(Caption());
}

void TButton::SetDefault(bool value) {
  FDefault = value;
  if (auto *b = qobject_cast<QPushButton *>(FHandle.data())) b->setDefault(value);
}

void TButton::Click() {
  if (FModalResult != 0) {
    if (TCustomForm *form = GetParentForm()) form->SetModalResult(FModalResult);
  }
  TWinControl::Click();
}

bool TButton::IsActive() const {
  TCustomForm *form = GetParentForm();
  TWinControl *active = form ? form->ActiveControl() : nullptr;
  if (active && dynamic_cast<TButton *>(active)) return active == this;
  return FDefault;
}

void TButton::CMDialogKey(TMessage &m) {
  const WORD key = WORD(m.WParam);
  const TShiftState shift = TShiftState(m.LParam) & (ssShift | ssCtrl | ssAlt);
  if (((key == VK_RETURN && IsActive()) || (key == VK_ESCAPE && FCancel)) && shift == 0 && CanFocus()) {
    Click();
    m.Result = 1;
    return;
  }
  TWinControl::CMDialogKey(m);
}

void TButton::CMDialogChar(TMessage &m) {
  if (IsAccel(QChar(char16_t(m.WParam)), Caption()) && CanFocus()) {
    Click();
    m.Result = 1;
  }
}

// ---------------------------------------------------------------------------------------------------------
// TButtonControl, TCheckBox, TRadioButton

TButtonControl::TButtonControl(TComponent *AOwner) : TWinControl(AOwner) {
  SetBounds(0, 0, 97, 17);
  SetTabStop(true);
  FControlStyle &= ~(csClickEvents | csCaptureMouse);
}

void TButtonControl::TextChanged() {
  if (auto *b = qobject_cast<QAbstractButton *>(FHandle.data())) b->setText(Caption());
}

std::unique_ptr<TControlActionLink> TButtonControl::CreateActionLink() {
  return std::make_unique<TButtonActionLink>(this);
}

void TButtonControl::SetCheckedQuietly(bool value) {
  const bool old = FClicksDisabled;
  FClicksDisabled = true;
  struct Reset {
    bool &flag;
    bool old;
    ~Reset() { flag = old; }
  } reset{FClicksDisabled, old};
  SetChecked(value);
}

void TButtonControl::ActionChange(TObject *Sender, bool CheckDefaults) {
  TWinControl::ActionChange(Sender, CheckDefaults);
  auto *action = dynamic_cast<TCustomAction *>(Sender);
  if (action && (!CheckDefaults || !Checked())) SetCheckedQuietly(action->Checked());
}

bool TButtonActionLink::IsCheckedLinked() const {
  return TWinControlActionLink::IsCheckedLinked() && FButton->Checked() == CustomAction()->Checked();
}

void TButtonActionLink::SetChecked(bool value) {
  if (IsCheckedLinked()) FButton->SetCheckedQuietly(value);
}

TCheckBox::TCheckBox(TComponent *AOwner) : TButtonControl(AOwner) {}

QWidget *TCheckBox::CreateHandleWidget(QWidget *parentWidget) {
  return new QCheckBox(parentWidget);
}

void TCheckBox::InitializeHandle() {
  auto *b = qobject_cast<QCheckBox *>(FHandle.data());
  b->setText(Caption());
  b->setTristate(FAllowGrayed);
  b->setCheckState(FState == cbChecked  ? Qt::Checked
                   : FState == cbGrayed ? Qt::PartiallyChecked
                                        : Qt::Unchecked);
  QObject::connect(b, &QCheckBox::clicked, this, [this, b] {
    SafeCall([&] {
      const Qt::CheckState s = b->checkState();
      SetState(s == Qt::Checked ? cbChecked : s == Qt::PartiallyChecked ? cbGrayed : cbUnchecked);
    });
  });
}

void TCheckBox::SetState(TCheckBoxState state) {
  if (state == FState) return;
  FState = state;
  if (auto *b = qobject_cast<QCheckBox *>(FHandle.data())) {
    b->setCheckState(state == cbChecked  ? Qt::Checked
                     : state == cbGrayed ? Qt::PartiallyChecked
                                         : Qt::Unchecked);
  }
  if (!FClicksDisabled) Click();
}

TRadioButton::TRadioButton(TComponent *AOwner) : TButtonControl(AOwner) {}

QWidget *TRadioButton::CreateHandleWidget(QWidget *parentWidget) {
  return new QRadioButton(parentWidget);
}

void TRadioButton::InitializeHandle() {
  auto *b = qobject_cast<QRadioButton *>(FHandle.data());
  b->setText(Caption());
  b->setAutoExclusive(false);  // the component clears its siblings itself
  b->setChecked(FChecked);
  QObject::connect(b, &QRadioButton::clicked, this, [this, b] {
    SafeCall([&] {
      if (!b->isChecked()) b->setChecked(true);  // clicking a checked radio button keeps it checked
      SetChecked(true);
    });
  });
}

void TRadioButton::SetChecked(bool value) {
  if (value == FChecked) return;
  FChecked = value;
  if (auto *b = qobject_cast<QRadioButton *>(FHandle.data())) b->setChecked(value);
  if (value) {
    if (Parent()) {
      for (int i = 0; i < Parent()->ControlCount(); ++i) {
        if (auto *other = dynamic_cast<TRadioButton *>(Parent()->Controls(i)); other && other != this) {
          other->SetChecked(false);
        }
      }
    }
    if (!FClicksDisabled) Click();
  }
}

// ---------------------------------------------------------------------------------------------------------
// TCustomListBox

namespace {

// Paints owner-drawn items through the list box's OnDrawItem on its canvas.
class TListItemDelegate : public QStyledItemDelegate {
 public:
  TListItemDelegate(TCustomListBox *box, QObject *parent) : QStyledItemDelegate(parent), FBox(box) {}
  void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

 private:
  TCustomListBox *FBox;
};

}  // namespace

class TListItemPainter {
 public:
  static void Paint(TCustomListBox *box, QPainter *painter, const QStyleOptionViewItem &option, int row) {
    TOwnerDrawState state = 0;
    if (option.state & QStyle::State_Selected) state |= odSelected;
    if (option.state & QStyle::State_HasFocus) state |= odFocused;
    if (!(option.state & QStyle::State_Enabled)) state |= odDisabled;
    box->FCanvas.SetHandle(painter);
    box->FCanvas.Font()->Assign(*box->Font());
    box->FCanvas.Brush()->SetColor(state & odSelected ? clHighlight : box->Color());
    box->FCanvas.Font()->SetColor(state & odSelected ? clHighlightText : box->Font()->Color());
    SafeCall([&] { box->DrawItem(row, TRect::FromQt(option.rect), state); });
    box->FCanvas.SetHandle(nullptr);
  }
  static int Height(const TCustomListBox *box) { return box->FItemHeight; }
};

void TListItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const {
  if (FBox->Style() == lbStandard) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  TListItemPainter::Paint(FBox, painter, option, index.row());
}

QSize TListItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
  if (FBox->Style() == lbStandard) return QStyledItemDelegate::sizeHint(option, index);
  return QSize(0, TListItemPainter::Height(FBox));
}

TCustomListBox::TCustomListBox(TComponent *AOwner) : TWinControl(AOwner) {
  SetBounds(0, 0, 121, 97);
  SetTabStop(true);
  FControlStyle &= ~(csClickEvents | csCaptureMouse);
  FItems.OnChange = [this](TStrings &) { ItemsChanged(); };
}

TCustomListBox::~TCustomListBox() {
  FItems.OnChange = nullptr;
}

QListWidget *TCustomListBox::List() const {
  return qobject_cast<QListWidget *>(FHandle.data());
}

namespace {

// The list box's widget. A key that moves the current row or changes the selection (the arrows, Home,
// End, the page keys, Space) tells the list box, which clicks: the window system's list box reports a
// selection the keyboard changed as it reports one a click changed, and a dialog that enables its OK
// button on the list's click must see a row chosen by keys too.
class TVclListWidget : public QListWidget {
 public:
  TVclListWidget(QWidget *parent, std::function<void()> keyedSelection)
      : QListWidget(parent), FKeyedSelection(std::move(keyedSelection)) {}

 protected:
  void keyPressEvent(QKeyEvent *event) override {
    const int row = currentRow();
    const QList<QListWidgetItem *> selected = selectedItems();
    QListWidget::keyPressEvent(event);
    if (currentRow() != row || selectedItems() != selected) FKeyedSelection();
  }

 private:
  std::function<void()> FKeyedSelection;
};

}  // namespace

QWidget *TCustomListBox::CreateHandleWidget(QWidget *parentWidget) {
  return new TVclListWidget(parentWidget, [this] {
    if (!FSyncing) SafeCall([this] { Click(); });
  });
}

std::vector<QWidget *> TCustomListBox::EventWidgets() const {
  if (!List()) return {FHandle.data()};
  return {FHandle.data(), List()->viewport()};
}

TRect TCustomListBox::ClientRect() const {
  const int edge = EdgeWidth();
  return TRect(0, 0, std::max(0, Width() - 2 * edge), std::max(0, Height() - 2 * edge));
}

void TCustomListBox::SetBorderStyle(TFormBorderStyle value) {
  FBorderStyle = value == bsNone ? bsNone : bsSingle;
  if (QListWidget *l = List()) ApplyBorder(l);
}

void TCustomListBox::ApplyBorder(QListWidget *l) const {
  // A sunken edge of a fixed width, so that the client area is known before the list is shown.
  if (FBorderStyle == bsNone) {
    l->setFrameStyle(QFrame::NoFrame);
  } else {
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    l->setLineWidth(kEdge);
  }
}

void TCustomListBox::InitializeHandle() {
  QListWidget *l = List();
  // No horizontal scroll bar: rows are as wide as the list, their text is cut at its edge.
  ApplyBorder(l);
  l->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  l->setItemDelegate(new TListItemDelegate(this, l));
  l->setUniformItemSizes(FStyle != lbStandard);
  ItemsChanged();
  QObject::connect(l, &QListWidget::currentRowChanged, this, [this](int row) {
    if (FSyncing) return;
    FItemIndex = row;
  });
  QObject::connect(l, &QListWidget::itemClicked, this, [this](QListWidgetItem *) {
    if (!FSyncing) SafeCall([this] { Click(); });
  });
  QObject::connect(l, &QListWidget::itemSelectionChanged, this, [this] {
    QListWidget *list = List();
    if (FSyncing || !FMultiSelect || !list) return;
    for (int i = 0; i < list->count() && size_t(i) < FSelected.size(); ++i) {
      FSelected[size_t(i)] = list->item(i)->isSelected();
    }
  });
  ApplySelection();
}

void TCustomListBox::SetMultiSelect(bool value) {
  if (FMultiSelect == value) return;
  FMultiSelect = value;
  FSelected.assign(size_t(FItems.Count()), false);
  if (!value && FItemIndex >= 0) SetItemIndex(FItemIndex);
  ApplySelection();
}

bool TCustomListBox::Selected(int index) const {
  if (index < 0 || index >= FItems.Count()) return false;
  if (!FMultiSelect) return index == FItemIndex;
  return size_t(index) < FSelected.size() && FSelected[size_t(index)];
}

void TCustomListBox::SetSelected(int index, bool value) {
  if (index < 0 || index >= FItems.Count()) return;
  if (!FMultiSelect) {
    if (value) {
      SetItemIndex(index);
    } else if (index == FItemIndex) {
      SetItemIndex(-1);
    }
    return;
  }
  FSelected.resize(size_t(FItems.Count()), false);
  FSelected[size_t(index)] = value;
  if (QListWidget *l = List()) {
    FSyncing = true;
    l->item(index)->setSelected(value);
    FSyncing = false;
  }
}

int TCustomListBox::SelCount() const {
  if (!FMultiSelect) return FItemIndex >= 0 ? 1 : 0;
  return int(std::count(FSelected.begin(), FSelected.end(), true));
}

// Hands the selection mode and the rows' selection to the list's window.
void TCustomListBox::ApplySelection() {
  QListWidget *l = List();
  if (!l) return;
  FSyncing = true;
  l->setSelectionMode(FMultiSelect ? QAbstractItemView::MultiSelection : QAbstractItemView::SingleSelection);
  if (FMultiSelect) {
    for (int i = 0; i < l->count(); ++i) l->item(i)->setSelected(Selected(i));
  }
  FSyncing = false;
}

void TCustomListBox::ItemsChanged() {
  if (FItemIndex >= FItems.Count()) FItemIndex = -1;
  QListWidget *l = List();
  if (!l) return;
  FSyncing = true;
  l->clear();
  l->addItems(FItems.ToStringList());
  l->setCurrentRow(FItemIndex);
  FSyncing = false;
  FSelected.resize(size_t(FItems.Count()), false);
  ApplySelection();
}

void TCustomListBox::SetItemIndex(int index) {
  if (index < -1 || index >= FItems.Count()) index = -1;
  FItemIndex = index;
  if (QListWidget *l = List()) {
    FSyncing = true;
    l->setCurrentRow(index);
    FSyncing = false;
  }
}

void TCustomListBox::SetStyle(TListBoxStyle style) {
  FStyle = style;
  if (QListWidget *l = List()) {
    l->setUniformItemSizes(style != lbStandard);
    l->doItemsLayout();
  }
}

void TCustomListBox::SetItemHeight(int value) {
  FItemHeight = std::max(1, value);
  if (QListWidget *l = List()) l->doItemsLayout();
}

TRect TCustomListBox::ItemRect(int index) const {
  QListWidget *l = List();
  if (!l || index < 0 || index >= l->count()) return TRect();
  return TRect::FromQt(l->visualItemRect(l->item(index)));
}

int TCustomListBox::ItemAtPos(const TPoint &pos, bool existing) const {
  QListWidget *l = List();
  if (!l) return -1;
  QListWidgetItem *item = l->itemAt(pos.ToQt());
  if (item) return l->row(item);
  return existing ? -1 : l->count();
}

void TCustomListBox::DrawItem(int index, const TRect &rect, TOwnerDrawState state) {
  if (OnDrawItem) {
    OnDrawItem(this, index, rect, state);
    return;
  }
  FCanvas.FillRect(rect);
  if (index >= 0 && index < FItems.Count()) FCanvas.TextOut(rect.Left + 2, rect.Top, FItems.Strings(index));
}
