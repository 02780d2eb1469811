#include "cli/signal_stop.h"

#include <signal.h>

#include <array>
#include <atomic>

#include "core/stop_signal.h"

namespace korvane::cli {

namespace {

// One slot per command that runs at once: a gang run has one per programmer.
constexpr std::size_t kStopTargets = 32;
std::array<std::atomic<StopFlag*>, kStopTargets> g_stopTargets{};
static_assert(std::atomic<StopFlag*>::is_always_lock_free, "the signal handler loads it");

void OnStopSignal(int signo) {
  // Whichever of the two signals comes next ends the program at once.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(SIGINT, &fallback, nullptr);
  sigaction(SIGTERM, &fallback, nullptr);
  RequestStop(signo);
}

}  // namespace

void InstallStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  action.sa_flags = 0;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

void RequestStop(int signo) noexcept {
  NoteStopSignal(signo);
  for (std::atomic<StopFlag*>& slot : g_stopTargets) {
    StopFlag* target = slot.load(std::memory_order_acquire);
    if (target != nullptr) target->store(true, std::memory_order_release);
  }
}

int StopSignalNumber() noexcept { return StopSignal(); }

StopTarget::StopTarget(StopFlag& flag) {
  for (std::atomic<StopFlag*>& slot : g_stopTargets) {
    StopFlag* expected = nullptr;
    if (slot.compare_exchange_strong(expected, &flag, std::memory_order_acq_rel)) {
      slot_ = &slot;
      break;
    }
  }
  // A signal between the check of an earlier step and now is not lost.
  if (StopSignal() != 0) flag.store(true, std::memory_order_release);
}

StopTarget::~StopTarget() {
  if (slot_ != nullptr)
    static_cast<std::atomic<StopFlag*>*>(slot_)->store(nullptr, std::memory_order_release);
}

}  // namespace korvane::cli
