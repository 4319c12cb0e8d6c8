// Tests of the edit's clipboard operations and the clipboard's format test, its selected text, Modified,
// and the selection that stays (and is hidden or not) when the edit loses the focus.
#include <QApplication>
#include <QLineEdit>
#include <QMenu>

#include "VclTestSupport.h"
#include "vcl/Clipbrd.h"
#include "vcl/StdCtrls.h"

namespace {

using EditClipboardTest = VclTest;

// A shown form with two edits; the first holds a text with "Nord" selected.
class TClipboardForm : public TTestForm {
 public:
  TClipboardForm() {
    Edit = new TEdit(this);
    Edit->SetParent(this);
    Other = new TEdit(this);
    Other->SetParent(this);
    Other->SetTop(40);
    Show();
    Edit->SetText(QStringLiteral("Praxis Nord"));
    Edit->SetSelStart(7);
    Edit->SetSelLength(4);
  }
  TEdit *Edit;
  TEdit *Other;
};

TEST_F(EditClipboardTest, CopyCutAndPasteMoveTheSelectionThroughTheClipboard) {
  TClipboardForm form;
  Clipboard()->SetAsText(QStringLiteral("alt"));

  form.Edit->CopyToClipboard();
  EXPECT_EQ(Clipboard()->AsText(), QStringLiteral("Nord"));
  EXPECT_EQ(form.Edit->Text(), QStringLiteral("Praxis Nord"));

  form.Edit->CutToClipboard();
  EXPECT_EQ(Clipboard()->AsText(), QStringLiteral("Nord"));
  EXPECT_EQ(form.Edit->Text(), QStringLiteral("Praxis "));
  EXPECT_TRUE(form.Edit->Modified());

  // A pasted text ends at its first line break; the control's text follows the window's at once.
  QString changes;
  form.Other->OnChange = [&](TObject *) { changes += form.Other->Text() + QLatin1Char('|'); };
  Clipboard()->SetAsText(QStringLiteral("S\u00fcd\r\nWest"));
  form.Other->PasteFromClipboard();
  EXPECT_EQ(form.Other->Text(), QStringLiteral("S\u00fcd"));
  EXPECT_EQ(changes, QStringLiteral("S\u00fcd|"));
}

TEST_F(EditClipboardTest, AMaskedEditNeverPutsItsTextOnTheClipboard) {
  TClipboardForm form;
  form.Edit->SetPasswordChar(QLatin1Char('*'));
  form.Edit->SelectAll();
  Clipboard()->SetAsText(QStringLiteral("vorher"));

  form.Edit->CopyToClipboard();
  form.Edit->CutToClipboard();
  // The window's own keys neither.
  SendKey(form.Edit->Handle(), Qt::Key_C, QString(), Qt::ControlModifier);
  SendKey(form.Edit->Handle(), Qt::Key_X, QString(), Qt::ControlModifier);

  EXPECT_EQ(Clipboard()->AsText(), QStringLiteral("vorher"));
  EXPECT_EQ(form.Edit->Text(), QStringLiteral("Praxis Nord"));
  // Pasting into it still works.
  form.Edit->PasteFromClipboard();
  EXPECT_EQ(form.Edit->Text(), QStringLiteral("vorher"));
}

TEST_F(EditClipboardTest, AReadOnlyEditCopiesButNeitherCutsNorPastes) {
  TClipboardForm form;
  form.Edit->SetReadOnly(true);
  Clipboard()->SetAsText(QStringLiteral("Ost"));
  form.Edit->CutToClipboard();
  form.Edit->PasteFromClipboard();
  EXPECT_EQ(form.Edit->Text(), QStringLiteral("Praxis Nord"));
  EXPECT_EQ(Clipboard()->AsText(), QStringLiteral("Ost"));
  form.Edit->CopyToClipboard();
  EXPECT_EQ(Clipboard()->AsText(), QStringLiteral("Nord"));
}

TEST_F(EditClipboardTest, TheFormatTestAnswersForTheTextFormatsOnlyWhileTheClipboardHoldsText) {
  struct Case {
    const char *name;
    bool text;
    UINT format;
    bool expected;
  };
  const Case cases[] = {
      {"text, CF_TEXT", true, CF_TEXT, true},
      {"text, CF_UNICODETEXT", true, CF_UNICODETEXT, true},
      {"text, CF_OEMTEXT", true, CF_OEMTEXT, true},
      {"text, a bitmap format", true, 2, false},
      {"empty clipboard, CF_TEXT", false, CF_TEXT, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    if (c.text)
      Clipboard()->SetAsText(QStringLiteral("x"));
    else
      Clipboard()->Clear();
    EXPECT_EQ(IsClipboardFormatAvailable(c.format), c.expected);
  }
  // Nothing to paste: the edit stays as it is.
  TClipboardForm form;
  Clipboard()->Clear();
  form.Edit->PasteFromClipboard();
  EXPECT_EQ(form.Edit->Text(), QStringLiteral("Praxis Nord"));
}

TEST_F(EditClipboardTest, SelTextReplacesTheSelectionAndTheBufferFormsCopyIt) {
  TClipboardForm form;
  EXPECT_EQ(form.Edit->SelText(), QStringLiteral("Nord"));
  QChar buffer[4] = {QLatin1Char('#'), QLatin1Char('#'), QLatin1Char('#'), QLatin1Char('#')};
  EXPECT_EQ(form.Edit->GetSelTextBuf(buffer, 3), 2);
  EXPECT_EQ(QString(buffer, 2), QStringLiteral("No"));
  EXPECT_TRUE(buffer[2].isNull());
  EXPECT_EQ(buffer[3], QLatin1Char('#'));

  form.Edit->SetSelText(QStringLiteral("S\u00fcd"));
  EXPECT_EQ(form.Edit->Text(), QStringLiteral("Praxis S\u00fcd"));
  const QChar insert[] = {QLatin1Char('-'), QLatin1Char('1'), QChar(0), QLatin1Char('x')};
  form.Edit->SetSelTextBuf(insert);
  EXPECT_EQ(form.Edit->Text(), QStringLiteral("Praxis S\u00fcd-1"));
  form.Edit->SelectAll();
  form.Edit->ClearSelection();
  EXPECT_EQ(form.Edit->Text(), QString());
}

TEST_F(EditClipboardTest, ModifiedFollowsTypingAndIsClearedByTextFromCode) {
  TClipboardForm form;
  EXPECT_FALSE(form.Edit->Modified());
  form.Edit->SetFocus();
  ASSERT_TRUE(WaitFor([&] { return form.Edit->Focused(); }));
  SendKey(form.Edit->Handle(), Qt::Key_A, QStringLiteral("a"));
  EXPECT_TRUE(form.Edit->Modified());
  form.Edit->SetText(QStringLiteral("neu"));
  EXPECT_FALSE(form.Edit->Modified());
  form.Edit->SetModified(true);
  EXPECT_TRUE(form.Edit->Modified());
}

TEST_F(EditClipboardTest, LeavingTheEditKeepsItsSelectionAndHidesItUnlessHideSelectionIsOff) {
  TClipboardForm form;
  auto *line = qobject_cast<QLineEdit *>(form.Edit->Handle());
  ASSERT_NE(line, nullptr);
  for (const bool hide : {true, false}) {
    SCOPED_TRACE(hide ? "hidden" : "shown");
    form.Edit->SetHideSelection(hide);
    form.Edit->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return form.Edit->Focused(); }));
    form.Edit->SetSelStart(7);
    form.Edit->SetSelLength(4);
    EXPECT_NE(line->palette().color(QPalette::Highlight), line->palette().color(QPalette::Base));
    form.Other->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return form.Other->Focused(); }));
    EXPECT_EQ(form.Edit->SelText(), QStringLiteral("Nord"));
    EXPECT_EQ(line->palette().color(QPalette::Highlight) == line->palette().color(QPalette::Base), hide);
    if (hide) {
      // Nothing shows that the edit had the focus: no caret either (it looks as it does without the
      // selection).
      const QImage left = line->grab().toImage();
      line->deselect();
      EXPECT_EQ(left, line->grab().toImage());
    }
  }
}

