// Chip-memory commands: packets, the order of upload and command, bounds,
// and SPM transfers with their status check.
#include <gtest/gtest.h>

#include <numeric>

#include "scripted_port.h"

namespace korvane {
namespace {

using test::ScriptedLink;

// Address and count travel low byte first: 256 words appear as 00 01 in the chip command, and the
// download then asks for 512 bytes as 00 02.
TEST(ReadChipWords, FullBlockMovesTwoBytesAWord) {
  ScriptedLink t;
  t.port.downloadFill = 0x3C;
  std::vector<std::uint8_t> block(512, 0);
  ASSERT_EQ(ReadChipWords(t.link, block.data(), kCharBase + 0x100, 256), LinkStatus::kOk);
  ASSERT_EQ(t.port.CommandCodes(), (std::vector<std::uint8_t>{0x82, 0x8F}));
  EXPECT_EQ(t.port.commands[0].packet, (CommandPacket{0x82, 0x00, 0x01, 0x80, 0x00, 0x00, 0x01}));
  EXPECT_EQ(t.port.commands[1].packet, (CommandPacket{0x8F, 0x00, 0x02, 0, 0, 0, 0}));
  EXPECT_EQ(block, std::vector<std::uint8_t>(512, 0x3C));
}

// The run functions capture nothing, which is what lets a lambda stand in for a plain function
// pointer.
struct DirectCase {
  const char* name;
  LinkStatus (*run)(ProgrammerLink&, std::uint8_t*);
  std::vector<std::uint8_t> codes;
};

class DirectCommands : public ::testing::TestWithParam<DirectCase> {};

// Reads address the chip first and then download with 0x8F; writes upload with 0x8E first, so the
// data is in the device before the chip command needs it.
TEST_P(DirectCommands, OrderOfExchanges) {
  ScriptedLink t;
  std::vector<std::uint8_t> block(1024, 1);
  ASSERT_EQ(GetParam().run(t.link, block.data()), LinkStatus::kOk);
  EXPECT_EQ(t.port.CommandCodes(), GetParam().codes);
}

// The stored buffer size of 2400 would hold the 1024 bytes, so the refusal must come from version
// 0. An empty list of writes shows that nothing reached the port.
TEST_P(DirectCommands, OldDeviceRefusesABlockAbove512BytesBeforeSendingAnything) {
  ScriptedLink t;
  t.link.version = 0;
  t.link.bufferSize = 2400;
  std::vector<std::uint8_t> block(1024, 1);
  EXPECT_EQ(GetParam().run(t.link, block.data()), LinkStatus::kInvalidParameters);
  EXPECT_TRUE(t.port.writeSizes.empty());
}

// The word rows pass 512 and the byte rows 1024, so every row moves 1024 bytes. The refusal test
// depends on that: a row of 512 bytes or less would be no test of its limit.
INSTANTIATE_TEST_SUITE_P(
    Cases, DirectCommands,
    ::testing::Values(
        DirectCase{"ReadBytes",
                   [](ProgrammerLink& l, std::uint8_t* b) { return ReadChipBytes(l, b, kCodeBase, 1024); },
                   {0x81, 0x8F}},
        DirectCase{"ReadWords",
                   [](ProgrammerLink& l, std::uint8_t* b) { return ReadChipWords(l, b, kCharBase, 512); },
                   {0x82, 0x8F}},
        DirectCase{"WriteBytes",
                   [](ProgrammerLink& l, std::uint8_t* b) { return WriteChipBytes(l, b, kP26Base, 1024); },
                   {0x8E, 0x83}},
        DirectCase{"WriteWords",
                   [](ProgrammerLink& l, std::uint8_t* b) { return WriteChipWords(l, b, kCharBase, 512); },
                   {0x8E, 0x84}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WriteChipBytes, UploadsTheDataThenNamesAddressAndLength) {
  ScriptedLink t;
  std::vector<std::uint8_t> block(512);
  // The values wrap after 255, so the block holds 0 to 255 twice.
  std::iota(block.begin(), block.end(), 0);
  ASSERT_EQ(WriteChipBytes(t.link, block.data(), kCodeBase + 0x200, 512), LinkStatus::kOk);
  EXPECT_EQ(t.port.commands[0].data, block);
  EXPECT_EQ(t.port.commands[1].packet, (CommandPacket{0x83, 0x00, 0x02, 0x7C, 0x00, 0x00, 0x02}));
}

// 0x8000 words are 0x10000 bytes, which becomes 0 in sixteen bits and would slip past a bounds
// check made after the narrowing. Four bytes of buffer are enough, as nothing may be fetched.
TEST(ReadChipWords, WordCountWhoseByteLengthWrapsIsRefused) {
  ScriptedLink t;
  std::vector<std::uint8_t> block(4, 0);
  EXPECT_EQ(ReadChipWords(t.link, block.data(), kCharBase, 0x8000), LinkStatus::kInvalidParameters);
  EXPECT_TRUE(t.port.writeSizes.empty());
}

// One combination of device and request that must be turned down before any exchange.
struct SpmRefusal {
  const char* name;
  std::uint8_t version;
  std::uint16_t bufferSize;
  SpmOperation operation;
  std::uint16_t count;
};

class SpmRefusals : public ::testing::TestWithParam<SpmRefusal> {};

TEST_P(SpmRefusals, ReturnInvalidParametersWithoutAnyExchange) {
  const SpmRefusal& c = GetParam();
  ScriptedLink t;
  t.link.version = c.version;
  t.link.bufferSize = c.bufferSize;
  std::vector<std::uint8_t> buffer(4096, 0);
  EXPECT_EQ(SpmTransfer(t.link, c.operation, buffer.data(), 136, 0, c.count), LinkStatus::kInvalidParameters);
  EXPECT_TRUE(t.port.writeSizes.empty());
}

// The limits are in bytes, count times unit: 8 units of 128 make 1024, too much for 512, and 257
// units of 4 make 1028, just over 1024. The two rows on the stored size ask for a single unit, so
// the size itself is what gets refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpmRefusals,
    ::testing::Values(SpmRefusal{"CountZero", 1, 2400, SpmOperation::kWriteCode, 0},
                      // Only the low byte of a one-byte count is used: 256 is 0.
                      SpmRefusal{"CountLowByteZero", 1, 2400, SpmOperation::kWriteUoc3, 256},
                      SpmRefusal{"EightUnitsOnOldDevice", 0, 512, SpmOperation::kWriteCode, 8},
                      SpmRefusal{"ReadBeyondBuffer", 1, 1024, SpmOperation::kReadTop, 257},
                      SpmRefusal{"StoredSizeTooLarge", 1, 2401, SpmOperation::kReadTop, 1},
                      SpmRefusal{"StoredSizeTooSmall", 0, 500, SpmOperation::kReadTop, 1},
                      SpmRefusal{"UnknownOperation", 1, 2400, static_cast<SpmOperation>(10), 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The count goes out as two bytes, low first: 1024 is 00 04. The status query 0x94 stands between
// the command and the download, so data is fetched only after the transfer is known to have
// worked.
TEST(SpmTransfer, ReadSendsPacketChecksStatusAndFetchesCountTimesUnit) {
  ScriptedLink t;
  std::vector<std::uint8_t> expected(1024);
  std::iota(expected.begin(), expected.end(), 0);
  t.port.spmData[{0x1234, 12}] = expected;
  std::vector<std::uint8_t> buffer(1024, 0);
  ASSERT_EQ(SpmTransfer(t.link, SpmOperation::kReadBytes, buffer.data(), 12, 0x1234, 1024), LinkStatus::kOk);
  EXPECT_EQ(t.port.CommandCodes(), (std::vector<std::uint8_t>{0x96, 0x94, 0x8F}));
  EXPECT_EQ(t.port.commands[0].packet, (CommandPacket{0x96, 5, 0x34, 0x12, 12, 0x00, 0x04}));
  EXPECT_EQ(buffer, expected);
}

// Of the count 0x0308 just the 8 is used, both in the packet and for the upload: 8 units of 128
// bytes are the 1024 bytes seen. The last packet byte stays 0, unlike in a byte read, where it
// holds the high half.
TEST(SpmTransfer, WriteUploadsFirstAndSendsOnlyTheLowCountByte) {
  ScriptedLink t;
  std::vector<std::uint8_t> buffer(1024, 0xA5);
  ASSERT_EQ(SpmTransfer(t.link, SpmOperation::kWriteCode, buffer.data(), 136, 0x0040, 0x0308),
            LinkStatus::kOk);
  EXPECT_EQ(t.port.CommandCodes(), (std::vector<std::uint8_t>{0x8E, 0x96, 0x94}));
  EXPECT_EQ(t.port.commands[0].data, buffer);
  EXPECT_EQ(t.port.commands[1].packet, (CommandPacket{0x96, 7, 0x40, 0x00, 136, 8, 0}));
}

// The fill of 0x11 shows that a failed read leaves the caller's buffer as it was.
TEST(SpmTransfer, ErrorByteIsABusFailureAndNothingIsFetched) {
  ScriptedLink t;
  t.port.scriptStatus = {4, 0, 1};
  std::vector<std::uint8_t> buffer(16, 0x11);
  EXPECT_EQ(SpmTransfer(t.link, SpmOperation::kReadUoc3, buffer.data(), 211, 0x13F, 1),
            LinkStatus::kBusFailure);
  EXPECT_EQ(t.port.CountOf(0x8F), 0u);
  EXPECT_EQ(buffer, std::vector<std::uint8_t>(16, 0x11));
}

TEST(SpmTransfer, UnitSizesOfEveryOperation) {
  const std::vector<std::pair<SpmOperation, std::uint32_t>> units{
      {SpmOperation::kReadUoc3, 16},      {SpmOperation::kWriteUoc3, 256}, {SpmOperation::kReadTop, 4},
      {SpmOperation::kWriteFighter, 128}, {SpmOperation::kReadBytes, 1},   {SpmOperation::kReadWords, 2},
      {SpmOperation::kWriteCode, 128},    {SpmOperation::kWriteChar, 128}, {SpmOperation::kWriteP26, 64}};
  for (const auto& [operation, bytes] : units) {
    EXPECT_EQ(SpmUnitBytes(operation), bytes) << static_cast<int>(operation);
    // The expected direction comes from the operation's number: 2, 4 and 7 upward are writes, the
    // others reads. The same number goes into the packet, kReadBytes as 5 and kWriteCode as 7, so
    // renumbering the enum would change what the device is asked to do.
    const bool write = static_cast<int>(operation) == 2 || static_cast<int>(operation) == 4 ||
                       static_cast<int>(operation) >= 7;
    EXPECT_EQ(SpmIsWrite(operation), write) << static_cast<int>(operation);
  }
}

// A rate outside the range is no error: the call returns kOk and sends nothing, so a preset of 0
// leaves the device's rate alone. The rows 0, 1, 63 and 64 sit on both sides of the two limits.
TEST(ApplyMasterRate, SendsOnlyRatesFrom1To63) {
  for (const auto& [rate, sent] : std::vector<std::pair<std::uint8_t, bool>>{
           {0, false}, {1, true}, {34, true}, {63, true}, {64, false}, {255, false}}) {
    ScriptedLink t;
    EXPECT_EQ(ApplyMasterRate(t.link, rate), LinkStatus::kOk);
    if (sent) {
      ASSERT_EQ(t.port.commands.size(), 1u) << int{rate};
      EXPECT_EQ(t.port.commands[0].packet, (CommandPacket{0x91, rate, 0, 0, 0, 0, 0}));
    } else {
      EXPECT_TRUE(t.port.writeSizes.empty()) << int{rate};
    }
  }
}

TEST(PrepareUocTarget, SetsStates0Then4AndStopsAtTheFirstFailure) {
  ScriptedLink t;
  ASSERT_EQ(PrepareUocTarget(t.link), LinkStatus::kOk);
  ASSERT_EQ(t.port.commands.size(), 2u);
  EXPECT_EQ(t.port.commands[0].packet[1], 0);
  EXPECT_EQ(t.port.commands[1].packet[1], 4);

  // Here the first state is refused, and the single command recorded shows that state 4 is not
  // sent after it.
  ScriptedLink failing;
  failing.port.respond = [](const test::SeenCommand&) { return test::Reply::Bytes({0xA0}); };
  EXPECT_EQ(PrepareUocTarget(failing.link), LinkStatus::kSynchronization);
  EXPECT_EQ(failing.port.commands.size(), 1u);
}

}  // namespace
}  // namespace korvane
