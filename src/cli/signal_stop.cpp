#include "cli/signal_stop.h"

#include <signal.h>

#include <array>
#include <atomic>

#include "core/stop_signal.h"

namespace korvane::cli {

namespace {

// One slot per command that runs at once (a gang run has one per
// programmer), in blocks chained as more commands run at once than the
// blocks so far hold. A block is never freed: the handler may be walking it
// at any moment, and the blocks only ever number as many as the most
// commands that ran at once.
constexpr std::size_t kSlotsPerBlock = 32;
struct SlotBlock {
  std::array<std::atomic<StopFlag*>, kSlotsPerBlock> slots{};
  std::atomic<SlotBlock*> next{nullptr};
};
SlotBlock g_firstBlock;
static_assert(std::atomic<StopFlag*>::is_always_lock_free, "the signal handler loads it");
static_assert(std::atomic<SlotBlock*>::is_always_lock_free, "the signal handler loads it");

std::atomic<StopFlag*>* ClaimSlot(StopFlag& flag) {
  for (SlotBlock* block = &g_firstBlock;;) {
    for (std::atomic<StopFlag*>& slot : block->slots) {
      StopFlag* expected = nullptr;
      if (slot.compare_exchange_strong(expected, &flag, std::memory_order_acq_rel)) return &slot;
    }
    SlotBlock* next = block->next.load(std::memory_order_acquire);
    if (next == nullptr) {
      auto* added = new SlotBlock;  // NOLINT(cppcoreguidelines-owning-memory): lives as long as the program
      if (block->next.compare_exchange_strong(next, added, std::memory_order_acq_rel)) {
        next = added;
      } else {
        delete added;  // NOLINT(cppcoreguidelines-owning-memory): another thread chained its own first
      }
    }
    block = next;
  }
}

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
  for (SlotBlock* block = &g_firstBlock; block != nullptr;
       block = block->next.load(std::memory_order_acquire)) {
    for (std::atomic<StopFlag*>& slot : block->slots) {
      StopFlag* target = slot.load(std::memory_order_acquire);
      if (target != nullptr) target->store(true, std::memory_order_release);
    }
  }
}

int StopSignalNumber() noexcept { return StopSignal(); }

StopTarget::StopTarget(StopFlag& flag) : slot_(ClaimSlot(flag)) {
  // A signal between the check of an earlier step and now is not lost.
  if (StopSignal() != 0) flag.store(true, std::memory_order_release);
}

StopTarget::~StopTarget() {
  if (slot_ != nullptr)
    static_cast<std::atomic<StopFlag*>*>(slot_)->store(nullptr, std::memory_order_release);
}

}  // namespace korvane::cli
