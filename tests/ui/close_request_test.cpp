// The window system's close request for a main window under one of its modal
// prompts, on a real X server (Xvfb, started here): Qt drops it, and
// CloseRequestFilter passes it on.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QTest>
#include <cstdio>
#include <string>

#include "ui/close_request_filter.h"

namespace {

class CountingWindow final : public QWidget {
 public:
  int closes = 0;

 protected:
  void closeEvent(QCloseEvent* event) override {
    ++closes;
    event->ignore();
  }
};

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::string(name).size()), name),
      nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : 0;
  std::free(reply);  // NOLINT(cppcoreguidelines-no-malloc): xcb's reply
  return atom;
}

// What a window manager sends when the user closes the window.
void SendDeleteWindow(const QWidget& window) {
  xcb_connection_t* connection = qApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = static_cast<xcb_window_t>(window.winId());
  event.type = Atom(connection, "WM_PROTOCOLS");
  event.data.data32[0] = Atom(connection, "WM_DELETE_WINDOW");
  event.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(connection, 0, event.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
  xcb_flush(connection);
}

}  // namespace

class CloseRequestTest : public QObject {
  Q_OBJECT

 private slots:
  void ACloseRequestUnderAModalPromptReachesTheWindow() {
    CountingWindow window;
    window.resize(320, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QDialog prompt(&window);
    prompt.setWindowModality(Qt::WindowModal);
    prompt.show();
    QVERIFY(QTest::qWaitForWindowExposed(&prompt));

    // Qt alone drops it: the window is blocked by its prompt.
    SendDeleteWindow(window);
    QTest::qWait(300);
    QCOMPARE(window.closes, 0);

    const korvane::ui::CloseRequestFilter filter(window);
    SendDeleteWindow(window);
    QTRY_COMPARE(window.closes, 1);

    // With the prompt gone Qt delivers it, and only once.
    prompt.close();
    SendDeleteWindow(window);
    QTRY_COMPARE(window.closes, 2);
    QTest::qWait(200);
    QCOMPARE(window.closes, 2);
  }
};

// Runs the tests on an Xvfb of their own, on the first free display.
int main(int argc, char** argv) {
  int said[2];
  if (::pipe(said) != 0) return 1;
  const pid_t xvfb = ::fork();
  if (xvfb == 0) {
    ::close(said[0]);
    const std::string fd = std::to_string(said[1]);
    ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(said[1]);
  char number[16] = {};
  const ssize_t got = ::read(said[0], number, sizeof number - 1);
  ::close(said[0]);
  if (got <= 0) {
    std::puts("Xvfb did not start: skipped");
    ::waitpid(xvfb, nullptr, 0);
    return 0;
  }
  const QByteArray display = QByteArray(":") + QByteArray(number).trimmed();
  // Qt aborts when it cannot reach the display; on a loaded machine the new
  // server may take a moment to accept, so wait for it here (or skip).
  bool reached = false;
  for (int attempt = 0; attempt < 50 && !reached; ++attempt) {
    xcb_connection_t* probe = xcb_connect(display.constData(), nullptr);
    reached = xcb_connection_has_error(probe) == 0;
    xcb_disconnect(probe);
    if (!reached) ::usleep(100000);
  }
  if (!reached) {
    std::puts("Xvfb did not accept a connection: skipped");
    ::kill(xvfb, SIGTERM);
    ::waitpid(xvfb, nullptr, 0);
    return 0;
  }
  qputenv("DISPLAY", display);
  qputenv("QT_QPA_PLATFORM", "xcb");
  int status = 0;
  {
    QApplication application(argc, argv);
    CloseRequestTest test;
    status = QTest::qExec(&test, argc, argv);
  }
  ::kill(xvfb, SIGTERM);
  ::waitpid(xvfb, nullptr, 0);
  return status;
}

#include "close_request_test.moc"
