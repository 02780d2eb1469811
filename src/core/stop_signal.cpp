/*
 * Holds one process-wide signal number, 0 while none has arrived, shared between the signal
 * handler and the code that polls it.
 */
#include "core/stop_signal.h"

#include <atomic>

namespace korvane {

namespace {

std::atomic<int> g_stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler stores it");

}  // namespace

void NoteStopSignal(int signo) noexcept {
  int none = 0;
  // The exchange succeeds only while the slot holds 0, so a second signal changes nothing.
  g_stopSignal.compare_exchange_strong(none, signo, std::memory_order_acq_rel);
}

int StopSignal() noexcept { return g_stopSignal.load(std::memory_order_acquire); }

}  // namespace korvane
