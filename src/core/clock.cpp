#include "clock.h"

#include <chrono>
#include <thread>

namespace korvane {

namespace {

bool Stopped(const StopFlag* stop) { return stop != nullptr && stop->load(std::memory_order_acquire); }

// A stop request is noticed within this slice of a long real sleep.
constexpr std::uint64_t kSleepSliceMs = 5;

}  // namespace

std::uint64_t SteadyClock::NowMs() const {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool SteadyClock::SleepMs(std::uint32_t ms, const StopFlag* stop) {
  const std::uint64_t end = NowMs() + ms;
  for (;;) {
    if (Stopped(stop)) return false;
    const std::uint64_t now = NowMs();
    if (now >= end) return true;
    const std::uint64_t slice = end - now < kSleepSliceMs ? end - now : kSleepSliceMs;
    std::this_thread::sleep_for(std::chrono::milliseconds(slice));
  }
}

void SteadyClock::Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

bool VirtualClock::SleepMs(std::uint32_t ms, const StopFlag* stop) {
  if (Stopped(stop)) return false;
  Advance(ms);
  return true;
}

void VirtualClock::Pause() {
  Advance(1);
  // Lets another thread that polls on the same clock run between our ticks.
  std::this_thread::yield();
}

}  // namespace korvane
