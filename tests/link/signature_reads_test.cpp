// Signature reads: where the words come from, which UOC-Top group is taken,
// and that an absent chip leaves its group alone.
#include <gtest/gtest.h>

#include "scripted_port.h"

namespace korvane {
namespace {

using test::ScriptedLink;

constexpr std::uint16_t kUntouched = 0xAAAA;

// Zeros would not do as a start: the Painter case delivers a 0x0000 word, and only a non-zero
// filler shows that it was really written.
ChipSignature Untouched() {
  ChipSignature s;
  s.words.fill(kUntouched);
  return s;
}

// Two 32-bit values, little-endian.
std::vector<std::uint8_t> Pair(std::uint32_t first, std::uint32_t second) {
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t v : {first, second}) {
    // The lowest byte goes first: Pair(0x0D07, 0x7400) gives 07 0D 00 00 00 74 00 00.
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  return bytes;
}

// Scripted contents of one chip. The a and c values sit at the same address, 0x09FE, and b and d
// at 0x0BFE; only the selector differs, so a case can answer alike or differently through the two.
struct TopCase {
  const char* name;
  std::uint32_t a0, a1, b0, b1;  // selector 12
  std::uint32_t c0, c1, d0, d1;  // selector 20
  std::uint32_t e0, e1;          // 0x4FFE, selector 12
  bool painterFilled;
  bool fighterFilled;
  // Tells whether the read at 0x4FFE is expected at all: the Painter case is settled by the first
  // four pairs, the other three need the e values.
  bool eRead;
};

class TopSignatures : public ::testing::TestWithParam<TopCase> {};

// Runs one read and compares both Top groups word by word. The painter group takes the low halves
// of c and d. The fighter group takes e1 before e0, so FighterByE with e0 0x0F7900FF and e1
// 0x04200420 must give 0x0420, 0x0420, 0x0F79, 0x00FF.
TEST_P(TopSignatures, ValidGroupsAreFilled) {
  const TopCase& c = GetParam();
  ScriptedLink t;
  t.port.scriptStatus = {0, 2, 0};
  t.port.spmData[{0x09FE, 12}] = Pair(c.a0, c.a1);
  t.port.spmData[{0x0BFE, 12}] = Pair(c.b0, c.b1);
  t.port.spmData[{0x09FE, 20}] = Pair(c.c0, c.c1);
  t.port.spmData[{0x0BFE, 20}] = Pair(c.d0, c.d1);
  t.port.spmData[{0x4FFE, 12}] = Pair(c.e0, c.e1);
  ChipSignature s = Untouched();
  ASSERT_EQ(ReadTopSignature(t.link, {0, 0, 0}, s), LinkStatus::kOk);

  const auto low = [](std::uint32_t v) { return static_cast<std::uint16_t>(v & 0xFFFF); };
  const auto high = [](std::uint32_t v) { return static_cast<std::uint16_t>(v >> 16); };
  const std::array<std::uint16_t, 4> painter =
      c.painterFilled ? std::array<std::uint16_t, 4>{low(c.c0), low(c.c1), low(c.d0), low(c.d1)}
                      : std::array<std::uint16_t, 4>{kUntouched, kUntouched, kUntouched, kUntouched};
  const std::array<std::uint16_t, 4> fighter =
      c.fighterFilled ? std::array<std::uint16_t, 4>{low(c.e1), high(c.e1), high(c.e0), low(c.e0)}
                      : std::array<std::uint16_t, 4>{kUntouched, kUntouched, kUntouched, kUntouched};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(s.words[ChipSignature::kTopPainterGroup + i], painter[i]) << i;
    EXPECT_EQ(s.words[ChipSignature::kTopFighterGroup + i], fighter[i]) << i;
  }
  for (std::size_t i = 0; i < ChipSignature::kTopPainterGroup; ++i) EXPECT_EQ(s.words[i], kUntouched);

