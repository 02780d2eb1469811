#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "cli/gang_display.h"
#include "cli/serial_file_name.h"
#include "cli/signal_stop.h"

namespace korvane::cli {
namespace {

TEST(SerialFileName, EachProgrammerGetsAPlainNameOfItsOwn) {
  struct Case {
    const char* pattern;
    const char* serial;
    const char* expected;
  };
  const Case cases[] = {
      {"dump-{serial}.hex", "00000001", "dump-00000001.hex"},
      {"line/{serial}/{serial}.bin", "A-7", "line/A-7/A-7.bin"},
      // The serial is the device's text: it can make no path of its own.
      {"dump-{serial}.hex", "../../etc/x", "dump-_._.._etc_x.hex"},
      {"{serial}", "..", "_."},
      {"{serial}", ".hidden", "_hidden"},
      {"{serial}.hex", "", "_.hex"},
      {"{serial}.hex", "a b\x1b[2J", "a_b__2J.hex"},
      {"plain.hex", "00000001", "plain.hex"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileNameForSerial(c.pattern, c.serial), c.expected) << c.pattern << " " << c.serial;
  }
  EXPECT_TRUE(HoldsSerialField("dump-{serial}.hex"));
  EXPECT_FALSE(HoldsSerialField("dump-{SERIAL}.hex"));
}

TEST(GangDisplay, EveryLineOfABlockIsHeadedByItsSerial) {
  EXPECT_EQ(HeadedLines("01", "a\n\nb\n"), "01: a\n01: \n01: b\n");
  // A last line without its end still ends as a line.
  EXPECT_EQ(HeadedLines("01", "a\nb"), "01: a\n01: b\n");
  EXPECT_EQ(HeadedLines("01", ""), "");
}

TEST(StopTargets, AStopReachesEveryCommandThatRuns) {
  // More commands than one block of slots holds, as a gang of 64 runs them.
  constexpr std::size_t kCommands = 70;
  std::array<StopFlag, kCommands> flags{};
  {
    std::vector<std::unique_ptr<StopTarget>> targets;
    for (StopFlag& flag : flags) targets.push_back(std::make_unique<StopTarget>(flag));
    RequestStop(0);
    for (std::size_t i = 0; i < kCommands; ++i) EXPECT_TRUE(flags[i].load()) << "command " << i;
  }
  // Once ended, a command's flag is no longer raised, and its slot serves the next.
  for (StopFlag& flag : flags) flag.store(false);
  RequestStop(0);
  for (std::size_t i = 0; i < kCommands; ++i) EXPECT_FALSE(flags[i].load()) << "command " << i;
  StopFlag later{false};
  const StopTarget again(later);
  RequestStop(0);
  EXPECT_TRUE(later.load());
}

}  // namespace
}  // namespace korvane::cli
