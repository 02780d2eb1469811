// The line rules of the chip table: where lines end, what a field may hold,
// and which lines are skipped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chipdb_test_support.h"

namespace korvane {
namespace {

using test::ParsedNames;
using test::ParsedRecords;

// A valid record; the cases below bend one part of it.
const std::string kGood = R"("GOOD";"UOC";3;98304;98304;9216;10;1;1919;758;546;0;15)";

// Builds names of an exact length for the cases on either side of a length limit.
std::string Name(std::size_t length) { return std::string(length, 'N'); }

// One text and the names of the records it must yield, in order. An empty list means that no line
// of the text is accepted.
struct LineCase {
  const char* what;
  std::string text;
  std::vector<std::string> names;
};

class LineRules : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineRules, ReadsExactlyTheRecordsExpected) {
  const LineCase& c = GetParam();
  // Only names are compared here; the values of the fields are checked by the separate tests
  // below.
  EXPECT_EQ(ParsedNames(ChipDatabase::Copy(c.text)), c.names) << c.what;
}

// Used both inside the record text and as the expected name, so a shortened name would not pass.
const std::string k63 = Name(63);

// Rows come in pairs around a limit. Leading zeros count as digits, so 00000098304 passes with
// eleven and 000000098304 fails with twelve; 04294967296 has eleven but exceeds 32 bits. A line is
// also cut after 512 bytes: 512 x's fill one piece and the record starts the next, while 500
// blanks leave its head in one piece and its tail in another. The zero byte is built with a count
// because a literal would end at it, and the literal with \x1F is split because B would count as a
// hex digit.
INSTANTIATE_TEST_SUITE_P(
    Table, LineRules,
    ::testing::Values(
        LineCase{"plain CR LF record", kGood + "\r\n", {"GOOD"}},
        LineCase{"no line end at the end of the text", kGood, {"GOOD"}},
        LineCase{
            "LF alone and CR alone end lines", kGood + "\n" + kGood + "\r" + kGood, {"GOOD", "GOOD", "GOOD"}},
        LineCase{"a 0x00 byte ends a line", kGood + std::string(1, '\0') + kGood, {"GOOD", "GOOD"}},
        LineCase{"empty lines, blanks and a short line are skipped",
                 "\r\n\r\n      \t  \r\n\"A\";\"B\";3;1;1;1;1;1\r\n" + kGood + "\r\n",
                 {"GOOD"}},
        LineCase{"leading spaces and tabs", " \t \t" + kGood, {"GOOD"}},
        LineCase{"spaces instead of semicolons",
                 R"("GOOD" "UOC" 3 98304 98304 9216 10 1 1919 758 546 0 15)",
                 {"GOOD"}},
        LineCase{"blanks before each semicolon",
                 R"("GOOD" ;"UOC"	;3 ;98304;98304;9216;10;1;1919;758;546;0;15)",
                 {"GOOD"}},
        LineCase{"fields need no separator after a quote",
                 R"("GOOD""UOC"3;98304;98304;9216;10;1;1919;758;546;0;15)",
                 {"GOOD"}},
        LineCase{"a blank after a semicolon is not skipped",
                 R"("GOOD"; "UOC";3;98304;98304;9216;10;1;1919;758;546;0;15)",
                 {}},
        LineCase{"two semicolons in a row", R"("GOOD";;"UOC";3;98304;98304;9216;10;1;1919;758;546;0;15)", {}},
        LineCase{"twelve fields", R"("GOOD";"UOC";3;98304;98304;9216;10;1;1919;758;546;0)", {}},
        LineCase{"bytes after the thirteenth field are ignored", kGood + ";junk here", {"GOOD"}},
        LineCase{"a letter in a number", R"("GOOD";"UOC";3x;98304;98304;9216;10;1;1919;758;546;0;15)", {}},
        LineCase{"a signed number", R"("GOOD";"UOC";3;-98304;98304;9216;10;1;1919;758;546;0;15)", {}},
        LineCase{"name of 63 bytes", "\"" + k63 + R"(";"UOC";3;1;1;1;1;1;1;1;1;1;1)", {k63}},
        LineCase{"name of 64 bytes", "\"" + Name(64) + R"(";"UOC";3;1;1;1;1;1;1;1;1;1;1)", {}},
        LineCase{"series of 31 bytes", "\"S31\";\"" + Name(31) + "\";3;1;1;1;1;1;1;1;1;1;1", {"S31"}},
        LineCase{"series of 32 bytes", "\"S32\";\"" + Name(32) + "\";3;1;1;1;1;1;1;1;1;1;1", {}},
        LineCase{"empty texts", R"("";"";3;1;1;1;1;1;1;1;1;1;1)", {""}},
        LineCase{"a missing closing quote fails only its own line",
                 "\"BROKEN;\"UOC\";3;1;1;1;1;1;1;1;1;1;1\r\n" + kGood + "\r\n",
                 {"GOOD"}},
        LineCase{"GPF word 65535", R"("W";"UOC";3;1;1;1;1;1;65535;65535;65535;65535;1)", {"W"}},
        LineCase{"GPF word 65536", R"("W";"UOC";3;1;1;1;1;1;1;65536;1;1;1)", {}},
        LineCase{"GPF3 65536", R"("W";"UOC";3;1;1;1;1;1;1;1;1;65536;1)", {}},
        LineCase{"eleven digits", R"("D";"UOC";3;00000098304;1;1;1;1;1;1;1;1;1)", {"D"}},
        LineCase{"twelve digits", R"("D";"UOC";3;000000098304;1;1;1;1;1;1;1;1;1)", {}},
        LineCase{"largest 32-bit value", R"("D";"UOC";3;4294967295;1;1;1;1;1;1;1;1;1)", {"D"}},
        LineCase{"eleven digits past 32 bits", R"("D";"UOC";3;1;1;1;1;1;1;1;1;1;04294967296)", {}},
        LineCase{"type 0", R"("T";"UOC";0;1;1;1;1;1;1;1;1;1;1)", {}},
        LineCase{"type 12", R"("T";"UOC";12;1;1;1;1;1;1;1;1;1;1)", {"T"}},
        LineCase{"type 13", R"("T";"UOC";13;1;1;1;1;1;1;1;1;1;1)", {}},
        LineCase{"basis outside 1..24 is read", R"("B";"UOC";3;1;1;1;1;1;1;1;1;1;0)", {"B"}},
        LineCase{"control bytes turn into spaces",
                 "\"A\x01\x1F"
                 "B\";\"UOC\";3;1;1;1;1;1;1;1;1;1;1",
                 {"A  B"}},
        LineCase{"a 512-byte piece is a line of its own", std::string(512, 'x') + kGood, {"GOOD"}},
        LineCase{"a record cut by the piece boundary", std::string(500, ' ') + kGood, {}}));

// A plain test may share the suite's name, since the table's rows are registered under
// Table/LineRules.
TEST(LineRules, CutsThe512thByteOfAPiece) {
  // Padded so that the basis "15" ends exactly at byte 512: the cut at 511
  // leaves "1"; the next piece holds only the line end.
  const std::string padded = std::string(512 - kGood.size(), ' ') + kGood + "\r\n";
  // kGood is 54 bytes long, so this is 458 blanks, the record and the two line-end bytes.
  ASSERT_EQ(padded.size(), 514u);
  const auto records = ParsedRecords(ChipDatabase::Copy(padded));
  // Stops the test here if the record is missing, as the next line indexes the list.
  ASSERT_EQ(records.size(), 1u);
  // The 5 of "15" was byte 512 and is lost, yet the line still has thirteen fields and is accepted
  // with the shorter number.
  EXPECT_EQ(records[0].fields.basis, 1u);

  // One blank fewer: the record now ends at byte 511 and keeps its last digit.
  const std::string fits = std::string(511 - kGood.size(), ' ') + kGood + "\r\n";
  const auto whole = ParsedRecords(ChipDatabase::Copy(fits));
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(whole[0].fields.basis, 15u);
}

// Checks where each of the thirteen fields ends up. The family is not in the text; it follows from
// the type and the series.
TEST(LineRules, ReadsEveryField) {
  const auto records = ParsedRecords(
      ChipDatabase::Copy(R"("UOC3_128k";"TDA11XXX";6;131072;131072;16384;10;1;65535;32767;14357;65530;10)"));
  ASSERT_EQ(records.size(), 1u);
  const ChipRecord& r = records[0].fields;
  EXPECT_EQ(records[0].name, "UOC3_128k");
  EXPECT_EQ(records[0].series, "TDA11XXX");
  EXPECT_EQ(r.type, 6u);
  EXPECT_EQ(r.total, 131072u);
  EXPECT_EQ(r.code, 131072u);
  EXPECT_EQ(r.charSize, 16384u);
  EXPECT_EQ(r.pages, 10u);
  EXPECT_EQ(r.p26, 1u);
  // The outer parentheses keep the commas inside the braces from being taken as separate macro
  // arguments.
  EXPECT_EQ(r.gpf, (std::array<std::uint16_t, 4>{65535, 32767, 14357, 65530}));
  EXPECT_EQ(r.basis, 10u);
  EXPECT_EQ(r.family, kFamilyUoc3);
}

// Bytes above 0x7F must come through unchanged, unlike the control bytes in the table above, which
// turn into spaces.
TEST(LineRules, KeepsOemBytesOfTheName) {
  const auto records = ParsedRecords(ChipDatabase::Copy("\"\x8E\xE1\";\"UOC\";3;1;1;1;1;1;1;1;1;1;1"));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].name, "\x8E\xE1");
}

