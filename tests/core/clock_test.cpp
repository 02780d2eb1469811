#include "core/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace korvane {
namespace {

TEST(VirtualClock, SleepsAdvanceTimeAtOnceAndStopCutsThemShort) {
  VirtualClock clock(100);
  EXPECT_TRUE(clock.SleepMs(1000));
  EXPECT_EQ(clock.NowMs(), 1100U);
  clock.Pause();
  EXPECT_EQ(clock.NowMs(), 1101U);
  StopFlag stop{true};
  // The flag is already raised, so the sleep returns false and adds none of its 500 ms.
  EXPECT_FALSE(clock.SleepMs(500, &stop));
  EXPECT_EQ(clock.NowMs(), 1101U);
}

TEST(VirtualClock, PollingOnAnotherThreadSeesTimeMove) {
  VirtualClock clock;
  // Pause is what moves the time here; if it did not, the loop would not end and join would hang.
  std::thread poller([&] {
    const std::uint64_t deadline = clock.NowMs() + 1000;
    while (clock.NowMs() < deadline) clock.Pause();
  });
  poller.join();
  EXPECT_GE(clock.NowMs(), 1000U);
}

TEST(SteadyClock, StopRequestEndsALongSleepEarly) {
  SteadyClock clock;
  StopFlag stop{false};
  // The flag may rise before or during the sleep; both must give false.
  std::thread stopper([&] { stop.store(true); });
  const std::uint64_t start = clock.NowMs();
  EXPECT_FALSE(clock.SleepMs(60000, &stop));
  stopper.join();
  EXPECT_LT(clock.NowMs() - start, 60000U);
}

// A mandated pause is a lower bound the chip relies on; starting it part-way
// into a millisecond must not shorten it.
TEST(SteadyClock, APauseLastsAtLeastItsLength) {
  SteadyClock clock;
  for (int i = 0; i < 20; ++i) {
    // Measured with the finer library clock, since whole milliseconds could hide a sleep slightly
    // too short.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(clock.SleepMs(10));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(10));
  }
}

// The desktop program's clock on a simulated programmer without its timing
// model: a sleep is over at once but counts, a wait still takes real time.
TEST(SkippableSleepClock, SkippedSleepsCountWithoutTakingRealTime) {
  SkippableSleepClock clock;
  clock.SkipSleeps(true);
  const auto realStart = std::chrono::steady_clock::now();
  const std::uint64_t start = clock.NowMs();
  EXPECT_TRUE(clock.SleepMs(60000));
  EXPECT_GE(clock.NowMs() - start, 60000u);
  EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::seconds(5));

  const StopFlag stop{true};
  EXPECT_FALSE(clock.SleepMs(1000, &stop));

  WakeSignal wake;
  const auto waitStart = std::chrono::steady_clock::now();
  EXPECT_TRUE(clock.WaitMs(5, 5, nullptr, wake, wake.Generation()));
  EXPECT_GE(std::chrono::steady_clock::now() - waitStart, std::chrono::milliseconds(5));
}

}  // namespace
}  // namespace korvane
