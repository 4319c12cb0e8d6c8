// Prefix and suffix blocks: their own sizes, the widths shared across a group of sibling frames (and what
// stays out of a group), and how they paint their strip and caption.
#include <gtest/gtest.h>

#include <tuple>

#include "SkinTestFrame.h"
#include "ToolsGui/GdiTools.h"
#include "VclTestStartup.h"
#include "frames/QVSkinHandler.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"

namespace {

// Three frames side by side on one panel, each with a visible prefix at the left in group 1.
class AffixGroup : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testsupport::StartVclForTest());
    form.SetBounds(0, 0, 400, 300);
    panel.SetParent(&form);
    panel.SetBounds(0, 0, 400, 300);
    int top = 0;
    for (TSkinTestFrame *frame : {&a, &b, &c}) {
      frame->SetParent(&panel);
      frame->SetBounds(0, top, 300, 24);
      top += 30;
      frame->Prefix->SetPosition(TQVFramePrefixPosition::Left);
      frame->Prefix->SetGroupIndex(1);
      frame->Prefix->SetVisible(true);
    }
    a.Prefix->SetCaption(QStringLiteral("Ort"));
    b.Prefix->SetCaption(QStringLiteral("Postleitzahl"));
    c.Prefix->SetCaption(QStringLiteral("PLZ"));
  }

  // The width of a caption in the frame's font, bold or not, plus the 3-pixel gap.
  int CaptionWidth(TSkinTestFrame &frame, const QString &caption, bool bold = true) {
    TCanvas *canvas = frame.GetCanvas();
    canvas->Font()->Assign(*frame.Font());
    if (bold) canvas->Font()->SetStyle(fsBold);
    return GdiTools::GetTextWidth(canvas, caption) + 3;
  }

  TForm form{nullptr};
  TPanel panel{&form};
  TSkinTestFrame a{&form}, b{&form}, c{&form};
};

}  // namespace

TEST_F(AffixGroup, GroupedPrefixesTakeTheWidestWidth) {
  const int widest = CaptionWidth(b, QStringLiteral("Postleitzahl"));
  ASSERT_GT(widest, CaptionWidth(a, QStringLiteral("Ort")));
  for (TSkinTestFrame *frame : {&a, &b, &c}) {
    EXPECT_EQ(frame->Prefix->GetWidth(), widest);
    EXPECT_EQ(frame->GetWorkspace().Left, widest);
  }
  EXPECT_EQ(a.Prefix->MeasureWidth(), CaptionWidth(a, QStringLiteral("Ort")));
}

TEST_F(AffixGroup, ASiblingsNewCaptionRemeasuresTheOthers) {
  a.Calls.clear();
  b.Calls.clear();
  c.Prefix->SetCaption(QStringLiteral("Vollst(ae)ndige Anschrift"));
  const int widest = CaptionWidth(c, QStringLiteral("Vollst(ae)ndige Anschrift"));
  EXPECT_GE(a.Measures(), 1);
  EXPECT_GE(b.Measures(), 1);
  EXPECT_EQ(a.GetWorkspace().Left, widest);
  EXPECT_EQ(b.GetWorkspace().Left, widest);
}

TEST_F(AffixGroup, WhatStaysOutOfAGroup) {
  const int ortWidth = CaptionWidth(a, QStringLiteral("Ort"));
  const int plzWidth = CaptionWidth(c, QStringLiteral("PLZ"));
  // An invisible prefix takes no width and answers 0 for its group.
  b.Prefix->SetVisible(false);
  EXPECT_EQ(b.Prefix->GetWidth(), 0);
  EXPECT_EQ(a.Prefix->GetWidth(), std::max(ortWidth, plzWidth));
  // A prefix of another group answers nothing for this one.
  b.Prefix->SetVisible(true);
  b.Prefix->SetGroupIndex(2);
  EXPECT_EQ(a.Prefix->GetWidth(), std::max(ortWidth, plzWidth));
  EXPECT_EQ(b.Prefix->GetWidth(), CaptionWidth(b, QStringLiteral("Postleitzahl")));
  // A suffix of the same group number answers only suffixes.
  c.Suffix->SetCaption(QStringLiteral("Eine sehr lange Nachsilbe"));
  c.Suffix->SetGroupIndex(1);
  c.Suffix->SetVisible(true);
  EXPECT_EQ(a.Prefix->GetWidth(), std::max(ortWidth, plzWidth));
  EXPECT_EQ(c.Suffix->GetWidth(), CaptionWidth(c, QStringLiteral("Eine sehr lange Nachsilbe"), false));
  // A frame without a parent has no group.
  TSkinTestFrame alone(&form);
  alone.Prefix->SetGroupIndex(1);
  alone.Prefix->SetVisible(true);
  EXPECT_EQ(alone.Prefix->GetWidth(), 0);
}

