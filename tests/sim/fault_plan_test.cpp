// Each fault of the plan takes effect at the exchange, block or byte it
// names, and not before.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string_view>
#include <vector>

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
    // A pointer to member lets one loop set a different field of the plan for each row.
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
    // The unplug row leaves no device behind and the stall row a link that cannot go on, so each
    // row plugs the device in again and opens the link anew.
    programmer.Plug();
    CloseProgrammer(link);
    OpenLink();
    FaultPlan plan;
    plan.*c.at = 2;
    // The plan is set after the link is open. Opening runs exchanges of its own, and index 2 has
    // to mean the third call below.
    programmer.SetFaults(plan);
    EXPECT_EQ(SetControlState(link, 1), LinkStatus::kOk) << c.fault;
    EXPECT_EQ(SetControlState(link, 1), LinkStatus::kOk) << c.fault;
    EXPECT_EQ(SetControlState(link, 1), c.struck) << c.fault;
    // Only success or failure is compared here, so a row that does not recover may fail with any
    // status.
    EXPECT_EQ(SetControlState(link, 1) == LinkStatus::kOk, c.recovers) << c.fault;
  }
}

TEST_F(SimFixture, StallKeepsSilentUntilTheDeadline) {
  OpenLink();
  programmer.Faults().stallAtCommand = 0;
  const std::uint64_t start = clock.NowMs();
  EXPECT_EQ(SetControlState(link, 1), LinkStatus::kSynchronization);
  // The lower bound shows that the link waited out its whole deadline on this clock before it gave
  // up.
  EXPECT_GE(clock.NowMs() - start, kLinkDeadlineMs);
}

TEST_F(SimFixture, UnplugMakesTheDeviceVanishUntilPluggedAgain) {
  OpenLink();
  programmer.Faults().unplugAtCommand = 0;
  EXPECT_EQ(SetControlState(link, 1), LinkStatus::kConnectionLost);
  // Starts at a value other than the expected 0, so the check below passes only if CountDevices
  // writes the count.
  std::uint32_t count = 9;
  ASSERT_EQ(port.CountDevices(count), UsbResult::kOk);
  EXPECT_EQ(count, 0u);
  // The old handle is given up first, so the failed opening that follows is due to the absent
  // device and not to a link still open.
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
  // Blocks count from 0, so 3 lets the reads of blocks 0, 1 and 2 pass and strikes the fourth.
  programmer.Faults().unplugAtBlock = 3;
  std::array<std::uint8_t, 512> block{};
  for (std::uint32_t k = 0; k < 3; ++k) {
    // If this command counted too, the order would be state 0, read 1, state 2, read 3, and the
    // read of the second pass would already fail.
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
  // The same seven bytes as a control state command, but written straight to the port, because the
  // link's call does not show how many bytes got through.
  std::array<std::uint8_t, 7> packet = {0x80, 1, 0, 0, 0, 0, 0};
  std::uint32_t done = 0;
  EXPECT_EQ(port.Write(link.handle, packet.data(), 7, done), UsbResult::kNoDevice);
  // The first command used 7 of the 10 bytes, so 3 bytes of this packet still pass before the
  // device is gone.
  EXPECT_EQ(done, 3u);
  EXPECT_FALSE(programmer.Plugged());
}

// The first preset bounds the retries. With three refusals, a preset of 2 ends without programming
// mode, while 3 leaves room for the fourth attempt, which succeeds.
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
    // Set again because the call above used up refusals; the second call must also face three.
    programmer.Faults().refusePmEntries = 3;
    EXPECT_EQ(c.enter(link, SpmPresets{3, 0, 0}), LinkStatus::kOk) << c.chip;
  }
}

