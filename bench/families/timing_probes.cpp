/*
 * Times the probed calls with a stopwatch that lives as long as the call: each wrapper builds one
 * over the tally to charge, then returns the inner result, so the tally is updated only after the
 * inner call has ended.
 */
#include "timing_probes.h"

namespace korvane::bench {

namespace {

using Steady = std::chrono::steady_clock;

// Adds the time since start to a tally when it goes out of scope.
class Stopwatch {
 public:
  explicit Stopwatch(WaitTally& tally) : tally_(tally), start_(Steady::now()) {}
  Stopwatch(const Stopwatch&) = delete;
  Stopwatch& operator=(const Stopwatch&) = delete;
  ~Stopwatch() {
    ++tally_.calls;
    // Each call is cut to whole microseconds, so many very short calls add up to slightly less
    // than they took.
    tally_.realUs += static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(Steady::now() - start_).count());
  }

 private:
  WaitTally& tally_;
  Steady::time_point start_;
};

}  // namespace

bool ProbeClock::SleepMs(std::uint32_t ms, const StopFlag* stop) {
  // The first sleep of a length creates its zeroed tally; adding other lengths later does not move
  // it.
  const Stopwatch watch(sleeps_[ms]);
  return inner_.SleepMs(ms, stop);
}

void ProbeClock::Pause() {
  const Stopwatch watch(pauses_);
  inner_.Pause();
}

void ProbeClock::Reset() {
  // Destroys the tallies, so no SleepMs may still be running.
  sleeps_.clear();
  pauses_ = {};
}

UsbResult ProbePort::Read(UsbHandle handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& done) {
  const Stopwatch watch(others_);
  return inner_.Read(handle, buffer, count, done);
}

UsbResult ProbePort::Write(UsbHandle handle, const std::uint8_t* buffer, std::uint32_t count,
                           std::uint32_t& done) {
  const Stopwatch watch(writes_);
  return inner_.Write(handle, buffer, count, done);
}

UsbResult ProbePort::Purge(UsbHandle handle) {
  const Stopwatch watch(others_);
  return inner_.Purge(handle);
}

UsbResult ProbePort::CheckRxQueue(UsbHandle handle, std::uint32_t& queued, std::uint32_t& status) {
  const Stopwatch watch(others_);
  return inner_.CheckRxQueue(handle, queued, status);
}

void ProbePort::Reset() {
  writes_ = {};
  others_ = {};
}

}  // namespace korvane::bench