// A context menu over the edit leaves the edit's selection showing, as the window system's menus take no
// focus: the selection is what the menu's commands act on.
TEST_F(EditClipboardTest, ASelectionStaysShownWhileAMenuIsOpen) {
  TClipboardForm form;
  auto *line = qobject_cast<QLineEdit *>(form.Edit->Handle());
  ASSERT_NE(line, nullptr);
  form.Edit->SetFocus();
  ASSERT_TRUE(WaitFor([&] { return form.Edit->Focused(); }));
  form.Edit->SetSelStart(7);
  form.Edit->SetSelLength(4);
  QMenu menu;
  menu.addAction(QStringLiteral("Copy"));
  menu.popup(line->mapToGlobal(QPoint(4, 4)));
  ASSERT_TRUE(WaitFor([&] { return QApplication::activePopupWidget() == &menu; }));
  EXPECT_NE(line->palette().color(QPalette::Highlight), line->palette().color(QPalette::Base));
  menu.close();
  ASSERT_TRUE(WaitFor([&] { return !QApplication::activePopupWidget(); }));
  EXPECT_NE(line->palette().color(QPalette::Highlight), line->palette().color(QPalette::Base));
  EXPECT_EQ(form.Edit->SelText(), QStringLiteral("Nord"));
}

// The memo's clipboard commands: a selection over a line break reads as CR LF, so a whole selection is as
// long as the text; a read-only memo copies but neither cuts, deletes nor pastes.
TEST_F(EditClipboardTest, TheMemoCopiesCutsAndPastesItsSelection) {
  TTestForm form;
  auto *memo = new TMemo(&form);
  memo->SetParent(&form);
  form.Show();
  memo->Lines()->SetText(QStringLiteral("eins\r\nzwei"));
  memo->SelectAll();
  EXPECT_EQ(memo->SelText(), QStringLiteral("eins\r\nzwei"));
  EXPECT_EQ(memo->SelLength(), memo->GetTextLen());
  EXPECT_EQ(memo->GetTextLen(), 10);
  memo->CopyToClipboard();
  EXPECT_EQ(Clipboard()->AsText(), QStringLiteral("eins\r\nzwei"));

  memo->SetReadOnly(true);
  Clipboard()->SetAsText(QStringLiteral("drei"));
  memo->CutToClipboard();
  memo->ClearSelection();
  memo->PasteFromClipboard();
  EXPECT_EQ(memo->Lines()->Count(), 2);
  EXPECT_EQ(Clipboard()->AsText(), QStringLiteral("drei"));

  memo->SetReadOnly(false);
  memo->CutToClipboard();
  EXPECT_EQ(Clipboard()->AsText(), QStringLiteral("eins\r\nzwei"));
  EXPECT_EQ(memo->Lines()->Text().trimmed(), QString());
  Clipboard()->SetAsText(QStringLiteral("a\r\nb"));
  memo->PasteFromClipboard();
  EXPECT_EQ(memo->Lines()->Count(), 2);
  EXPECT_EQ(memo->Lines()->Strings(1), QStringLiteral("b"));
  memo->SelectAll();
  memo->ClearSelection();
  EXPECT_EQ(memo->SelLength(), 0);
  EXPECT_EQ(memo->Lines()->Text().trimmed(), QString());
}

}  // namespace
