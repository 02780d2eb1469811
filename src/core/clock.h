#pragma once
// Every deadline, pause and tick goes through a Clock, so tests can run the
// long waits of the protocol on virtual time, instantly and deterministically.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace korvane {

using StopFlag = std::atomic<bool>;

// Wakes a thread that waits in Clock::WaitMs before its time is up: a posted
// command, a stop. A waiter takes the generation before it looks at what it
// waits for, so a notification between its look and its wait is not lost.
class WakeSignal {
 public:
  std::uint64_t Generation() const { return generation_.load(std::memory_order_acquire); }
  void Notify() {
    {
      const std::lock_guard lock(mutex_);
      generation_.fetch_add(1, std::memory_order_acq_rel);
    }
    changed_.notify_all();
  }

 private:
  friend class SteadyClock;
  std::atomic<std::uint64_t> generation_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since an arbitrary origin; never goes backwards.
  virtual std::uint64_t NowMs() const = 0;
  // Sleeps ms milliseconds; returns false when stop was raised before the time was up.
  virtual bool SleepMs(std::uint32_t ms, const StopFlag* stop = nullptr) = 0;
  // One short wait of a polling loop (at most 1 ms), so that polls never spin.
  virtual void Pause() = 0;
  // A polling loop's wait of up to ms, which a clock that can be woken ends
  // as soon as wake is notified after the generation seen; a clock that
  // cannot sleeps one slice of at most sliceMs and leaves the loop to poll.
  // False when stop was raised.
  virtual bool WaitMs(std::uint32_t ms, std::uint32_t sliceMs, const StopFlag* stop, WakeSignal& wake,
                      std::uint64_t seen) {
    (void)wake;
    (void)seen;
    return SleepMs(ms < sliceMs ? ms : sliceMs, stop);
  }
};

class SteadyClock final : public Clock {
 public:
  std::uint64_t NowMs() const override;
  bool SleepMs(std::uint32_t ms, const StopFlag* stop = nullptr) override;
  void Pause() override;
  // Sleeps on the signal: an idle program wakes a few times a second, not
  // once per poll slice.
  bool WaitMs(std::uint32_t ms, std::uint32_t sliceMs, const StopFlag* stop, WakeSignal& wake,
              std::uint64_t seen) override;
};

// The steady clock, whose sleeps can be skipped: a skipped sleep is over at
// once and moves the clock on by its length, while pauses and waits still
// take real time. The desktop program runs so on a simulated programmer
// without its timing model: the protocol's waits take no time, as in
// korvane-cli, and the idle and rest windows last as long as with a real
// programmer, so an idle window still keeps the link alive twice a second
// at next to no processor time. Chosen once, before the clock is used.
class SkippableSleepClock final : public Clock {
 public:
  void SkipSleeps(bool on) { skip_ = on; }
  std::uint64_t NowMs() const override { return steady_.NowMs() + skipped_.load(std::memory_order_acquire); }
  bool SleepMs(std::uint32_t ms, const StopFlag* stop = nullptr) override;
  void Pause() override { steady_.Pause(); }
  bool WaitMs(std::uint32_t ms, std::uint32_t sliceMs, const StopFlag* stop, WakeSignal& wake,
              std::uint64_t seen) override {
    return steady_.WaitMs(ms, sliceMs, stop, wake, seen);
  }

 private:
  bool skip_ = false;
  SteadyClock steady_;
  std::atomic<std::uint64_t> skipped_{0};
};

// Time moves only when someone sleeps or pauses: a sleep advances it at once.
class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(std::uint64_t startMs = 0) : now_(startMs) {}
  std::uint64_t NowMs() const override { return now_.load(std::memory_order_acquire); }
  bool SleepMs(std::uint32_t ms, const StopFlag* stop = nullptr) override;
  void Pause() override;
  void Advance(std::uint64_t ms) { now_.fetch_add(ms, std::memory_order_acq_rel); }

 private:
  std::atomic<std::uint64_t> now_;
};

}  // namespace korvane
