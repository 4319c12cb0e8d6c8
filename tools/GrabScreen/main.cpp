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
// GrabScreen --uncovered FOLDER TITLE POPUP MILLISECONDS: watches the shown window whose title ends in TITLE
// until a window whose title ends in POPUP has come and gone again, and then waits up to MILLISECONDS for
// the window to show, where the pop-up lay, the very pixels it showed there in its last picture before the
// pop-up came. It says what it saw and ends with 0 when the window does, 1 when not (FOLDER keeps
// uncovered-before.png and uncovered-after.png then), 2 on wrong arguments. Under a window manager the
// pop-up's place is that of its whole frame.
//
// GrabScreen --ink FILE.png X Y WIDTH HEIGHT RRGGBB: writes the whole screen to FILE.png and prints how many
// pixels of the rectangle are of about the colour RRGGBB (each channel within 48), how many are white, and
// how many it has, so that a script can tell whether a window's text is painted on the screen as a person
// sees it.
//
// GrabScreen --window FILE.png TITLE MILLISECONDS: waits up to MILLISECONDS for a shown window whose title
// ends in TITLE and writes the part of the screen it takes, with its frame and with every window above it
// that overlaps it (its open menu, drop-down or message box), as a person sees them together. Ends with 1
// when no such window shows in time or the picture is not written, 3 when it is one colour only.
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

// The window itself when it has a title, else the first window with one among its children, looked for
// down to the given depth; 0 when none has.
xcb_window_t TitledWindow(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t utf8Name,
                          xcb_atom_t utf8, int depth) {
  if (!WindowTitle(connection, window, utf8Name, utf8).isEmpty()) return window;
  if (depth <= 0) return 0;
  std::unique_ptr<xcb_query_tree_reply_t, decltype(&free)> tree(
      xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr), &free);
  const int count = tree ? xcb_query_tree_children_length(tree.get()) : 0;
  const xcb_window_t *children = tree ? xcb_query_tree_children(tree.get()) : nullptr;
  for (int i = 0; i < count; ++i) {
    if (const xcb_window_t titled = TitledWindow(connection, children[i], utf8Name, utf8, depth - 1))
      return titled;
  }
  return 0;
}

xcb_atom_t Atom(xcb_connection_t *connection, const char *name) {
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name),
                            nullptr),
      &free);
  return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// A shown top-level window of the display: its place on the screen (with the window manager's frame, if it
// has one) and the program's window inside it, with its title.
struct TShown {
  QRect Place;
  xcb_window_t Window = 0;
  QString Title;
};

// The shown windows from the bottom of the stack to its top.
std::vector<TShown> ShownWindows(xcb_connection_t *connection, xcb_window_t root, xcb_atom_t utf8Name,
                                 xcb_atom_t utf8) {
  std::vector<TShown> shown;
  std::unique_ptr<xcb_query_tree_reply_t, decltype(&free)> tree(
      xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr), &free);
  const int count = tree ? xcb_query_tree_children_length(tree.get()) : 0;
  const xcb_window_t *children = tree ? xcb_query_tree_children(tree.get()) : nullptr;
  for (int i = 0; i < count; ++i) {
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&free)> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, children[i]),
                                        nullptr),
        &free);
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&free)> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, children[i]), nullptr), &free);
    if (!geometry) continue;
    // Under a window manager the top-level window is its frame, and the program's window lies inside it.
    const xcb_window_t window = TitledWindow(connection, children[i], utf8Name, utf8, 2);
    shown.push_back({QRect(geometry->x, geometry->y, geometry->width, geometry->height), window,
                     window ? WindowTitle(connection, window, utf8Name, utf8) : QString()});
  }
  return shown;
}

// Whether a window above the given one of the list lies over the area.
bool Covered(const std::vector<TShown> &shown, size_t index, const QRect &area) {
  for (size_t j = index + 1; j < shown.size(); ++j)
    if (shown[j].Place.intersects(area)) return true;
  return false;
}

// The index of the shown window whose title ends so, the topmost one; -1 when none is shown.
int FindShown(const std::vector<TShown> &shown, const QString &titleEnd) {
  for (size_t i = shown.size(); i-- > 0;)
    if (!shown[i].Title.isEmpty() && shown[i].Title.endsWith(titleEnd)) return int(i);
  return -1;
}

