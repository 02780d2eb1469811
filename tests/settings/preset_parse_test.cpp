/*
 * Feeds operator-style text to the preset parsers and checks the value, the error and the list of
 * accepted choices that come back. Each parser takes an output reference and returns a
 * PresetParse; on a refusal the output has to keep what it held, so the tests seed it and compare
 * it afterwards. JoinOffered turns the offered list into one string, which pins both the wording
 * and the order the operator sees. The size and area parsers also take the chip type, because the
 * same text can be valid for one chip and refused for another.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/chip_presets.h"

namespace korvane {
namespace {

// Matching ignores case, as "PAINTER2" and "Top-Fighter" show, and a family's number may be joined
// or hyphenated ("uoc3", "uoc-3"). The offered list on an error uses one lower-case spelling per
// type.
TEST(PresetParse, ChipTypeNames) {
  const std::vector<std::pair<std::string, ChipMode>> rows = {{"uoc", ChipMode::kUoc},
                                                              {"painter-1", ChipMode::kPainter1},
                                                              {"painter-2", ChipMode::kPainter2},
                                                              {"leader", ChipMode::kLeader},
                                                              {"uoc3", ChipMode::kUoc3},
                                                              {"top-painter", ChipMode::kTopPainter},
                                                              {"Top-Fighter", ChipMode::kTopFighter},
                                                              // hyphens of a family name are optional
                                                              {"painter1", ChipMode::kPainter1},
                                                              {"PAINTER2", ChipMode::kPainter2},
                                                              {"toppainter", ChipMode::kTopPainter},
                                                              {"uoc-3", ChipMode::kUoc3}};
  for (const auto& [text, want] : rows) {
    SCOPED_TRACE(text);
    ChipMode mode = ChipMode::kUoc3;
    ASSERT_TRUE(ParseChipMode(text, mode).ok());
    EXPECT_EQ(mode, want);
  }
  // Seeded with a valid mode that "uoc5" must not disturb; the check at the end proves the refused
  // parse did not write.
  ChipMode mode = ChipMode::kLeader;
  const PresetParse bad = ParseChipMode("uoc5", mode);
  EXPECT_EQ(bad.error, PresetError::kUnknown);
  EXPECT_EQ(JoinOffered(bad.offered), "uoc, painter-1, painter-2, leader, uoc3, top-painter, top-fighter");
  EXPECT_EQ(mode, ChipMode::kLeader);
}

// Values each chip type takes, and the error (with what it would take) for
// those it does not: no value is ever quietly replaced by another.
TEST(PresetParse, SizesAndAreasFollowTheChipType) {
  // Selects which of the three parsers a row goes to, so one table and one set of checks serve all
  // of them.
  enum Kind { kCode, kChar, kArea };
  struct Row {
    Kind kind;
    ChipMode mode;
    bool teletext;
    std::string text;
    PresetError error;
    std::uint32_t value;  // bytes, words or area on success
    std::string offered;  // on error
  };
  // A size is its number times 1024: 128K is 0x20000 and 80K is 0x14000. The two errors differ in
  // kind. 80K on kUoc is kNotOffered because the text is a real size that another chip takes,
  // while "128" without its K and "64Kbb" are kUnknown for any chip. SPLIT succeeds with value 0,
  // so zero is a valid char size. Areas are bits, with code 1, p26 4 and all 7. Without teletext
  // p26 drops out of kUoc's list, and kLeader offers just "all" even with teletext.
  const std::vector<Row> rows = {
      {kCode, ChipMode::kUoc, true, "128K", PresetError::kOk, 0x20000, ""},
      {kCode, ChipMode::kUoc, true, "128kb", PresetError::kOk, 0x20000, ""},
      {kCode, ChipMode::kPainter2, true, "160K", PresetError::kOk, 0x28000, ""},
      {kCode, ChipMode::kTopFighter, true, "80K", PresetError::kOk, 0x14000, ""},
      {kCode, ChipMode::kUoc, true, "80K", PresetError::kNotOffered, 0, "32K, 48K, 64K, 96K, 128K"},
      {kCode, ChipMode::kUoc3, true, "192K", PresetError::kNotOffered, 0, "128K, 256K"},
      {kCode, ChipMode::kLeader, true, "128", PresetError::kUnknown, 0, "64K"},
      {kCode, ChipMode::kLeader, true, "64Kbb", PresetError::kUnknown, 0, "64K"},
      {kChar, ChipMode::kPainter2, true, "12k", PresetError::kOk, 0x3000, ""},
      {kChar, ChipMode::kUoc3, true, "16K", PresetError::kOk, 0x4000, ""},
      {kChar, ChipMode::kLeader, true, "SPLIT", PresetError::kOk, 0, ""},
      {kChar, ChipMode::kUoc, true, "12K", PresetError::kNotOffered, 0, "9K"},
      {kChar, ChipMode::kTopFighter, true, "9K", PresetError::kNotOffered, 0, "split"},
      {kChar, ChipMode::kUoc, true, "9", PresetError::kUnknown, 0, "9K"},
      {kArea, ChipMode::kUoc, true, "p26", PresetError::kOk, 4, ""},
      {kArea, ChipMode::kTopPainter, false, "CODE", PresetError::kOk, 1, ""},
      {kArea, ChipMode::kUoc, false, "p26", PresetError::kNotOffered, 0, "all, code, char"},
      {kArea, ChipMode::kLeader, true, "char", PresetError::kNotOffered, 0, "all"},
      {kArea, ChipMode::kLeader, true, "all", PresetError::kOk, 7, ""},
      {kArea, ChipMode::kUoc, true, "", PresetError::kUnknown, 0, "all, code, char, p26"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(ChipTypeOf(row.mode).label);
    SCOPED_TRACE(row.text);
    // No row expects this value, so finding it after a call means the parser did not write.
    constexpr std::uint32_t kUntouched = 0xFFFFFFFF;
    std::uint32_t value = kUntouched;
    PresetParse result;
    if (row.kind == kCode) {
      result = ParseCodeSize(row.mode, row.text, value);
    } else if (row.kind == kChar) {
      result = ParseCharSize(row.mode, row.text, value);
    } else {
      // ParseArea writes a MemoryArea, not an integer, so it gets its own marker. 0xFF is no area
      // in the table, and the value is copied over only if the marker changed; a refused area
      // therefore still reads as kUntouched below.
      MemoryArea area = static_cast<MemoryArea>(0xFF);
      result = ParseArea(row.mode, row.teletext, row.text, area);
      if (area != static_cast<MemoryArea>(0xFF)) value = static_cast<std::uint32_t>(area);
    }
    EXPECT_EQ(result.error, row.error);
    if (row.error == PresetError::kOk) {
      EXPECT_EQ(value, row.value);
    } else {
      // A refusal must leave the output alone and name what this chip would have taken.
      EXPECT_EQ(value, kUntouched);
      EXPECT_EQ(JoinOffered(result.offered), row.offered);
    }
  }
}

// The names add up to a bit mask: "uoc" is 0x01, "top-painter" 0x08 and "top-fighter" 0x10, so
// "toppainter,topfighter" gives 0x18. Naming a group twice sets the same bit, which keeps
// "uoc,uoc" at 0x01. A space after the comma is accepted.
TEST(PresetParse, ScanGroups) {
  const std::vector<std::pair<std::string, std::uint8_t>> good = {
      {"all", 0x1F},         {"uoc,leader,uoc3,top-painter,top-fighter", 0x1F},
      {"top-fighter", 0x10}, {"uoc3, Leader", 0x06},
      {"uoc,uoc", 0x01},     {"toppainter,topfighter", 0x18},
  };
  for (const auto& [text, want] : good) {
    SCOPED_TRACE(text);
    // 0xEE has bits above the 0x1F of "all", so no valid list can produce it.
    std::uint8_t groups = 0xEE;
    ASSERT_TRUE(ParseScanGroups(text, groups).ok());
    EXPECT_EQ(groups, want);
  }
  // One bad item refuses the whole list. An empty item counts as bad, which is why a trailing or
  // doubled comma fails even though "uoc" before it is valid.
  for (const std::string text : {"", "uoc,", "uoc,,leader", "painter", "uoc;leader"}) {
    SCOPED_TRACE(text);
    std::uint8_t groups = 0xEE;
    const PresetParse bad = ParseScanGroups(text, groups);
    EXPECT_EQ(bad.error, PresetError::kUnknown);
    EXPECT_EQ(JoinOffered(bad.offered), "uoc, leader, uoc3, top-painter, top-fighter, all");
    EXPECT_EQ(groups, 0xEE);
  }
}

TEST(PresetParse, MasterRateTakesTheFourOfferedRates) {
  // The result is the byte to store, not the rate: "100" gives 15. The byte grows as the rate
  // falls.
  const std::vector<std::pair<std::string, std::uint8_t>> good = {
      {"400", 1}, {"200", 5}, {"100", 15}, {"50", 34}};
  for (const auto& [text, want] : good) {
    SCOPED_TRACE(text);
    std::uint8_t value = 0;
    ASSERT_TRUE(ParseMasterRate(text, value).ok());
    EXPECT_EQ(value, want);
  }
  // The bytes themselves are not rates the operator picks.
  for (const std::string text : {"4", "15", "300", " 400"}) {
    SCOPED_TRACE(text);
    // None of the four rates maps to 0, so it can stand for an untouched output.
    std::uint8_t value = 0;
    const PresetParse bad = ParseMasterRate(text, value);
    EXPECT_EQ(bad.error, PresetError::kUnknown);
    EXPECT_EQ(JoinOffered(bad.offered), "400, 200, 100, 50");
    EXPECT_EQ(value, 0);
  }
}

TEST(PresetParse, LoginValuesAreZeroTo99) {
  const std::vector<std::pair<std::string, std::uint8_t>> good = {{"0", 0}, {"5", 5}, {"99", 99}, {"007", 7}};
  for (const auto& [text, want] : good) {
    SCOPED_TRACE(text);
    std::uint8_t value = 200;
    ASSERT_TRUE(ParseLoginValue(text, value).ok());
    EXPECT_EQ(value, want);
  }
  // Text made of digits is kOutOfRange when too large, anything else is kUnknown. 256 would wrap
  // to 0 in a byte, and the twenty-digit number does not fit in 64 bits either, so the limit must
  // be tested before the value is narrowed.
  const std::vector<std::pair<std::string, PresetError>> bad = {
      {"100", PresetError::kOutOfRange},
      {"256", PresetError::kOutOfRange},
      {"99999999999999999999", PresetError::kOutOfRange},
      {"", PresetError::kUnknown},
      {"-1", PresetError::kUnknown},
      {"5ms", PresetError::kUnknown},
      {" 5", PresetError::kUnknown}};
  for (const auto& [text, error] : bad) {
    SCOPED_TRACE(text);
    // 200 lies outside 0..99, so no accepted text could have left it there.
    std::uint8_t value = 200;
    const PresetParse result = ParseLoginValue(text, value);
    EXPECT_EQ(result.error, error);
    EXPECT_EQ(JoinOffered(result.offered), "0..99");
    EXPECT_EQ(value, 200);
  }
}

}  // namespace
}  // namespace korvane
