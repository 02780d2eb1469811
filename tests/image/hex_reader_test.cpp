// Intel HEX reading: the record rules, the line numbers reported with a
// failure, the progress, and the file variant's own failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "image/image.h"
#include "reference_hex_parser.h"
#include "test_support.h"

namespace korvane {
namespace {

using test::kEndRecord;
using test::Record;

struct Span {
  std::uint32_t address;
  std::vector<std::uint8_t> bytes;
};

// One row of the table below. Ok and Fail fill it by position, so a change in the order of the
// fields must be repeated in both.
struct ParseCase {
  // Becomes part of the GoogleTest name, so it must be unique in the table and made of letters and
  // digits.
  const char* name;
  std::string text;
  FileError code;
  std::uint32_t length;       // out: size on success, line number on failure
  std::uint32_t lowest;       // checked on success
  std::uint32_t highest;      // checked on success
  std::vector<Span> written;  // everything else in the capacity must read 0xFF
  HexReadOptions options;
  // Handed to the reader through its length argument, which carries the capacity in and the result
  // out.
  std::uint32_t capacity;
};

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string L(const std::string& line) { return line + "\n"; }

// Values wrap after 0xFF. Count(254) runs from 0x00 to 0xFD, which makes a wrongly placed byte
// visible.
std::vector<std::uint8_t> Count(std::size_t n, std::uint8_t first = 0) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(first + i);
  return v;
}

// The value expected for both addresses when a text ends well without storing a byte, as with
// start address records or an empty data record.
constexpr std::uint32_t kNone = kNoAddress;
const HexReadOptions kStrict{};
// Keeps the line limit at 520, as the default has it, and differs in accepting a run with an odd
// number of digits.
const HexReadOptions kOdd{520, true};

ParseCase Ok(const char* name, std::string text, std::uint32_t length, std::uint32_t lowest,
             std::uint32_t highest, std::vector<Span> written, HexReadOptions options = kStrict,
             std::uint32_t capacity = kImageCapacity) {
  return {name,    std::move(text),    FileError::kOk, length,  lowest,
          highest, std::move(written), options,        capacity};
}

// The line number goes into the length slot, and the two addresses are fillers that are not
// compared. written lists the bytes of records accepted before the fault, since those stay in the
// destination.
ParseCase Fail(const char* name, std::string text, FileError code, std::uint32_t line,
               std::vector<Span> written = {}, HexReadOptions options = kStrict,
               std::uint32_t capacity = kImageCapacity) {
  return {name, std::move(text), code, line, kNone, kNone, std::move(written), options, capacity};
}

std::vector<ParseCase> Cases() {
  // Also closes most of the failing texts, so that the expected code cannot be confused with a
  // missing end record.
  const std::string end = L(kEndRecord);
  // Two rows guard against 32-bit wrap-around. Segment 0x0FFFFFFF shifted left by 4 is 0xFFFFFFF0;
  // adding 0x20 wraps to 0x10, which would look like a valid address. Linear base 0xFFFF0000 plus
  // 0xFFFF plus two bytes ends at 1 after wrapping. Both must fail as too large. In
  // LongAddressRecordForms the upper part 0x010002 is shifted by 16 and cut to 32 bits, giving
  // base 0x20000.
  return {
      Ok("LowerCaseDigits", L(Lower(Record(0, 0x10, {0xAB, 0xCD}))) + end, 0x12, 0x10, 0x11,
         {{0x10, {0xAB, 0xCD}}}),
      Fail("BlankBeforeColonAndShortLinesAreSkippedButCounted",
           L("   " + Record(0, 0, {1})) + L(":0000") + L("# a longer comment line") +
               L(Record(0, 0, {1}, 1)) + end,
           FileError::kBadChecksum, 4),
      Fail("OddRunOfDigits", L(Record(0, 0, {1, 2}) + "0") + end, FileError::kInvalidSymbol, 1),
      Ok("CommentAfterRecordIgnored", L(Record(0, 0x20, {0x55}) + " ; comment FF") + end, 0x21, 0x20, 0x20,
         {{0x20, {0x55}}}),
      Fail("ChecksumTestedBeforeCount", L(Record(0, 0, {1, 2}, 1, 1)) + end, FileError::kBadChecksum, 1),
      Fail("CountDoesNotFitLength", L(Record(0, 0, {1, 2}, 0, 1)) + end, FileError::kBadRecordLength, 1),
      Fail("FewerThanTenDigits", L(Record(0, 0, {7})) + L(":00000001 FF comment") + end,
           FileError::kShortRecord, 2, {{0, {7}}}),
      Ok("ExtendedLinearAddress", L(Record(4, 0, {0x00, 0x01})) + L(Record(0, 0x10, {0x5A})) + end, 0x10011,
         0x10010, 0x10010, {{0x10010, {0x5A}}}),
      Ok("DataUpToCapacity", L(Record(4, 0, {0, 7})) + L(Record(0, 0xFFFE, {1, 2})) + end, 0x80000, 0x7FFFE,
         0x7FFFF, {{0x7FFFE, {1, 2}}}),
      Fail("DataPastCapacity", L(Record(4, 0, {0, 7})) + L(Record(0, 0xFFFF, {1, 2})) + end,
           FileError::kBufferTooSmall, 2),
      Fail("CapacityWithoutWrapAroundSegment",
           L(Record(2, 0, {0x0F, 0xFF, 0xFF, 0xFF})) + L(Record(0, 0x20, {1})) + end,
           FileError::kBufferTooSmall, 2),
      Fail("CapacityWithoutWrapAroundLinear",
           L(Record(4, 0, {0xFF, 0xFF})) + L(Record(0, 0xFFFF, {1, 2})) + end, FileError::kBufferTooSmall, 2),
      Ok("ExtendedSegmentAddress", L(Record(2, 0, {0x10, 0x00})) + L(Record(0, 4, {0x77})) + end, 0x10005,
         0x10004, 0x10004, {{0x10004, {0x77}}}),
      Ok("LongAddressRecordForms",
         L(Record(4, 0, {0x01, 0x00, 0x02})) + L(Record(0, 0, {1})) + L(Record(2, 0, {0, 0, 0x30, 0})) +
             L(Record(0, 0, {2})) + end,
         0x30001, 0x20000, 0x30000, {{0x20000, {1}}, {0x30000, {2}}}),
      Ok("EmptyAddressRecordsLeaveTheBase",
         L(Record(4, 0, {0, 1})) + L(Record(4, 0, {})) + L(Record(2, 0, {})) + L(Record(0, 0, {3})) + end,
         0x10001, 0x10000, 0x10000, {{0x10000, {3}}}),
      Ok("StartAddressRecordsAccepted", L(Record(3, 0, Count(8))) + L(Record(5, 0, Count(4))) + end, 0, kNone,
         kNone, {}),
      Fail("StartLinearTooLong", L(Record(5, 0, Count(9))) + end, FileError::kBufferTooSmall, 1),
      Fail("StartSegmentTooLong", L(Record(3, 0, Count(9))) + end, FileError::kBufferTooSmall, 1),
      Fail("ExtendedSegmentTooLong", L(Record(2, 0, Count(9))) + end, FileError::kBufferTooSmall, 1),
      Fail("ExtendedLinearTooLong", L(Record(4, 0, Count(5))) + end, FileError::kBufferTooSmall, 1),
      Ok("UnknownTypeIgnored", L(Record(6, 0xFFFF, Count(40))) + end, 0, kNone, kNone, {}),
      Ok("EmptyDataRecordIgnored", L(Record(0, 0x500, {})) + end, 0, kNone, kNone, {}),
      Ok("LengthIsHighestPlusOne", L(Record(0, 0x200, {4})) + L(Record(0, 0x100, {1, 2, 3})) + end, 0x201,
         0x100, 0x200, {{0x100, {1, 2, 3}}, {0x200, {4}}}),
      Ok("LaterRecordWins", L(Record(0, 0x40, {1, 2})) + L(Record(0, 0x41, {9})) + end, 0x42, 0x40, 0x41,
         {{0x40, {1, 9}}}),
      Fail("CrLfLinesCountOnce",
           Record(0, 0, {1}) + "\r\n\r\n" + Record(0, 1, {2}) + "\r\n\r\n\r\n" + Record(0, 2, {3}, 1) +
               "\r\n" + kEndRecord + "\r\n",
           FileError::kBadChecksum, 3, {{0, {1, 2}}}),
      Ok("LoneCrEndsLines", Record(0, 0, {1}) + "\r" + kEndRecord, 1, 0, 0, {{0, {1}}}),
      Fail("LineOf521Characters", L(Record(0, 0, {1})) + L(std::string(521, 'A')) + end,
           FileError::kLongRecord, 2, {{0, {1}}}),
      Fail("LongLineAfterBlankLines", L(Record(0, 0, {1})) + "\n\n" + std::string(600, ':'),
           FileError::kLongRecord, 2, {{0, {1}}}),
      Ok("LineOf520Characters", L(std::string(520, 'x')) + end, 0, kNone, kNone, {}),
      Ok("LongestRecord", L(Record(0, 0, Count(254)) + " ") + end, 254, 0, 253, {{0, Count(254)}}),
      Ok("LongerLimitOfTheConverters", L(std::string(521, 'x')) + end, 0, kNone, kNone, {},
         HexReadOptions{521, false}),
      Fail("NoEndRecord", L(Record(0, 0, {1})) + "\n\n", FileError::kUnexpectedEnd, 1, {{0, {1}}}),
      Fail("EmptyText", "", FileError::kUnexpectedEnd, 0),
      Fail("OnlyLineEnds", "\r\n\n\r", FileError::kUnexpectedEnd, 0),
      Ok("EndRecordWithoutLineEnd", L(Record(0, 0, {1})) + kEndRecord, 1, 0, 0, {{0, {1}}}),
      Ok("TextAfterEndRecordIsNotRead", end + L(Record(0, 0, {1}, 1)) + std::string(900, 'Z'), 0, kNone,
         kNone, {}),
      Fail("OddDigitsRefusedByDefault", L(":01000000FE1") + end, FileError::kInvalidSymbol, 1),
      // With odd runs allowed the single last digit is the value of the last byte (0x01, not 0x10).
      Ok("OddDigitsAllowedLastDigitIsAByte", L(":01000000FE1") + end, 1, 0, 0, {{0, {0xFE}}}, kOdd),
      Fail("OddDigitsAllowedChecksumStillDecides", L(":01000000FE2") + end, FileError::kBadChecksum, 1, {},
           kOdd),
      Ok("SmallCapacityLastByte", L(Record(0, 0xFF, {1})) + end, 0x100, 0xFF, 0xFF, {{0xFF, {1}}}, kStrict,
         0x100),
      Fail("SmallCapacityPastEnd", L(Record(0, 0xFF, {1, 2})) + end, FileError::kBufferTooSmall, 1, {},
           kStrict, 0x100),
  };
}

// Without this GoogleTest would have no readable form for the struct; the name is enough to find
// the row.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class ParseHexImageCase : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseHexImageCase, GivesCodeLengthAddressesAndBytes) {
  const ParseCase& c = GetParam();
  // Room past the capacity, to catch a write beyond it.
  std::vector<std::uint8_t> dest(c.capacity + 64, 0x00);
  // Mirrors what the reader must leave behind: 0xFF for erased bytes inside the capacity and the
  // untouched 0x00 in the 64 bytes after it.
  std::vector<std::uint8_t> expected(c.capacity + 64, 0x00);
  std::fill(expected.begin(), expected.begin() + c.capacity, 0xFF);
  // Spans are laid over the erased bytes, so after a failure the expectation still holds the
  // records read before the fault.
  for (const Span& s : c.written) std::copy(s.bytes.begin(), s.bytes.end(), expected.begin() + s.address);

