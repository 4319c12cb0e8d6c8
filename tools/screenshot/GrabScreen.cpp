// GrabScreen FILE.png: writes the whole primary screen of the current display to FILE.png. An empty screen
// (every pixel the same colour) is not written and ends with exit code 3, so a caller that grabs now and
// then keeps only pictures that show something.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <cstdio>

int main(int argc, char **argv) {
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fputs("usage: GrabScreen FILE.png\n", stderr);
    return 2;
  }
  QScreen *screen = QGuiApplication::primaryScreen();
  if (!screen) return 1;
  const QImage image = screen->grabWindow(0).toImage();
  if (image.isNull()) return 1;
  bool uniform = true;
  const QRgb first = image.pixel(0, 0);
  for (int y = 0; y < image.height() && uniform; y += 4)
    for (int x = 0; x < image.width() && uniform; x += 4) uniform = image.pixel(x, y) == first;
  if (uniform) return 3;
  return image.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
