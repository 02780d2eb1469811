#pragma once
// The only place where the worker crosses into the window thread. The
// engine's operator calls are synchronous: each runs on the window thread and
// has completed when it returns to the worker. A call made on the window
// thread itself runs directly, because a blocking queued call to one's own
// thread would wait for itself.
//
// The window thread never waits for the worker without processing events
// (the command cycle's waitPump), so a worker blocked here is always served.

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <type_traits>
#include <utility>

namespace korvane::ui {

template <typename F>
auto OnGuiThread(QObject* target, F&& work) -> std::invoke_result_t<F&> {
  using Result = std::invoke_result_t<F&>;
  if (QThread::currentThread() == target->thread()) return work();
  if constexpr (std::is_void_v<Result>) {
    QMetaObject::invokeMethod(
        target, [&work] { work(); }, Qt::BlockingQueuedConnection);
  } else {
    Result result{};
    QMetaObject::invokeMethod(
        target, [&work, &result] { result = work(); }, Qt::BlockingQueuedConnection);
    return result;
  }
}

}  // namespace korvane::ui
