// The skin property objects on a small frame: what each change makes the frame do and in which order,
// the All spacer, stored limits, scaling at 144 DPI, the workspace's placement and the painted strips,
// lines, badge and placeholder.
#include <gtest/gtest.h>

#include <optional>
#include <tuple>

#include "SkinTestFrame.h"
#include "VclTestStartup.h"
#include "frames/QVSkinHandler.h"
#include "vcl/Forms.h"

namespace {

class SkinObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testsupport::StartVclForTest());
    form.SetBounds(0, 0, 300, 200);
    frame.SetParent(&form);
    frame.SetBounds(10, 20, 100, 40);
    frame.SetColor(clWhite);
    frame.Calls.clear();
  }

  TForm form{nullptr};
  TSkinTestFrame frame{&form};
};

int CountPixelsNot(const QImage &image, const TRect &r, TColor color) {
  int count = 0;
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x) count += PixelAt(image, x, y) != color;
  return count;
}

}  // namespace

TEST_F(SkinObjects, SettingAllReachesTheFourSidesWithOneMeasureForThem) {
  TQVFrameSpacers &spacers = *frame.Spacers;
  spacers.All()->SetColor(clRed);
  for (TQVFrameSpacer *side : {spacers.Bottom(), spacers.Left(), spacers.Right(), spacers.Top()})
    EXPECT_EQ(side->Color(), clRed);
  // One measure at the end of the bracket around the four sides, one for All itself.
  EXPECT_EQ(frame.Measures(), 2);

  spacers.All()->SetVisible(true);
  spacers.All()->SetSize(4);
  TRect r(0, 0, 100, 50);
  spacers.AdjustRect(r);
  EXPECT_EQ(r, TRect(4, 4, 96, 46));
  EXPECT_EQ(std::tuple(spacers.GetWidth(), spacers.GetHeight()), std::tuple(8, 8));
  EXPECT_EQ(frame.GetWorkspace(), TRect(4, 4, 96, 36));
}

TEST_F(SkinObjects, AllLeavesTheSidesAloneWhileTheFrameIsRead) {
  frame.BeginLoading();
  frame.Spacers->Left()->SetSize(2);
  frame.Spacers->All()->SetVisible(true);
  frame.Spacers->All()->SetSize(10);
  frame.EndLoading();
  EXPECT_EQ(frame.Spacers->Left()->StoredSize(), 2);
  EXPECT_EQ(frame.Spacers->Top()->StoredSize(), 6);
  EXPECT_FALSE(frame.Spacers->Top()->Visible());
  EXPECT_EQ(frame.Spacers->All()->StoredSize(), 10);
}

TEST_F(SkinObjects, ChangesAdjustTheSizeThenMeasureThenAlign) {
  TQVFrameWorkspace workspace(&frame, nullptr, nullptr);
  TQVFrameBorders borders(&frame);
  const QStringList layout{QStringLiteral("size"), QStringLiteral("measure"), QStringLiteral("align")};
  const QStringList measure{QStringLiteral("size"), QStringLiteral("measure")};
  struct Case {
    const char *what;
    std::function<void()> change;
    QStringList calls;
  } cases[] = {
      {"spacer", [&] { frame.Spacers->Left()->SetVisible(true); }, layout},
      {"borders", [&] { borders.SetTop(false); }, layout},
      {"prefix", [&] { frame.Prefix->SetCaption(QStringLiteral("Name")); }, layout},
      {"workspace", [&] { workspace.SetMaxWidth(50); }, measure},
      {"position", [&] { workspace.Alignment()->SetVertical(TQVFramePositionVert::Bottom); }, measure},
      {"workspace colour", [&] { workspace.SetColor(clRed); }, {}},
      {"unchanged position", [&] { workspace.Alignment()->SetVertical(TQVFramePositionVert::Bottom); }, {}},
  };
  for (const Case &c : cases) {
    frame.Calls.clear();
    c.change();
    EXPECT_EQ(frame.Calls, c.calls) << c.what;
  }
}

