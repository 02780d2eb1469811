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

Reply AckOnly(std::uint8_t ack) { return Reply::Bytes({ack}); }

// The acknowledge is written over byte 1 of the caller's packet: 5 becomes 0xB1, which is 0x91 +
// 0x20. A packet must therefore be filled in again before it is sent a second time.
TEST(LinkCommand, PurgesSendsThePacketAndKeepsTheAcknowledge) {
  ScriptedLink t;
  CommandPacket packet{0x91, 5, 0, 0, 0, 0, 0};
  ASSERT_EQ(LinkCommand(t.link, packet), LinkStatus::kOk);
  EXPECT_EQ(t.port.purges, 1);
  ASSERT_EQ(t.port.commands.size(), 1u);
  EXPECT_EQ(t.port.commands[0].packet, (CommandPacket{0x91, 5, 0, 0, 0, 0, 0}));
  EXPECT_EQ(packet[1], 0xB1);
}

// Stale bytes of a failed exchange must not be taken for the next acknowledge.
TEST(LinkCommand, PurgeDiscardsBytesLeftFromAnEarlierExchange) {
  ScriptedLink t;
  // The zero is read as the acknowledge and fails the exchange, which leaves 0xB1 behind in the
  // queue.
  t.port.respond = [](const SeenCommand&) { return Reply::Bytes({0x00, 0xB1}); };
  CommandPacket first{0x91, 5, 0, 0, 0, 0, 0};
  EXPECT_EQ(LinkCommand(t.link, first), LinkStatus::kSynchronization);
  t.port.respond = [&](const SeenCommand& c) { return t.port.Normal(c); };
  CommandPacket second{0x91, 5, 0, 0, 0, 0, 0};
  EXPECT_EQ(LinkCommand(t.link, second), LinkStatus::kOk);
}

// The function pointer lets one table drive three kinds of exchange through the same check.
struct AckCase {
  const char* name;
  std::uint8_t ack;
  LinkStatus (*exchange)(ProgrammerLink&);
  LinkStatus expected;
};

LinkStatus ControlState(ProgrammerLink& link) { return SetControlState(link, 4); }
// The packet is built anew on each call because LinkCommand changes it.
LinkStatus Command(ProgrammerLink& link) {
  CommandPacket p{0x93, 0, 0, 0, 0, 0, 0};
  return LinkCommand(link, p);
}
LinkStatus Upload(ProgrammerLink& link) {
  const std::array<std::uint8_t, 3> data{1, 2, 3};
  return LinkUploadBlock(link, data.data(), data.size());
}

class Acknowledges : public ::testing::TestWithParam<AckCase> {};

// The responder sends the case's byte whatever the command was, so the result depends only on
// which acknowledge that exchange expects.
TEST_P(Acknowledges, OnlyTheExpectedByteSucceeds) {
  const AckCase& c = GetParam();
  ScriptedLink t;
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

// The length travels low byte first: 300 is 0x012C, sent as 0x2C, 0x01. The port joins the chunks
// again, so the recorded data must equal the whole block, and four chunks of 64 plus one of 44
// make up the 300 bytes.
TEST(LinkUploadBlock, SendsLengthPacketThenTheData) {
  ScriptedLink t;
  std::vector<std::uint8_t> data(300);
  std::iota(data.begin(), data.end(), 0);
  ASSERT_EQ(LinkUploadBlock(t.link, data.data(), data.size()), LinkStatus::kOk);
  ASSERT_EQ(t.port.commands.size(), 1u);
  EXPECT_EQ(t.port.commands[0].packet, (CommandPacket{0x8E, 0x2C, 0x01, 0, 0, 0, 0}));
  EXPECT_EQ(t.port.commands[0].data, data);
  // The packet is one transfer of its own, the data goes in 64-byte chunks.
  EXPECT_EQ(t.port.writeSizes, (std::vector<std::uint32_t>{7, 64, 64, 64, 64, 44}));
}

// The limit is the size stored in the link, not the general maximum. One byte too many is refused
// before even the length packet goes out.
TEST(LinkUploadBlock, OversizedBlockSendsNothing) {
  ScriptedLink t;
  t.link.bufferSize = 1024;
  std::vector<std::uint8_t> data(1025);
  EXPECT_EQ(LinkUploadBlock(t.link, data.data(), data.size()), LinkStatus::kInvalidParameters);
  EXPECT_TRUE(t.port.writeSizes.empty());
}

// The reply is one run of five bytes, the four of data and then 0xAF. The block must receive just
// the first four.
TEST(LinkDownloadBlock, FetchesTheDataThenTheAcknowledge) {
  ScriptedLink t;
  t.port.pending = {9, 8, 7, 6};
  std::array<std::uint8_t, 4> got{};
  ASSERT_EQ(LinkDownloadBlock(t.link, got.data(), got.size()), LinkStatus::kOk);
  EXPECT_EQ(t.port.commands[0].packet, (CommandPacket{0x8F, 4, 0, 0, 0, 0, 0}));
  EXPECT_EQ(got, (std::array<std::uint8_t, 4>{9, 8, 7, 6}));
}

// 0xAE acknowledges an upload, while a download ends with 0xAF. The data has arrived in full by
// then, but the result is still a failure.
TEST(LinkDownloadBlock, WrongAcknowledgeAfterTheDataFails) {
  ScriptedLink t;
  t.port.respond = [](const SeenCommand&) { return Reply::Bytes({1, 2, 3, 4, 0xAE}); };
  std::array<std::uint8_t, 4> got{};
  EXPECT_EQ(LinkDownloadBlock(t.link, got.data(), got.size()), LinkStatus::kSynchronization);
}

TEST(LinkDownloadBlock, ShortReplyTimesOutWithoutWritingPastTheBlock) {
  ScriptedLink t;
  // Two bytes of a four-byte block, then nothing.
  t.port.respond = [](const SeenCommand&) { return Reply::Bytes({1, 2}); };
  // The block is the middle four bytes, with a guard byte on either side. The two bytes that came
  // are stored, the other two stay zero, and both guards must be untouched.
  std::array<std::uint8_t, 6> guarded{};
  EXPECT_EQ(LinkDownloadBlock(t.link, guarded.data() + 1, 4), LinkStatus::kSynchronization);
  EXPECT_EQ(guarded, (std::array<std::uint8_t, 6>{0, 1, 2, 0, 0, 0}));
}

// Call numbers run over the whole test. The first exchange stops at purge 0 and writes nothing, so
// the download's packet is still write 0, while its own purge is number 1 and succeeds. A failed
// write must end the exchange before the queue is checked, hence no checks.
TEST(Framing, FirstFailingStepEndsTheExchange) {
  ScriptedLink t;
  t.port.failPurgeCall = 0;
  EXPECT_EQ(SetControlState(t.link, 1), LinkStatus::kConnectionLost);
  EXPECT_TRUE(t.port.writeSizes.empty());
  t.port.failWriteCall = 0;
  std::array<std::uint8_t, 4> got{};
  EXPECT_EQ(LinkDownloadBlock(t.link, got.data(), got.size()), LinkStatus::kConnectionLost);
  EXPECT_EQ(t.port.checks, 0);
}

}  // namespace
}  // namespace korvane
