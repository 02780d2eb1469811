// Command exchanges: what goes on the wire, the purge before it, and the
// acknowledge that ends it.
#include <gtest/gtest.h>

#include <numeric>

#include "scripted_port.h"

namespace korvane {
namespace {

using test::Reply;
using test::ScriptedLink;
using test::SeenCommand;

// A reply of a single piece holding a single byte, with no data in front of the acknowledge.
Reply AckOnly(std::uint8_t ack) { return Reply::Bytes({ack}); }

TEST(LinkCommand, PurgesSendsThePacketAndKeepsTheAcknowledge) {
  ScriptedLink t;
  CommandPacket packet{0x91, 5, 0, 0, 0, 0, 0};
  ASSERT_EQ(LinkCommand(t.link, packet), LinkStatus::kOk);
  EXPECT_EQ(t.port.purges, 1);
  ASSERT_EQ(t.port.commands.size(), 1u);
  // Compared with a fresh literal, because the exchange has written into the local packet by now.
  EXPECT_EQ(t.port.commands[0].packet, (CommandPacket{0x91, 5, 0, 0, 0, 0, 0}));
  // The acknowledge comes back in packet[1], over the parameter 5 that was sent. A caller that
  // wants to send the same packet again has to fill it in anew.
  EXPECT_EQ(packet[1], 0xB1);
}

// Stale bytes of a failed exchange must not be taken for the next acknowledge.
TEST(LinkCommand, PurgeDiscardsBytesLeftFromAnEarlierExchange) {
  ScriptedLink t;
  t.port.respond = [](const SeenCommand&) { return Reply::Bytes({0x00, 0xB1}); };
  CommandPacket first{0x91, 5, 0, 0, 0, 0, 0};
  EXPECT_EQ(LinkCommand(t.link, first), LinkStatus::kSynchronization);
  t.port.respond = [&](const SeenCommand& c) { return t.port.Normal(c); };
  CommandPacket second{0x91, 5, 0, 0, 0, 0, 0};
  EXPECT_EQ(LinkCommand(t.link, second), LinkStatus::kOk);
}

// One exchange run against a programmer that answers with one fixed byte. The exchange is a plain
// function pointer, so it can be any of the small functions below, which fix the arguments.
struct AckCase {
  const char* name;
  std::uint8_t ack;
  LinkStatus (*exchange)(ProgrammerLink&);
  LinkStatus expected;
};

LinkStatus ControlState(ProgrammerLink& link) { return SetControlState(link, 4); }
// Kept apart from ControlState because the purge cases further down expect a different result for
// this state.
LinkStatus ProgrammingState(ProgrammerLink& link) { return SetControlState(link, kControlWriting); }
LinkStatus Command(ProgrammerLink& link) {
  CommandPacket p{0x93, 0, 0, 0, 0, 0, 0};
  return LinkCommand(link, p);
}
LinkStatus Upload(ProgrammerLink& link) {
  const std::array<std::uint8_t, 3> data{1, 2, 3};
  return LinkUploadBlock(link, data.data(), data.size());
}

class Acknowledges : public ::testing::TestWithParam<AckCase> {};

TEST_P(Acknowledges, OnlyTheExpectedByteSucceeds) {
  const AckCase& c = GetParam();
  ScriptedLink t;
  // The responder ignores the command and sends the byte under test. An upload is also answered
  // once, because the port treats its packet and data as one command.
  t.port.respond = [&](const SeenCommand&) { return AckOnly(c.ack); };
  EXPECT_EQ(c.exchange(t.link), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Acknowledges,
                         ::testing::Values(AckCase{"ControlStateZero", 0x00, ControlState, LinkStatus::kOk},
                                           // 0x80 is the one command whose acknowledge is not code + 0x20.
                                           AckCase{"ControlStateA0", 0xA0, ControlState,
                                                   LinkStatus::kSynchronization},
                                           AckCase{"CommandB3", 0xB3, Command, LinkStatus::kOk},
                                           AckCase{"CommandB4", 0xB4, Command, LinkStatus::kSynchronization},
                                           AckCase{"UploadAE", 0xAE, Upload, LinkStatus::kOk},
                                           AckCase{"UploadAF", 0xAF, Upload, LinkStatus::kSynchronization}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LinkUploadBlock, SendsLengthPacketThenTheData) {
  ScriptedLink t;
  std::vector<std::uint8_t> data(300);
  // The values wrap after 255, so data[256] is 0 again. Blocks swapped or cut at a byte-sized
  // length would still show in the comparison of all 300.
  std::iota(data.begin(), data.end(), 0);
  ASSERT_EQ(LinkUploadBlock(t.link, data.data(), data.size()), LinkStatus::kOk);
  ASSERT_EQ(t.port.commands.size(), 1u);
  // The length goes low byte first: 300 is 0x012C, sent as 2C 01.
  EXPECT_EQ(t.port.commands[0].packet, (CommandPacket{0x8E, 0x2C, 0x01, 0, 0, 0, 0}));
  EXPECT_EQ(t.port.commands[0].data, data);
  // The packet is one transfer of its own, the data one more, whole.
  EXPECT_EQ(t.port.writeSizes, (std::vector<std::uint32_t>{7, 300}));
}

TEST(LinkUploadBlock, AShortWriteInTheMiddleOfTheBlockIsStatus3AndSendsNoMore) {
  ScriptedLink t;
  // With a port that vouches for its queue the link may skip purges, so the extra purge checked at
  // the end can be put down to the failed upload.
  t.port.vouchesForIdleQueue = true;
  t.port.shortWriteCall = 1;  // the block's transfer
  t.port.shortWriteBy = 212;
  std::vector<std::uint8_t> data(512, 0x33);
  EXPECT_EQ(LinkUploadBlock(t.link, data.data(), data.size()), LinkStatus::kCommunication);
  EXPECT_EQ(t.port.writeSizes, (std::vector<std::uint32_t>{7, 512}));
  // The packet's 7 bytes went out whole, and of the block 512 - 212 = 300 were taken.
  EXPECT_EQ(t.port.bytesTaken, 7U + 300U);
  // The device still waits for the rest of the block: the next exchange purges first.
  const int purges = t.port.purges;
  CommandPacket packet{0x91, 5, 0, 0, 0, 0, 0};
  // The result is dropped on purpose. The port still lacks 212 bytes of the block and takes these
  // 7 as part of it, so no acknowledge can be expected; only the purge count matters.
  static_cast<void>(LinkCommand(t.link, packet));
  EXPECT_EQ(t.port.purges, purges + 1);
}

// One byte over the link's buffer size is refused before the length packet is written, so the
// programmer is never left waiting for data that will not come.
TEST(LinkUploadBlock, OversizedBlockSendsNothing) {
  ScriptedLink t;
  t.link.bufferSize = 1024;
  std::vector<std::uint8_t> data(1025);
  EXPECT_EQ(LinkUploadBlock(t.link, data.data(), data.size()), LinkStatus::kInvalidParameters);
  EXPECT_TRUE(t.port.writeSizes.empty());
}

TEST(LinkDownloadBlock, FetchesTheDataThenTheAcknowledge) {
  ScriptedLink t;
  // The port answers 0x8F with these bytes and appends 0xAF, the acknowledge, behind them.
  t.port.pending = {9, 8, 7, 6};
  std::array<std::uint8_t, 4> got{};
  ASSERT_EQ(LinkDownloadBlock(t.link, got.data(), got.size()), LinkStatus::kOk);
  EXPECT_EQ(t.port.commands[0].packet, (CommandPacket{0x8F, 4, 0, 0, 0, 0, 0}));
  EXPECT_EQ(got, (std::array<std::uint8_t, 4>{9, 8, 7, 6}));
}

TEST(LinkDownloadBlock, AReplySlowerThanTheFirstWaitStillArrivesWhole) {
  ScriptedLink t;
  // Queue checks report nothing until 300 ms of virtual time have passed since the command, so the
  // link has to keep polling. No real time is spent.
  t.port.answerDelayMs = 300;
  t.port.pending.assign(512, 0x6C);
  std::vector<std::uint8_t> got(512);
  ASSERT_EQ(LinkDownloadBlock(t.link, got.data(), got.size()), LinkStatus::kOk);
  EXPECT_EQ(got, std::vector<std::uint8_t>(512, 0x6C));
}

TEST(LinkDownloadBlock, WrongAcknowledgeAfterTheDataFails) {
  ScriptedLink t;
  // The four data bytes are right, but 0xAE is the acknowledge of an upload; a download must end
  // with 0xAF.
  t.port.respond = [](const SeenCommand&) { return Reply::Bytes({1, 2, 3, 4, 0xAE}); };
  std::array<std::uint8_t, 4> got{};
  EXPECT_EQ(LinkDownloadBlock(t.link, got.data(), got.size()), LinkStatus::kSynchronization);
}

TEST(LinkDownloadBlock, ShortReplyTimesOutWithoutWritingPastTheBlock) {
  ScriptedLink t;
  // Two bytes of a four-byte block, then nothing.
  t.port.respond = [](const SeenCommand&) { return Reply::Bytes({1, 2}); };
  // One guard byte lies on each side of the four-byte block. The two bytes that arrive land at
  // indexes 1 and 2, and the rest, both guards included, must stay 0.
  std::array<std::uint8_t, 6> guarded{};
  EXPECT_EQ(LinkDownloadBlock(t.link, guarded.data() + 1, 4), LinkStatus::kSynchronization);
  EXPECT_EQ(guarded, (std::array<std::uint8_t, 6>{0, 1, 2, 0, 0, 0}));
}

// The purge before an exchange, on a port that can vouch for its empty
// receive queue: sent wherever either side may still owe the other a byte,
// skipped after an exchange that ended with its acknowledge.
struct PurgeCase {
  const char* name;
  bool vouches;
  void (*before)(ScriptedLink&);  // what ran before the exchange looked at
  LinkStatus (*exchange)(ProgrammerLink&);
  bool purged;
};

LinkStatus ReadInfo(ProgrammerLink& link) {
  CommandPacket p{0x91, 5, 0, 0, 0, 0, 0};
  return LinkCommand(link, p);
}
void Nothing(ScriptedLink&) {}
void CleanExchange(ScriptedLink& t) { ASSERT_EQ(Upload(t.link), LinkStatus::kOk); }
// 0x00 is a valid acknowledge only for 0x80, so the exchange with 0x91 fails. The normal responder
// is put back afterwards so that the next exchange is answered properly.
void WrongAcknowledge(ScriptedLink& t) {
  t.port.respond = [](const SeenCommand&) { return AckOnly(0x00); };
  ASSERT_EQ(ReadInfo(t.link), LinkStatus::kSynchronization);
  t.port.respond = [&t](const SeenCommand& c) { return t.port.Normal(c); };
}
// No piece is queued at all, so the exchange ends only when the link gives up waiting.
void Silence(ScriptedLink& t) {
  t.port.respond = [](const SeenCommand&) { return Reply::Silence(); };
  ASSERT_EQ(ReadInfo(t.link), LinkStatus::kSynchronization);
  t.port.respond = [&t](const SeenCommand& c) { return t.port.Normal(c); };
}
// Call 0 is the first write of the test, and the default shortfall of one byte leaves 6 of the
// packet's 7. The fault needs no reset, because call numbers do not repeat.
void ShortWrite(ScriptedLink& t) {
  t.port.shortWriteCall = 0;
  ASSERT_EQ(ReadInfo(t.link), LinkStatus::kCommunication);
}
// The exchange itself succeeds, so the link has no failure to remember. Only the port's own view
// of its queue can reveal the 0x42 left behind.
void ExtraByteAfterTheAcknowledge(ScriptedLink& t) {
  t.port.respond = [](const SeenCommand&) { return Reply::Bytes({0xB1, 0x42}); };
  ASSERT_EQ(ReadInfo(t.link), LinkStatus::kOk);
  t.port.respond = [&t](const SeenCommand& c) { return t.port.Normal(c); };
}
// Ends with a clean exchange, which alone would allow skipping the purge, and then closes. The
// handle is set again so that the next exchange has one to run on.
void Closed(ScriptedLink& t) {
  CleanExchange(t);
  CloseProgrammer(t.link);
  t.link.handle = 7;
}

// GoogleTest finds this by its name and prints the case's name with it, where it would otherwise
// dump the struct's raw bytes.
void PrintTo(const PurgeCase& c, std::ostream* out) { *out << c.name; }

class PurgeBeforeAnExchange : public ::testing::TestWithParam<PurgeCase> {};

TEST_P(PurgeBeforeAnExchange, OnlyWhereABytesMayBeOwed) {
  const PurgeCase& c = GetParam();
  ScriptedLink t;
  t.port.vouchesForIdleQueue = c.vouches;
  c.before(t);
  // A failed ASSERT inside a helper returns only from that helper, so the test has to check for it
  // and stop here.
  if (HasFatalFailure()) return;
  const int purges = t.port.purges;
  static_cast<void>(c.exchange(t.link));
  // Only the purges of the exchange under test count, since the preparation may have purged too.
  // Its status is ignored: after a short write, for example, the port still holds 6 stray bytes.
  EXPECT_EQ(t.port.purges - purges, c.purged ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PurgeBeforeAnExchange,
    ::testing::Values(PurgeCase{"FirstExchange", true, Nothing, ReadInfo, true},
                      PurgeCase{"AfterACleanExchange", true, CleanExchange, ReadInfo, false},
                      PurgeCase{"UploadAfterACleanExchange", true, CleanExchange, Upload, false},
                      PurgeCase{"AfterAWrongAcknowledge", true, WrongAcknowledge, ReadInfo, true},
                      PurgeCase{"AfterATimeout", true, Silence, ReadInfo, true},
                      PurgeCase{"AfterAShortWrite", true, ShortWrite, ReadInfo, true},
                      // The port sees the stray byte waiting in its own queue.
                      PurgeCase{"WithABytePendingInTheQueue", true, ExtraByteAfterTheAcknowledge, ReadInfo,
                                true},
                      PurgeCase{"AfterAClose", true, Closed, ReadInfo, true},
                      PurgeCase{"ControlStateAfterACleanExchange", true, CleanExchange, ControlState, false},
                      PurgeCase{"ProgrammingStateAlways", true, CleanExchange, ProgrammingState, true},
                      // A port that cannot tell (or is told to trust nothing) purges every time.
                      PurgeCase{"PortThatCannotTell", false, CleanExchange, ReadInfo, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PurgeBeforeAnExchange, AStopRequestPurges) {
  ScriptedLink t;
  t.port.vouchesForIdleQueue = true;
  CleanExchange(t);
  StopFlag stop{true};
  t.link.SetStopFlag(&stop);
  EXPECT_EQ(ReadInfo(t.link), LinkStatus::kSynchronization);
  // The link's first exchange purged once, and the stopped one adds the second.
  EXPECT_EQ(t.port.purges, 2);
  stop.store(false);
  // And the exchange it failed makes the next one purge too.
  EXPECT_EQ(ReadInfo(t.link), LinkStatus::kOk);
  EXPECT_EQ(t.port.purges, 3);
}

TEST(PurgeBeforeAnExchange, ProgrammingModeEntryAndEachRetryStartPurged) {
  ScriptedLink t;
  t.port.vouchesForIdleQueue = true;
  t.port.scriptStatus = {4, 0, 1};  // no chip answers: every attempt fails, cleanly
  // The purge count at the previous command. A higher count at the next command means that a purge
  // came between the two; starting at 0, it also demands one before the very first.
  int purgesSeen = 0;
  int attempts = 0;
  t.port.respond = [&](const SeenCommand& c) {
    // The entry begins with the master rate, each retry with its script.
    if (c.packet[0] == 0x8E) ++attempts;
    // The first upload is exempt because its attempt has already been checked at the master rate.
    // From the second upload on, each one opens a retry.
    if (c.packet[0] == 0x91 || (c.packet[0] == 0x8E && attempts > 1)) {
      EXPECT_GT(t.port.purges, purgesSeen) << "attempt " << attempts;
    }
    purgesSeen = t.port.purges;
    return t.port.Normal(c);
  };
  SpmPresets presets;
  presets.loginRepeats = 2;
  presets.loginDelay = 0;
  EXPECT_EQ(EnterUoc3PmWithRetry(t.link, presets), LinkStatus::kChipNotFound);
  // Two repeats come on top of the first attempt, so three scripts are uploaded.
  EXPECT_EQ(attempts, 3);
}

TEST(Framing, FirstFailingStepEndsTheExchange) {
  ScriptedLink t;
  t.port.failPurgeCall = 0;
  EXPECT_EQ(SetControlState(t.link, 1), LinkStatus::kConnectionLost);
  EXPECT_TRUE(t.port.writeSizes.empty());
  // The failed purge kept the first exchange from writing anything, so write number 0 is still to
  // come and is the download's packet. The purge before it is number 1 and succeeds.
  t.port.failWriteCall = 0;
  std::array<std::uint8_t, 4> got{};
  EXPECT_EQ(LinkDownloadBlock(t.link, got.data(), got.size()), LinkStatus::kConnectionLost);
  // Neither exchange got as far as waiting for an answer.
  EXPECT_EQ(t.port.checks, 0);
}

}  // namespace
}  // namespace korvane
