#include "core/clock.h"

#include <gtest/gtest.h>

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
  EXPECT_FALSE(clock.SleepMs(500, &stop));
  EXPECT_EQ(clock.NowMs(), 1101U);
}

TEST(VirtualClock, PollingOnAnotherThreadSeesTimeMove) {
  VirtualClock clock;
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
  std::thread stopper([&] { stop.store(true); });
  const std::uint64_t start = clock.NowMs();
  EXPECT_FALSE(clock.SleepMs(60000, &stop));
  stopper.join();
  EXPECT_LT(clock.NowMs() - start, 60000U);
}

}  // namespace
}  // namespace korvane
