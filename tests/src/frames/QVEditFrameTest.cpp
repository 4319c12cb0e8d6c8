// The skinned edit: where its buttons stand, a button's click by press and release, the filler that gives
// way to the edit, the context menu's enabling and commands, the masked field and the clipboard, the fixed
// height and the drop-down-list look.
#include <QMenu>
#include <memory>
#include <string>
#include <vector>

#include "ButtonFrameTestSupport.h"
#include "InputSupport.h"
#include "ToolsGui/GdiTools.h"
#include "frames/QVEditFrame.h"
#include "vcl/Clipbrd.h"
#include "vcl/StdCtrls.h"

namespace {

class QVEditTest : public FormFrameTest {
 protected:
  void SetUp() override {
    FormFrameTest::SetUp();
    Other = new TEdit(Form.get());
    Other->SetParent(Form.get());
    Other->SetBounds(10, 120, 100, 22);
    Edit = new TfmeQVEdit(Form.get());
    Edit->SetParent(Form.get());
    Edit->SetBounds(10, 20, 240, 30);
    Form->Show();
    QApplication::processEvents();
  }
  TPoint Centre(const TQVEditButton *button) const {
    const TRect r = button->Bounds.GetRect();
    return TPoint(r.Left + r.Width() / 2, r.Top + r.Height() / 2);
  }
  TEdit *Other = nullptr;
  TfmeQVEdit *Edit = nullptr;
};

TEST_F(QVEditTest, ButtonsArePackedSquaresFromTheRightEndAndTheTextEndsBeforeThem) {
  const int s = Edit->GetButtonSize();
  EXPECT_EQ(s, 17);
  const TRect bare = Edit->GetWorkspace();
  // No button: the text area ends 3 pixels inside the workspace's right border.
  EXPECT_EQ(Edit->GetEditRect().Right, bare.Right - 3);
  EXPECT_EQ(Edit->GetEditRect().Left, bare.Left + 3);

  TQVEditButtons *buttons = Edit->Buttons();
  buttons->Ellipsis()->SetVisible(true);
  const TRect ellipsis = buttons->Ellipsis()->Bounds.GetRect();
  EXPECT_EQ(ellipsis, Bounds(bare.Right - s - 1, bare.Top + 1, s, s));
  EXPECT_EQ(Edit->GetWorkspace().Right, bare.Right - (s + 1));
  EXPECT_EQ(Edit->GetEditRect().Right, Edit->GetWorkspace().Right - 1);

  // A later button in the list stands right of an earlier one, one pixel apart.
  buttons->Search()->SetVisible(true);
  buttons->DropDown()->SetVisible(true);
  EXPECT_EQ(buttons->VisibleCount(), 3);
  EXPECT_EQ(buttons->Search()->Bounds.GetRect(), Bounds(bare.Right - s - 1, bare.Top + 1, s, s));
  EXPECT_EQ(buttons->Ellipsis()->Bounds.GetRect(), Bounds(bare.Right - 2 * s - 2, bare.Top + 1, s, s));
  EXPECT_EQ(buttons->DropDown()->Bounds.GetRect(), Bounds(bare.Right - 3 * s - 3, bare.Top + 1, s, s));
  EXPECT_EQ(Edit->GetWorkspace().Right, bare.Right - 3 * (s + 1));
  EXPECT_EQ(Edit->ButtonAt(Centre(buttons->Ellipsis()).X, Centre(buttons->Ellipsis()).Y),
            buttons->Ellipsis());
  // The right and bottom edges of a button are outside it; the pixel between two buttons is no button's.
  const TRect now = buttons->Ellipsis()->Bounds.GetRect();
  EXPECT_EQ(Edit->ButtonAt(now.Right - 1, now.Bottom - 1), buttons->Ellipsis());
  EXPECT_EQ(Edit->ButtonAt(now.Right, now.Top), nullptr);
  EXPECT_EQ(Edit->ButtonAt(now.Left, now.Bottom), nullptr);
  EXPECT_EQ(Edit->ButtonAt(bare.Left + 1, bare.Top + 1), nullptr);
  EXPECT_EQ(buttons->Item(6), nullptr);
  EXPECT_EQ(buttons->Item(-1), nullptr);
  EXPECT_EQ(buttons->Item(0), buttons->DropDown());
}

TEST_F(QVEditTest, AButtonClicksOnlyWhenReleasedOverItAfterBeingPressedOnIt) {
  TQVEditButtons *buttons = Edit->Buttons();
  buttons->Ellipsis()->SetVisible(true);
  buttons->Search()->SetVisible(true);
  std::vector<std::string> clicks;
  Edit->OnClickEllipsis = [&](TObject *s) { clicks.push_back(s == Edit ? "ellipsis" : "?"); };
  Edit->OnClickSearch = [&](TObject *s) { clicks.push_back(s == Edit ? "search" : "?"); };
  Edit->OnClick = [&](TObject *) { clicks.push_back("click"); };
  const TPoint onEllipsis = Centre(buttons->Ellipsis()), onSearch = Centre(buttons->Search());
  const TPoint off(3, 3);

  struct Case {
    const char *name;
    std::vector<TPoint> movesWhileDown;
    TPoint release;
    bool ellipsisEnabled;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"press and release on it", {}, onEllipsis, true, {"ellipsis"}},
      // Released away from every button: the field's own click, not the button's.
      {"moved off, released off", {off}, off, true, {"click"}},
      {"moved off and back", {off, onEllipsis}, onEllipsis, true, {"ellipsis"}},
      {"moved onto another button", {onSearch}, onSearch, true, {}},
      {"disabled button", {}, onEllipsis, false, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    clicks.clear();
    buttons->Ellipsis()->SetEnabled(c.ellipsisEnabled);
    SendMouseAt(Edit, QEvent::MouseMove, onEllipsis);
    SendMouseAt(Edit, QEvent::MouseButtonPress, onEllipsis, Qt::LeftButton);
    EXPECT_EQ(Edit->PressedButton(), buttons->Ellipsis());
    EXPECT_EQ(Edit->IsButtonDown(buttons->Ellipsis()), c.ellipsisEnabled);
    for (const TPoint &p : c.movesWhileDown) SendMouseAt(Edit, QEvent::MouseMove, p, Qt::LeftButton);
    SendMouseAt(Edit, QEvent::MouseButtonRelease, c.release);
    EXPECT_EQ(Edit->PressedButton(), nullptr);
    EXPECT_EQ(clicks, c.expected);
  }
  // A click beside the buttons is the frame's own click.
  clicks.clear();
  buttons->Ellipsis()->SetEnabled(true);
  SendMouseAt(Edit, QEvent::MouseMove, off);
  SendMouseAt(Edit, QEvent::MouseButtonPress, off, Qt::LeftButton);
  SendMouseAt(Edit, QEvent::MouseButtonRelease, off);
  EXPECT_EQ(clicks, std::vector<std::string>{"click"});
}

TEST_F(QVEditTest, TheFillerShowsOnlyWhileTheFieldIsEmptyAndUnfocused) {
  TEdit *inner = Edit->InnerEdit();
  struct Case {
    const char *name;
    bool fillerVisible;
    const char *fillerText;
    const char *text;
    bool focused;
    bool editShown;
  };
  const Case cases[] = {
      {"empty, unfocused", true, "Suchbegriff", "", false, false},
      {"empty, focused", true, "Suchbegriff", "", true, true},
      {"text, unfocused", true, "Suchbegriff", "Nord", false, true},
      {"filler hidden", false, "Suchbegriff", "", false, true},
      {"filler without text", true, "", "", false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Focus(Other);
    Edit->Filler()->SetVisible(c.fillerVisible);
    Edit->Filler()->SetText(QString::fromUtf8(c.fillerText));
    Edit->SetText(QString::fromUtf8(c.text));
    Edit->Remeasure();
    if (c.focused) Focus(Edit);
    EXPECT_EQ(inner->Visible(), c.editShown);
    EXPECT_EQ(Edit->GetEditVisible(), c.editShown);
  }
  // Leaving the empty field brings the filler back; a click into it gives the edit the focus.
  Edit->Filler()->SetText(QStringLiteral("Suchbegriff"));
  Focus(Edit);
  EXPECT_TRUE(inner->Visible());
  Focus(Other);
  EXPECT_FALSE(inner->Visible());
  const TRect area = Edit->GetEditRect();
  SendMouseAt(Edit, QEvent::MouseMove, TPoint(area.Left + 4, area.Top + 2));
  SendMouseAt(Edit, QEvent::MouseButtonPress, TPoint(area.Left + 4, area.Top + 2), Qt::LeftButton);
  SendMouseAt(Edit, QEvent::MouseButtonRelease, TPoint(area.Left + 4, area.Top + 2));
  ASSERT_TRUE(WaitFor([inner] { return inner->Focused(); }));
  EXPECT_TRUE(inner->Visible());
}

TEST_F(QVEditTest, TheContextMenuEnablesOnlyTheCommandsThatCanAct) {
  TPopupMenu *menu = Edit->ContextMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(Edit->InnerEdit()->PopupMenu(), menu);
  EXPECT_EQ(Edit->PopupMenu(), menu);
  ASSERT_EQ(menu->Items()->Count(), 8);
  QStringList captions;
  for (int i = 0; i < 8; ++i) captions << menu->Items()->Items(i)->Caption();
  EXPECT_EQ(captions, QStringList({"Undo", "-", "Cut", "~Kopieren", "Paste", "Delete", "-", "Select All"}));

  struct Case {
    const char *name;
    int selStart, selLength;
    bool readOnly, clipboardText, masked, typed;
    const char *enabled;  // Undo, Cut, Copy, Paste, Delete, Select All
  };
  const Case cases[] = {
      {"caret only", 2, 0, false, true, false, false, "---P-A"},
      {"part selected", 2, 3, false, true, false, false, "-CCPDA"},
      {"all selected", 0, 11, false, true, false, false, "-CCPD-"},
      {"empty clipboard", 2, 3, false, false, false, false, "-CC-DA"},
      {"read-only", 2, 3, true, true, false, false, "--C--A"},
      {"masked", 2, 3, false, true, true, false, "---PDA"},
      {"after typing", 2, 0, false, true, false, true, "U--P-A"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Edit->SetReadOnly(false);
    Edit->SetPasswordChar(QChar());
    Edit->SetText(QStringLiteral("Praxis Nord"));
    if (c.typed) {
      Focus(Edit);
      PressKey(Edit->InnerEdit()->Handle(), Qt::Key_End);
      PressKey(Edit->InnerEdit()->Handle(), Qt::Key_X, QStringLiteral("x"));
    }
    Edit->SetReadOnly(c.readOnly);
    if (c.masked) Edit->SetPasswordChar(QLatin1Char('*'));
    if (c.clipboardText)
      Clipboard()->SetAsText(QStringLiteral("Ablage"));
    else
      Clipboard()->Clear();
    Edit->SetSelStart(c.selStart);
    Edit->SetSelLength(c.selLength);
    menu->Popup(20, 20);
    std::string enabled;
    const int commands[] = {0, 2, 3, 4, 5, 7};
    const char marks[] = {'U', 'C', 'C', 'P', 'D', 'A'};
    for (int i = 0; i < 6; ++i) enabled += menu->Items()->Items(commands[i])->Enabled() ? marks[i] : '-';
    menu->CloseMenu();
    EXPECT_EQ(enabled, c.enabled);
  }
}

TEST_F(QVEditTest, TheMenuCommandsActOnTheField) {
  TPopupMenu *menu = Edit->ContextMenu();
  auto item = [menu](int index) { return menu->Items()->Items(index); };
  Edit->SetText(QStringLiteral("Praxis Nord"));
  Edit->SetSelStart(7);
  Edit->SetSelLength(4);
  item(3)->Click();  // copy
  EXPECT_EQ(Clipboard()->AsText(), QStringLiteral("Nord"));
  item(2)->Click();  // cut
  EXPECT_EQ(Edit->GetText(), QStringLiteral("Praxis "));
  Clipboard()->SetAsText(QStringLiteral("S\u00fcd"));
  item(4)->Click();  // paste
  EXPECT_EQ(Edit->GetText(), QStringLiteral("Praxis S\u00fcd"));
  item(7)->Click();  // select all
  EXPECT_EQ(Edit->GetSelLength(), 10);
  item(5)->Click();  // delete
  EXPECT_EQ(Edit->GetText(), QString());
  item(0)->Click();  // undo
  EXPECT_EQ(Edit->GetText(), QStringLiteral("Praxis S\u00fcd"));
}

TEST_F(QVEditTest, APasswordFieldNeverReachesTheClipboard) {
  Edit->SetPasswordChar(QLatin1Char('*'));
  Edit->SetText(QStringLiteral("geheim"));
  Focus(Edit);
  Edit->SelectAll();
  Clipboard()->SetAsText(QStringLiteral("vorher"));
  TPopupMenu *menu = Edit->ContextMenu();
  const std::vector<std::pair<const char *, std::function<void()>>> ways = {
      {"copy", [&] { Edit->CopyToClipboard(); }},
      {"cut", [&] { Edit->CutToClipboard(); }},
      {"menu copy", [&] { menu->Items()->Items(3)->Click(); }},
      {"menu cut", [&] { menu->Items()->Items(2)->Click(); }},
      {"Ctrl+C", [&] { PressKey(Edit->InnerEdit()->Handle(), Qt::Key_C, QString(), Qt::ControlModifier); }},
      {"Ctrl+X", [&] { PressKey(Edit->InnerEdit()->Handle(), Qt::Key_X, QString(), Qt::ControlModifier); }},
      {"Ctrl+Insert",
       [&] { PressKey(Edit->InnerEdit()->Handle(), Qt::Key_Insert, QString(), Qt::ControlModifier); }},
      {"Shift+Delete",
       [&] { PressKey(Edit->InnerEdit()->Handle(), Qt::Key_Delete, QString(), Qt::ShiftModifier); }},
  };
  for (const auto &[name, way] : ways) {
    SCOPED_TRACE(name);
    Edit->SelectAll();
    way();
    EXPECT_EQ(Clipboard()->AsText(), QStringLiteral("vorher"));
    EXPECT_EQ(Edit->GetText(), QStringLiteral("geheim"));
  }
}

TEST_F(QVEditTest, TheHeightIsFixedByTheContentAndTheWidthHasAFloor) {
  const int required = Edit->GetRequiredHeight();
  EXPECT_EQ(Edit->Height(), required);
  for (const int asked : {5, required + 40}) {
    Edit->SetHeight(asked);
    EXPECT_EQ(Edit->Height(), required);
  }
  Edit->SetWidth(1);
  EXPECT_EQ(Edit->Width(), Edit->GetMinimumWidth());
  EXPECT_EQ(Edit->GetContentWidth(), 8);  // 4 pixels for each of the left and right borders
  TCanvas *canvas = Edit->GetCanvas();
  canvas->SetFont(*Edit->Font());
  const int th = GdiTools::GetTextHeight(canvas, QStringLiteral("Yy"));
  EXPECT_EQ(Edit->GetContentHeight(), std::max(th + 6, Edit->GetButtonSize() + 2) + 2);
  // Without borders the content is as high as a button or the text, whichever is higher.
  Edit->SetShowBorders(false);
  EXPECT_FALSE(Edit->GetShowBorders());
  EXPECT_EQ(Edit->GetContentHeight(), std::max(th, Edit->GetButtonSize()));
  EXPECT_EQ(Edit->GetContentWidth(), 0);
  EXPECT_EQ(Edit->Height(), Edit->GetRequiredHeight());
}

TEST_F(QVEditTest, TheDropDownListLookHidesTheEditAndAClickAnywhereFocusesTheField) {
  Edit->SetText(QStringLiteral("Auswahl"));
  Edit->SetStyle(TQVEditStyle::DropDownList);
  EXPECT_FALSE(Edit->InnerEdit()->Visible());
  EXPECT_TRUE(Edit->GetEditRect().IsEmpty());
  Focus(Other);
  SendMouseAt(Edit, QEvent::MouseMove, TPoint(20, 10));
  SendMouseAt(Edit, QEvent::MouseButtonPress, TPoint(20, 10), Qt::LeftButton);
  SendMouseAt(Edit, QEvent::MouseButtonRelease, TPoint(20, 10));
  ASSERT_TRUE(WaitFor([this] { return Edit->Focused(); }));
  EXPECT_TRUE(Edit->Handle()->hasFocus());
}

}  // namespace
