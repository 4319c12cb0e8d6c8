// The skinned panel: its size from its children (settling at once, also nested), its minimum size, what it
// paints around them, the dialog keys it passes on and the properties forms set on it by name.
#include <gtest/gtest.h>

#include "SkinTestFrame.h"
#include "Tools/PropertyTools.h"
#include "VclTestStartup.h"
#include "frames/QVPanelFrame.h"
#include "frames/QVSkinHandler.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

namespace {

class SkinnedPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testsupport::StartVclForTest());
    form.SetBounds(0, 0, 400, 300);
    panel->SetParent(&form);
    panel->SetBounds(0, 0, 200, 100);
    panel->Spacers()->All()->SetVisible(true);  // 6 each, inside them a border line and a 6-pixel indent
  }

  // A plain child placed at (left, top) inside the panel.
  TPanel *AddChild(TWinControl *parent, int left, int top, int width, int height) {
    auto *child = new TPanel(&form);
    child->SetParent(parent);
    child->SetBounds(left, top, width, height);
    return child;
  }

  TForm form{nullptr};
  TfmeQVPanel *panel = new TfmeQVPanel(&form);
};

constexpr int kInset = 6 + 1 + 6;  // spacer, border line, indent

}  // namespace

TEST_F(SkinnedPanel, AutoHeightFollowsTheChildrenAndSettlesAtOnce) {
  TPanel *child = AddChild(panel, kInset, kInset, 50, 30);
  panel->SetAutoHeight(true);
  EXPECT_EQ(panel->Height(), 30 + 2 * kInset);
  panel->Realign();
  EXPECT_EQ(panel->Height(), 30 + 2 * kInset);

  child->SetHeight(45);
  EXPECT_EQ(panel->Height(), 45 + 2 * kInset);
  // An aligned child: the panel's insets place it, the panel's height follows it.
  child->SetAlign(alTop);
  EXPECT_EQ(child->Top(), kInset);
  EXPECT_EQ(panel->Height(), 45 + 2 * kInset);
  panel->SetHeight(500);  // a height of its own is not kept
  EXPECT_EQ(panel->Height(), 45 + 2 * kInset);
}

TEST_F(SkinnedPanel, NestedAutoHeightSettlesAtOnce) {
  auto *inner = new TfmeQVPanel(&form);
  inner->SetParent(panel);
  inner->SetAlign(alTop);
  inner->Spacers()->All()->SetVisible(true);
  TPanel *child = AddChild(inner, kInset, kInset, 40, 20);
  inner->SetAutoHeight(true);
  panel->SetAutoHeight(true);
  const int innerHeight = 20 + 2 * kInset;
  EXPECT_EQ(inner->Height(), innerHeight);
  EXPECT_EQ(panel->Height(), innerHeight + 2 * kInset);

  child->SetHeight(60);
  EXPECT_EQ(inner->Height(), 60 + 2 * kInset);
  EXPECT_EQ(panel->Height(), 60 + 4 * kInset);
  panel->Realign();
  inner->Realign();
  EXPECT_EQ(inner->Height(), 60 + 2 * kInset);
  EXPECT_EQ(panel->Height(), 60 + 4 * kInset);
}

TEST_F(SkinnedPanel, HiddenChildrenLeaveTheInsetsAndTheTopPrefix) {
  TPanel *child = AddChild(panel, kInset, kInset, 50, 30);
  panel->SetAutoHeight(true);
  child->SetVisible(false);
  EXPECT_EQ(panel->Height(), 2 * kInset);

  panel->Prefix()->SetCaption(QStringLiteral("Anschrift"));
  panel->Prefix()->SetVisible(true);  // on top by default
  const int prefixHeight = panel->Prefix()->MeasureHeight();
  ASSERT_GT(prefixHeight, 3);
  EXPECT_EQ(panel->Height(), 2 * kInset + prefixHeight);
  child->SetTop(kInset + prefixHeight);
  child->SetVisible(true);
  EXPECT_EQ(panel->Height(), 30 + 2 * kInset + prefixHeight);
}

TEST_F(SkinnedPanel, AutoWidthGrowsAndShrinksWithAChild) {
  TPanel *child = AddChild(panel, kInset, kInset, 50, 30);
  panel->SetAutoWidth(true);
  EXPECT_EQ(panel->Width(), 50 + 2 * kInset);
  child->SetLeft(kInset + 40);
  EXPECT_EQ(panel->Width(), 90 + 2 * kInset);
  child->SetLeft(kInset);
  EXPECT_EQ(panel->Width(), 50 + 2 * kInset);
}

TEST_F(SkinnedPanel, WithoutAutoSizeTheInsetsAreTheMinimum) {
  panel->SetBounds(0, 0, 5, 5);
  EXPECT_EQ(panel->Height(), 2 * kInset);
  EXPECT_EQ(panel->Width(), 2 * kInset);
  panel->SetBounds(0, 0, 150, 80);
  EXPECT_EQ(panel->Height(), 80);
  EXPECT_TRUE(panel->GetShowBorders());
  panel->SetShowBorders(false);
  panel->SetBounds(0, 0, 5, 5);
  EXPECT_EQ(panel->Height(), 2 * (kInset - 1));
}

