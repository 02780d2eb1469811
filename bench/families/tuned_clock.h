#pragma once
// The real clock as it could be, to measure what a change would gain before
// anyone makes it: sleeps end at a deadline kept in steady-clock time rather
// than in whole milliseconds, and a polling pause is a tenth of a
// millisecond, so a waiting host notices an answer sooner.

#include <cstdint>

#include "core/clock.h"

namespace korvane::bench {

class TunedClock final : public Clock {
 public:
  std::uint64_t NowMs() const override { return steady_.NowMs(); }
  bool SleepMs(std::uint32_t ms, const StopFlag* stop = nullptr) override;
  void Pause() override;

 private:
  SteadyClock steady_;
};

}  // namespace korvane::bench