TEST_F(AffixGroup, GroupMessagesAnswerOnlyTheirOwnKindAndGroup) {
  TMessage other{WM_USER + 1, 1, 0, 0};
  EXPECT_FALSE(a.Prefix->HandleGroupMessage(other));
  TMessage otherGroup{GetPrefixGroupMessage(), 7, 0, 0};
  EXPECT_TRUE(a.Prefix->HandleGroupMessage(otherGroup));
  EXPECT_EQ(otherGroup.Result, 0);
  TMessage ownGroup{GetPrefixGroupMessage(), 1, 0, 0};
  EXPECT_TRUE(a.Prefix->HandleGroupMessage(ownGroup));
  EXPECT_EQ(ownGroup.Result, CaptionWidth(a, QStringLiteral("Ort")));
  EXPECT_NE(GetPrefixGroupMessage(), GetSuffixGroupMessage());
  EXPECT_EQ(a.Suffix->GroupMessage(), GetSuffixGroupMessage());
}

TEST_F(AffixGroup, PrefixOnTopTakesALineOfHeightAndNoWidth) {
  TSkinTestFrame &frame = a;
  frame.Prefix->SetGroupIndex(0);
  frame.Prefix->SetPosition(TQVFramePrefixPosition::Top);
  frame.SetBounds(0, 0, 200, 60);
  TCanvas *canvas = frame.GetCanvas();
  canvas->Font()->Assign(*frame.Font());
  canvas->Font()->SetStyle(fsBold);
  const int line = GdiTools::GetTextHeight(canvas, QStringLiteral("Yy")) + 3;
  EXPECT_EQ(frame.Prefix->MeasureWidth(), 0);
  EXPECT_EQ(frame.Prefix->MeasureHeight(), line);
  EXPECT_EQ(frame.GetWorkspace(), TRect(0, line, 200, 60));

  frame.SetColor(clWhite);
  frame.Prefix->SetBackColor(clYellow);
  const QImage image = PaintFrameImage(frame);
  EXPECT_EQ(PixelAt(image, 199, 0), clYellow);
  EXPECT_EQ(PixelAt(image, 199, line - 1), clYellow);
  EXPECT_EQ(PixelAt(image, 199, line), clWhite);
}

TEST_F(AffixGroup, FixedWidthAndSuffixPlacement) {
  TSkinTestFrame &frame = a;
  frame.SetColor(clWhite);
  frame.Prefix->SetGroupIndex(0);
  frame.Prefix->SetAutoWidth(false);
  frame.Prefix->SetWidth(80);
  frame.Prefix->SetBackColor(clYellow);
  frame.Prefix->SetCaption(QStringLiteral("Eine Beschriftung, die nicht in achtzig Pixel passt"));
  frame.Suffix->SetVisible(true);
  frame.Suffix->SetCaption(QStringLiteral("mm"));
  frame.Suffix->SetBackColor(clAqua);
  const int suffixWidth = CaptionWidth(frame, QStringLiteral("mm"), false);
  EXPECT_EQ(frame.Prefix->GetWidth(), 80);
  EXPECT_EQ(frame.GetWorkspace(), TRect(80, 0, 300 - suffixWidth, 24));

  const QImage image = PaintFrameImage(frame);
  EXPECT_EQ(PixelAt(image, 79, 23), clYellow);
  EXPECT_EQ(PixelAt(image, 80, 23), clWhite);
  EXPECT_EQ(PixelAt(image, 300 - suffixWidth, 23), clAqua);
  EXPECT_EQ(PixelAt(image, 299 - suffixWidth, 23), clWhite);
  // The long caption ends inside the block (with an ellipsis), nothing of it beyond.
  int rightmostInk = -1;
  for (int x = 0; x < 120; ++x)
    for (int y = 0; y < 24; ++y)
      if (PixelAt(image, x, y) != clYellow && PixelAt(image, x, y) != clWhite) rightmostInk = x;
  EXPECT_GT(rightmostInk, 40);
  EXPECT_LT(rightmostInk, 80);
}