TEST_F(SkinObjects, NegativeAndTooSmallValuesAreStoredLimited) {
  int contentWidth = 40;
  TQVFrameWorkspace workspace(
      &frame, [&](QObject *) { return contentWidth; }, [](QObject *) { return -3; });
  struct Case {
    const char *what;
    std::function<void()> set;
    std::function<int()> stored;
    int expected;
  } cases[] = {
      {"spacer size -4", [&] { frame.Spacers->Top()->SetSize(-4); },
       [&] { return frame.Spacers->Top()->StoredSize(); }, 0},
      {"max width -5", [&] { workspace.SetMaxWidth(-5); }, [&] { return workspace.StoredMaxWidth(); }, 0},
      {"max width 10 under content 40", [&] { workspace.SetMaxWidth(10); },
       [&] { return workspace.StoredMaxWidth(); }, 40},
      {"max width 0 is no limit", [&] { workspace.SetMaxWidth(0); },
       [&] { return workspace.StoredMaxWidth(); }, 0},
      {"max height 5, negative minimum", [&] { workspace.SetMaxHeight(5); },
       [&] { return workspace.StoredMaxHeight(); }, 5},
      {"gap -2", [&] { frame.Prefix->SetGap(-2); }, [&] { return frame.Prefix->Gap(); }, 0},
      {"indent -1", [&] { frame.Suffix->SetIndent(-1); }, [&] { return frame.Suffix->Indent(); }, 0},
      {"width -9", [&] { frame.Suffix->SetWidth(-9); }, [&] { return frame.Suffix->StoredWidth(); }, 0},
  };
  for (const Case &c : cases) {
    c.set();
    EXPECT_EQ(c.stored(), c.expected) << c.what;
  }
  EXPECT_EQ(workspace.GetMinHeight(), 0);
}

TEST(SkinObjectsScaled, SizesReadScaledAndCopiesKeepTheDesignValues) {
  TScopedScreenDpi screen(144);
  ASSERT_TRUE(screen.Started);
  ASSERT_EQ(ScaleValue(6), 9);
  {
    TForm form(nullptr);
    TSkinTestFrame frame(&form);
    frame.SetParent(&form);
    TQVFrameSpacer &left = *frame.Spacers->Left();
    left.SetVisible(true);
    EXPECT_EQ(left.Size(), 9);
    TRect r(0, 0, 50, 50);
    frame.Spacers->AdjustRect(r);
    EXPECT_EQ(r.Left, 9);

    TQVFrameWorkspace workspace(&frame, nullptr, nullptr);
    workspace.SetMaxWidth(100);
    EXPECT_EQ(workspace.GetMaxWidth(), 150);
    EXPECT_EQ(frame.Prefix->GetScaledGap(), 5);  // 4.5 rounds away from zero
    EXPECT_EQ(frame.Prefix->Indent(), 3);

    // Copies take the design values: a copy of a copy is still the same size.
    TSkinTestFrame other(&form);
    other.Spacers->Assign(*frame.Spacers);
    frame.Spacers->Assign(*other.Spacers);
    EXPECT_EQ(frame.Spacers->Left()->StoredSize(), 6);
    EXPECT_EQ(frame.Spacers->Left()->Size(), 9);
    TQVFrameWorkspace copy(&other, nullptr, nullptr);
    copy.Assign(workspace);
    EXPECT_EQ(copy.StoredMaxWidth(), 100);
    frame.Suffix->SetAutoWidth(false);
    frame.Suffix->SetWidth(80);
    other.Suffix->Assign(*frame.Suffix);
    EXPECT_EQ(other.Suffix->StoredWidth(), 80);
  }
}

TEST_F(SkinObjects, WorkspacePlacesSmallerContentRoundingHalvesAwayFromZero) {
  TQVFrameWorkspace workspace(&frame, nullptr, nullptr);
  using H = TQVFramePositionHorz;
  using V = TQVFramePositionVert;
  struct Case {
    int maxWidth, maxHeight;
    H horizontal;
    V vertical;
    TRect expected;
  } cases[] = {
      {100, 0, H::Center, V::Top, TRect(26, 0, 126, 61)},  // 25.5 pixels to spare on each side
      {100, 0, H::Left, V::Top, TRect(0, 0, 100, 61)},
      {100, 0, H::Right, V::Top, TRect(51, 0, 151, 61)},
      {151, 0, H::Center, V::Top, TRect(0, 0, 151, 61)},  // not smaller: stays
      {200, 0, H::Right, V::Top, TRect(0, 0, 151, 61)},
      {0, 40, H::Left, V::Center, TRect(0, 11, 151, 51)},  // 10.5
      {0, 40, H::Left, V::Bottom, TRect(0, 21, 151, 61)},
      {0, 40, H::Left, V::Top, TRect(0, 0, 151, 40)},
  };
  for (const Case &c : cases) {
    workspace.SetMaxWidth(c.maxWidth);
    workspace.SetMaxHeight(c.maxHeight);
    workspace.Alignment()->SetHorizontal(c.horizontal);
    workspace.Alignment()->SetVertical(c.vertical);
    TRect r(0, 0, 151, 61);
    workspace.AlignRect(r);
    EXPECT_EQ(r, c.expected) << c.maxWidth << " x " << c.maxHeight;
  }
}

