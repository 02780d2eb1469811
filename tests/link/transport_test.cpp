// Raw transfers: bounds, one transfer per block, the one deadline of a transfer,
// receive pieces and their pauses, overruns, stalls and failing port calls.
#include <gtest/gtest.h>

#include <numeric>

#include "scripted_port.h"

namespace korvane {
namespace {

using test::Reply;
using test::ScriptedLink;

struct BoundCase {
  std::uint8_t version;
  std::uint16_t bufferSize;
  std::size_t length;
  bool withBuffer;
  LinkStatus expected;
};

class TransferBounds : public ::testing::TestWithParam<BoundCase> {};

// Version and size are written straight into the link, with no opening before. For a refused
// request both directions must return the same status as the check and leave the port alone, down
// to the queue query. Allowed requests go through the check only.
TEST_P(TransferBounds, SendAndReceiveRefuseBeforeTouchingThePort) {
  const BoundCase& c = GetParam();
  ScriptedLink t;
  t.link.version = c.version;
  t.link.bufferSize = c.bufferSize;
  // Larger than the longest request, 2401, so a refusal that fails to come does not overrun the
  // test's own memory.
  std::vector<std::uint8_t> buffer(4096, 0);
  std::uint8_t* data = c.withBuffer ? buffer.data() : nullptr;
  t.port.respond = [](const test::SeenCommand&) { return Reply::Silence(); };
  EXPECT_EQ(LinkCheckTransfer(t.link, data, c.length), c.expected);
  if (c.expected != LinkStatus::kOk) {
    EXPECT_EQ(LinkSend(t.link, data, c.length), c.expected);
    EXPECT_EQ(LinkReceive(t.link, data, c.length), c.expected);
    EXPECT_TRUE(t.port.writeSizes.empty());
    EXPECT_EQ(t.port.checks, 0);
  }
}

// Each limit is tried on both sides: 2400 passes and 2401 is refused, likewise 1024 and 1025.
INSTANTIATE_TEST_SUITE_P(Cases, TransferBounds,
                         ::testing::Values(BoundCase{1, 2400, 0, true, LinkStatus::kInvalidParameters},
                                           BoundCase{1, 2400, 1, false, LinkStatus::kInvalidParameters},
                                           BoundCase{1, 2400, 2400, true, LinkStatus::kOk},
                                           BoundCase{1, 2400, 2401, true, LinkStatus::kInvalidParameters},
                                           BoundCase{1, 1024, 1024, true, LinkStatus::kOk},
                                           BoundCase{1, 1024, 1025, true, LinkStatus::kInvalidParameters},
                                           // An old device is held to 512 bytes whatever size is stored.
                                           BoundCase{0, 2400, 512, true, LinkStatus::kOk},
                                           BoundCase{0, 2400, 513, true, LinkStatus::kInvalidParameters},
                                           // A stored size outside 512..2400 refuses even small transfers.
                                           BoundCase{1, 511, 7, true, LinkStatus::kInvalidParameters},
                                           BoundCase{1, 2401, 7, true, LinkStatus::kInvalidParameters}));

TEST(LinkSend, ABlockGoesOutAsOneTransferWithoutPauses) {
  for (const std::size_t length : {std::size_t{7}, std::size_t{150}, std::size_t{kMaxBufferSize}}) {
    ScriptedLink t;
    std::vector<std::uint8_t> data(length);
    std::iota(data.begin(), data.end(), 0);
    t.port.respond = [](const test::SeenCommand&) { return Reply::Silence(); };
    ASSERT_EQ(LinkSend(t.link, data.data(), data.size()), LinkStatus::kOk) << length;
    EXPECT_EQ(t.port.writeSizes, (std::vector<std::uint32_t>{static_cast<std::uint32_t>(length)}));
    EXPECT_EQ(t.port.bytesTaken, length);
    EXPECT_EQ(t.clock.NowMs(), 0u);
  }
}

TEST(LinkSend, ARaisedStopSendsNothing) {
  ScriptedLink t;
  StopFlag stop{true};
  t.link.SetStopFlag(&stop);
  std::vector<std::uint8_t> data(512, 0);
  EXPECT_EQ(LinkSend(t.link, data.data(), data.size()), LinkStatus::kSynchronization);
  EXPECT_TRUE(t.port.writeSizes.empty());
}

// The two statuses belong to calls made one after the other on the same link: the receive follows
// even when the send has failed.
struct PortFault {
  const char* name;
  void (*set)(test::ScriptedPort&);
  LinkStatus send;
  LinkStatus receive;
};

class PortFaults : public ::testing::TestWithParam<PortFault> {};

TEST_P(PortFaults, BecomeTheirStatus) {
  const PortFault& f = GetParam();
  ScriptedLink t;
  f.set(t.port);
  CommandPacket packet{0x91, 5, 0, 0, 0, 0, 0};
  EXPECT_EQ(LinkSend(t.link, packet.data(), packet.size()), f.send);
  std::uint8_t ack = 0;
  EXPECT_EQ(LinkReceive(t.link, &ack, 1), f.receive);
}

// Index 0 means the first call of its kind. After a failed or short write no complete command has
// arrived, so no answer comes and the receive runs into its deadline, which gives
// kSynchronization. The read and queue faults leave the send alone and show only in the receive.
INSTANTIATE_TEST_SUITE_P(
    Cases, PortFaults,
    ::testing::Values(PortFault{"WriteFails", [](test::ScriptedPort& p) { p.failWriteCall = 0; },
                                LinkStatus::kConnectionLost, LinkStatus::kSynchronization},
                      PortFault{"ShortWrite", [](test::ScriptedPort& p) { p.shortWriteCall = 0; },
                                LinkStatus::kCommunication, LinkStatus::kSynchronization},
                      PortFault{"ReadFails", [](test::ScriptedPort& p) { p.failReadCall = 0; },
                                LinkStatus::kOk, LinkStatus::kConnectionLost},
                      PortFault{"ShortRead", [](test::ScriptedPort& p) { p.shortReadCall = 0; },
                                LinkStatus::kOk, LinkStatus::kCommunication},
                      PortFault{"QueueCheckFails", [](test::ScriptedPort& p) { p.failCheck = true; },
                                LinkStatus::kOk, LinkStatus::kConnectionLost}),
    [](const auto& info) { return std::string(info.param.name); });

// Three pieces of 2, 1 and 3 bytes take three reads, each sized by what is queued. The pause
// follows the last piece as well, which makes three pauses and not two.
TEST(LinkReceive, AssemblesPiecesWithAPauseAfterEach) {
  ScriptedLink t;
  t.port.respond = [](const test::SeenCommand&) { return Reply{{{1, 2}, {3}, {4, 5, 6}}, false}; };
  const CommandPacket packet{0x90, 0, 0, 0, 0, 0, 0};
  ASSERT_EQ(LinkSend(t.link, packet.data(), packet.size()), LinkStatus::kOk);
  std::array<std::uint8_t, 6> got{};
  ASSERT_EQ(LinkReceive(t.link, got.data(), got.size()), LinkStatus::kOk);
  EXPECT_EQ(got, (std::array<std::uint8_t, 6>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(t.port.readSizes, (std::vector<std::uint32_t>{2, 1, 3}));
  EXPECT_EQ(t.clock.NowMs(), 3 * kReceivePieceDelayMs);
}

TEST(LinkReceive, NeverAsksForMoreThanTheBufferHoldsWhateverTheQueueClaims) {
  ScriptedLink t;
  t.port.overclaimQueue = true;
  t.port.respond = [](const test::SeenCommand&) { return Reply::Bytes(std::vector<std::uint8_t>(40, 0xEE)); };
  const CommandPacket packet{0x90, 0, 0, 0, 0, 0, 0};
  ASSERT_EQ(LinkSend(t.link, packet.data(), packet.size()), LinkStatus::kOk);
  // Two zero bytes on each side frame the four that may be written. The reply has 40 bytes and the
  // queue claims more than it holds, yet the single read must ask for 4.
  std::array<std::uint8_t, 8> guarded{};
  ASSERT_EQ(LinkReceive(t.link, guarded.data() + 2, 4), LinkStatus::kOk);
  EXPECT_EQ(t.port.readSizes, (std::vector<std::uint32_t>{4}));
  EXPECT_EQ(guarded, (std::array<std::uint8_t, 8>{0, 0, 0xEE, 0xEE, 0xEE, 0xEE, 0, 0}));
}

// The overrun flag outweighs the byte already waiting: that byte is not read, and one purge clears
// the queues.
TEST(LinkReceive, OverrunPurgesBothQueuesAndFails) {
  ScriptedLink t;
  t.port.respond = [](const test::SeenCommand&) { return Reply{{{0xB0}}, true}; };
  const CommandPacket packet{0x90, 0, 0, 0, 0, 0, 0};
  ASSERT_EQ(LinkSend(t.link, packet.data(), packet.size()), LinkStatus::kOk);
  std::uint8_t ack = 0;
  EXPECT_EQ(LinkReceive(t.link, &ack, 1), LinkStatus::kSynchronization);
  EXPECT_EQ(t.port.purges, 1);
  EXPECT_TRUE(t.port.readSizes.empty());
}

// The failed purge is the graver fault, and its status replaces kSynchronization.
TEST(LinkReceive, OverrunWithAFailingPurgeIsALostConnection) {
  ScriptedLink t;
  t.port.failPurgeCall = 0;
  t.port.respond = [](const test::SeenCommand&) { return Reply{{}, true}; };
  const CommandPacket packet{0x90, 0, 0, 0, 0, 0, 0};
  ASSERT_EQ(LinkSend(t.link, packet.data(), packet.size()), LinkStatus::kOk);
  std::uint8_t ack = 0;
  EXPECT_EQ(LinkReceive(t.link, &ack, 1), LinkStatus::kConnectionLost);
}

TEST(LinkReceive, SilentProgrammerFailsOnceTheSecondIsUp) {
  ScriptedLink t;
  // A start other than 0 shows that the deadline counts from the call and not from the clock's
  // zero.
  t.clock.Advance(5000);
  std::uint8_t ack = 0;
  EXPECT_EQ(LinkReceive(t.link, &ack, 1), LinkStatus::kSynchronization);
  // The empty queue was polled with pauses: virtual time ran out the
  // deadline, overshooting it by at most one slow poll.
  EXPECT_GT(t.clock.NowMs(), 5000u + kLinkDeadlineMs);
  EXPECT_LE(t.clock.NowMs(), 5000u + kLinkDeadlineMs + 5);
}

TEST(LinkReceive, AnswerIsNoticedSoonAfterItArrives) {
  // (answer delay, latest time the answer may be noticed) in ms: at once in
  // a normal exchange, within a slow poll during a long wait.
  for (const auto& [delay, noticedBy] : std::vector<std::pair<std::uint32_t, std::uint64_t>>{
           {0, 0}, {3, 4}, {19, 20}, {400, 405}, {999, 1000}}) {
    ScriptedLink t;
    t.port.answerDelayMs = delay;
    CommandPacket packet{0x91, 5, 0, 0, 0, 0, 0};
    ASSERT_EQ(LinkCommand(t.link, packet), LinkStatus::kOk) << delay;
    // The pause after the one-byte piece is part of the clock and is taken off first. An answer
    // delayed by 400 ms may then be noticed up to 405, while one delayed by 999 ms must be noticed
    // by 1000, just inside the deadline.
    EXPECT_GE(t.clock.NowMs() - kReceivePieceDelayMs, delay);
    EXPECT_LE(t.clock.NowMs() - kReceivePieceDelayMs, noticedBy) << delay;
  }
}

TEST(LinkReceive, DeadlineCountsFromTheStartNotFromEachPiece) {
  ScriptedLink t;
  // Each read takes 500 ms: the third piece would start after the deadline,
  // though no single piece took long.
  t.port.readLatencyMs = 500;
  t.port.respond = [](const test::SeenCommand&) { return Reply{{{1}, {2}, {3}}, false}; };
  const CommandPacket packet{0x90, 0, 0, 0, 0, 0, 0};
  ASSERT_EQ(LinkSend(t.link, packet.data(), packet.size()), LinkStatus::kOk);
  std::array<std::uint8_t, 3> got{};
  EXPECT_EQ(LinkReceive(t.link, got.data(), got.size()), LinkStatus::kSynchronization);
  // The two reads end at about 500 and 1000 ms, with a pause after each, so the time is up before
  // the third. A deadline renewed with each piece would let it pass.
  EXPECT_EQ(t.port.readSizes.size(), 2u);
}

TEST(LinkReceive, RaisedStopEndsTheWaitAtOnce) {
  ScriptedLink t;
  StopFlag stop{true};
  t.link.SetStopFlag(&stop);
  std::uint8_t ack = 0;
  EXPECT_EQ(LinkReceive(t.link, &ack, 1), LinkStatus::kSynchronization);
  // A stop gives the same status as a timeout; only the clock, below 10 ms instead of 1000, tells
  // them apart.
  EXPECT_LT(t.clock.NowMs(), 10u);
}

}  // namespace
}  // namespace korvane