  std::uint32_t length = c.capacity;
  // A value that no row expects. It shows that the reader stores kNoAddress itself when there is
  // no data, instead of leaving the variables alone.
  std::uint32_t lowest = 0x12345678;
  std::uint32_t highest = 0x12345678;
  const FileError code = ParseHexImage(c.text, dest.data(), length, &lowest, &highest, nullptr, c.options);
  EXPECT_EQ(code, c.code);
  EXPECT_EQ(length, c.length);
  if (c.code == FileError::kOk) {
    EXPECT_EQ(lowest, c.lowest);
    EXPECT_EQ(highest, c.highest);
  }
  // The comparison covers the 64 guard bytes too, and it runs for failing rows as well.
  EXPECT_TRUE(dest == expected) << "destination differs from the records accepted";
}

INSTANTIATE_TEST_SUITE_P(Records, ParseHexImageCase, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<ParseCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(ParseHexImage, ProgressFollowsAddressRecordsAndEndsAt100) {
  const std::string first = L(Record(4, 0, {0, 1}));
  const std::string data = L(Record(0, 0, Count(32)));
  const std::string empty = L(Record(2, 0, {}));
  const std::string text = first + data + data + empty + data + L(kEndRecord);
  const auto size = static_cast<std::uint64_t>(text.size());
  // Scaling by 99 and rounding down keeps 100 free for a finished read. Here the text has 268
  // characters: the first address record ends at 16, giving 5, and the second at 180, giving 66.
  const auto at = [&](std::uint64_t consumed) { return static_cast<std::uint32_t>(99 * consumed / size); };

  std::vector<std::uint8_t> dest(kImageCapacity);
  std::uint32_t length = kImageCapacity;
  test::ProgressRecorder progress;
  ASSERT_EQ(ParseHexImage(text, dest.data(), length, nullptr, nullptr, &progress), FileError::kOk);
  // Data records cause no report of their own. There is one at the start, one after each address
  // record, even the empty one, and one at the end.
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> want = {
      {0, 100},
      {at(first.size()), 100},
      {at(first.size() + 2 * data.size() + empty.size()), 100},
      {100, 100}};
  EXPECT_EQ(progress.calls, want);
}

TEST(ParseHexImage, FailedTextDoesNotReachOneHundred) {
  std::vector<std::uint8_t> dest(16);
  std::uint32_t length = 16;
  test::ProgressRecorder progress;
  EXPECT_EQ(ParseHexImage(L(Record(0, 0, {1})), dest.data(), length, nullptr, nullptr, &progress),
            FileError::kUnexpectedEnd);
  // The data record is accepted, but without an end record the opening report stays the only one.
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> want = {{0, 100}};
  EXPECT_EQ(progress.calls, want);
}

// Valid texts with a few random edits, read by the fast reader and by the
// plain one: every code, line number, address and byte must agree. The edits
// land everywhere in the 16-character blocks the fast reader decodes.
TEST(ParseHexImage, AgreesWithPlainReaderOnMutatedTexts) {
  // The fixed seed yields the same number sequence in each run, so a failing text can be produced
  // again.
  std::mt19937 gen(77);
  // n must not be zero, as the remainder would be undefined; the edit loop therefore stops when
  // the text has become empty.
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(gen() % n); };
  // Mixes digits of both cases with near misses such as G, and with blanks and line ends, so an
  // edit can break a digit run, split a line or join two.
  const std::string alphabet = ":0123456789ABCDEFabcdefGg \r\n\t";
  const char* const lineEnds[] = {"\n", "\r\n", "\r"};
  // The limit of 60 makes ordinary records too long: a record has 11 characters plus two per byte,
  // so 25 bytes already give 61.
  const HexReadOptions optionSets[] = {kStrict, kOdd, HexReadOptions{60, false}};
  // Small enough for the address records below to lead past it: upper part 2 gives base 0x20000,
  // exactly the capacity, and segment 0x2F00 gives 0x2F000.
  constexpr std::uint32_t kCapacity = 0x20000;
  // Shared by all rounds without clearing. The reader has to erase it at the start, or bytes of an
  // earlier round would show up in the comparison.
  std::vector<std::uint8_t> dest(kCapacity);
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    const std::size_t records = 1 + pick(6);
    for (std::size_t r = 0; r < records; ++r) {
      // Of ten values, three give an address record or a comment; the other seven give data, so
      // most texts store something.
      const std::size_t kind = pick(10);
      const auto address = static_cast<std::uint16_t>(gen());
      if (kind == 0) {
        text += Record(4, 0, {0, static_cast<std::uint8_t>(pick(3))});
      } else if (kind == 1) {
        text += Record(2, 0, {static_cast<std::uint8_t>(pick(0x30)), 0});
      } else if (kind == 2) {
        text += "; " + std::string(pick(40), 'c');
      } else {
        text += Record(0, address, test::RandomBytes(pick(40), static_cast<unsigned>(gen())));
      }
      text += lineEnds[pick(3)];
    }
    // About a quarter of the texts lack the end record, and where it is present it has no line
    // end.
    if (pick(4) != 0) text += kEndRecord;
    // Up to three edits. With none the text stays valid in form, though its addresses may still
    // exceed the capacity.
    for (std::size_t edits = pick(4); edits > 0 && !text.empty(); --edits) {
      const std::size_t at = pick(text.size());
      const char c = alphabet[pick(alphabet.size())];
      switch (pick(3)) {
        case 0:
          text[at] = c;
          break;
        case 1:
          text.insert(at, 1, c);
          break;
        default:
          text.erase(at, 1);
          break;
      }
    }
    const HexReadOptions& options = optionSets[pick(3)];
    const test::ReferenceResult want = test::ReferenceParse(text, kCapacity, options);
    std::uint32_t length = kCapacity;
    std::uint32_t lowest = 0;
    std::uint32_t highest = 0;
    const FileError code = ParseHexImage(text, dest.data(), length, &lowest, &highest, nullptr, options);
    ASSERT_EQ(code, want.code) << text;
    ASSERT_EQ(length, want.length) << text;
    // On failure the addresses are left out of the comparison; code, line number and bytes are
    // still compared.
    if (code == FileError::kOk) {
      ASSERT_EQ(lowest, want.lowest) << text;
      ASSERT_EQ(highest, want.highest) << text;
    }
    ASSERT_TRUE(dest == want.image) << text;
  }
}