// The place of the program's window itself on the screen (inside its frame).
QRect WindowPlace(xcb_connection_t *connection, xcb_window_t window, xcb_window_t root) {
  std::unique_ptr<xcb_get_geometry_reply_t, decltype(&free)> geometry(
      xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr), &free);
  std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&free)> corner(
      xcb_translate_coordinates_reply(connection, xcb_translate_coordinates(connection, window, root, 0, 0),
                                      nullptr),
      &free);
  if (!geometry || !corner) return QRect();
  return QRect(corner->dst_x, corner->dst_y, geometry->width, geometry->height);
}

// The display a watch reads its windows from, with the atoms of their titles; the watch ends on SIGTERM or
// SIGINT.
struct TWatchedDisplay {
  xcb_connection_t *Connection = nullptr;
  xcb_window_t Root = 0;
  xcb_atom_t Utf8Name = 0, Utf8 = 0;
};

bool ConnectToDisplay(TWatchedDisplay &display) {
  display.Connection = xcb_connect(nullptr, nullptr);
  if (!display.Connection || xcb_connection_has_error(display.Connection)) {
    std::fputs("GrabScreen: no X display to watch\n", stderr);
    if (display.Connection) xcb_disconnect(display.Connection);
    display.Connection = nullptr;
    return false;
  }
  display.Root = xcb_setup_roots_iterator(xcb_get_setup(display.Connection)).data->root;
  display.Utf8Name = Atom(display.Connection, "_NET_WM_NAME");
  display.Utf8 = Atom(display.Connection, "UTF8_STRING");
  ::signal(SIGTERM, EndWatching);
  ::signal(SIGINT, EndWatching);
  return true;
}

