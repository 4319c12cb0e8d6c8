// A small frame measured, painted and hinted through the frame base's pipeline, its mouse tracking and
// message routing, and its hook on the parent form's messages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QPainter>
#include <vector>

#include "VclTestStartup.h"
#include "frames/CustomControlFrame.h"
#include "vcl/ExtCtrls.h"
#include "vcl/StdCtrls.h"

namespace {

constexpr UINT kFormPing = WM_USER + 11;

// Wants 80 x 30 pixels, keeps a 4-pixel border out of its workspace, fills the workspace red (the whole
// client area, so the clip shows) and draws a blue top line after the content.
class TTestFrame : public TfmeCustomControl {
 public:
  using TfmeCustomControl::TfmeCustomControl;
  int MeasureCount = 0;
  bool KeepSize = false;  // measures the size it was given instead of 80 x 30
  bool Throw = false;
  bool PaintContent = true;
  std::vector<UINT> FormMessages;

 protected:
  void DoMeasureSize(int &width, int &height) override {
    ++MeasureCount;
    if (!KeepSize) {
      width = 80;
      height = 30;
    }
    TfmeCustomControl::DoMeasureSize(width, height);
  }
  void DoMeasureWorkSpace(TRect &rect) override {
    rect.Inflate(-4, -4);
    TfmeCustomControl::DoMeasureWorkSpace(rect);
  }
  void DoPaint() override {
    if (Throw) throw Exception(QStringLiteral("paint failed"));
    if (!PaintContent) return;
    GetCanvas()->Brush()->SetColor(clRed);
    GetCanvas()->FillRect(ClientRect());
  }
  void DoPaintPost() override {
    if (!PaintContent) return;
    GetCanvas()->Pen()->SetColor(clBlue);
    GetCanvas()->MoveTo(0, 0);
    GetCanvas()->LineTo(Width(), 0);
  }
  void ParentFormWndProc(TMessage &m) override {
    if (m.Msg == kFormPing || m.Msg == WM_DESTROY) FormMessages.push_back(m.Msg);
  }
};

// A form that places one test frame as its own component, as a form resource would.
class TFrameForm : public TForm {
 public:
  explicit TFrameForm(TComponent *owner) : TForm(owner) {
    SetBounds(0, 0, 300, 200);
    Frame = new TTestFrame(this);
    Frame->SetParent(this);
    Frame->SetColor(clWhite);
  }
  TTestFrame *Frame;
};

class FrameBase : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testsupport::StartVclForTest());
    Application->OnException = [this](TObject *, Exception &) { ++Escaped; };
  }
  void TearDown() override { Application->OnException = nullptr; }
  int Escaped = 0;
};

QImage PaintFrame(TfmeCustomControl &frame, int w, int h, int x = 0, int y = 0) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::black);
  QPainter painter(&image);
  frame.PaintTo(&painter, x, y);
  return image;
}

TColor At(const QImage &image, int x, int y) {
  return QColorToColor(image.pixelColor(x, y));
}

}  // namespace

TEST_F(FrameBase, MeasuresHeightBeforeWidthAndKeepsTheAlignedWidth) {
  TForm form(nullptr);
  form.AfterConstruction();
  form.SetBounds(0, 0, 300, 200);
  TTestFrame free(&form);
  free.SetParent(&form);
  free.Remeasure();
  EXPECT_EQ(std::tuple(free.Width(), free.Height()), std::tuple(80, 30));
  EXPECT_EQ(free.GetWorkspace(), TRect(4, 4, 76, 26));
  TPoint centre;
  free.GetWorkspaceCenter(centre);
  EXPECT_EQ(centre, TPoint(40, 15));

  TTestFrame top(&form);
  top.SetParent(&form);
  top.SetAlign(alTop);
  top.Remeasure();
  EXPECT_EQ(top.Width(), form.ClientWidth());
  EXPECT_EQ(top.Height(), 30);
}

TEST_F(FrameBase, UpdateBracketMeasuresOnceAtTheOutermostEnd) {
  TForm form(nullptr);
  TTestFrame frame(&form);
  frame.SetParent(&form);
  frame.MeasureCount = 0;
  frame.BeginUpdate();
  frame.BeginUpdate();
  frame.Remeasure();
  frame.SetBounds(0, 0, 10, 10);
  EXPECT_EQ(frame.MeasureCount, 0);
  EXPECT_TRUE(PaintFrame(frame, 10, 10).pixelColor(5, 5) == QColor(Qt::black));  // paints nothing
  frame.EndUpdate(true);
  EXPECT_EQ(frame.MeasureCount, 0);
  frame.EndUpdate(false);
  EXPECT_EQ(frame.MeasureCount, 0);
  EXPECT_FALSE(frame.IsUpdating());
  frame.EndUpdate(true);  // unmatched: nothing
  EXPECT_EQ(frame.MeasureCount, 0);
  frame.BeginUpdate();
  frame.EndUpdate(true);
  EXPECT_EQ(frame.MeasureCount, 1);
  EXPECT_EQ(frame.Width(), 80);
}

