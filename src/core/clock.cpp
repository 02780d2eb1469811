#include "clock.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace korvane {

namespace {

bool Stopped(const StopFlag* stop) { return stop != nullptr && stop->load(std::memory_order_acquire); }

// A stop request is noticed within this slice of a long real sleep.
constexpr std::uint64_t kSleepSliceMs = 5;
// How late a stop raised without a notification may be seen by WaitMs.
constexpr std::uint64_t kWakeSliceMs = 50;

}  // namespace

std::uint64_t SteadyClock::NowMs() const {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool SteadyClock::SleepMs(std::uint32_t ms, const StopFlag* stop) {
  using namespace std::chrono;
  // The deadline is kept at full resolution: measured from a whole-millisecond
  // reading, a mandated 10 ms pause could end after 9.
  const steady_clock::time_point end = steady_clock::now() + milliseconds(ms);
  for (;;) {
    if (Stopped(stop)) return false;
    const steady_clock::time_point now = steady_clock::now();
    if (now >= end) return true;
    std::this_thread::sleep_until(std::min(end, now + milliseconds(kSleepSliceMs)));
  }
}

bool SteadyClock::WaitMs(std::uint32_t ms, std::uint32_t /*sliceMs*/, const StopFlag* stop, WakeSignal& wake,
                         std::uint64_t seen) {
  using namespace std::chrono;
  const steady_clock::time_point end = steady_clock::now() + milliseconds(ms);
  std::unique_lock lock(wake.mutex_);
  for (;;) {
    if (Stopped(stop)) return false;
    if (wake.Generation() != seen) return true;
    const steady_clock::time_point now = steady_clock::now();
    if (now >= end) return true;
    // A stop raised without a notification is still seen within a slice.
    wake.changed_.wait_until(lock, std::min(end, now + milliseconds(kWakeSliceMs)));
  }
}

bool SkippableSleepClock::SleepMs(std::uint32_t ms, const StopFlag* stop) {
  if (!skip_) return steady_.SleepMs(ms, stop);
  if (Stopped(stop)) return false;
  skipped_.fetch_add(ms, std::memory_order_acq_rel);
  return true;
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
