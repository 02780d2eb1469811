#include "tuned_clock.h"

#include <chrono>
#include <thread>

namespace korvane::bench {

namespace {

using Steady = std::chrono::steady_clock;

// A stop request is still noticed within this slice of a long sleep.
constexpr auto kSleepSlice = std::chrono::milliseconds(5);
constexpr auto kPause = std::chrono::microseconds(100);

}  // namespace

bool TunedClock::SleepMs(std::uint32_t ms, const StopFlag* stop) {
  const Steady::time_point end = Steady::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (stop != nullptr && stop->load(std::memory_order_acquire)) return false;
    const Steady::time_point now = Steady::now();
    if (now >= end) return true;
    std::this_thread::sleep_until(end - now > kSleepSlice ? now + kSleepSlice : end);
  }
}

void TunedClock::Pause() { std::this_thread::sleep_for(kPause); }

}  // namespace korvane::bench
