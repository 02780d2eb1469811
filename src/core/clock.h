#pragma once
// Every deadline, pause and tick goes through a Clock, so tests can run the
// long waits of the protocol on virtual time, instantly and deterministically.

#include <atomic>
#include <cstdint>

namespace korvane {

using StopFlag = std::atomic<bool>;

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since an arbitrary origin; never goes backwards.
  virtual std::uint64_t NowMs() const = 0;
  // Sleeps ms milliseconds; returns false when stop was raised before the time was up.
  virtual bool SleepMs(std::uint32_t ms, const StopFlag* stop = nullptr) = 0;
  // One short wait of a polling loop (at most 1 ms), so that polls never spin.
  virtual void Pause() = 0;
};

class SteadyClock final : public Clock {
 public:
  std::uint64_t NowMs() const override;
  bool SleepMs(std::uint32_t ms, const StopFlag* stop = nullptr) override;
  void Pause() override;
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
