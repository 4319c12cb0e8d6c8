// Tests of the mouse cursor: each control's cursor on its window, the default giving back the Qt control's
// own, a graphic control's cursor while the mouse is over it, the screen cursor, and moving the pointer.
#include "VclTestSupport.h"
#include "vcl/ExtCtrls.h"
#include "vcl/StdCtrls.h"

namespace {

using CursorTest = VclTest;

TEST_F(CursorTest, EachCursorShowsItsShapeOnTheControlsWindowAndDefaultRestoresTheNativeOne) {
  TTestForm form;
  auto *panel = new TPanel(&form);
  panel->SetParent(&form);
  auto *edit = new TEdit(&form);
  edit->SetParent(panel);
  auto *memo = new TMemo(&form);
  memo->SetParent(&form);
  memo->SetLeft(150);
  form.Show();
  auto *viewport = static_cast<QPlainTextEdit *>(memo->Handle())->viewport();
  ASSERT_EQ(edit->Handle()->cursor().shape(), Qt::IBeamCursor);

  const std::vector<std::pair<TCursor, Qt::CursorShape>> shapes = {
      {crArrow, Qt::ArrowCursor},    {crHandPoint, Qt::PointingHandCursor},
      {crIBeam, Qt::IBeamCursor},    {crSizeWE, Qt::SizeHorCursor},
      {crSizeNS, Qt::SizeVerCursor}, {crHourGlass, Qt::WaitCursor},
      {crNo, Qt::ForbiddenCursor},   {crCross, Qt::CrossCursor},
  };
  for (const auto &[cursor, shape] : shapes) {
    SCOPED_TRACE(int(cursor));
    panel->SetCursor(cursor);
    edit->SetCursor(cursor);
    memo->SetCursor(cursor);
    EXPECT_EQ(panel->Handle()->cursor().shape(), shape);
    EXPECT_EQ(edit->Handle()->cursor().shape(), shape);
    EXPECT_EQ(viewport->cursor().shape(), shape);  // the whole memo, its text area included
  }
  // Default: the edit and the memo's text area get their text cursor back; the panel does not take its
  // parent's cursor but shows the arrow.
  form.SetCursor(crHandPoint);
  for (TControl *c : std::initializer_list<TControl *>{panel, edit, memo}) c->SetCursor(crDefault);
  EXPECT_EQ(edit->Handle()->cursor().shape(), Qt::IBeamCursor);
  EXPECT_EQ(viewport->cursor().shape(), Qt::IBeamCursor);
  EXPECT_EQ(panel->Handle()->cursor().shape(), Qt::ArrowCursor);

  // A cursor set before the window exists is applied when it is created.
  auto *late = new TPanel(&form);
  late->SetCursor(crSizeWE);
  late->SetParent(&form);
  EXPECT_EQ(late->Handle()->cursor().shape(), Qt::SizeHorCursor);
}

TEST_F(CursorTest, AGraphicControlsCursorShowsWhileTheMouseIsOverIt) {
  TTestForm form;
  form.SetCursor(crSizeNS);
  auto *label = new TLabel(&form);
  label->SetParent(&form);
  label->SetBounds(10, 10, 50, 20);
  label->SetCursor(crHandPoint);
  form.Show();
  QWidget *window = form.Handle();
  EXPECT_EQ(window->cursor().shape(), Qt::SizeVerCursor);
  SendMouse(window, QEvent::MouseMove, QPoint(20, 15));
  EXPECT_EQ(window->cursor().shape(), Qt::PointingHandCursor);
  label->SetCursor(crNo);  // changed while the mouse is over it
  EXPECT_EQ(window->cursor().shape(), Qt::ForbiddenCursor);
  SendMouse(window, QEvent::MouseMove, QPoint(200, 150));
  EXPECT_EQ(window->cursor().shape(), Qt::SizeVerCursor);
  // A graphic control with the default cursor shows its parent's.
  label->SetCursor(crDefault);
  SendMouse(window, QEvent::MouseMove, QPoint(20, 15));
  EXPECT_EQ(window->cursor().shape(), Qt::SizeVerCursor);
  // Removed while the mouse is over it: the parent's cursor comes back.
  label->SetCursor(crIBeam);
  ASSERT_EQ(window->cursor().shape(), Qt::IBeamCursor);
  delete label;
  EXPECT_EQ(window->cursor().shape(), Qt::SizeVerCursor);
}

TEST_F(CursorTest, ScreenCursorOverridesAndThePointerMoves) {
  Screen->SetCursor(crHourGlass);
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  Screen->SetCursor(crNo);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::ForbiddenCursor);
  Screen->SetCursor(crDefault);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  for (const TPoint &p : {TPoint(12, 34), TPoint(500, 300)}) {
    ASSERT_TRUE(SetCursorPos(p.X, p.Y));
    EXPECT_EQ(GetCursorPos(), p);
    EXPECT_EQ(Mouse->CursorPos(), p);
  }
  Mouse->SetCursorPos(TPoint(7, 8));
  EXPECT_EQ(QCursor::pos(), QPoint(7, 8));
}

}  // namespace
