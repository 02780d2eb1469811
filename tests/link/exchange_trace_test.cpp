// The exchange trace over the simulated programmer: every exchange kind is
// decoded into one line from its own site, a failed one says what it missed,
// and the bytes follow at the level that asks for them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "chipdb/chipdb.h"
#include "link/exchange_trace.h"
#include "link/link.h"
#include "sim/sim.h"

namespace korvane {
namespace {

// Both strings are built inside the callback, one push each, so lines[i] and bytes[i] describe the
// same exchange and the tests can index them together.
struct RecordingTrace final : ExchangeTrace {
  void OnExchange(const ExchangeRecord& exchange) override {
    lines.push_back(DescribeExchange(exchange));
    bytes.push_back(ExchangeBytes(exchange));
  }
  std::vector<std::string> lines;
  std::vector<std::string> bytes;
};

// The trace is attached only after OpenProgrammer has returned, so whatever opening sends is left
// out and a test starts with empty vectors. The clock, port and link are declared in the order in
// which each one's initializer needs the one before.
struct TracedSim {
  TracedSim() {
    EXPECT_EQ(LoadChipDatabase(db), ChipDbStatus::kOk);
    port.AddProgrammer();
    port.Programmer(0).InsertChip(sim::MakeChipByName(db, "UOC3_128k"));
    EXPECT_NE(OpenProgrammer(link), kNoUsbHandle);
    link.SetTrace(&trace);
  }
  ChipDatabase db;
  VirtualClock clock;
  sim::SimPort port{clock};
  ProgrammerLink link{port, clock};
  RecordingTrace trace;
};

// The vector holds one line per exchange in the order sent, so a routine that needs several
// exchanges lists several.
struct KindCase {
  const char* name;
  std::function<LinkStatus(ProgrammerLink&)> exchange;
  std::vector<std::string> lines;
};

std::vector<KindCase> KindCases() {
  return {
      {"ControlState",
       [](ProgrammerLink& l) { return SetControlState(l, 4); },
       {"0x80 control state, state 4: ack 0x00 after 10 ms, ok"}},
      {"ReadWords",
       [](ProgrammerLink& l) {
         // Two words are four bytes, which is why the request shows words 2 while the download
         // that follows shows length 4.
         std::uint8_t words[4];
         return ReadChipWords(l, words, 0x8009FE, 2);
       },
       {"0x82 read words, address 0x008009FE, words 2: ack 0xA2 after 10 ms, ok",
        "0x8F download, length 4: ack 0xAF after 20 ms, ok"}},
      {"WriteBytes",
       [](ProgrammerLink& l) {
         const std::uint8_t data[3] = {1, 2, 3};
         // The control state is a separate exchange and adds the first of the three lines.
         // WriteChipBytes accounts for the other two: the data goes up first, then the command
         // that names the address.
         if (const LinkStatus s = SetControlState(l, kControlWriting); s != LinkStatus::kOk) return s;
         return WriteChipBytes(l, data, 0x20000, 3);
       },
       {"0x80 control state, state 2: ack 0x00 after 10 ms, ok",
        "0x8E upload, length 3: ack 0xAE after 10 ms, ok",
        "0x83 write bytes, address 0x00020000, length 3: ack 0xA3 after 10 ms, ok"}},
      {"MasterRate",
       [](ProgrammerLink& l) { return SetMasterRate(l, 7); },
       {"0x91 master rate, rate 7: ack 0xB1 after 10 ms, ok"}},
      {"ScriptStatusReply",
       [](ProgrammerLink& l) {
         ScriptStatus status;
         return QueryScriptStatus(l, status);
       },
       {"0x94 script status, reply: code 0, received 0, error 0: ack 0xB4 after 20 ms, ok"}},
      {"Info",
       [](ProgrammerLink& l) { return QueryProgrammerInfo(l); },
       {"0x90 info, reply: version 1, buffer 2400 bytes: ack 0xB0 after 20 ms, ok"}},
  };
}

class EveryExchangeKind : public ::testing::TestWithParam<KindCase> {};

TEST_P(EveryExchangeKind, IsDecodedIntoOneLine) {
  TracedSim t;
  ASSERT_EQ(GetParam().exchange(t.link), LinkStatus::kOk);
  // The whole vectors are compared, so a missing, extra or reordered exchange fails the test as
  // well as a wrong text.
  EXPECT_EQ(t.trace.lines, GetParam().lines);
}

// The name becomes part of the test's name, so it must be unique and made only of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Kinds, EveryExchangeKind, ::testing::ValuesIn(KindCases()),
                         [](const ::testing::TestParamInfo<KindCase>& info) { return info.param.name; });

TEST(ExchangeTrace, AFailedExchangeSaysWhatItMissedAndWhen) {
  TracedSim t;
  sim::FaultPlan plan;
  // Commands count from the moment the plan is set, so 0 is the SetControlState below and not a
  // packet sent while opening.
  plan.stallAtCommand = 0;
  t.port.Programmer(0).SetFaults(plan);
  EXPECT_EQ(SetControlState(t.link, 1), LinkStatus::kSynchronization);
  ASSERT_EQ(t.trace.lines.size(), 1U);
  // A timeout has no acknowledge to print, so the line gives the time waited in its place,
  // followed by the status number and its text.
  EXPECT_EQ(
      t.trace.lines[0],
      "0x80 control state, state 1: no acknowledge after 1005 ms, status 1: USB synchronization failed!");
  // Only the packet went out; nothing came back.
  EXPECT_EQ(t.trace.bytes[0], "  > 80 01 00 00 00 00 00\n");
}

TEST(ExchangeTrace, AWrongAcknowledgeIsShownWithTheStatus) {
  TracedSim t;
  sim::FaultPlan plan;
  plan.wrongAckAtCommand = 0;
  t.port.Programmer(0).SetFaults(plan);
  EXPECT_EQ(SetMasterRate(t.link, 7), LinkStatus::kSynchronization);
  ASSERT_EQ(t.trace.lines.size(), 1U);
  // Only fragments are checked, so the test does not depend on which wrong byte the simulator
  // picks.
  EXPECT_NE(t.trace.lines[0].find("status 1: USB synchronization failed!"), std::string::npos)
      << t.trace.lines[0];
  // 0xB1 is what 0x91 would get on success (0x91 + 0x20), so the line must not claim it arrived.
  EXPECT_EQ(t.trace.lines[0].find("ack 0xB1"), std::string::npos) << t.trace.lines[0];
}

// Forty bytes give length 0x28 in the packet. The packet has a line of its own, the data breaks
// after 32 bytes and leaves 8 for a second line, and the acknowledge is marked with the other
// direction.
TEST(ExchangeTrace, TheBytesAreEveryByteThatCrossedInLinesOf32) {
  TracedSim t;
  std::vector<std::uint8_t> data(40);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
  ASSERT_EQ(LinkUploadBlock(t.link, data.data(), data.size()), LinkStatus::kOk);
  std::string expected = "  > 8E 28 00 00 00 00 00\n  >";
  // Builds the hex text of 0 to 31 by hand: i = 17 gives "1" and then digit 17 % 16 = 1, so " 11".
  // The first digit can only be 0 or 1 in this range.
  for (std::size_t i = 0; i < 32; ++i)
    expected += " " + std::string(i < 16 ? "0" : "1") + "0123456789ABCDEF"[i % 16];
  expected += "\n  > 20 21 22 23 24 25 26 27\n  < AE\n";
  ASSERT_EQ(t.trace.bytes.size(), 1U);
  EXPECT_EQ(t.trace.bytes[0], expected);
}

TEST(ExchangeTrace, ALinkWithoutATraceReportsNothingAndWorksTheSame) {
  TracedSim t;
  // TracedSim has already attached the trace, so a null pointer detaches it again. The recorder
  // stays alive, and its empty list shows that nothing was reported.
  t.link.SetTrace(nullptr);
  std::uint8_t words[4];
  EXPECT_EQ(ReadChipWords(t.link, words, 0x8009FE, 2), LinkStatus::kOk);
  EXPECT_TRUE(t.trace.lines.empty());
}

}  // namespace
}  // namespace korvane