// A block of fixed width lays its caption over the whole block: a prefix's right-aligned caption ends at the
// block's right edge, a suffix's left-aligned one starts at its left edge. Only a block that sizes itself
// keeps its gap (at the side of the frame's content) free of the caption.
TEST_F(AffixGroup, OnlyABlockThatSizesItselfKeepsItsGapFree) {
  TSkinTestFrame &frame = a;
  frame.SetColor(clWhite);
  frame.Prefix->SetGroupIndex(0);
  frame.Suffix->SetVisible(true);
  const struct {
    const char *name;
    TQVFrameAffix *block;
    TQVFramePositionHorz alignment;
    bool atRight;  // the block stands at the frame's right edge, its gap at its left
  } kinds[] = {{"prefix", frame.Prefix.get(), TQVFramePositionHorz::Right, false},
               {"suffix", frame.Suffix.get(), TQVFramePositionHorz::Left, true}};
  for (const auto &kind : kinds) {
    kind.block->SetCaption(QStringLiteral("PLZ"));
    kind.block->SetBackColor(clYellow);
    kind.block->SetGap(20);
    kind.block->Orientation()->SetHorizontal(kind.alignment);
  }
  for (const auto &kind : kinds) {
    for (bool autoWidth : {false, true}) {
      SCOPED_TRACE(testing::Message() << kind.name << (autoWidth ? ", sizes itself" : ", fixed width"));
      kind.block->SetAutoWidth(autoWidth);
      if (!autoWidth) kind.block->SetWidth(90);
      const int width = kind.block->GetWidth();
      const int left = kind.atRight ? frame.Width() - width : 0;
      const QImage image = PaintFrameImage(frame);
      // The caption's distance from the block's edge at the gap's side.
      int distance = width;
      for (int x = left; x < left + width; ++x)
        for (int y = 0; y < 24; ++y)
          if (PixelAt(image, x, y) != clYellow)
            distance = std::min(distance, kind.atRight ? x - left : left + width - 1 - x);
      ASSERT_LT(distance, width) << "no caption in the block";
      if (autoWidth) {
        EXPECT_GE(distance, 20);
      } else {
        EXPECT_LE(distance, 4);
      }
    }
  }
}

TEST_F(AffixGroup, DisabledFrameDrawsTheCaptionInTheShadowColour) {
  TSkinTestFrame &frame = a;
  frame.Prefix->SetGroupIndex(0);
  frame.Prefix->SetCaption(QStringLiteral("WWW"));
  const auto countColour = [](const QImage &image, TColor colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += PixelAt(image, x, y) == colour;
    return n;
  };
  const QImage enabled = PaintFrameImage(frame);
  EXPECT_GT(countColour(enabled, clBlack), 0);
  frame.SetEnabled(false);
  const QImage disabled = PaintFrameImage(frame);
  EXPECT_EQ(countColour(disabled, clBlack), 0);
  EXPECT_GT(countColour(disabled, clQVBtnShadow), 0);
}

TEST_F(AffixGroup, TextFlagsFollowTheOrientation) {
  using H = TQVFramePositionHorz;
  using V = TQVFramePositionVert;
  const struct {
    H horizontal;
    V vertical;
    unsigned flags;
  } cases[] = {
      {H::Left, V::Top, 0x8820},  {H::Center, V::Center, 0x8825}, {H::Right, V::Bottom, 0x882A},
      {H::Right, V::Top, 0x8822}, {H::Left, V::Bottom, 0x8828},
  };
  for (const auto &each : cases) {
    a.Prefix->Orientation()->SetHorizontal(each.horizontal);
    a.Prefix->Orientation()->SetVertical(each.vertical);
    EXPECT_EQ(a.Prefix->GetTextFlags(), each.flags);
  }
  EXPECT_TRUE(a.Prefix->Bold());
  EXPECT_FALSE(a.Suffix->Bold());
  EXPECT_EQ(a.Suffix->BackColor(), clQVBtnFace);
}