TEST_F(SkinnedPanel, PaintsSpacersBordersIndentsAndTheWorkspaceAround) {
  panel->SetBounds(0, 0, 120, 80);
  panel->Indents()->All()->SetColor(clYellow);
  panel->SetColor(clWhite);
  const QImage image = PaintFrameImage(*panel);
  EXPECT_EQ(PixelAt(image, 2, 40), clQVAppWorkSpace);  // panel spacers are work-space grey
  EXPECT_EQ(PixelAt(image, 6, 40), clQVBtnShadow);
  EXPECT_EQ(PixelAt(image, 60, 6), clQVBtnShadow);
  EXPECT_EQ(PixelAt(image, 9, 40), clYellow);
  EXPECT_EQ(PixelAt(image, 60, 40), clWhite);
  EXPECT_EQ(panel->GetWorkspace(), TRect(kInset, kInset, 120 - kInset, 80 - kInset));

  panel->Workspace()->SetMaxWidth(40);
  panel->Workspace()->Alignment()->SetHorizontal(TQVFramePositionHorz::Center);
  panel->Workspace()->SetColor(clAqua);
  const QImage narrowed = PaintFrameImage(*panel);
  EXPECT_EQ(PixelAt(narrowed, 8, 40), clAqua);  // outside the 40-pixel content, inside the spacer
  EXPECT_EQ(PixelAt(narrowed, 60, 40), clWhite);
}

TEST_F(SkinnedPanel, PassesEnterAndEscapeToItsButtons) {
  int ok = 0, cancel = 0;
  auto *btnOK = new TButton(&form);
  btnOK->SetParent(panel);
  btnOK->SetBounds(20, 20, 60, 24);
  btnOK->SetDefault(true);
  btnOK->OnClick = [&](TObject *) { ++ok; };
  auto *btnCancel = new TButton(&form);
  btnCancel->SetParent(panel);
  btnCancel->SetBounds(90, 20, 60, 24);
  btnCancel->SetCancel(true);
  btnCancel->OnClick = [&](TObject *) { ++cancel; };
  form.Show();

  EXPECT_EQ(form.Perform(CM_DIALOGKEY, VK_RETURN, 0), 1);
  EXPECT_EQ(form.Perform(CM_DIALOGKEY, VK_ESCAPE, 0), 1);
  EXPECT_EQ(std::tuple(ok, cancel), std::tuple(1, 1));
  EXPECT_EQ(panel->Perform(CM_DIALOGKEY, VK_SPACE, 0), 0);  // other keys stay with the frame

  // A plain frame keeps them to itself.
  TSkinTestFrame frame(&form);
  frame.SetParent(&form);
  btnOK->SetParent(&frame);
  EXPECT_EQ(frame.Perform(CM_DIALOGKEY, VK_RETURN, 0), 0);
  EXPECT_EQ(ok, 1);
  btnOK->SetParent(panel);
}

TEST_F(SkinnedPanel, FormsSetItsPropertiesByPath) {
  using PropertyTools::FindPropertyItem;
  PropertyTools::TPropertyItem item;
  ASSERT_TRUE(FindPropertyItem(panel, QStringLiteral("Prefix.Caption"), &item));
  EXPECT_EQ(item.Instance, panel->Prefix());
  ASSERT_TRUE(FindPropertyItem(panel, QStringLiteral("spacers.all.visible"), &item));
  EXPECT_EQ(item.Instance, panel->Spacers()->All());
  EXPECT_TRUE(SetPropertyByName(panel, QStringLiteral("AutoHeight"), true));
  EXPECT_TRUE(panel->GetAutoHeight());
  ASSERT_TRUE(FindPropertyItem(panel, QStringLiteral("AutoHeight"), &item));
  EXPECT_TRUE(PropertyTools::GetBoolPropertyValue(item));
  EXPECT_TRUE(SetPropertyByName(panel->Suffix(), QStringLiteral("Caption"), QStringLiteral("mm")));
  EXPECT_EQ(panel->Suffix()->Caption(), QStringLiteral("mm"));
  for (const char *path : {"Borders.Top", "Indents.Left.Size", "Workspace.Alignment.Horizontal",
                           "Suffix.Orientation.Vertical", "Overlay.Keyword", "ShowBorders"})
    EXPECT_TRUE(FindPropertyItem(panel, QString::fromLatin1(path), &item)) << path;
}

TEST_F(SkinnedPanel, PanelsAnswerTheirSiblingsGroupQueries) {
  auto *second = new TfmeQVPanel(&form);
  second->SetParent(&form);
  for (TfmeQVPanel *p : {panel, second}) {
    p->Prefix()->SetPosition(TQVFramePrefixPosition::Left);
    p->Prefix()->SetGroupIndex(4);
    p->Prefix()->SetVisible(true);
  }
  panel->Prefix()->SetCaption(QStringLiteral("Kurz"));
  second->Prefix()->SetCaption(QStringLiteral("Deutlich l(ae)nger"));
  EXPECT_EQ(panel->Prefix()->GetWidth(), second->Prefix()->MeasureWidth());
  EXPECT_GT(panel->Prefix()->GetWidth(), panel->Prefix()->MeasureWidth());
}