// Measuring and painting take the skin objects' room in one order, so that the workspace painted is the
// workspace measured, whichever objects a frame has.
TEST_F(SkinObjects, PaintingLeavesTheWorkspaceThatMeasuringGives) {
  TQVFrameWorkspace workspace(&frame, nullptr, nullptr);
  workspace.SetMaxWidth(30);
  workspace.SetColor(clYellow);
  frame.Spacers->Left()->SetVisible(true);
  frame.Prefix->SetCaption(QStringLiteral("Name"));
  frame.Prefix->SetVisible(true);
  frame.Suffix->SetCaption(QStringLiteral("cm"));
  frame.Suffix->SetVisible(true);
  TQVFrameSpacers *spacers = frame.Spacers.get();
  struct Case {
    const char *what;
    TFrameSkinObjects objects;
    std::optional<TRect> expected;
  } cases[] = {
      {"none", {}, TRect(0, 0, 100, 40)},
      {"spacers", {.Spacers = spacers}, TRect(6, 0, 100, 40)},
      {"spacers and workspace", {.Spacers = spacers, .Workspace = &workspace}, TRect(6, 0, 36, 40)},
      {"prefix and suffix", {.Prefix = frame.Prefix.get(), .Suffix = frame.Suffix.get()}, std::nullopt},
      {"all", {spacers, frame.Prefix.get(), frame.Suffix.get(), &workspace}, std::nullopt},
  };
  for (const Case &c : cases) {
    TRect measured = frame.ClientRect();
    TSkinTestFrame::InsetSkinObjects(c.objects, measured);
    if (c.expected) {
      EXPECT_EQ(measured, *c.expected) << c.what;
    }
    TRect painted = frame.ClientRect();
    frame.OnPaintPost = [&](TObject *) {
      painted = frame.ClientRect();
      TSkinTestFrame::PaintSkinObjects(c.objects, painted);
    };
    const QImage image = PaintFrameImage(frame);
    EXPECT_EQ(painted, measured) << c.what;
    // The workspace's colour fills the space right of the narrowed content, up to the suffix if any.
    if (c.objects.Workspace) {
      EXPECT_EQ(PixelAt(image, measured.Right, 20), clYellow) << c.what;
    }
  }
}

TEST_F(SkinObjects, PaintedStripsLinesAndWorkspaceBackground) {
  TQVFrameBorders borders(&frame);
  TQVEditBorders editBorders(&frame);
  TQVFrameWorkspace workspace(&frame, nullptr, nullptr);
  workspace.SetColor(clYellow);
  frame.Spacers->Left()->SetVisible(true);
  frame.Spacers->Left()->SetColor(clRed);
  frame.Spacers->Top()->SetVisible(true);
  frame.Spacers->Top()->SetColor(clBlue);
  std::function<void()> paint;
  frame.OnPaintPost = [&](TObject *) { paint(); };

  // Spacers: left first, then the top over the corner.
  paint = [] {};
  QImage image = PaintFrameImage(frame);
  EXPECT_EQ(PixelAt(image, 2, 20), clRed);
  EXPECT_EQ(PixelAt(image, 50, 2), clBlue);
  EXPECT_EQ(PixelAt(image, 2, 2), clBlue);
  EXPECT_EQ(PixelAt(image, 50, 20), clWhite);
  frame.Spacers->Left()->SetVisible(false);
  frame.Spacers->Top()->SetVisible(false);

  // Left and bottom lines only: one pixel each, inset by one.
  borders.SetBorders(true, false, false, true);
  TRect r = frame.ClientRect();
  borders.AdjustRect(r);
  EXPECT_EQ(r, TRect(1, 0, 100, 39));
  paint = [&] { borders.Paint(frame.ClientRect()); };
  image = PaintFrameImage(frame);
  EXPECT_EQ(PixelAt(image, 0, 20), clQVBtnShadow);
  EXPECT_EQ(PixelAt(image, 50, 39), clQVBtnShadow);
  EXPECT_EQ(PixelAt(image, 99, 20), clWhite);
  EXPECT_EQ(PixelAt(image, 50, 0), clWhite);
  EXPECT_EQ(PixelAt(image, 1, 20), clWhite);

  // Edit borders take two pixels per edge but draw one.
  EXPECT_TRUE(editBorders.HasAllBorders());
  r = frame.ClientRect();
  editBorders.AdjustRect(r);
  EXPECT_EQ(r, TRect(2, 2, 98, 38));
  paint = [&] { editBorders.Paint(frame.ClientRect()); };
  image = PaintFrameImage(frame);
  EXPECT_EQ(PixelAt(image, 0, 20), clQVBtnShadow);
  EXPECT_EQ(PixelAt(image, 99, 20), clQVBtnShadow);
  EXPECT_EQ(PixelAt(image, 1, 20), clWhite);

  // The workspace fills only around its content.
  paint = [&] { workspace.PaintBackground(TRect(20, 10, 60, 30), frame.ClientRect()); };
  image = PaintFrameImage(frame);
  EXPECT_EQ(PixelAt(image, 40, 20), clWhite);
  for (const TPoint &p : {TPoint(5, 5), TPoint(40, 5), TPoint(10, 20), TPoint(80, 20), TPoint(40, 35)})
    EXPECT_EQ(PixelAt(image, p.X, p.Y), clYellow) << p.X << "," << p.Y;
}

