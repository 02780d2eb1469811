/*
 * Carries termination signals out of the handler into Qt's event loop through the file-wide
 * g_pair: the handler writes to end 0 and a notifier watches end 1. The handler is installed only
 * once the pair and notifier exist, and removed before they go.
 */
#include "ui/signal_bridge.h"

#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

namespace korvane::ui {

namespace {

int g_pair[2] = {-1, -1};

void OnSignal(int) {
  const char byte = 1;
  // Nothing else is safe here; a full pipe means a close is on its way.
  [[maybe_unused]] const ssize_t written = ::write(g_pair[0], &byte, 1);
}

}  // namespace

SignalBridge::SignalBridge(QWidget& window) : window_(window) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pair) != 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(g_pair[1], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
    char bytes[16];
    // Reads until the non-blocking socket is empty: three queued signals give one close(), and no
    // leftover byte wakes the notifier again.
    while (::read(g_pair[1], bytes, sizeof bytes) > 0) {
    }
    window_.close();
  });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

SignalBridge::~SignalBridge() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
  notifier_.reset();
  for (int& fd : g_pair) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

}  // namespace korvane::ui
