// GrabScreen FILE.png: writes the whole primary screen of the current display to FILE.png. An empty screen
// (every pixel the same colour) is not written and ends with exit code 3, so a caller that grabs now and
// then keeps only pictures that show something.
//
// GrabScreen --watch FOLDER NAME=TITLE...: until it is told to end (SIGTERM or SIGINT), photographs every
// shown top-level window of the display whose title ends in one of the TITLEs, as often as it can, into
// FOLDER/NAME-NNNN.png; a picture is written only when it differs from the one before of the same NAME,
// and only while no other window lies over the window.
// The demo uses it to keep the windows of the set-up, which may show for a moment only.
//
// GrabScreen --ink FILE.png X Y WIDTH HEIGHT RRGGBB: writes the whole screen to FILE.png and prints how many
// pixels of the rectangle are of about the colour RRGGBB (each channel within 48), how many are white, and
// how many it has, so that a script can tell whether a window's text is painted on the screen as a person
// sees it.
#include <signal.h>
#include <xcb/xcb.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QScreen>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace {

volatile sig_atomic_t gEnd = 0;

void EndWatching(int) {
  gEnd = 1;
}

bool IsUniform(const QImage &image) {
  const QRgb first = image.pixel(0, 0);
  for (int y = 0; y < image.height(); y += 4)
    for (int x = 0; x < image.width(); x += 4)
      if (image.pixel(x, y) != first) return false;
  return true;
}

struct TWatched {
  QString Name, TitleEnd;
  QImage Last;
  int Count = 0;
};

// The title of a window (its UTF-8 name, else its plain name); empty when it has none.
QString WindowTitle(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t utf8Name, xcb_atom_t utf8) {
  const struct {
    xcb_atom_t property, type;
  } names[] = {{utf8Name, utf8}, {XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY}};
  for (const auto &name : names) {
    std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> reply(
        xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, name.property, name.type, 0, 1024), nullptr),
        &free);
    if (!reply || xcb_get_property_value_length(reply.get()) <= 0) continue;
    return QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(reply.get())),
                             xcb_get_property_value_length(reply.get()));
  }
  return QString();
}

xcb_atom_t Atom(xcb_connection_t *connection, const char *name) {
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name),
                            nullptr),
      &free);
  return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

int Watch(QScreen *screen, const QString &folder, std::vector<TWatched> watched) {
  xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
  if (!connection || xcb_connection_has_error(connection)) {
    std::fputs("GrabScreen: no X display to watch\n", stderr);
    return 1;
  }
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  const xcb_atom_t utf8Name = Atom(connection, "_NET_WM_NAME"), utf8 = Atom(connection, "UTF8_STRING");
  ::signal(SIGTERM, EndWatching);
  ::signal(SIGINT, EndWatching);
  while (!gEnd) {
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&free)> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr), &free);
    const int count = tree ? xcb_query_tree_children_length(tree.get()) : 0;
    const xcb_window_t *children = tree ? xcb_query_tree_children(tree.get()) : nullptr;
    // The shown windows from the bottom of the stack to its top, with their places on the screen.
    std::vector<std::pair<xcb_window_t, QRect>> shown;
    for (int i = 0; i < count; ++i) {
      std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&free)> attributes(
          xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, children[i]),
                                          nullptr),
          &free);
      if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
      std::unique_ptr<xcb_get_geometry_reply_t, decltype(&free)> geometry(
          xcb_get_geometry_reply(connection, xcb_get_geometry(connection, children[i]), nullptr), &free);
      if (!geometry) continue;
      shown.emplace_back(children[i], QRect(geometry->x, geometry->y, geometry->width, geometry->height));
    }
    for (size_t i = 0; i < shown.size(); ++i) {
      // A window that another one partly covers is not photographed: the picture would show both.
      bool covered = false;
      for (size_t j = i + 1; j < shown.size() && !covered; ++j)
        covered = shown[j].second.intersects(shown[i].second);
      if (covered) continue;
      const QString title = WindowTitle(connection, shown[i].first, utf8Name, utf8);
      for (TWatched &w : watched) {
        if (title.isEmpty() || !title.endsWith(w.TitleEnd)) continue;
        const QImage image = screen->grabWindow(shown[i].first).toImage();
        if (image.isNull() || IsUniform(image) || image == w.Last) continue;
        w.Last = image;
        image.save(QStringLiteral("%1/%2-%3.png").arg(folder, w.Name).arg(w.Count++, 4, 10, QLatin1Char('0')),
                   "PNG");
      }
    }
    QThread::msleep(20);
  }
  xcb_disconnect(connection);
  return 0;
}