// A type and a series with the family they must give; 0 stands for no family.
struct FamilyCase {
  std::uint32_t type;
  const char* series;
  FamilyMask family;
};

class TypeToFamily : public ::testing::TestWithParam<FamilyCase> {};

TEST_P(TypeToFamily, FollowsTypeAndSeries) {
  const FamilyCase& c = GetParam();
  // Calls the rule directly, without a table line, so types 0 and 13 can be tried although the
  // record parser refuses them.
  EXPECT_EQ(ChipFamilyOf(c.type, c.series), c.family) << "type " << c.type << " series " << c.series;
}

// The series matters only in the rows for types 2 and 3, where a text beginning with SAA5 gives
// Painter-I and the others UOC. The match is on case and from the first character: "saa5", " SAA5"
// and the shorter "SAA" all stay UOC. Type 11 ignores the same prefix. Type 8 has no family,
// although it lies inside the range of types that a record may hold.
INSTANTIATE_TEST_SUITE_P(
    Table, TypeToFamily,
    ::testing::Values(FamilyCase{1, "UOC", kFamilyLeader}, FamilyCase{2, "UOC", kFamilyUoc},
                      FamilyCase{2, "SAA55XX", kFamilyPainter1}, FamilyCase{3, "UOC", kFamilyUoc},
                      FamilyCase{3, "SAA5", kFamilyPainter1}, FamilyCase{3, "SAA5ANYTHING", kFamilyPainter1},
                      FamilyCase{3, "SAA", kFamilyUoc}, FamilyCase{3, "saa5", kFamilyUoc},
                      FamilyCase{3, "SAA4", kFamilyUoc}, FamilyCase{3, " SAA5", kFamilyUoc},
                      FamilyCase{4, "SAA56XX", kFamilyPainter2}, FamilyCase{4, "UOC", kFamilyPainter2},
                      FamilyCase{5, "UOC", kFamilyLeader}, FamilyCase{6, "TDA", kFamilyUoc3},
                      FamilyCase{7, "TDA", kFamilyUoc3}, FamilyCase{8, "TDA", 0},
                      FamilyCase{9, "TDA", kFamilyTopPainter}, FamilyCase{10, "TDA", kFamilyTopFighter},
                      FamilyCase{11, "SAA5", kFamilyUoc3}, FamilyCase{12, "TDA", kFamilyTopFighter},
                      FamilyCase{0, "UOC", 0}, FamilyCase{13, "UOC", 0}));

// Samples both ends of the list, 1 and 24, and some entries between them. Different numbers may
// share a name, as 21 and 24 do, so a name does not lead back to one number.
TEST(BaseArchitecture, NamesTheListAndMarksTheRest) {
  EXPECT_EQ(BaseArchitectureName(1), "Painter0/32k");
  EXPECT_EQ(BaseArchitectureName(4), "Painter1.10/128k");
  EXPECT_EQ(BaseArchitectureName(15), "Painter-Plus/128k");
  EXPECT_EQ(BaseArchitectureName(21), "LeaderTOP/80k");
  EXPECT_EQ(BaseArchitectureName(24), "LeaderTOP/80k");
  // 0 and 25 are the neighbours of the valid range, and the largest value shows that no high
  // number wraps back into it. Such values can occur, because the record parser accepts a basis
  // outside 1..24.
  for (std::uint32_t outside : {0u, 25u, 0xFFFFFFFFu}) {
    EXPECT_EQ(BaseArchitectureName(outside), "unknown architecture") << outside;
  }
}

}  // namespace
}  // namespace korvane