TEST_F(SimFixture, DeadCellsKeepTheirValueWhenWritten) {
  Insert(test::kUocName);
  OpenLink();
  // One cell near the start and the last cell of the block; their neighbours 0 and 510 show that
  // the rest of the write still lands.
  programmer.Faults().deadCodeCells = {1, 511};
  ASSERT_EQ(PrepareUocTarget(link), LinkStatus::kOk);
  // Writes program the chip only in control state 2, and PrepareUocTarget leaves it in another
  // state.
  ASSERT_EQ(SetControlState(link, 2), LinkStatus::kOk);
  const std::array<std::uint8_t, 512> zeros{};
  // The write reports success although two cells did not take it, so a dead cell shows up only
  // when the memory is read back.
  ASSERT_EQ(WriteChipBytes(link, zeros.data(), kCodeBase, 512), LinkStatus::kOk);
  EXPECT_EQ(Chip().Get(sim::SimMemory::kCode, 0), 0x00u);
  EXPECT_EQ(Chip().Get(sim::SimMemory::kCode, 1), 0xFFu);
  EXPECT_EQ(Chip().Get(sim::SimMemory::kCode, 510), 0x00u);
  EXPECT_EQ(Chip().Get(sim::SimMemory::kCode, 511), 0xFFu);
}

// A flaky code byte, named by its address in the family's image, reads
// right, then with bit 0 inverted, and so on, whichever way its family
// reads it; the cell itself keeps its value, and its neighbours read steady.
TEST_F(SimFixture, FlakyCellsReadRightThenWrongByTurns) {
  OpenLink();
  // The SPM readers below hold this by reference, so it has to outlive the cases.
  const SpmPresets presets{0, 0, 0};
  // Reads the image bytes address and address + 1 from the chip, over the bus.
  using ByteRead = std::function<LinkStatus(ProgrammerLink&, std::size_t, std::array<std::uint8_t, 2>&)>;
  const ByteRead direct = [](ProgrammerLink& l, std::size_t address, std::array<std::uint8_t, 2>& out) {
    if (const LinkStatus s = PrepareUocTarget(l); s != LinkStatus::kOk) return s;
    return ReadChipBytes(l, out.data(), kCodeBase + static_cast<std::uint32_t>(address), 2);
  };
  // One word, high byte first on the link, low byte first in the image.
  const ByteRead leader = [](ProgrammerLink& l, std::size_t address, std::array<std::uint8_t, 2>& out) {
    if (const LinkStatus s = PrepareUocTarget(l); s != LinkStatus::kOk) return s;
    std::array<std::uint8_t, 2> word{};
    const LinkStatus s =
        ReadChipWords(l, word.data(), kCharBase + static_cast<std::uint32_t>(address / 2), 1);
    // Image address 0x0246 is word 0x123. Its low byte, the flaky one, arrives second and goes to
    // out[0].
    out = {word[1], word[0]};
    return s;
  };
  // units of unit bytes from the one the address lies in.
  const auto spm = [&presets](bool uoc3, SpmOperation operation, std::uint8_t selector, std::size_t unit,
                              std::uint16_t units) {
    // The parameters are captured by value because the returned function outlives this call; only
    // presets stays a reference.
    return [&presets, uoc3, operation, selector, unit, units](ProgrammerLink& l, std::size_t address,
                                                              std::array<std::uint8_t, 2>& out) {
      const LinkStatus entered = uoc3 ? EnterUoc3PmWithRetry(l, presets) : EnterTopPmWithRetry(l, presets);
      if (entered != LinkStatus::kOk) return entered;
      std::array<std::uint8_t, 1024> block{};
      // SPM addresses count in units: 0x1234 with 16-byte units is unit 0x123, offset 4; 0x1236
      // with 4-byte units is unit 0x48D, offset 2.
      const auto first = static_cast<std::uint16_t>(address / unit);
      const LinkStatus s = SpmTransfer(l, operation, block.data(), selector, first, units);
      // Both bytes must lie within the units read, so units * unit has to be greater than address
      // % unit + 1. Otherwise the second byte would be a leftover zero of block.
      out = {block[address % unit], block[address % unit + 1]};
      return s;
    };
  };
  struct Case {
    std::string_view chip;
    std::size_t address;  // even for UOC-Leader: the low byte of a word
    ByteRead read;
  };
  const Case cases[] = {
      {test::kUocName, 0x1234, direct},
      {test::kLeaderName, 0x0246, leader},
      {test::kUoc3Name, 0x1234, spm(true, SpmOperation::kReadUoc3, 0xC0, 16, 1)},
      {test::kTopPainterName, 0x1234, spm(false, SpmOperation::kReadBytes, 12, 1, 2)},
      // Bytes 2 and 3 of a double word.
      {test::kTopFighterName, 0x1236, spm(false, SpmOperation::kReadTop, 12, 4, 1)},
  };
  std::vector<std::uint8_t> image;
  for (const Case& c : cases) {
    programmer.RemoveChip();
    Insert(c.chip);
    // Starting from the chip's own image changes just the two bytes under test.
    image = Chip().SaveImage();
    image[c.address] = 0x5A;
    image[c.address + 1] = 0xC3;
    ASSERT_TRUE(Chip().LoadImage(image)) << c.chip;
    programmer.Faults().flakyCodeCells = {c.address};
    // The turns start with the right value, 0x5A, then 0x5B with bit 0 inverted. Each pass must
    // read the cell exactly once, as an extra read would shift the sequence.
    for (const std::uint8_t expected : {0x5A, 0x5B, 0x5A, 0x5B}) {
      std::array<std::uint8_t, 2> read{};
      ASSERT_EQ(c.read(link, c.address, read), LinkStatus::kOk) << c.chip;
      EXPECT_EQ(read[0], expected) << c.chip;
      EXPECT_EQ(read[1], 0xC3) << c.chip << ": the next byte is steady";
    }
    EXPECT_EQ(Chip().SaveImage(), image) << c.chip << ": the cell keeps its value";
  }
}

