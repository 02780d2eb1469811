// Intel HEX writing: the exact text of the records, in memory and in a file,
// and the round trip through the reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "image/image.h"
#include "test_support.h"

namespace korvane {
namespace {

// The record rules written out plainly with the format strings of the record
// table, to hold the table-driven writer to.
std::string Reference(bool extended, std::uint32_t address, const std::vector<std::uint8_t>& data) {
  std::string out;
  char field[32];
  bool haveUpper = false;
  std::uint32_t lastUpper = 0;
  std::size_t left = data.size();
  std::size_t at = 0;
  // The body runs before the test, so an empty request still yields one data record with count 0.
  do {
    // An address record is due before the first data record and again when the upper 16 bits
    // change. The test happens between records, so a record that begins below a 64 KiB border is
    // not split here.
    if (extended && (!haveUpper || (address >> 16) != lastUpper)) {
      lastUpper = address >> 16;
      haveUpper = true;
      // The checksum is the two's complement of the byte sum. For upper part 4 the sum is 2 + 4 +
      // 4 = 0x0A, giving 0xF6. The outer remainder turns 0x100 into 0 when the sum is a multiple
      // of 256.
      std::snprintf(field, sizeof field, ":02000004%.4X%.2X\n", lastUpper,
                    (0x100 - ((2 + 4 + (lastUpper >> 8) + (lastUpper & 0xFF)) % 256)) % 256);
      out += field;
    }
    const std::size_t count = left < 32 ? left : 32;
    // Count and both address bytes belong to the sum; the type is 0 and adds nothing.
    unsigned sum = static_cast<unsigned>(count) + ((address >> 8) & 0xFF) + (address & 0xFF);
    // Just the low 16 bits fit the field, so without extended records 0x12345 is written as 2345.
    std::snprintf(field, sizeof field, ":%.2X%.4X00", static_cast<unsigned>(count), address & 0xFFFF);
    out += field;
    for (std::size_t i = 0; i < count; ++i) {
      std::snprintf(field, sizeof field, "%.2X", static_cast<unsigned>(data[at + i]));
      out += field;
      sum += data[at + i];
      ++address;
    }
    // For bytes AB CD at 0xBEEF the sum is 0x327; its low byte 0x27 gives the checksum D9.
    std::snprintf(field, sizeof field, "%.2X\n", (0x100 - (sum % 256)) % 256);
    out += field;
    at += count;
    left -= count;
  } while (left > 0);
  return out;
}

struct AreaCase {
  const char* name;
  bool extended;
  std::uint32_t address;
  std::size_t count;
};

// 33 bytes leave a record of one byte after a full one. The area from 0xFFC0 puts its third record
// at 0x10000, so a second address record is due there. The large area ends with 7 bytes at
// 0x60000, again behind a new address record.
const AreaCase kAreas[] = {
    {"ExtendedAt40000", true, 0x40000, 64},
    {"PlainThirtyThreeBytes", false, 0, 33},
    {"ExtendedCrossingPagesOnRecordBoundary", true, 0xFFC0, 0x80},
    {"PlainKeepsLowSixteenBits", false, 0x12345, 5},
    {"ExtendedLargeArea", true, 0x50000, 0x10000 + 7},
    {"PlainEmptyRequest", false, 0x1234, 0},
    {"ExtendedEmptyRequest", true, 0x60000, 0},
};

void PrintTo(const AreaCase& c, std::ostream* os) { *os << c.name; }

class HexAreaCase : public ::testing::TestWithParam<AreaCase> {};

TEST_P(HexAreaCase, MemoryAndFileTextMatchTheRecordRules) {
  const AreaCase& c = GetParam();
  // With a count of 0 data() may be null, so the writers must accept a null pointer together with
  // size 0.
  const auto data = test::RandomBytes(c.count, static_cast<unsigned>(c.address + c.count));
  const std::string want = Reference(c.extended, c.address, data);

  std::string text;
  ASSERT_EQ(AppendHexRecords(text, c.extended, c.address, data.data(), data.size()), FileError::kOk);
  EXPECT_EQ(text, want);

  test::TempDir dir;
  HexWriterPtr writer;
  ASSERT_EQ(OpenHexWriter(dir / "out.hex", c.extended, writer), FileError::kOk);
  ASSERT_EQ(WriteHexRecords(*writer, c.address, data.data(), data.size()), FileError::kOk);
  ASSERT_EQ(CloseHexWriter(std::move(writer)), FileError::kOk);
  // The end record comes from the close; AppendHexRecords leaves it out, which is why it is added
  // here.
  EXPECT_EQ(test::ReadFile(dir / "out.hex"), want + ":00000001FF\n");
}

INSTANTIATE_TEST_SUITE_P(Areas, HexAreaCase, ::testing::ValuesIn(kAreas),
                         [](const ::testing::TestParamInfo<AreaCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(HexWriter, KnownRecordTexts) {
  const std::vector<std::uint8_t> zeros(64, 0x00);
  std::string text;
  ASSERT_EQ(AppendHexRecords(text, true, 0x40000, zeros.data(), zeros.size()), FileError::kOk);
  // The two data checksums follow from count and address alone: 0x20 gives E0, and 0x20 + 0x20
  // gives C0.
  EXPECT_EQ(text, ":020000040004F6\n:20000000" + std::string(64, '0') + "E0\n:20002000" +
                      std::string(64, '0') + "C0\n");

  text.clear();
  const std::uint8_t bytes[] = {0xAB, 0xCD};
  ASSERT_EQ(AppendHexRecords(text, false, 0xBEEF, bytes, 0), FileError::kOk);
  // The address bytes BE and EF add up to 0x1AD, so the checksum is 0x100 - 0xAD = 0x53.
  EXPECT_EQ(text, ":00BEEF0053\n");
  // The string is not cleared first, which shows that the call adds to existing text.
  ASSERT_EQ(AppendHexRecords(text, false, 0xBEEF, bytes, 2), FileError::kOk);
  EXPECT_EQ(text, ":00BEEF0053\n:02BEEF00ABCDD9\n");
  ASSERT_EQ(AppendHexEndRecord(text, false), FileError::kOk);
  EXPECT_EQ(text, ":00BEEF0053\n:02BEEF00ABCDD9\n:00000001FF");
}

TEST(HexWriter, EveryCallOnExtendedWriterStartsWithItsAddressRecord) {
  test::TempDir dir;
  const auto data = test::RandomBytes(40, 1);
  HexWriterPtr writer;
  ASSERT_EQ(OpenHexWriter(dir / "two.hex", true, writer), FileError::kOk);
  ASSERT_EQ(WriteHexRecords(*writer, 0x40000, data.data(), 32), FileError::kOk);
  // Same upper part as the call before, yet an address record is expected again: the writer does
  // not carry the last one over between calls. Reference starts afresh in the same way, so two
  // calls of it give the expected text.
  ASSERT_EQ(WriteHexRecords(*writer, 0x40020, data.data() + 32, 8), FileError::kOk);
  ASSERT_EQ(CloseHexWriter(std::move(writer)), FileError::kOk);
  const std::vector<std::uint8_t> first(data.begin(), data.begin() + 32);
  const std::vector<std::uint8_t> second(data.begin() + 32, data.end());
  EXPECT_EQ(test::ReadFile(dir / "two.hex"),
            Reference(true, 0x40000, first) + Reference(true, 0x40020, second) + ":00000001FF\n");
}

TEST(HexWriter, EndRecordWithAndWithoutLineEnd) {
  for (const bool lineEnd : {true, false}) {
    SCOPED_TRACE(lineEnd);
    test::TempDir dir;
    HexWriterPtr writer;
    // With no records written, the file consists of the end record alone, so the option's effect
    // is all there is to see.
    ASSERT_EQ(OpenHexWriter(dir / "end.hex", HexWriterOptions{true, lineEnd}, writer), FileError::kOk);
    ASSERT_EQ(CloseHexWriter(std::move(writer)), FileError::kOk);
    EXPECT_EQ(test::ReadFile(dir / "end.hex"), lineEnd ? ":00000001FF\n" : ":00000001FF");
  }
}

TEST(HexWriter, CloseWithoutWriterIsCodeOne) {
  // An empty pointer must yield an error code, not a crash.
  EXPECT_EQ(CloseHexWriter(HexWriterPtr()), FileError::kNoMemory);
}

TEST(HexWriter, ImageWrittenInAreasReadsBack) {
  // The layout of a UOC-group dump: code, then the char planes and P26.
  struct Area {
    std::uint32_t address;
    std::size_t count;
  };
  // The areas leave gaps, such as 0x20000 to 0x3FFFF, for which the file has no records.
  const Area areas[] = {{0, 0x20000}, {0x40000, 0x1000}, {0x50000, 0x1000}, {0x60000, 0x1000}};
  const auto image = test::RandomBytes(kImageCapacity, 99);
  test::TempDir dir;
  HexWriterPtr writer;
  ASSERT_EQ(OpenHexWriter(dir / "dump.hex", true, writer), FileError::kOk);
  // Starts erased because the reader fills the gaps with 0xFF, not with the bytes the source image
  // holds there.
  std::vector<std::uint8_t> expected(kImageCapacity, 0xFF);
  for (const Area& a : areas) {
    ASSERT_EQ(WriteHexRecords(*writer, a.address, image.data() + a.address, a.count), FileError::kOk);
    std::copy_n(image.begin() + a.address, a.count, expected.begin() + a.address);
  }
  ASSERT_EQ(CloseHexWriter(std::move(writer)), FileError::kOk);

  std::vector<std::uint8_t> read(kImageCapacity, 0);
  std::uint32_t length = kImageCapacity;
  std::uint32_t lowest = 0;
  std::uint32_t highest = 0;
  ASSERT_EQ(ReadHexImage(dir / "dump.hex", read.data(), length, &lowest, &highest), FileError::kOk);
  // The last area starts at 0x60000 and has 0x1000 bytes, so the highest address is 0x60FFF and
  // the length one more.
  EXPECT_EQ(length, 0x61000U);
  EXPECT_EQ(lowest, 0U);
  EXPECT_EQ(highest, 0x60FFFU);
  EXPECT_TRUE(read == expected);
}

TEST(TrimErasedTail, KeepsAtLeastOneByte) {
  struct Case {
    std::vector<std::uint8_t> data;
    std::uint32_t length;
    std::uint32_t want;
  };
  // Erased bytes are removed from the end until another value or a single byte is left: FF 00 FF
  // becomes length 2, and 100 erased bytes become 1. A length of 0 stays 0, even though data() may
  // then be null.
  const Case cases[] = {
      {std::vector<std::uint8_t>(100, 0xFF), 100, 1},
      {{0x00, 0xFF, 0xFF}, 3, 1},
      {{0xFF, 0x00, 0xFF}, 3, 2},
      {{0x01, 0x02}, 2, 2},
      {{0x01, 0xFF, 0xFF}, 2, 1},  // only the given length is looked at
      {{}, 0, 0},
  };
  for (const Case& c : cases) {
    std::uint32_t length = c.length;
    TrimErasedTail(c.data.data(), length);
    EXPECT_EQ(length, c.want) << "from " << c.length;
  }
}

}  // namespace
}  // namespace korvane
