#pragma once
// The window system's close request for the main window while one of its
// prompts is open. Qt drops a close request to a window a modal window
// blocks, so an operator who closes the main window during a worker's
// question would see nothing happen; the busy prompt must open instead, and
// the worker's prompt close with its safe answer at its next tick. Under X11
// this filter passes the request on to the window as a close() of its own.

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QWidget>
#include <cstdint>

namespace korvane::ui {

class CloseRequestFilter final : public QAbstractNativeEventFilter {
 public:
  // Installs itself on the application when it runs on X11; does nothing elsewhere.
  explicit CloseRequestFilter(QWidget& window);
  ~CloseRequestFilter() override;
  CloseRequestFilter(const CloseRequestFilter&) = delete;
  CloseRequestFilter& operator=(const CloseRequestFilter&) = delete;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  QPointer<QWidget> window_;
  std::uint32_t protocols_ = 0;  // the atoms WM_PROTOCOLS and WM_DELETE_WINDOW
  std::uint32_t deleteWindow_ = 0;
  bool installed_ = false;
};

}  // namespace korvane::ui
