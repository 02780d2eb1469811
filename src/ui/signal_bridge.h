#pragma once
// SIGTERM, SIGINT and SIGHUP end the desktop program the way its close box
// does: the handler only writes a byte into a socket pair, and the window
// thread, woken by it, asks the main window to close. A signal while a
// command runs gets the busy prompt like any close request.

#include <QObject>
#include <QSocketNotifier>
#include <QWidget>
#include <memory>

namespace korvane::ui {

class SignalBridge : public QObject {
  Q_OBJECT

 public:
  explicit SignalBridge(QWidget& window);
  ~SignalBridge() override;
  SignalBridge(const SignalBridge&) = delete;
  SignalBridge& operator=(const SignalBridge&) = delete;

 private:
  QWidget& window_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace korvane::ui
