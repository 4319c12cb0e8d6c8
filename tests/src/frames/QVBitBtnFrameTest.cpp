// The skinned image button: its content sizes at 96 and 144 DPI, its link to the image list, the keys
// that click it inside a skinned panel, and the dialog button row.
#include <QPointer>
#include <memory>

#include "ButtonFrameTestSupport.h"
#include "SkinTestFrame.h"
#include "ToolsGui/GdiTools.h"
#include "frames/QVBitBtnFrame.h"
#include "frames/QVDialogButtonsFrame.h"
#include "frames/QVPanelFrame.h"
#include "vcl/StdCtrls.h"

namespace {

using ImageButtonTest = ButtonFrameTest;

// A shown form with one button on it, so that the button measures with a canvas.
struct TButtonOnForm {
  TButtonOnForm() : Form() {
    Button = new TfmeQVBitBtn(&Form);
    Button->SetParent(&Form);
    Images = new TImageList(&Form);
    Images->SetSize(24, 24);
    Form.Show();
  }
  TButtonTestForm Form;
  TfmeQVBitBtn *Button;
  TImageList *Images;
};

}  // namespace

TEST_F(ImageButtonTest, ContentWidthCountsIconGapCaptionIndicatorAndDropDownPart) {
  struct Case {
    int dpi;
    bool caption, images;
    int imageIndex;
    bool indicator, split;
    int iconBox;  // expected GetImageWidth
    bool gap;
  };
  const Case cases[] = {
      {96, true, true, 61, false, false, 24, true},
      {96, true, false, 61, false, false, 0, false},   // an index without a list: no icon, no gap
      {96, false, true, 61, false, false, 24, false},  // an icon without caption: no gap
      {96, true, true, -1, false, false, 0, false},    // a list without index: no icon
      {96, true, true, 61, true, true, 24, true},
      {144, true, true, 61, false, false, 36, true},
      {144, false, true, 61, true, true, 36, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.dpi << " dpi, caption " << c.caption << ", images " << c.images
                                    << ", index " << c.imageIndex << ", split " << c.split);
    TScopedScreenDpi dpi(c.dpi);
    ASSERT_TRUE(dpi.Started);
    ASSERT_NE(SkinHandler->GetIconLibrary(), nullptr);
    TButtonOnForm f;
    TfmeQVBitBtn &b = *f.Button;
    if (c.caption) b.SetCaption(QStringLiteral("Abbrechen"));
    b.SetImageIndex(c.imageIndex);
    if (c.images) b.SetImages(f.Images);
    if (c.indicator) b.Indicator()->SetVisible(true);
    if (c.split) b.SetStyle(TCustomButtonStyle::SplitButton);
    EXPECT_EQ(b.GetImageWidth(), c.iconBox);
    EXPECT_EQ(b.GetImageHeight(), c.iconBox);
    EXPECT_EQ(b.Icon() != nullptr, c.iconBox > 0);

    TCanvas *canvas = b.GetCanvas();
    ASSERT_NE(canvas, nullptr);
    canvas->SetFont(*b.Font());
    const int tw = c.caption ? GdiTools::GetTextExtent(canvas, b.Caption(), false).cx : 0;
    ASSERT_EQ(tw > 0, c.caption);
    const int scale4 = c.dpi == 96 ? 4 : 6;
    const int expected = (c.split ? (c.dpi == 96 ? 16 : 24) : 0) +
                         (c.indicator ? b.Indicator()->Width() : 0) + tw + c.iconBox +
                         (c.gap ? b.GetSpacing() : 0) + 2 * scale4;
    EXPECT_EQ(b.GetContentWidth(), expected);

    // Auto width fixes the width to the content with the visible spacers around it.
    b.Spacers()->Left()->SetVisible(true);
    b.SetAutoWidth(true);
    EXPECT_EQ(b.Width(), expected + b.Spacers()->Left()->Size());
    b.SetWidth(500);
    EXPECT_EQ(b.Width(), expected + b.Spacers()->Left()->Size());
  }
}