class ReadHexImageTest : public ::testing::Test {
 protected:
  test::TempDir dir_;
  // Starts as zeros so that a byte reading 0xFF proves the erasing took place.
  std::vector<std::uint8_t> dest_ = std::vector<std::uint8_t>(kImageCapacity, 0);
};

TEST_F(ReadHexImageTest, ReadsFileLikeText) {
  const auto bytes = test::RandomBytes(300, 5);
  std::string text = L(Record(4, 0, {0, 4}));
  // 300 is a multiple of 30, so i + 30 stays within bytes; another size would need a shorter last
  // slice.
  for (std::size_t i = 0; i < bytes.size(); i += 30) {
    text += L(Record(0, static_cast<std::uint16_t>(0x100 + i),
                     std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(i),
                                               bytes.begin() + static_cast<std::ptrdiff_t>(i + 30))));
  }
  text += L(kEndRecord);
  test::WriteFile(dir_ / "image.hex", text);

  std::uint32_t length = kImageCapacity;
  std::uint32_t lowest = 0;
  std::uint32_t highest = 0;
  test::ProgressRecorder progress;
  ASSERT_EQ(ReadHexImage(dir_ / "image.hex", dest_.data(), length, &lowest, &highest, &progress),
            FileError::kOk);
  // The length is the highest address plus one, counted from address 0, not the 300 bytes stored.
  EXPECT_EQ(length, 0x40100U + 300);
  EXPECT_EQ(lowest, 0x40100U);
  EXPECT_EQ(highest, 0x40100U + 299);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), dest_.begin() + 0x40100));
  // The neighbours on both sides must still be erased, which catches data shifted by one.
  EXPECT_EQ(dest_[0x400FF], 0xFF);
  EXPECT_EQ(dest_[0x40100 + 300], 0xFF);
  ASSERT_FALSE(progress.calls.empty());
  EXPECT_EQ(progress.calls.front(), std::make_pair(0U, 100U));
  EXPECT_EQ(progress.calls.back(), std::make_pair(100U, 100U));
}

