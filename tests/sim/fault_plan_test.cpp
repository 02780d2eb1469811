// Each fault of the plan takes effect at the exchange, block or byte it
// names, and not before.
#include <gtest/gtest.h>

#include <functional>

#include "sim_test_support.h"
#include "strict_sim.h"

namespace korvane {
namespace {

using sim::FaultPlan;
using test::SimFixture;

// Exchanges 0 and 1 pass; exchange 2 meets the fault; exchange 3 tells
// whether the link can go on without reopening.
TEST_F(SimFixture, CommandFaultsStrikeAtTheirExchange) {
  struct Case {
    const char* fault;
    std::int64_t FaultPlan::*at;
    LinkStatus struck;
    bool recovers;
  };
  const Case cases[] = {
      {"wrong acknowledge", &FaultPlan::wrongAckAtCommand, LinkStatus::kSynchronization, true},
      {"receive overrun", &FaultPlan::overrunAtCommand, LinkStatus::kSynchronization, true},
      {"short read", &FaultPlan::shortReadAtCommand, LinkStatus::kCommunication, true},
      {"short write", &FaultPlan::shortWriteAtCommand, LinkStatus::kCommunication, true},
      {"stall", &FaultPlan::stallAtCommand, LinkStatus::kSynchronization, false},
      {"unplug", &FaultPlan::unplugAtCommand, LinkStatus::kConnectionLost, false},
  };
  for (const Case& c : cases) {
    programmer.Plug();
    CloseProgrammer(link);
    OpenLink();
    FaultPlan plan;
    plan.*c.at = 2;
    programmer.SetFaults(plan);
    EXPECT_EQ(SetControlState(link, 1), LinkStatus::kOk) << c.fault;
    EXPECT_EQ(SetControlState(link, 1), LinkStatus::kOk) << c.fault;
    EXPECT_EQ(SetControlState(link, 1), c.struck) << c.fault;
    EXPECT_EQ(SetControlState(link, 1) == LinkStatus::kOk, c.recovers) << c.fault;
  }
}

TEST_F(SimFixture, StallKeepsSilentUntilTheDeadline) {
  OpenLink();
  programmer.Faults().stallAtCommand = 0;
  const std::uint64_t start = clock.NowMs();
  EXPECT_EQ(SetControlState(link, 1), LinkStatus::kSynchronization);
  EXPECT_GE(clock.NowMs() - start, kLinkDeadlineMs);
}

TEST_F(SimFixture, UnplugMakesTheDeviceVanishUntilPluggedAgain) {
  OpenLink();
  programmer.Faults().unplugAtCommand = 0;
  EXPECT_EQ(SetControlState(link, 1), LinkStatus::kConnectionLost);
  std::uint32_t count = 9;
  ASSERT_EQ(port.CountDevices(count), UsbResult::kOk);
  EXPECT_EQ(count, 0u);
  CloseProgrammer(link);
  EXPECT_EQ(OpenProgrammer(link), kNoUsbHandle);
  programmer.Plug();
  OpenLink();
  EXPECT_EQ(SetControlState(link, 1), LinkStatus::kOk);
}

TEST_F(SimFixture, UnplugAtBlockCountsOnlyChipBlockCommands) {
  Insert(test::kUocName);
  OpenLink();
  ASSERT_EQ(PrepareUocTarget(link), LinkStatus::kOk);
  programmer.Faults().unplugAtBlock = 3;
  std::array<std::uint8_t, 512> block{};
  for (std::uint32_t k = 0; k < 3; ++k) {
    ASSERT_EQ(SetControlState(link, 4), LinkStatus::kOk);  // not a block command
    ASSERT_EQ(ReadChipBytes(link, block.data(), kCodeBase + 512 * k, 512), LinkStatus::kOk) << k;
  }
  EXPECT_EQ(ReadChipBytes(link, block.data(), kCodeBase + 512 * 3, 512), LinkStatus::kConnectionLost);
  EXPECT_FALSE(programmer.Plugged());
}

TEST_F(SimFixture, UnplugAfterBytesCutsTheWriteThatCrossesIt) {
  OpenLink();
  programmer.Faults().unplugAfterBytes = 10;
  EXPECT_EQ(SetControlState(link, 1), LinkStatus::kOk);  // bytes 0..6
  std::array<std::uint8_t, 7> packet = {0x80, 1, 0, 0, 0, 0, 0};
  std::uint32_t done = 0;
  EXPECT_EQ(port.Write(link.handle, packet.data(), 7, done), UsbResult::kNoDevice);
  EXPECT_EQ(done, 3u);
  EXPECT_FALSE(programmer.Plugged());
}

TEST_F(SimFixture, RefusedEntriesCostAttemptsThenProgrammingModeComes) {
  struct Case {
    std::string_view chip;
    std::function<LinkStatus(ProgrammerLink&, const SpmPresets&)> enter;
  };
  const Case cases[] = {
      {test::kUoc3Name, EnterUoc3PmWithRetry},
      {test::kTopPainterName, EnterTopPmWithRetry},
  };
  OpenLink();
  for (const Case& c : cases) {
    programmer.RemoveChip();
    Insert(c.chip);
    programmer.Faults().refusePmEntries = 3;
    EXPECT_EQ(c.enter(link, SpmPresets{2, 0, 0}), LinkStatus::kNoProgrammingMode) << c.chip;
    programmer.Faults().refusePmEntries = 3;
    EXPECT_EQ(c.enter(link, SpmPresets{3, 0, 0}), LinkStatus::kOk) << c.chip;
  }
}

TEST_F(SimFixture, DeadCellsKeepTheirValueWhenWritten) {
  Insert(test::kUocName);
  OpenLink();
  programmer.Faults().deadCodeCells = {1, 511};
  ASSERT_EQ(PrepareUocTarget(link), LinkStatus::kOk);
  ASSERT_EQ(SetControlState(link, 2), LinkStatus::kOk);
  const std::array<std::uint8_t, 512> zeros{};
  ASSERT_EQ(WriteChipBytes(link, zeros.data(), kCodeBase, 512), LinkStatus::kOk);
  EXPECT_EQ(Chip().Get(sim::SimMemory::kCode, 0), 0x00u);
  EXPECT_EQ(Chip().Get(sim::SimMemory::kCode, 1), 0xFFu);
  EXPECT_EQ(Chip().Get(sim::SimMemory::kCode, 510), 0x00u);
  EXPECT_EQ(Chip().Get(sim::SimMemory::kCode, 511), 0xFFu);
}

// The answers of a random device depend on the seed alone.
TEST(SimFaults, RandomRepliesReplayWithTheirSeed) {
  const auto answers = [](std::uint64_t seed) {
    VirtualClock clock;
    sim::SimPort port(clock);
    port.AddProgrammer();
    FaultPlan plan;
    plan.randomReplies = true;
    plan.seed = seed;
    port.Programmer(0).SetFaults(plan);
    test::RawHost host(port);
    std::vector<std::uint8_t> all;
    for (std::uint8_t code : {0x80, 0x90, 0x94, 0x91}) {
      const auto answer = host.Exchange(test::Packet(code));
      all.insert(all.end(), answer.begin(), answer.end());
    }
    return all;
  };
  const auto first = answers(7);
  EXPECT_EQ(first.size(), 1u + 6u + 6u + 1u) << "the reply lengths stay";
  EXPECT_EQ(answers(7), first);
  EXPECT_NE(answers(8), first);
}

TEST_F(SimFixture, TraceKeepsPacketsRepliesAndTimes) {
  const testing::ExpectedViolations readingBack;  // the download fetches what was uploaded
  OpenLink();
  programmer.ClearTrace();
  clock.Advance(100);
  std::array<std::uint8_t, 3> data = {1, 2, 3};
  ASSERT_EQ(LinkUploadBlock(link, data.data(), data.size()), LinkStatus::kOk);
  std::array<std::uint8_t, 3> back{};
  ASSERT_EQ(LinkDownloadBlock(link, back.data(), back.size()), LinkStatus::kOk);
  const auto trace = programmer.Trace();
  ASSERT_EQ(trace.size(), 2u);
  EXPECT_EQ(trace[0].packet, (std::vector<std::uint8_t>{0x8E, 3, 0, 0, 0, 0, 0}));
  EXPECT_EQ(trace[0].dataUp, 3u);
  EXPECT_EQ(trace[0].ack, 0xAE);
  EXPECT_GE(trace[0].timeMs, 100u);
  EXPECT_EQ(trace[1].dataDown, 3u);
  EXPECT_EQ(trace[1].ack, 0xAF);
  EXPECT_GE(trace[1].timeMs, trace[0].timeMs);
}

}  // namespace
}  // namespace korvane