// A button sizing its height is as tall as the taller of its icon box and its caption's line, with the same
// padding above and below either; a visible top indent adds its size.
TEST_F(ImageButtonTest, ContentHeightIsTheTallerOfTextAndIconBox) {
  const struct {
    int dpi;
    int box24, box32;  // the icon box of a list of 24 and of 32 pixels
    int padding;       // above and below the taller
  } cases[] = {{96, 24, 32, 4}, {144, 36, 48, 6}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.dpi);
    TScopedScreenDpi scoped(c.dpi);
    TButtonOnForm f;
    TfmeQVBitBtn &b = *f.Button;
    b.SetImages(f.Images);
    b.SetImageIndex(61);
    b.SetCaption(QStringLiteral("Yy"));
    b.SetAutoHeight(true);
    const auto lineHeight = [&b] {
      TCanvas *canvas = b.GetCanvas();
      canvas->SetFont(*b.Font());
      return GdiTools::GetTextHeight(canvas, QStringLiteral("Yy"));
    };
    // The icon box is the taller, and the button follows it.
    ASSERT_LT(lineHeight(), c.box24);
    EXPECT_EQ(b.Height(), c.box24 + 2 * c.padding);
    f.Images->SetSize(32, 32);
    EXPECT_EQ(b.Height(), c.box32 + 2 * c.padding);
    // A caption's line taller than the box: the button follows the line, whatever the box.
    b.Font()->SetHeight(-3 * c.box32 / 2);
    const int line = lineHeight();
    ASSERT_GT(line, c.box32);
    EXPECT_EQ(b.Height(), line + 2 * c.padding);
    f.Images->SetSize(24, 24);
    EXPECT_EQ(b.Height(), line + 2 * c.padding);
    b.Indents()->Top()->SetVisible(true);
    ASSERT_GT(b.Indents()->Top()->Size(), 0);
    EXPECT_EQ(b.Height(), line + 2 * c.padding + b.Indents()->Top()->Size());
    b.Spacers()->Bottom()->SetVisible(true);
    EXPECT_EQ(b.Height(), b.GetContentHeight() + b.Spacers()->Bottom()->Size());
  }
}

TEST_F(ImageButtonTest, SpacingReadsScaledAndIndicatorKeepsAtLeastThreePixels) {
  {
    TScopedScreenDpi dpi(120);
    TButtonOnForm f;
    EXPECT_EQ(f.Button->GetSpacing(), 6);  // 5 at 120 DPI
    f.Button->SetSpacing(-3);
    EXPECT_EQ(f.Button->GetSpacing(), 0);
  }
  TButtonOnForm f;
  EXPECT_EQ(f.Button->GetSpacing(), 5);
  TQVBitBtnIndicator *indicator = f.Button->Indicator();
  indicator->SetWidth(1);
  EXPECT_EQ(indicator->Width(), 3);
  EXPECT_EQ(f.Button->GetIndicatorWidth(), 0);  // invisible: no width
  indicator->SetVisible(true);
  EXPECT_EQ(f.Button->GetIndicatorWidth(), 3);
}

TEST_F(ImageButtonTest, TheImageListLinkFollowsTheListAndEndsWithEitherSide) {
  TButtonOnForm f;
  TfmeQVBitBtn &b = *f.Button;
  b.SetImageIndex(61);
  b.SetImages(f.Images);
  b.SetAutoWidth(true);
  const int width24 = b.Width();
  // A change of the list reaches the button: the icon box follows the list's new size.
  f.Images->SetSize(32, 32);
  EXPECT_EQ(b.GetImageWidth(), 32);
  EXPECT_EQ(b.Width(), width24 + 8);

  // A list that goes away leaves the button without list and icon.
  delete f.Images;
  f.Images = nullptr;
  EXPECT_EQ(b.Images(), nullptr);
  EXPECT_EQ(b.Icon(), nullptr);
  EXPECT_EQ(b.GetImageWidth(), 0);

  // A button that goes away no longer hears the list (a call into it would be a use after free).
  auto *list = new TImageList(&f.Form);
  list->SetSize(24, 24);
  QPointer<TfmeQVBitBtn> second = new TfmeQVBitBtn(&f.Form);
  second->SetParent(&f.Form);
  second->SetImageIndex(61);
  second->SetImages(list);
  EXPECT_NE(second->Icon(), nullptr);
  delete second.data();
  list->SetSize(16, 16);
  list->Add(QImage(16, 16, QImage::Format_ARGB32));
  delete list;
}