TEST_F(SkinObjects, BadgeMeasuresAndPaintsItsPill) {
  TQVFrameBadge badge(&frame);
  badge.SetHeight(16);
  EXPECT_EQ(badge.GetWidth(), 0);  // invisible
  badge.SetVisible(true);
  EXPECT_EQ(badge.GetWidth(), 16);  // no caption: a circle
  badge.SetCaption(QStringLiteral("12"));
  frame.GetCanvas()->Font()->Assign(*frame.Font());
  const int textWidth = frame.GetCanvas()->TextWidth(QStringLiteral("12"));
  ASSERT_GT(textWidth, 0);
  EXPECT_EQ(badge.GetWidth(), textWidth + 16);

  badge.SetCaption(QString());
  frame.OnPaintPost = [&](TObject *) { badge.Paint(4, 4, false); };
  QImage image = PaintFrameImage(frame);
  EXPECT_EQ(PixelAt(image, 12, 12), badge.Color());
  EXPECT_EQ(PixelAt(image, 4, 4), clWhite);  // the pill's corner stays free
  EXPECT_EQ(PixelAt(image, 30, 12), clWhite);
  badge.SetVisible(false);
  image = PaintFrameImage(frame);
  EXPECT_EQ(PixelAt(image, 12, 12), clWhite);
}

TEST_F(SkinObjects, FillerDrawsItsTextOnlyWhenVisible) {
  TQVFrameFiller filler(&frame);
  filler.SetText(QStringLiteral("Suchbegriff"));
  frame.OnPaintPost = [&](TObject *) { filler.Paint(frame.ClientRect()); };
  EXPECT_EQ(CountPixelsNot(PaintFrameImage(frame), frame.ClientRect(), clWhite), 0);
  filler.SetVisible(true);
  const QImage image = PaintFrameImage(frame);
  EXPECT_GT(CountPixelsNot(image, TRect(0, 0, 80, 16), clWhite), 0);
  EXPECT_EQ(CountPixelsNot(image, TRect(0, 20, 100, 40), clWhite), 0);
}

TEST_F(SkinObjects, OverlayBoundsAreInTheFormsClientCoordinates) {
  form.Show();
  frame.Spacers->Left()->SetVisible(true);
  frame.Spacers->Top()->SetVisible(true);
  TQVFrameOverlay overlay(&frame, [&](QObject *, GenericTools::TBounds &bounds) {
    bounds = CalcOverlayBounds(&frame, frame.Spacers.get());
  });
  const GenericTools::TBounds b = overlay.GetBounds();
  EXPECT_EQ(std::tuple(b.GetLeft(), b.GetTop(), b.GetWidth(), b.GetHeight()), std::tuple(16, 26, 94, 34));
  const GenericTools::TBounds plain = CalcOverlayBounds(&frame, nullptr);
  EXPECT_EQ(std::tuple(plain.GetLeft(), plain.GetTop(), plain.GetWidth()), std::tuple(10, 20, 100));
  EXPECT_EQ(CalcOverlayBounds(nullptr, nullptr).GetWidth(), 0);
  overlay.OnGetBounds = nullptr;
  EXPECT_EQ(overlay.GetBounds().GetWidth(), 0);
}

TEST_F(SkinObjects, GroupBoxButtonMeasuresItsFrameOnlyWhenASwitchChanges) {
  TQVGroupBoxButton button(&frame);
  button.SetVisible(false);
  button.SetEnabled(true);
  EXPECT_EQ(frame.Measures(), 0);
  button.SetVisible(true);
  button.SetEnabled(false);
  EXPECT_EQ(frame.Measures(), 2);
  button.Left = 5;
  button.Top = 6;
  button.Width = 10;
  button.Height = 12;
  EXPECT_EQ(button.BoundsRect(), TRect(5, 6, 15, 18));
}

TEST_F(SkinObjects, FormsReachTheObjectsByPropertyPath) {
  // The property path the translator and the form readers follow: frame, object, property.
  QObject *spacers = frame.Spacers.get();
  auto *all = GetPropertyByName(spacers, QStringLiteral("all")).value<QObject *>();
  ASSERT_EQ(all, frame.Spacers->All());
  EXPECT_TRUE(SetPropertyByName(all, QStringLiteral("Size"), 2));
  EXPECT_EQ(frame.Spacers->Left()->StoredSize(), 2);
  EXPECT_TRUE(SetPropertyByName(frame.Prefix.get(), QStringLiteral("Caption"), QStringLiteral("Name")));
  EXPECT_EQ(frame.Prefix->Caption(), QStringLiteral("Name"));
}
