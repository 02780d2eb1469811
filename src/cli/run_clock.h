#pragma once
// The clock of one run. A simulated programmer without its timing model
// answers at once, so the protocol's waits have nothing to wait for: such a
// run goes on virtual time, as the tests do, and a script's Write takes
// milliseconds. The real programmer, and the simulator with timing=on, run
// on the steady clock.

#include <cstdint>

#include "core/clock.h"

namespace korvane::cli {

class RunClock final : public Clock {
 public:
  // Chosen once, after the port is made and before it is used.
  void UseVirtualTime(bool on) { virtual_ = on; }
  bool OnVirtualTime() const { return virtual_; }

  std::uint64_t NowMs() const override { return virtual_ ? virtualClock_.NowMs() : steady_.NowMs(); }
  bool SleepMs(std::uint32_t ms, const StopFlag* stop = nullptr) override {
    return virtual_ ? virtualClock_.SleepMs(ms, stop) : steady_.SleepMs(ms, stop);
  }
  void Pause() override {
    if (virtual_) {
      virtualClock_.Pause();
    } else {
      steady_.Pause();
    }
  }

 private:
  bool virtual_ = false;
  SteadyClock steady_;
  VirtualClock virtualClock_;
};

}  // namespace korvane::cli