TEST_F(ImageButtonTest, SetButtonSetsEverythingAtOnce) {
  TButtonOnForm f;
  f.Button->SetButton(QStringLiteral("Verbinden"), 162, f.Images, mrOk, true, true, taLeftJustify);
  EXPECT_EQ(f.Button->Caption(), QStringLiteral("Verbinden"));
  EXPECT_EQ(f.Button->ImageIndex(), 162);
  EXPECT_EQ(f.Button->Images(), f.Images);
  EXPECT_NE(f.Button->Icon(), nullptr);
  EXPECT_EQ(f.Button->ModalResult(), mrOk);
  EXPECT_TRUE(f.Button->Default());
  EXPECT_TRUE(f.Button->Cancel());
  EXPECT_EQ(f.Button->Alignment(), taLeftJustify);
}

TEST_F(ImageButtonTest, PressingTheMainPartMovesFaceAndCaptionByOnePixel) {
  TButtonOnForm f;
  TfmeQVBitBtn &b = *f.Button;
  b.SetBounds(10, 10, 116, 32);
  b.SetCaption(QStringLiteral("IIII"));
  b.Font()->SetColor(TColor{0x0000FF});
  // The first and last column of the red caption, and its first row.
  auto captionBox = [&b]() {
    const QImage image = PaintFrameImage(b);
    int left = image.width(), right = -1, top = image.height();
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (c.red() > 200 && c.green() < 80 && c.blue() < 80) {
          left = std::min(left, x);
          right = std::max(right, x);
          top = std::min(top, y);
        }
      }
    return TRect(left, top, right, 0);
  };
  const TRect up = captionBox();
  ASSERT_GE(up.Right, up.Left);
  const TPoint middle(58, 16);
  SendMouseAt(&b, QEvent::MouseMove, middle);
  SendMouseAt(&b, QEvent::MouseButtonPress, middle, Qt::LeftButton);
  ASSERT_TRUE(b.Pressed() && b.Hot());
  const TRect down = captionBox();
  EXPECT_EQ(down.Left, up.Left + 1);
  EXPECT_EQ(down.Top, up.Top + 1);
  SendMouseAt(&b, QEvent::MouseButtonRelease, middle);
  // A disabled button draws its caption grey: no red remains.
  b.SetEnabled(false);
  EXPECT_LT(captionBox().Right, 0);
}

// Icon and caption stand at the left only with taLeftJustify; taRightJustify lays them out exactly as
// taCenter does.
TEST_F(ImageButtonTest, ARightJustifiedButtonLooksCentred) {
  TButtonOnForm f;
  TfmeQVBitBtn &b = *f.Button;
  b.SetBounds(10, 10, 180, 32);
  b.SetCaption(QStringLiteral("Verbinden"));
  const auto picture = [&b](TAlignment alignment) {
    b.SetAlignment(alignment);
    return PaintFrameImage(b);
  };
  const QImage centred = picture(taCenter);
  EXPECT_EQ(picture(taRightJustify), centred);
  EXPECT_NE(picture(taLeftJustify), centred);
}