TEST_F(FrameBase, PaintsEraseContentClippedToTheWorkspaceAndOverlays) {
  TForm form(nullptr);
  form.AfterConstruction();
  TTestFrame frame(&form);
  frame.SetParent(&form);
  frame.SetColor(clWhite);
  frame.Remeasure();
  const QImage image = PaintFrame(frame, 120, 80, 10, 20);
  EXPECT_EQ(At(image, 5, 5), clBlack);              // outside the frame
  EXPECT_EQ(At(image, 10 + 2, 20 + 2), clWhite);    // erased border
  EXPECT_EQ(At(image, 10 + 40, 20 + 15), clRed);    // content inside the workspace
  EXPECT_EQ(At(image, 10 + 78, 20 + 15), clWhite);  // content clipped away
  EXPECT_EQ(At(image, 10 + 40, 20), clBlue);        // overlay drawn unclipped
  EXPECT_EQ(At(image, 10 + 80, 20 + 15), clBlack);  // clipped to the frame's size

  // Without erasing, the previous picture stays under the new painting.
  frame.PaintContent = false;
  frame.SetBackErase(false);
  EXPECT_EQ(At(PaintFrame(frame, 80, 30), 40, 15), clRed);
  frame.SetBackErase(true);
  EXPECT_EQ(At(PaintFrame(frame, 80, 30), 40, 15), clWhite);
}

// The back buffer is made by the first paint, not by the resizes before it; after that a frame that grows
// or shrinks paints all of its new size and nothing beyond.
TEST_F(FrameBase, BackBufferIsMadeByThePaintAndFollowsTheSize) {
  TTestFrame frame(nullptr);
  frame.KeepSize = true;
  frame.SetColor(clWhite);
  for (int w = 10; w <= 200; w += 10) frame.SetBounds(0, 0, w, w / 2);
  EXPECT_TRUE(frame.GetCanvas()->Image()->isNull());  // measured and resized, no picture yet
  EXPECT_EQ(At(PaintFrame(frame, 240, 120), 190, 90), clRed);
  EXPECT_GE(frame.GetCanvas()->Image()->width(), 200);

  frame.SetBounds(0, 0, 40, 20);
  const QImage small = PaintFrame(frame, 240, 120);
  EXPECT_EQ(At(small, 30, 15), clRed);
  EXPECT_EQ(At(small, 2, 2), clWhite);
  EXPECT_EQ(At(small, 50, 15), clBlack);  // the larger buffer's old picture is not shown
  EXPECT_EQ(At(small, 30, 25), clBlack);

  frame.SetBounds(0, 0, 220, 110);
  const QImage large = PaintFrame(frame, 240, 120);
  EXPECT_EQ(At(large, 215, 105), clRed);
  EXPECT_EQ(At(large, 218, 108), clWhite);
  EXPECT_EQ(At(large, 225, 105), clBlack);
}

TEST_F(FrameBase, AnExceptionWhilePaintingStaysInsideThePaint) {
  TFrameForm form(nullptr);
  form.AfterConstruction();
  form.Show();
  form.Frame->Throw = true;
  const QImage broken = form.PaintToImage();
  EXPECT_EQ(Escaped, 0);
  form.Frame->Throw = false;
  const QImage image = form.PaintToImage();
  EXPECT_EQ(At(image, form.Frame->Left() + 40, form.Frame->Top() + 15), clRed);
  EXPECT_EQ(broken.size(), image.size());
}

TEST_F(FrameBase, AnEmptyFramePaintsNothing) {
  TTestFrame frame(nullptr);
  frame.BeginUpdate();
  frame.SetBounds(0, 0, 0, 0);
  frame.EndUpdate(false);
  const QImage image = PaintFrame(frame, 4, 4);
  EXPECT_EQ(At(image, 0, 0), clBlack);
  EXPECT_TRUE(frame.IsWorkspaceEmpty() || frame.GetWorkspace().Width() <= 0);
}