// Whether each channel of the pixel lies within 48 of the colour's.
bool Near(QRgb p, QRgb colour) {
  return std::abs(qRed(p) - qRed(colour)) <= 48 && std::abs(qGreen(p) - qGreen(colour)) <= 48 &&
         std::abs(qBlue(p) - qBlue(colour)) <= 48;
}

int GrabInk(QScreen *screen, char **args) {
  int numbers[4];
  for (int i = 0; i < 4; ++i) {
    bool ok = false;
    numbers[i] = QByteArray(args[1 + i]).toInt(&ok);
    if (!ok || numbers[i] < 0 || (i >= 2 && numbers[i] == 0)) {
      std::fprintf(stderr, "GrabScreen: not a place or size: %s\n", args[1 + i]);
      return 2;
    }
  }
  bool ok = false;
  const QByteArray colour(args[5]);
  const uint rgb = colour.toUInt(&ok, 16);
  if (!ok || colour.size() != 6) {
    std::fprintf(stderr, "GrabScreen: not a colour RRGGBB: %s\n", args[5]);
    return 2;
  }
  const QImage whole = screen->grabWindow(0).toImage();
  if (whole.isNull() || !whole.save(QString::fromLocal8Bit(args[0]), "PNG")) return 1;
  const QImage image = whole.copy(numbers[0], numbers[1], numbers[2], numbers[3]);
  int ink = 0, white = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (Near(p, 0xFF000000u | rgb)) ++ink;
      if (p == qRgb(255, 255, 255)) ++white;
    }
  }
  std::printf("%d %d %d\n", ink, white, image.width() * image.height());
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  QGuiApplication app(argc, argv);
  QScreen *screen = QGuiApplication::primaryScreen();
  if (!screen) return 1;
  if (argc >= 4 && QByteArray(argv[1]) == "--watch") {
    std::vector<TWatched> watched;
    for (int i = 3; i < argc; ++i) {
      const QString named = QString::fromLocal8Bit(argv[i]);
      const qsizetype equals = named.indexOf(QLatin1Char('='));
      if (equals <= 0 || equals == named.size() - 1) {
        std::fputs("usage: GrabScreen --watch FOLDER NAME=TITLE...\n", stderr);
        return 2;
      }
      watched.push_back({named.left(equals), named.mid(equals + 1), QImage(), 0});
    }
    return Watch(screen, QString::fromLocal8Bit(argv[2]), std::move(watched));
  }
  if (argc == 8 && QByteArray(argv[1]) == "--ink") return GrabInk(screen, argv + 2);
  static const char kUsage[] =
      "usage: GrabScreen FILE.png | GrabScreen --watch FOLDER NAME=TITLE... | "
      "GrabScreen --ink FILE.png X Y WIDTH HEIGHT RRGGBB\n";
  const QByteArray first = argc >= 2 ? QByteArray(argv[1]) : QByteArray();
  if (first == "--help" || first == "-h") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // An option this tool does not know is no file name to write the picture to.
  if (argc != 2 || first.startsWith('-')) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const QImage image = screen->grabWindow(0).toImage();
  if (image.isNull()) return 1;
  if (IsUniform(image)) return 3;
  return image.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
