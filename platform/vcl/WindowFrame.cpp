// The window manager's frames of the program's windows, asked of an X11 window manager; the repaint of
// what a hidden window uncovers.
#include "vcl/WindowFrame.h"

#include <QtGui/qguiapplication_platform.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QRegion>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

#if QT_CONFIG(xcb)
namespace {

template <typename T>
using TXcbReply = std::unique_ptr<T, decltype(&free)>;

xcb_atom_t InternAtom(xcb_connection_t *connection, const char *name) {
  TXcbReply<xcb_intern_atom_reply_t> reply(
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name),
                            nullptr),
      &free);
  return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// A property of 32-bit values, as many as it holds up to the given count; none when it is missing or of
// another type or format.
TXcbReply<xcb_get_property_reply_t> GetProperty(xcb_connection_t *connection, xcb_window_t window,
                                                xcb_atom_t property, xcb_atom_t type, uint32_t count) {
  TXcbReply<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, property, type, 0, count),
                             nullptr),
      &free);
  if (reply && (reply->type != type || reply->format != 32)) reply.reset();
  return reply;
}

int ValueCount(xcb_get_property_reply_t *reply) {
  return xcb_get_property_value_length(reply) / int(sizeof(uint32_t));
}

xcb_connection_t *X11Connection() {
  auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

}  // namespace
#endif

QMargins AskWindowFrameMargins(QWidget *window, int milliseconds) {
#if QT_CONFIG(xcb)
  xcb_connection_t *connection = X11Connection();
  if (!window || !connection) return {};
  const auto id = xcb_window_t(window->winId());
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  const xcb_atom_t supported = InternAtom(connection, "_NET_SUPPORTED");
  const xcb_atom_t request = InternAtom(connection, "_NET_REQUEST_FRAME_EXTENTS");
  const xcb_atom_t extents = InternAtom(connection, "_NET_FRAME_EXTENTS");
  if (supported == XCB_ATOM_NONE || request == XCB_ATOM_NONE || extents == XCB_ATOM_NONE) return {};
  // Only a window manager that names the request among what it supports answers it.
  bool offered = false;
  if (auto list = GetProperty(connection, root, supported, XCB_ATOM_ATOM, 1024)) {
    const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(list.get()));
    for (int i = 0; i < ValueCount(list.get()) && !offered; ++i) offered = atoms[i] == request;
  }
  if (!offered) return {};
  xcb_client_message_event_t message;
  std::memset(&message, 0, sizeof message);
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = id;
  message.type = request;
  xcb_send_event(connection, 0, root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char *>(&message));
  xcb_flush(connection);
  // The answer is the window's _NET_FRAME_EXTENTS: left, right, top and bottom. An edge of more than
  // kLargest pixels is no frame, and is not taken.
  constexpr uint32_t kLargest = 1024;
  QElapsedTimer waited;
  waited.start();
  do {
    if (auto values = GetProperty(connection, id, extents, XCB_ATOM_CARDINAL, 4);
        values && ValueCount(values.get()) == 4) {
      const auto *v = static_cast<const uint32_t *>(xcb_get_property_value(values.get()));
      if (v[0] > kLargest || v[1] > kLargest || v[2] > kLargest || v[3] > kLargest) return {};
      // The manager counts the screen's pixels; the window's geometry is in Qt's scaled ones.
      const qreal ratio = window->devicePixelRatioF() > 0 ? window->devicePixelRatioF() : 1.0;
      const auto scaled = [ratio](uint32_t edge) { return qRound(edge / ratio); };
      return QMargins(scaled(v[0]), scaled(v[2]), scaled(v[1]), scaled(v[3]));
    }
    QThread::msleep(5);
  } while (waited.elapsed() < milliseconds);
#else
  (void)window;
  (void)milliseconds;
#endif
  return {};
}

void OfferMovingOnly(QWidget *window) {
#if QT_CONFIG(xcb)
  xcb_connection_t *connection = X11Connection();
  if (!window || !connection) return;
  const xcb_atom_t hints = InternAtom(connection, "_MOTIF_WM_HINTS");
  if (hints == XCB_ATOM_NONE) return;
  // The window manager hints every X11 manager reads: which of the functions and decorations count, the
  // functions (moving), the decorations (border and title), input mode and status. Qt writes them only with
  // every function offered when a window asks for no box at all.
  constexpr uint32_t kFunctionsGiven = 1, kDecorationsGiven = 2, kMove = 4, kBorder = 2, kTitle = 8;
  const uint32_t values[5] = {kFunctionsGiven | kDecorationsGiven, kMove, kBorder | kTitle, 0, 0};
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), hints, hints, 32, 5,
                      values);
  xcb_flush(connection);
#else
  (void)window;
#endif
}

bool WaitUntilUnframed(QWidget *window, int milliseconds) {
#if QT_CONFIG(xcb)
  xcb_connection_t *connection = X11Connection();
  const auto id = window ? xcb_window_t(window->internalWinId()) : xcb_window_t(0);
  if (!connection || !id) return true;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  QElapsedTimer waited;
  waited.start();
  for (;;) {
    // Each question is answered only after the server has done what was asked before it: the window's own
    // unmapping, and the manager's taking down of the frame once the window is the root's again.
    TXcbReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, id), nullptr), &free);
    if (!tree || tree->parent == root) return true;  // gone, or without a frame
    if (waited.elapsed() >= milliseconds) return false;
    QThread::msleep(2);
  }
#else
  (void)window;
  (void)milliseconds;
  return true;
#endif
}

void RepaintUncovered(const QRect &area, const QWidget *hidden) {
  if (area.isEmpty()) return;
  for (QWidget *window : QApplication::topLevelWidgets()) {
    if (window == hidden || !window->isVisible() || !window->updatesEnabled()) continue;
    const QWindow *native = window->windowHandle();
    if (!native || !native->isExposed()) continue;
    // The window's own area on the screen starts at its geometry's corner (the frame lies outside it).
    const QRegion part = QRegion(area.translated(-window->geometry().topLeft())) & window->rect();
    if (part.isEmpty()) continue;
    // Qt's repaint of a window paints only what its opaque children leave free and shows theirs as its
    // backing store last held them; so every widget in the area is asked for its picture too.
    const QList<QWidget *> widgets = window->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
      if (widget->window() != window || !widget->isVisible()) continue;
      const QRegion own = part.translated(-widget->mapTo(window, QPoint())) & widget->rect();
      if (!own.isEmpty()) widget->update(own);
    }
    window->repaint(part);
  }
}

bool TUncoveredRepaint::eventFilter(QObject *watched, QEvent *event) {
  // A window the program hides itself; one the window system hides (minimised) is hidden while the event
  // loop runs, which paints what it uncovers.
  if (event->type() == QEvent::Hide && !event->spontaneous() && watched->isWidgetType()) {
    auto *window = static_cast<QWidget *>(watched);
    if (window->isWindow()) {
      WaitUntilUnframed(window);
      RepaintUncovered(window->frameGeometry(), window);
    }
  }
  return QObject::eventFilter(watched, event);
}
