// The skinned frames on screens of a higher density (Qt's scale of 1.5 or 2): the frame paints its picture
// at the density of the device it goes to, with its own coordinates unchanged, so its text is as sharp as
// Qt's own text there instead of the picture of 1x enlarged.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QtMath>
#include <functional>
#include <memory>

#include "VclTestStartup.h"
#include "frames/QVBitBtnFrame.h"
#include "frames/QVEditFrame.h"
#include "frames/QVLabelFrame.h"
#include "vcl/Forms.h"

namespace {

// The frame as a device of that density shows it: painted onto a picture of ratio × its size.
QImage PaintAt(TfmeCustomControl &frame, qreal ratio) {
  QImage image(qCeil(frame.Width() * ratio), qCeil(frame.Height() * ratio), QImage::Format_RGB32);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::magenta);
  {
    QPainter painter(&image);
    frame.PaintTo(&painter, 0, 0);
  }
  return image;
}

// Qt's own text of that font at that density, as a label draws it: the measure of sharpness.
QImage QtTextAt(const QFont &font, const QString &text, QSize size, qreal ratio) {
  QImage image(qCeil(size.width() * ratio), qCeil(size.height() * ratio), QImage::Format_RGB32);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, text);
  return image;
}

// Of the 2 x 2 blocks of device pixels that make one pixel of the frame, the share that are not of one
// colour: a picture of 1x enlarged has none, one drawn at twice the density has them along every edge.
double SplitBlockShare(const QImage &image) {
  int split = 0, all = 0;
  for (int y = 0; y + 1 < image.height(); y += 2)
    for (int x = 0; x + 1 < image.width(); x += 2) {
      const QRgb a = image.pixel(x, y);
      const bool uniform =
          image.pixel(x + 1, y) == a && image.pixel(x, y + 1) == a && image.pixel(x + 1, y + 1) == a;
      ++all;
      if (!uniform) ++split;
    }
  return all ? double(split) / all : 0;
}

// The bounding box of the pixels that differ from the picture's top-left one, in the frame's coordinates.
QRectF InkBox(const QImage &image) {
  const QRgb background = image.pixel(image.width() / 2, 0);
  QRect box;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != background) box |= QRect(x, y, 1, 1);
  const qreal r = image.devicePixelRatio();
  return QRectF(box.x() / r, box.y() / r, box.width() / r, box.height() / r);
}

struct TDensityCase {
  const char *name;
  std::function<TfmeCustomControl *(TForm &)> make;
  QString text;
};

}  // namespace

TEST(FrameDensity, TextIsPaintedAtTheDevicesDensityNotEnlarged) {
  ASSERT_TRUE(testsupport::StartVclForTest());
  const TDensityCase cases[] = {
      {"label",
       [](TForm &form) {
         auto *label = new TfmeQVLabel(&form);
         label->SetParent(&form);
         label->SetBounds(0, 0, 220, 30);
         label->SetColor(clWhite);
         label->SetCaption(QStringLiteral("Verbindung zum Server"));
         return label;
       },
       QStringLiteral("Verbindung zum Server")},
      {"button",
       [](TForm &form) {
         auto *button = new TfmeQVBitBtn(&form);
         button->SetParent(&form);
         button->SetBounds(0, 0, 120, 32);
         button->SetCaption(QStringLiteral("Abbrechen"));
         return button;
       },
       QStringLiteral("Abbrechen")},
      // The field's own text is a Qt editor of its own; the frame paints the caption before it.
      {"field caption",
       [](TForm &form) {
         auto *edit = new TfmeQVEdit(&form);
         edit->SetParent(&form);
         edit->SetBounds(0, 0, 200, 24);
         edit->Prefix()->SetCaption(QStringLiteral("TCP/IP Port:"));
         edit->Prefix()->SetVisible(true);
         edit->SetText(QStringLiteral("16300"));
         return edit;
       },
       QStringLiteral("TCP/IP Port:")},
  };
  for (const TDensityCase &c : cases) {
    SCOPED_TRACE(c.name);
    TForm form(nullptr);
    form.SetBounds(0, 0, 400, 200);
    TfmeCustomControl *frame = c.make(form);
    form.Show();
    const QImage one = PaintAt(*frame, 1);
    const QRectF inkAtOne = InkBox(one);
    ASSERT_FALSE(inkAtOne.isEmpty());
    for (const qreal ratio : {1.5, 2.0}) {
      SCOPED_TRACE(testing::Message() << "ratio " << ratio);
      const QImage dense = PaintAt(*frame, ratio);
      // Not the picture of 1x enlarged, and everything where it is at 1x (to a pixel of the frame).
      QImage enlarged = one.scaled(dense.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
      enlarged.setDevicePixelRatio(ratio);
      EXPECT_NE(dense, enlarged.convertToFormat(dense.format()));
      const QRectF ink = InkBox(dense);
      EXPECT_NEAR(ink.left(), inkAtOne.left(), 1.0);
      EXPECT_NEAR(ink.top(), inkAtOne.top(), 1.0);
      EXPECT_NEAR(ink.right(), inkAtOne.right(), 1.0);
      EXPECT_NEAR(ink.bottom(), inkAtOne.bottom(), 1.0);
      // The frame's own coordinates stay as they were.
      EXPECT_EQ(frame->GetCanvas()->ClipRect(), frame->ClientRect());
    }
    // At twice the density, the text's edges are one device pixel wide, as Qt's own text is there.
    const QImage dense = PaintAt(*frame, 2);
    const double frameShare = SplitBlockShare(dense);
    const double qtShare =
        SplitBlockShare(QtTextAt(frame->Font()->ToQt(), c.text, QSize(frame->Width(), frame->Height()), 2));
    EXPECT_GT(qtShare, 0.0);
    EXPECT_GE(frameShare, qtShare / 3) << "split blocks: frame " << frameShare << ", Qt's text " << qtShare;
  }
}