int Watch(QScreen *screen, const QString &folder, std::vector<TWatched> watched) {
  TWatchedDisplay display;
  if (!ConnectToDisplay(display)) return 1;
  xcb_connection_t *const connection = display.Connection;
  const xcb_window_t root = display.Root;
  const xcb_atom_t utf8Name = display.Utf8Name, utf8 = display.Utf8;
  while (!gEnd) {
    const std::vector<TShown> shown = ShownWindows(connection, root, utf8Name, utf8);
    for (size_t i = 0; i < shown.size(); ++i) {
      // A window that another one partly covers is not photographed: the picture would show both.
      if (Covered(shown, i, shown[i].Place)) continue;
      for (TWatched &w : watched) {
        if (shown[i].Title.isEmpty() || !shown[i].Title.endsWith(w.TitleEnd)) continue;
        const QImage image = screen->grabWindow(shown[i].Window).toImage();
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

// The pixels of the area (in the pictures' coordinates) that differ between the two pictures; all of the
// area's when they are not of one size.
qint64 DifferingPixels(const QImage &a, const QImage &b, const QRect &area) {
  if (a.size() != b.size()) return qint64(area.width()) * area.height();
  const QRect inside = area & a.rect();
  qint64 differing = 0;
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) ++differing;
  return differing;
}

int WatchUncovered(QScreen *screen, const QString &folder, const QString &titleEnd, const QString &popupEnd,
                   int milliseconds) {
  TWatchedDisplay display;
  if (!ConnectToDisplay(display)) return 1;
  xcb_connection_t *const connection = display.Connection;
  const xcb_window_t root = display.Root;
  const xcb_atom_t utf8Name = display.Utf8Name, utf8 = display.Utf8;
  QImage before, candidate, after;
  QRect windowPlace, popupPlace;
  QElapsedTimer gone;
  int result = 1;
  while (!gEnd) {
    const std::vector<TShown> shown = ShownWindows(connection, root, utf8Name, utf8);
    const int window = FindShown(shown, titleEnd), popup = FindShown(shown, popupEnd);
    if (!gone.isValid()) {
      if (popup >= 0) {
        // Every place the pop-up takes while it is shown.
        popupPlace |= shown[size_t(popup)].Place;
      } else if (popupPlace.isNull()) {
        // A picture counts once the window is seen alone again after it: a window that comes up just as
        // the picture is taken may be in it without having been seen.
        if (window >= 0 && !Covered(shown, size_t(window), shown[size_t(window)].Place)) {
          if (!candidate.isNull()) before = candidate;
          candidate = screen->grabWindow(shown[size_t(window)].Window).toImage();
          windowPlace = WindowPlace(connection, shown[size_t(window)].Window, root);
        } else {
          candidate = QImage();
        }
      } else {
        gone.start();
        if (before.isNull()) {
          std::fputs("GrabScreen: no picture of the window before the pop-up came\n", stderr);
          break;
        }
      }
    }
    if (gone.isValid()) {
      // What the pop-up covered, in the window's coordinates.
      const QRect area = (popupPlace & windowPlace).translated(-windowPlace.topLeft());
      if (window >= 0 && !Covered(shown, size_t(window), area.translated(windowPlace.topLeft()))) {
        after = screen->grabWindow(shown[size_t(window)].Window).toImage();
        const qint64 differing = DifferingPixels(before, after, area);
        if (differing == 0) {
          std::printf("the window shows again what the pop-up covered (%d,%d %dx%d) %lld ms after it went\n",
                      area.x(), area.y(), area.width(), area.height(), qlonglong{gone.elapsed()});
          result = 0;
          break;
        }
        if (gone.elapsed() > milliseconds) {
          std::printf(
              "%lld of %lld pixels where the pop-up lay (%d,%d %dx%d) differ from the window's picture "
              "before it came, %d ms after it went\n",
              qlonglong{differing}, qlonglong{area.width()} * area.height(), area.x(), area.y(), area.width(),
              area.height(), milliseconds);
          break;
        }
      } else if (gone.elapsed() > milliseconds) {
        std::printf("the window was not to be seen where the pop-up lay within %d ms after it went\n",
                    milliseconds);
        break;
      }
    }
    QThread::msleep(5);
  }
  xcb_disconnect(connection);
  if (result != 0) {
    if (!before.isNull()) before.save(folder + QStringLiteral("/uncovered-before.png"), "PNG");
    if (!after.isNull()) after.save(folder + QStringLiteral("/uncovered-after.png"), "PNG");
  }
  return result;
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

int GrabWindowArea(QScreen *screen, const QString &file, const QString &titleEnd, int milliseconds) {
  TWatchedDisplay display;
  if (!ConnectToDisplay(display)) return 1;
  QElapsedTimer waited;
  waited.start();
  QRect area;
  for (;;) {
    const std::vector<TShown> shown =
        ShownWindows(display.Connection, display.Root, display.Utf8Name, display.Utf8);
    const int window = FindShown(shown, titleEnd);
    if (window >= 0) {
      area = shown[size_t(window)].Place;
      for (size_t j = size_t(window) + 1; j < shown.size(); ++j)
        if (shown[j].Place.intersects(area)) area |= shown[j].Place;
      break;
    }
    if (gEnd || waited.elapsed() > milliseconds) break;
    QThread::msleep(20);
  }
  xcb_disconnect(display.Connection);
  if (area.isNull()) {
    std::fprintf(stderr, "GrabScreen: no window whose title ends in \"%s\" showed within %d ms\n",
                 titleEnd.toLocal8Bit().constData(), milliseconds);
    return 1;
  }
  const QImage image = screen->grabWindow(0).toImage().copy(area & screen->geometry());
  if (image.isNull()) return 1;
  if (IsUniform(image)) return 3;
  return image.save(file, "PNG") ? 0 : 1;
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
  if (argc == 6 && QByteArray(argv[1]) == "--uncovered") {
    bool ok = false;
    const int milliseconds = QByteArray(argv[5]).toInt(&ok);
    if (!ok || milliseconds < 0) {
      std::fprintf(stderr, "GrabScreen: not a time in milliseconds: %s\n", argv[5]);
      return 2;
    }
    return WatchUncovered(screen, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                          QString::fromLocal8Bit(argv[4]), milliseconds);
  }
  if (argc == 5 && QByteArray(argv[1]) == "--window") {
    bool ok = false;
    const int milliseconds = QByteArray(argv[4]).toInt(&ok);
    if (!ok || milliseconds < 0) {
      std::fprintf(stderr, "GrabScreen: not a time in milliseconds: %s\n", argv[4]);
      return 2;
    }
    return GrabWindowArea(screen, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                          milliseconds);
  }
  static const char kUsage[] =
      "usage: GrabScreen FILE.png | GrabScreen --watch FOLDER NAME=TITLE... | "
      "GrabScreen --ink FILE.png X Y WIDTH HEIGHT RRGGBB | "
      "GrabScreen --uncovered FOLDER TITLE POPUP MILLISECONDS | "
      "GrabScreen --window FILE.png TITLE MILLISECONDS\n";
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