  const bool eRead =
      std::any_of(t.port.commands.begin(), t.port.commands.end(), [](const test::SeenCommand& x) {
        return x.packet[0] == 0x96 && x.packet[2] == 0xFE && x.packet[3] == 0x4F;
      });
  EXPECT_EQ(eRead, c.eRead);
  // Programming mode is left with the exit script and the idle state.
  EXPECT_EQ(t.port.stored.size(), 11u);
  EXPECT_EQ(t.port.commands.back().packet, (CommandPacket{0x80, 1, 0, 0, 0, 0, 0}));
}

// In Painter a0 0x11 and c0 0x0D07 disagree. In FighterByHalves c and d repeat a and b, but
// 0x00FF0F79 splits into 0x00FF and 0x0F79. In the last two cases the first four pairs have equal
// halves throughout, so only e can tell: 0x0F7900FF has unequal halves, 0x00050005 equal ones.
INSTANTIATE_TEST_SUITE_P(
    Cases, TopSignatures,
    ::testing::Values(
        // Code and char selectors answer differently: a Top Painter.
        TopCase{"Painter", 0x11, 0x22, 0x33, 0x44, 0x0D07, 0x7400, 0x4B04, 0x0000, 0, 0, true, false, false},
        // Same answers, halves of a double word differ: a Top Fighter.
        TopCase{"FighterByHalves", 0x00FF0F79, 1, 2, 3, 0x00FF0F79, 1, 2, 3, 0x0F790F79, 0x04200420, false,
                true, true},
        // Nothing proven by A..D, E's words differ: a Top Fighter too.
        TopCase{"FighterByE", 0x00010001, 0x00020002, 0x00030003, 0x00040004, 0x00010001, 0x00020002,
                0x00030003, 0x00040004, 0x0F7900FF, 0x04200420, false, true, true},
        // Nothing proven at all: both groups are filled for identification to decide.
        TopCase{"Undecided", 0x00010001, 0x00020002, 0x00030003, 0x00040004, 0x00010001, 0x00020002,
                0x00030003, 0x00040004, 0x00050005, 0x00060006, true, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct AbsentCase {
  const char* name;
  ScriptStatus entry;  // answer to the entry script
  bool failFirstRead;  // the entry works, the first read reports a bus error
};

class AbsentTopChip : public ::testing::TestWithParam<AbsentCase> {};

// A missing chip is no link failure: both reads return kOk, and the caller learns of it only from
// words that did not change.
TEST_P(AbsentTopChip, ReadSucceedsAndLeavesEveryGroupAlone) {
  const AbsentCase& c = GetParam();
  ScriptedLink t;
  t.port.scriptStatus = c.entry;
  int queries = 0;
  t.port.respond = [&](const test::SeenCommand& command) {
    // The first 0x94 query belongs to the entry, the second to the first read, so the bus error
    // starts there. The status is changed before Normal is called, so this same query can already
    // carry it. Nothing here sets it back, and ReadUoc3Signature below meets the error from its
    // first query on.
    if (command.packet[0] == 0x94 && c.failFirstRead && ++queries == 2) t.port.scriptStatus = {5, 0, 1};
    return t.port.Normal(command);
  };
  ChipSignature s = Untouched();
  EXPECT_EQ(ReadTopSignature(t.link, {2, 1, 0}, s), LinkStatus::kOk);
  EXPECT_EQ(s.words, Untouched().words);
  ChipSignature u = Untouched();
  EXPECT_EQ(ReadUoc3Signature(t.link, {2, 1, 0}, u), LinkStatus::kOk);
  EXPECT_EQ(u.words, Untouched().words);
}

INSTANTIATE_TEST_SUITE_P(Cases, AbsentTopChip,
                         ::testing::Values(AbsentCase{"EmptySocket", {4, 0, 1}, false},
                                           AbsentCase{"NotConfirmed", {6, 0, 1}, false},
                                           AbsentCase{"BusErrorOnRead", {0, 2, 0}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// In contrast to an absent chip, a programmer that does not answer at all is an error of the link
// and is passed on.
TEST(ReadTopSignature, LinkFailureIsReturned) {
  ScriptedLink t;
  t.port.respond = [](const test::SeenCommand&) { return test::Reply::Silence(); };
  ChipSignature s = Untouched();
  EXPECT_EQ(ReadTopSignature(t.link, {0, 0, 0}, s), LinkStatus::kSynchronization);
  EXPECT_EQ(s.words, Untouched().words);
}

TEST(ReadUoc3Signature, TakesTheLastTwoWordsOfEachPieceHighByteFirst) {
  ScriptedLink t;
  // Different filler in the two pieces makes a wrong offset or a swapped piece visible. Only bytes
  // 12 to 15 count: 12 34 becomes 0x1234, the reverse of the byte order that Pair uses.
  std::vector<std::uint8_t> p(16, 0xEE);
  std::vector<std::uint8_t> q(16, 0xDD);
  p[12] = 0x12;
  p[13] = 0x34;
  p[14] = 0x56;
  p[15] = 0x78;
  q[12] = 0x9A;
  q[13] = 0xBC;
  q[14] = 0xDE;
  q[15] = 0xF0;
  t.port.spmData[{0x013F, 211}] = p;
  t.port.spmData[{0x017F, 211}] = q;
  ChipSignature s = Untouched();
  ASSERT_EQ(ReadUoc3Signature(t.link, {0, 0, 0}, s), LinkStatus::kOk);
  EXPECT_EQ(s.words[8], 0x1234);
  EXPECT_EQ(s.words[9], 0x5678);
  EXPECT_EQ(s.words[10], 0x9ABC);
  EXPECT_EQ(s.words[11], 0xDEF0);
  EXPECT_EQ(s.words[12], kUntouched);
  EXPECT_EQ(t.port.commands.back().packet, (CommandPacket{0x80, 1, 0, 0, 0, 0, 0}));
}

TEST(ReadUocSignature, ReadsTwoWordsAtEachAddress) {
  ScriptedLink t;
  // Both bytes of a word are alike, so this test fixes the addresses and the group but not the
  // byte order.
  t.port.downloadFill = 0x07;
  ChipSignature s = Untouched();
  ASSERT_EQ(ReadUocSignature(t.link, s), LinkStatus::kOk);
  // Commands 0 and 2 are the two block reads, with a word count of 2 in byte 5; the leader read
  // below has 4 there.
  EXPECT_EQ(t.port.commands[0].packet, (CommandPacket{0x82, 0xFE, 0x09, 0x80, 0x00, 2, 0}));
  EXPECT_EQ(t.port.commands[2].packet, (CommandPacket{0x82, 0xFE, 0x0B, 0x80, 0x00, 2, 0}));
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(s.words[i], 0x0707);
  EXPECT_EQ(s.words[4], kUntouched);
}

TEST(ReadLeaderSignature, ReadsFourWordsIntoItsGroup) {
  ScriptedLink t;
  ChipSignature s = Untouched();
  ASSERT_EQ(ReadLeaderSignature(t.link, s), LinkStatus::kOk);
  EXPECT_EQ(t.port.commands[0].packet, (CommandPacket{0x82, 0xF8, 0x7F, 0x80, 0x00, 4, 0}));
  for (std::size_t i = 4; i < 8; ++i) EXPECT_EQ(s.words[i], 0x5A5A);
  EXPECT_EQ(s.words[3], kUntouched);
}

}  // namespace
}  // namespace korvane
