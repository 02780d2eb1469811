// Each telling row of the shipped table, met by the signature its chip sends:
// exactly its family, its sizes in its own result words, and the report.
#include <gtest/gtest.h>

#include <map>

#include "chipdb_test_support.h"

namespace korvane {
namespace {

using test::RawSignature;
using test::RecordingConsole;
using test::Row;

// A test parameter: a table row with what identifying it must give. RawSignature builds the
// signature from the row and its family; the other two members are the expected output.
struct TellingRow {
  Row row;
  FamilyMask family;
  std::map<std::size_t, std::uint32_t> words;  // the non-zero result words besides word 0
  std::string report;
};

// The report prints the signature in hex: 1919 in the UOC row becomes 0x77F, padded to three
// digits, or to four for UOC-Leader and UOC-III. The Leader and Top Fighter rows expect a single
// size word, the total memory, such as 65520 in word 10. The others expect code and char sizes in
// two words, followed by a third word of 1 when P26 is present. Words that stay zero are left out
// of the map.
const TellingRow kRows[] = {
    {{"OM8363H/N3/4", "UOC", 3, 98304, 98304, 9216, 10, 1, 1919, 758, 546, 0, 15},
     kFamilyUoc,
     {{1, 98304}, {2, 9216}, {3, 1}},
     "Signature by UOC description: GPF0=0x77F, GPF1=0x2F6, GPF2=0x222, GPF3=0x000.\r\n\r\n"
     "Possible chip type:\r\n"
     "OM8363H/N3/4, 10 teletext page(s), code 98304 bytes, char 9216 bytes, based on Painter-Plus/128k.\r\n"
     "\r\n"
     "Boot-register value (by NXP/Philips datasheet): 0x17.\r\n"
     "Chip features: East/West, SECAM, NTSC, PAL.\r\n\r\n"},
    {{"SAA5500/M3", "SAA55XX", 2, 16384, 16384, 9216, 0, 0, 4041, 4095, 0, 0, 4},
     kFamilyPainter1,
     {{4, 16384}, {5, 9216}},
     "Signature by Painter-I description: GPF0=0xFC9, GPF1=0xFFF, GPF2=0x000, GPF3=0x000.\r\n\r\n"
     "Possible chip type:\r\n"
     "SAA5500/M3, code 16384 bytes, char 9216 bytes, P26 is not present, based on Painter1.10/128k.\r\n"
     "\r\n"},
    {{"SAA5645/M1", "SAA56XX", 4, 131072, 131072, 12288, 0, 0, 3581, 4095, 145, 0, 5},
     kFamilyPainter2,
     {{7, 131072}, {8, 12288}},
     "Signature by Painter-II description: GPF0=0xDFD, GPF1=0xFFF, GPF2=0x091, GPF3=0x000.\r\n\r\n"
     "Possible chip type:\r\n"
     "SAA5645/M1, code 131072 bytes, char 12288 bytes, P26 is not present, based on Painter2/192k.\r\n"
     "\r\n"},
    {{"OM8370PS/N3/A", "UOC", 1, 65520, 56304, 4608, 0, 0, 63487, 9215, 8193, 0, 9},
     kFamilyLeader,
     {{10, 65520}},
     "Signature by UOC-Leader description: GPF0=0xF7FF, GPF1=0x23FF, GPF2=0x2001, GPF3=0x0000.\r\n\r\n"
     "Possible chip type:\r\n"
     "OM8370PS/N3/A, total memory 65520 bytes [code 56304 bytes, char 4608 bytes], based on LeaderF1/64k.\r\n"
     "\r\n"
     "Boot-register value (by NXP/Philips datasheet): 0x03.\r\n"
     "Chip features: NTSC, PAL.\r\n\r\n"},
    {{"UOC3_128k", "TDA11XXX", 6, 131072, 131072, 16384, 10, 1, 65535, 32767, 14357, 65530, 10},
     kFamilyUoc3,
     {{11, 131072}, {12, 16384}, {13, 1}},
     "Signature by UOC-III description: GPF0=0xFFFF, GPF1=0x7FFF, GPF2=0x3815, GPF3=0xFFFA.\r\n\r\n"
     "Possible chip type:\r\n"
     "UOC3_128k, 10 teletext page(s), code 131072 bytes, char 16384 bytes, based on Painter3/128k.\r\n"
     "\r\n"},
    {{"TDA11115H1/N1/1", "TDA111XX", 9, 32768, 32768, 9216, 0, 0, 1917, 116, 1099, 0, 20},
     kFamilyTopPainter,
     {{15, 32768}, {16, 9216}},
     "Signature by UOC-Top Painter description: GPF0=0x77D, GPF1=0x074, GPF2=0x44B, GPF3=0x000.\r\n\r\n"
     "Possible chip type:\r\n"
     "TDA11115H1/N1/1, code 32768 bytes, char 9216 bytes, P26 is not present, based on Painter1-TOP.\r\n"
     "\r\n"},
    {{"TDA11106H1/N1/3", "TDA111XX", 10, 81900, 65516, 8192, 0, 0, 3961, 255, 1056, 0, 21},
     kFamilyTopFighter,
     {{14, 81900}},
     "Signature by UOC-Top Fighter description: GPF0=0xF79, GPF1=0x0FF, GPF2=0x420, GPF3=0x000.\r\n\r\n"
     "Possible chip type:\r\n"
     "TDA11106H1/N1/3, total memory 81900 bytes [code 65516 bytes, char 8192 bytes], based on "
     "LeaderTOP/80k.\r\n"
     "\r\n"},
};

class TellingRows : public ::testing::TestWithParam<TellingRow> {
 protected:
  // Loads the table afresh for each test and row. A failed load ends the test here, since Google
  // Test skips the body after a fatal failure in SetUp.
  void SetUp() override { ASSERT_EQ(LoadChipDatabase(db_), ChipDbStatus::kOk); }
  ChipDatabase db_;
};

TEST_P(TellingRows, SignatureIdentifiesItsRowInDetail) {
  const TellingRow& t = GetParam();
  RecordingConsole console;
  ScanResult result;
  // All families are searched, not just the row's own, so a signature that also fits another
  // family shows up as an extra bit in word 0. The first true asks for the detailed report.
  IdentifySignature(db_, RawSignature(t.row, t.family), kAllFamilies, true, true, console, &result);

  ScanResult expected;
  expected.words[0] = t.family;
  // Words not in the map keep the default of ScanResult, so a size written to another family's
  // word also fails the comparison.
  for (const auto& [index, value] : t.words) expected.words[index] = value;
  EXPECT_EQ(result.words, expected.words) << t.row.name;
  EXPECT_EQ(console.Log(), t.report) << t.row.name;
}

TEST_P(TellingRows, BriefReportIsTheName) {
  const TellingRow& t = GetParam();
  RecordingConsole console;
  // With the first flag false the log holds only the name and a full stop, without the signature,
  // sizes or features.
  IdentifySignature(db_, RawSignature(t.row, t.family), kAllFamilies, false, true, console);
  EXPECT_EQ(console.Log(), t.row.name + ".");
}

// Runs both tests for each row; a row added to kRows is picked up without further change.
INSTANTIATE_TEST_SUITE_P(Shipped, TellingRows, ::testing::ValuesIn(kRows));

}  // namespace
}  // namespace korvane