TEST_F(ImageButtonTest, EnterAndEscapeFromAnEditClickTheButtonsInASkinnedPanel) {
  struct Case {
    int key;
    const char *clicked;
    int modalResult;
  };
  const Case cases[] = {
      {Qt::Key_Return, "Start", mrOk},
      {Qt::Key_Escape, "Abbrechen", mrCancel},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.clicked);
    TButtonTestForm form(400, 200);
    auto *panel = new TfmeQVPanel(&form);
    panel->SetParent(&form);
    panel->SetAlign(alClient);
    auto *edit = new TEdit(&form);
    edit->SetParent(panel);
    edit->SetBounds(10, 10, 200, 22);
    QString clicked;
    auto make = [&](const QString &caption, int result, int left) {
      auto *b = new TfmeQVBitBtn(&form);
      b->SetParent(panel);
      b->SetBounds(left, 100, 120, 32);
      b->SetCaption(caption);
      b->SetModalResult(result);
      b->OnClick = [&clicked, b](TObject *) { clicked += b->Caption(); };
      return b;
    };
    make(QStringLiteral("Start"), mrOk, 10)->SetDefault(true);
    make(QStringLiteral("Abbrechen"), mrCancel, 140)->SetCancel(true);
    form.Show();
    QApplication::processEvents();
    edit->SetFocus();
    for (int i = 0; i < 100 && !edit->Focused(); ++i) QApplication::processEvents();
    ASSERT_TRUE(edit->Focused());
    PressKey(edit->Handle(), c.key);
    EXPECT_EQ(clicked, QString::fromLatin1(c.clicked));
    EXPECT_EQ(form.ModalResult(), c.modalResult);
    form.Hide();
  }
}

TEST_F(ImageButtonTest, TheDialogButtonRowStacksItsButtonsFromBothEdges) {
  TButtonTestForm form(800, 200);
  auto *row = new TfmeQVDialogButtons(&form);
  row->SetParent(&form);
  row->SetAlign(alBottom);
  form.Show();
  // Shown by default: OK and Cancel, Cancel at the right edge.
  EXPECT_TRUE(row->btnOK->Visible());
  EXPECT_TRUE(row->btnCancel->Visible());
  EXPECT_FALSE(row->btnClose->Visible());
  EXPECT_EQ(row->btnCancel->Left() + row->btnCancel->Width(), row->ClientWidth());
  EXPECT_EQ(row->btnOK->Left() + row->btnOK->Width(), row->btnCancel->Left());
  EXPECT_EQ(row->btnCancel->ModalResult(), mrCancel);
  EXPECT_TRUE(row->btnCancel->Cancel());
  EXPECT_EQ(row->btnOK->ModalResult(), mrOk);
  EXPECT_EQ(row->btnOK->ImageIndex(), 58);

  // Shown later, Close goes between Cancel and OK, Help left of OK; Add and Edit from the left.
  row->btnClose->SetVisible(true);
  row->btnHelp->SetVisible(true);
  row->btnAdd->SetVisible(true);
  row->btnEdit->SetVisible(true);
  EXPECT_EQ(row->btnClose->Left() + row->btnClose->Width(), row->btnCancel->Left());
  EXPECT_EQ(row->btnOK->Left() + row->btnOK->Width(), row->btnClose->Left());
  EXPECT_EQ(row->btnHelp->Left() + row->btnHelp->Width(), row->btnOK->Left());
  EXPECT_EQ(row->btnAdd->Left(), 0);
  EXPECT_EQ(row->btnEdit->Left(), row->btnAdd->Width());

  // Escape reaches the cancel button through the row.
  EXPECT_EQ(form.Perform(CM_DIALOGKEY, VK_ESCAPE, 0), 1);
  EXPECT_EQ(form.ModalResult(), mrCancel);

  // Help asks the application's handler for the form's help context; without handler nothing happens.
  row->btnHelp->Click();
  form.SetHelpContext(4711);
  std::intptr_t asked = 0;
  Application->OnHelp = [&asked](WORD command, std::intptr_t data, bool &) {
    EXPECT_EQ(command, HELP_CONTEXT);
    asked = data;
    return true;
  };
  row->btnHelp->Click();
  Application->OnHelp = nullptr;
  EXPECT_EQ(asked, 4711);
  form.Hide();
}