TEST_F(FrameBase, MouseEnterAndLeaveAreRaisedOncePerVisit) {
  TFrameForm form(nullptr);
  form.AfterConstruction();
  form.Show();
  int enters = 0, leaves = 0;
  form.Frame->OnMouseEnter = [&](TObject *) { ++enters; };
  form.Frame->OnMouseLeave = [&](TObject *) { ++leaves; };
  QWidget *w = form.Frame->Handle();
  auto move = [&](int x) {
    QMouseEvent e(QEvent::MouseMove, QPointF(x, 5), QPointF(w->mapToGlobal(QPoint(x, 5))), Qt::NoButton,
                  Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  };
  auto leave = [&] {
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
  };
  move(3);
  move(4);
  move(5);
  EXPECT_EQ(std::tuple(enters, leaves), std::tuple(1, 0));
  EXPECT_TRUE(form.Frame->MouseInside());
  leave();
  EXPECT_EQ(std::tuple(enters, leaves), std::tuple(1, 1));
  move(6);
  EXPECT_EQ(enters, 2);
}

TEST_F(FrameBase, DialogCodesAndDialogKeysStayWithTheFrame) {
  TForm form(nullptr);
  form.AfterConstruction();
  TTestFrame frame(&form);
  frame.SetParent(&form);
  EXPECT_EQ(frame.Perform(WM_GETDLGCODE), 0);
  frame.OnGetDlgCode = [](TObject *, LRESULT &value) { value = DLGC_WANTARROWS; };
  EXPECT_EQ(frame.Perform(WM_GETDLGCODE), DLGC_WANTARROWS);

  // A default button inside the frame does not hear Enter through the frame; inside a panel it does.
  int clicks = 0;
  TPanel panel(&form);
  panel.SetParent(&form);
  TButton inFrame(&form);
  inFrame.SetParent(&frame);
  inFrame.SetDefault(true);
  inFrame.OnClick = [&](TObject *) { ++clicks; };
  form.Show();
  frame.Perform(CM_DIALOGKEY, VK_RETURN);
  EXPECT_EQ(clicks, 0);
  inFrame.SetParent(&panel);
  panel.Perform(CM_DIALOGKEY, VK_RETURN);
  EXPECT_EQ(clicks, 1);
}

TEST_F(FrameBase, CustomHintIsMeasuredAndPaintedByTheFrame) {
  TFrameForm form(nullptr);
  form.AfterConstruction();
  form.Show();
  TTestFrame *frame = form.Frame;
  frame->SetShowCustomHint(true);
  EXPECT_TRUE(frame->ShowHint());
  TRect hintArea;
  frame->OnShowHint = [&](TObject *, TPoint, TRect &rect, void *&data) {
    rect = hintArea;
    data = frame;
  };
  void *measuredData = nullptr;
  frame->OnMeasureHint = [&](TObject *, TCanvas *, int &, int &, int &w, int &h, void *data) {
    measuredData = data;
    w = 200;
    h = 40;
  };
  frame->OnPaintHint = [](TObject *, TCanvas *c, int w, int h, void *) {
    c->Brush()->SetColor(clLime);
    c->FillRect(TRect(0, 0, w, h));
  };
  // An empty cursor rectangle shows no hint at all.
  EXPECT_FALSE(Application->ActivateHintFor(frame, TPoint(5, 5)));

  hintArea = TRect(0, 0, 50, 20);
  ASSERT_TRUE(Application->ActivateHintFor(frame, TPoint(5, 5)));
  auto *window = dynamic_cast<TCustomFrameHintWindow *>(Application->HintWindow());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(std::tuple(window->Width(), window->Height()), std::tuple(200, 40));
  EXPECT_EQ(measuredData, frame);
  EXPECT_EQ(window->Caption(), QStringLiteral(" "));
  EXPECT_EQ(At(window->PaintToImage(), 100, 20), clLime);
  Application->CancelHint();

  // The cursor outside the rectangle: no hint.
  EXPECT_FALSE(Application->ActivateHintFor(frame, TPoint(60, 5)));
}

TEST_F(FrameBase, TheFormHookFollowsTheFrameAndNeverOutlivesIt) {
  auto *first = new TFrameForm(nullptr);
  first->AfterConstruction();
  TTestFrame *frame = first->Frame;
  ASSERT_EQ(frame->HookedFormWindow(), first);
  first->Perform(kFormPing);
  EXPECT_EQ(frame->FormMessages, (std::vector<UINT>{kFormPing}));

  // Moved to another form, the frame listens there only.
  TForm second(nullptr);
  frame->SetParent(&second);
  EXPECT_EQ(frame->HookedFormWindow(), &second);
  frame->FormMessages.clear();
  first->Perform(kFormPing);
  EXPECT_TRUE(frame->FormMessages.empty());
  second.Perform(kFormPing);
  EXPECT_EQ(frame->FormMessages, (std::vector<UINT>{kFormPing}));

  // The frame is freed while its form lives: the form's messages go on without it.
  delete frame;
  EXPECT_EQ(second.Perform(kFormPing), 0);
  delete first;

  // A panel holding a hooked frame leaves its form: the frame stops listening there, at the form's next
  // message or at the latest when the form goes away.
  for (bool pingFirst : {true, false}) {
    auto *third = new TFrameForm(nullptr);
    third->AfterConstruction();
    auto *panel = new TPanel(nullptr);
    panel->SetParent(third);
    auto *nested = new TTestFrame(nullptr);
    nested->SetParent(panel);
    nested->Loaded();
    ASSERT_EQ(nested->HookedFormWindow(), third);
    panel->SetParent(nullptr);
    if (pingFirst) {
      third->Perform(kFormPing);
      EXPECT_EQ(nested->HookedFormWindow(), nullptr);
    }
    delete third;
    EXPECT_EQ(nested->HookedFormWindow(), nullptr);
    EXPECT_TRUE(nested->FormMessages.empty());
    delete panel;
  }
}

TEST_F(FrameBase, CursorOverTheFrameAndItsWorkspace) {
  TFrameForm form(nullptr);
  form.AfterConstruction();
  form.SetBounds(100, 100, 300, 200);
  form.Show();
  TTestFrame *frame = form.Frame;
  frame->SetBounds(10, 10, 80, 30);
  frame->Remeasure();
  QApplication::processEvents();
  auto cursorAt = [&](int x, int y) {
    const TPoint p = frame->ClientToScreen(TPoint(x, y));
    QCursor::setPos(p.X, p.Y);
  };
  cursorAt(2, 2);  // on the frame, outside its workspace
  EXPECT_TRUE(frame->IsMouseOver(false));
  EXPECT_FALSE(frame->IsCursorInWorkspace(false, false));
  cursorAt(10, 10);
  EXPECT_TRUE(frame->IsCursorInWorkspace(false, false));
  frame->SetEnabled(false);
  EXPECT_FALSE(frame->IsMouseOver(false));
  EXPECT_TRUE(frame->IsMouseOver(true));
  EXPECT_TRUE(frame->IsCursorInWorkspace(true, false));
  frame->SetEnabled(true);
  cursorAt(150, 10);  // beside the frame on the form
  EXPECT_FALSE(frame->IsMouseOver(true));
  EXPECT_FALSE(frame->IsCursorInWorkspace(false, false));
  // Without the over-check only the workspace rectangle counts.
  cursorAt(10, 10);
  EXPECT_TRUE(frame->IsCursorInWorkspace(false, true));
}

namespace {

// Measures its height from its own font (a text line) and keeps a 4-pixel border around its workspace.
class TTextFrame : public TfmeCustomControl {
 public:
  using TfmeCustomControl::TfmeCustomControl;
  int MeasureCount = 0;
  int WantedHeight() { return Text().TextHeight(QStringLiteral("Yy")) + 8; }

 protected:
  void DoMeasureSize(int &width, int &height) override {
    ++MeasureCount;
    height = WantedHeight();
    TfmeCustomControl::DoMeasureSize(width, height);
  }
  void DoMeasureWorkSpace(TRect &rect) override {
    rect.Inflate(-4, -4);
    TfmeCustomControl::DoMeasureWorkSpace(rect);
  }

 private:
  TCanvas &Text() {
    GetCanvas()->SetFont(*Font());
    return *GetCanvas();
  }
};

}  // namespace

TEST_F(FrameBase, AScaleChangeMeasuresTheFrameAgainAndRealignsItsParent) {
  TForm form(nullptr);
  form.AfterConstruction();
  form.SetBounds(0, 0, 400, 300);
  auto *frame = new TTextFrame(&form);
  frame->AfterConstruction();
  frame->SetParent(&form);
  frame->SetParentFont(false);
  frame->Font()->SetHeight(-11);
  frame->SetAlign(alTop);
  auto *below = new TPanel(&form);
  below->SetParent(&form);
  below->SetTop(100);
  below->SetAlign(alTop);
  frame->Remeasure();
  const int smallHeight = frame->Height();
  ASSERT_EQ(smallHeight, frame->WantedHeight());
  ASSERT_EQ(below->Top(), smallHeight);

  struct Case {
    int M, D;
  };
  for (const Case &c : {Case{2, 1}, Case{1, 2}, Case{3, 2}}) {
    SCOPED_TRACE(testing::Message() << c.M << "/" << c.D);
    const int before = frame->MeasureCount;
    form.ChangeScale(c.M, c.D);
    EXPECT_GT(frame->MeasureCount, before);
    // The height is the one measured with the scaled font, not the scaled former height; the aligned
    // frame keeps the parent's width, and the control aligned below it follows.
    EXPECT_EQ(frame->Height(), frame->WantedHeight());
    EXPECT_EQ(frame->Width(), form.ClientWidth());
    EXPECT_EQ(frame->GetWorkspace(), TRect(4, 4, frame->Width() - 4, frame->Height() - 4));
    EXPECT_EQ(below->Top(), frame->Height());
  }
  EXPECT_NE(frame->Height(), smallHeight);
}