TEST_F(ReadHexImageTest, FailuresBeforeAnyLineReportLineZero) {
  struct Case {
    const char* name;
    std::filesystem::path file;
    FileError code;
  };
  test::WriteFile(dir_ / "empty.hex", "");
  // On Linux a folder can be opened for reading and fails at the first read, hence a different
  // code from the missing file.
  const Case cases[] = {
      {"missing", dir_ / "missing.hex", FileError::kCannotOpen},
      {"a folder", dir_.path(), FileError::kCannotRead},
      {"empty", dir_ / "empty.hex", FileError::kUnexpectedEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Needed in each round: the previous case left 0xFF everywhere, which would satisfy the last
    // check without any erasing.
    std::fill(dest_.begin(), dest_.end(), 0);
    std::uint32_t length = kImageCapacity;
    EXPECT_EQ(ReadHexImage(c.file, dest_.data(), length), c.code);
    EXPECT_EQ(length, 0U);
    // The destination is erased first, whatever happens next.
    EXPECT_TRUE(std::all_of(dest_.begin(), dest_.end(), [](std::uint8_t b) { return b == 0xFF; }));
  }
}

TEST_F(ReadHexImageTest, ReportsLineOfFaultInFile) {
  test::WriteFile(dir_ / "bad.hex",
                  L(Record(0, 0, {1})) + "\r\n" + L(Record(0, 1, {2})) + L(":01000ZZ0002 x") + L(kEndRecord));
  std::uint32_t length = kImageCapacity;
  EXPECT_EQ(ReadHexImage(dir_ / "bad.hex", dest_.data(), length), FileError::kShortRecord);
  EXPECT_EQ(length, 3U);
}

TEST(FileErrorMessage, EveryCodeHasItsText) {
  // Codes 13, 14 and 200 share one text, so a value outside the known range still gives a message
  // instead of an invalid id.
  const std::pair<int, unsigned> table[] = {
      {0, 10130}, {1, 10131}, {2, 10132},  {3, 10133},  {4, 10134},  {5, 10135},  {6, 10136},  {7, 10137},
      {8, 10138}, {9, 10139}, {10, 10140}, {11, 10141}, {12, 10142}, {13, 10144}, {14, 10144}, {200, 10144}};
  for (const auto& [code, id] : table) {
    EXPECT_EQ(FileErrorMessage(static_cast<FileError>(code)), TextId{static_cast<std::uint16_t>(id)}) << code;
    EXPECT_FALSE(Text(FileErrorMessage(static_cast<FileError>(code))).empty()) << code;
  }
}

}  // namespace
}  // namespace korvane