// The answers of a random device depend on the seed alone.
TEST(SimFaults, RandomRepliesReplayWithTheirSeed) {
  // Each run builds its own clock, port and device, so the seed is the only thing that differs
  // between runs.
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
  // One status byte for 0x80, five data bytes and an acknowledge each for 0x90 and 0x94, and a
  // lone acknowledge for 0x91: 14 bytes. Random replies change the values, not the lengths.
  EXPECT_EQ(first.size(), 1u + 6u + 6u + 1u) << "the reply lengths stay";
  EXPECT_EQ(answers(7), first);
  // Both seeds are fixed, so this comparison gives the same result on every run.
  EXPECT_NE(answers(8), first);
}

TEST_F(SimFixture, TraceKeepsPacketsRepliesAndTimes) {
  const testing::ExpectedViolations readingBack;  // the download fetches what was uploaded
  OpenLink();
  // Drops the exchanges of the opening, so that index 0 is the upload.
  programmer.ClearTrace();
  // Moves the clock away from its start, so a time stamp left at zero would fail the check below.
  clock.Advance(100);
  std::array<std::uint8_t, 3> data = {1, 2, 3};
  ASSERT_EQ(LinkUploadBlock(link, data.data(), data.size()), LinkStatus::kOk);
  std::array<std::uint8_t, 3> back{};
  ASSERT_EQ(LinkDownloadBlock(link, back.data(), back.size()), LinkStatus::kOk);
  const auto trace = programmer.Trace();
  ASSERT_EQ(trace.size(), 2u);
  // The trace holds the 7-byte packet alone, with the count in bytes 1 and 2, low byte first. The
  // uploaded data appears only as a number in dataUp.
  EXPECT_EQ(trace[0].packet, (std::vector<std::uint8_t>{0x8E, 3, 0, 0, 0, 0, 0}));
  EXPECT_EQ(trace[0].dataUp, 3u);
  // The acknowledge is the command code plus 0x20: 0x8E gives 0xAE, and the download's 0x8F gives
  // 0xAF.
  EXPECT_EQ(trace[0].ack, 0xAE);
  EXPECT_GE(trace[0].timeMs, 100u);
  EXPECT_EQ(trace[1].dataDown, 3u);
  EXPECT_EQ(trace[1].ack, 0xAF);
  // Equal times are allowed, since exchanges take no clock time while the timing model is off.
  EXPECT_GE(trace[1].timeMs, trace[0].timeMs);
}

}  // namespace
}  // namespace korvane
