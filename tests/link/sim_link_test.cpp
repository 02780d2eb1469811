// The link against the simulated programmer: every family's signature read
// names the chip in the socket, and a device that answers with noise ends
// every routine with a failure, never with a crash or a false success.
#include <gtest/gtest.h>

#include <string>

#include "chipdb/chipdb.h"
#include "link/link.h"
#include "recording_console.h"
#include "sim/sim.h"

namespace korvane {
namespace {

// Opening is left to the test, so that it can first choose the chip, the device's identity or a
// fault that opening should already meet.
struct SimLink {
  SimLink() {
    EXPECT_EQ(LoadChipDatabase(db), ChipDbStatus::kOk);
    port.AddProgrammer().KeepTrace(true);
  }
  sim::SimProgrammer& Programmer() { return port.Programmer(0); }
  bool Open() { return OpenProgrammer(link) != kNoUsbHandle; }

  ChipDatabase db;
  VirtualClock clock;
  sim::SimPort port{clock};
  ProgrammerLink link{port, clock};
};

// Every group in turn, as the signature scan reads them.
LinkStatus ReadAllGroups(ProgrammerLink& link, const SpmPresets& presets, ChipSignature& signature) {
  // These two reads need the target prepared before and set idle after, so the second one starts
  // from the same state as the first. The first failing step ends the scan with its status.
  for (LinkStatus (*direct)(ProgrammerLink&, ChipSignature&) : {ReadUocSignature, ReadLeaderSignature}) {
    if (const LinkStatus s = PrepareUocTarget(link); s != LinkStatus::kOk) return s;
    if (const LinkStatus s = direct(link, signature); s != LinkStatus::kOk) return s;
    if (const LinkStatus s = SetIdleState(link); s != LinkStatus::kOk) return s;
  }
  // The last two groups take the login presets and are called without that preparation. All four
  // fill the same signature, so what earlier groups found is kept.
  if (const LinkStatus s = ReadUoc3Signature(link, presets, signature); s != LinkStatus::kOk) return s;
  return ReadTopSignature(link, presets, signature);
}

struct TellingChip {
  const char* name;
  FamilyMask family;
};

// The rows the chip-table tests single out, one per family.
const TellingChip kTellingChips[] = {
    {"OM8363H/N3/4", kFamilyUoc},
    {"SAA5500/M3", kFamilyPainter1},
    {"SAA5645/M1", kFamilyPainter2},
    {"OM8370PS/N3/A", kFamilyLeader},
    {"UOC3_128k", kFamilyUoc3},
    {"TDA11115H1/N1/1", kFamilyTopPainter},
    {"TDA11106H1/N1/3", kFamilyTopFighter},
};

class SignatureOfEveryFamily : public ::testing::TestWithParam<TellingChip> {};

TEST_P(SignatureOfEveryFamily, IdentifiesTheChipInTheSocket) {
  const TellingChip& c = GetParam();
  SimLink t;
  auto chip = sim::MakeChipByName(t.db, c.name);
  // Checked before the move, since the pointer is empty afterwards. A misspelt name fails here and
  // not as a puzzling signature.
  ASSERT_NE(chip, nullptr) << c.name;
  t.Programmer().InsertChip(std::move(chip));
  ASSERT_TRUE(t.Open());

  ChipSignature signature;
  ASSERT_EQ(ReadAllGroups(t.link, {0, 0, 0}, signature), LinkStatus::kOk);
  test::RecordingConsole console;
  ScanResult result;
  // All families are searched, so a chip that also matched a row of another family would show up
  // in the result.
  IdentifySignature(t.db, signature, kAllFamilies, false, true, console, &result);
  EXPECT_EQ(result.Families(), c.family) << c.name;
  // The log is compared whole: a second candidate or any other message would fail the test.
  EXPECT_EQ(console.log, std::string(c.name) + ".");
}

INSTANTIATE_TEST_SUITE_P(TellingRows, SignatureOfEveryFamily, ::testing::ValuesIn(kTellingChips));

TEST(SimSignature, EmptySocketLeavesEveryGroupZero) {
  SimLink t;
  t.Programmer().InsertChip(sim::MakeChipByName(t.db, "UOC3_128k"));
  // The fault overrides the chip inserted above, so the reads meet an empty socket.
  t.Programmer().Faults().emptySocket = true;
  ASSERT_TRUE(t.Open());
  ChipSignature signature;
  // A chip that does not answer is no link failure: the read reports success and leaves its words
  // at zero, which is how a caller tells that nothing was found.
  EXPECT_EQ(ReadUoc3Signature(t.link, {3, 2, 0}, signature), LinkStatus::kOk);
  EXPECT_EQ(ReadTopSignature(t.link, {3, 2, 0}, signature), LinkStatus::kOk);
  EXPECT_EQ(signature.words, ChipSignature{}.words);
}

TEST(SimLogin, RefusedEntriesAreRepeatedUntilTheChipAccepts) {
  SimLink t;
  t.Programmer().InsertChip(sim::MakeChipByName(t.db, "UOC3_128k"));
  ASSERT_TRUE(t.Open());
  t.Programmer().Faults().refusePmEntries = 3;
  // Three repeats after the first attempt make four, so the fourth gets through after three
  // refusals.
  EXPECT_EQ(EnterUoc3PmWithRetry(t.link, {3, 5, 0}), LinkStatus::kOk);
  // Set again because the first login used the refusals up. Two repeats make only three attempts,
  // and all of them are refused.
  t.Programmer().Faults().refusePmEntries = 3;
  EXPECT_NE(EnterUoc3PmWithRetry(t.link, {2, 5, 0}), LinkStatus::kOk);
}

TEST(SimOldDevice, IsHeldTo512Bytes) {
  SimLink t;
  // Must be set before opening, as that is when the link learns the version and settles its buffer
  // size.
  t.Programmer().Identity().version = 0;
  t.Programmer().InsertChip(sim::MakeChipByName(t.db, "TDA11115H1/N1/1"));
  ASSERT_TRUE(t.Open());
  EXPECT_EQ(t.link.version, 0);
  EXPECT_EQ(t.link.bufferSize, 512);
  // Drops the packets that opening sent, so the empty trace below speaks for the transfer alone.
  t.Programmer().ClearTrace();
  std::vector<std::uint8_t> block(1024, 0);
  // The local block is large enough, so the refusal comes from the link's 512-byte limit, and it
  // comes before any packet is sent.
  EXPECT_EQ(SpmTransfer(t.link, SpmOperation::kWriteCode, block.data(), 136, 0, 8),
            LinkStatus::kInvalidParameters);
  EXPECT_TRUE(t.Programmer().Trace().empty());
}

TEST(SimStall, ProgrammerThatStopsAnsweringFailsAfterTheDeadline) {
  SimLink t;
  t.Programmer().InsertChip(sim::MakeChipByName(t.db, "OM8363H/N3/4"));
  ASSERT_TRUE(t.Open());
  t.Programmer().Faults().stallAtCommand = 0;
  const std::uint64_t start = t.clock.NowMs();
  std::vector<std::uint8_t> block(512, 0);
  EXPECT_EQ(ReadChipBytes(t.link, block.data(), kCodeBase, 512), LinkStatus::kSynchronization);
  // Measured on the virtual clock from just before the read. It is a lower bound, because the link
  // must not give up early but may spend some time on top of the deadline.
  EXPECT_GE(t.clock.NowMs() - start, kLinkDeadlineMs);
}

// The setter is a plain function pointer, so the lambdas in the table must not capture anything.
// Each one changes a single field of an otherwise faultless plan.
struct SimFault {
  const char* name;
  void (*set)(sim::FaultPlan&);
  LinkStatus expected;
};

class SimFaults : public ::testing::TestWithParam<SimFault> {};

// The fault hits the block command itself, packet 0 after the plan is set.
TEST_P(SimFaults, EndTheBlockReadWithTheirStatus) {
  SimLink t;
  t.Programmer().InsertChip(sim::MakeChipByName(t.db, "OM8363H/N3/4"));
  ASSERT_TRUE(t.Open());
  // Done before the plan is set, so the packets of the preparation neither hit the fault nor shift
  // its numbering.
  ASSERT_EQ(PrepareUocTarget(t.link), LinkStatus::kOk);
  sim::FaultPlan plan;
  GetParam().set(plan);
  t.Programmer().SetFaults(plan);
  std::vector<std::uint8_t> block(512, 0);
  // The read takes two exchanges, the request as packet 0 and the download as packet 1, and a
  // fault in either must surface as the status of the whole call.
  EXPECT_EQ(ReadChipBytes(t.link, block.data(), kCodeBase, 512), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SimFaults,
    ::testing::Values(
        SimFault{"WrongAck", [](sim::FaultPlan& p) { p.wrongAckAtCommand = 0; },
                 LinkStatus::kSynchronization},
        SimFault{"Overrun", [](sim::FaultPlan& p) { p.overrunAtCommand = 0; }, LinkStatus::kSynchronization},
        SimFault{"ShortRead", [](sim::FaultPlan& p) { p.shortReadAtCommand = 0; },
                 LinkStatus::kCommunication},
        SimFault{"ShortWrite", [](sim::FaultPlan& p) { p.shortWriteAtCommand = 0; },
                 LinkStatus::kCommunication},
        SimFault{"Unplug", [](sim::FaultPlan& p) { p.unplugAtCommand = 0; }, LinkStatus::kConnectionLost},
        // The download of the data is packet 1.
        SimFault{"UnplugDuringDownload", [](sim::FaultPlan& p) { p.unplugAtCommand = 1; },
                 LinkStatus::kConnectionLost}),
    [](const auto& info) { return std::string(info.param.name); });

// Noise from the device: whatever it sends, no routine reports success and
// none reads or writes outside its buffers (run under the sanitizers).
class RandomReplies : public ::testing::TestWithParam<std::uint64_t> {};

// The noise starts only after opening, so the link is up and has a real version and buffer size
// when the scan begins. It is enough for one of the scan's steps to fail, as the first failure
// ends it.
TEST_P(RandomReplies, SignatureScanFails) {
  SimLink t;
  t.Programmer().InsertChip(sim::MakeChipByName(t.db, "TDA11106H1/N1/3"));
  ASSERT_TRUE(t.Open());
  sim::FaultPlan plan;
  plan.randomReplies = true;
  // The seed is the test parameter, so a failing run can be repeated by its number.
  plan.seed = GetParam();
  t.Programmer().SetFaults(plan);
  ChipSignature signature;
  EXPECT_NE(ReadAllGroups(t.link, {2, 1, 5}, signature), LinkStatus::kOk);
}

TEST_P(RandomReplies, BlockReadFails) {
  SimLink t;
  t.Programmer().InsertChip(sim::MakeChipByName(t.db, "OM8363H/N3/4"));
  ASSERT_TRUE(t.Open());
  sim::FaultPlan plan;
  plan.randomReplies = true;
  plan.seed = GetParam();
  t.Programmer().SetFaults(plan);
  std::vector<std::uint8_t> block(512, 0);
  EXPECT_NE(ReadChipBytes(t.link, block.data(), kCodeBase, 512), LinkStatus::kOk);
  // The second transfer runs on the same link right after the failed read, so it also covers
  // starting from a broken exchange. The buffer is exactly the 1024 bytes asked for, so a write
  // past the end would leave the vector.
  std::vector<std::uint8_t> spm(1024, 0);
  EXPECT_NE(SpmTransfer(t.link, SpmOperation::kReadBytes, spm.data(), 12, 0, 1024), LinkStatus::kOk);
}

// Range leaves out its end, so the seeds are 1 to 40, and each runs both tests.
INSTANTIATE_TEST_SUITE_P(Seeds, RandomReplies, ::testing::Range<std::uint64_t>(1, 41));

}  // namespace
}  // namespace korvane
