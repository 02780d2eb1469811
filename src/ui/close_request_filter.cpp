/*
 * Watches the X11 event stream for a WM_DELETE_WINDOW message to one window and turns it into a
 * queued close() while another modal widget is active. The constructor looks up the two atoms the
 * filter compares with and installs it only if both exist. All other events go on to Qt.
 */
#include "ui/close_request_filter.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QGuiApplication>
#include <cstdlib>

namespace korvane::ui {

namespace {

// Asks only for an existing atom, so 0 means either that the server does not know the name or that
// no reply came.
std::uint32_t Atom(xcb_connection_t* connection, const char* name) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(std::char_traits<char>::length(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  if (reply == nullptr) return 0;
  const std::uint32_t atom = reply->atom;
  std::free(reply);  // NOLINT(cppcoreguidelines-no-malloc): xcb allocates its replies with malloc
  return atom;
}

}  // namespace

CloseRequestFilter::CloseRequestFilter(QWidget& window) : window_(&window) {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->connection() == nullptr) return;
  protocols_ = Atom(x11->connection(), "WM_PROTOCOLS");
  deleteWindow_ = Atom(x11->connection(), "WM_DELETE_WINDOW");
  if (protocols_ == 0 || deleteWindow_ == 0) return;
  QCoreApplication::instance()->installNativeEventFilter(this);
  installed_ = true;
}

CloseRequestFilter::~CloseRequestFilter() {
  // Removes only what the constructor installed; it may have returned early.
  if (installed_) QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool CloseRequestFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/) {
  if (eventType != "xcb_generic_event_t" || window_.isNull()) return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  // The top bit marks events sent by another client: 0xA1 & 0x7F gives 33, a client message.
  if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE) return false;
  const auto* client = static_cast<const xcb_client_message_event_t*>(message);
  if (client->format != 32 || client->type != protocols_ || client->data.data32[0] != deleteWindow_)
    return false;
  if (client->window != static_cast<xcb_window_t>(window_->winId())) return false;
  // Unblocked, Qt delivers the request itself.
  QWidget* modal = QApplication::activeModalWidget();
  if (modal == nullptr || modal == window_.data()) return false;
  // Queued: the close may open the busy prompt, a loop of its own, which
  // must not run inside the window system's event delivery.
  QMetaObject::invokeMethod(window_.data(), &QWidget::close, Qt::QueuedConnection);
  // True keeps Qt from handling the same request as well.
  return true;
}

}  // namespace korvane::ui
