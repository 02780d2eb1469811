#include <gtest/gtest.h>

#include <type_traits>

#include <string>
#include <vector>

#include "core/text_table.h"
#include "settings/chip_presets.h"

namespace korvane {
namespace {

template <class Entry>
std::vector<std::string> Labels(const std::vector<Entry>& entries) {
  std::vector<std::string> out;
  out.reserve(entries.size());
  for (const Entry& e : entries) {
    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(e.label)>, TextId>) {
      out.emplace_back(Text(e.label));
    } else {
      out.emplace_back(e.label);
    }
  }
  return out;
}

using Names = std::vector<std::string>;

struct ChipRow {
  ChipMode mode;
  const char* name;
  Names codeSizes;
  Names charSizes;
  Names areasWithTeletext;  // without Teletext the same less "P26 memory only"
  // The plain default, before it is matched with the lists. For kTopFighter it is 0x10000,
  // although 80Kb is the only size offered.
  ChipDefaults defaults;
  ChipControls controls;  // teletext (and code, area lists), char list, autopatch, erase
};

const Names kAllAreas = {"All memory areas", "CODE memory only", "CHAR memory only", "P26 memory only"};
// Has no P26 entry, so switching Teletext off changes nothing for the chips that use it.
const Names kOnlyAll = {"All memory areas"};

// The table is built on the first call, when kAllAreas and kOnlyAll already exist, and lives until
// the program ends, so references to its rows stay valid. Its order has to follow ChipTypes(), as
// both are walked with one index.
const std::vector<ChipRow>& ChipTable() {
  static const std::vector<ChipRow> rows = {
      {ChipMode::kUoc,
       "UOC / UOC+",
       {" 32Kb", " 48Kb", " 64Kb", " 96Kb", "128Kb"},
       {"CHAR  9K"},
       kAllAreas,
       {0x20000, 0x2400, true},
       {true, false, true, false}},
      {ChipMode::kPainter1,
       "Painter-I",
       {" 32Kb", " 48Kb", " 64Kb", " 96Kb", "128Kb"},
       {"CHAR  9K"},
       kAllAreas,
       {0x20000, 0x2400, true},
       {true, false, false, false}},
      {ChipMode::kPainter2,
       "Painter-II",
       {" 32Kb", " 48Kb", " 64Kb", " 96Kb", "128Kb", "160Kb", "192Kb", "256Kb"},
       {"CHAR  9K", "CHAR 12K"},
       kAllAreas,
       {0x40000, 0x3000, true},
       {true, true, false, false}},
      {ChipMode::kLeader,
       "UOC-Leader",
       {" 64Kb"},
       {"SPLIT"},
       kOnlyAll,
       {0x10000, 0, true},
       {false, false, true, false}},
      {ChipMode::kUoc3,
       "UOC-III / UOC-V",
       {"128Kb", "256Kb"},
       {"CHAR 16K"},
       kAllAreas,
       {0x40000, 0x4000, true},
       {true, false, false, true}},
      {ChipMode::kTopPainter,
       "UOC-Top Painter",
       {" 32Kb", " 48Kb", " 64Kb"},
       {"CHAR  9K"},
       kAllAreas,
       {0x10000, 0x2400, true},
       {true, false, false, false}},
      {ChipMode::kTopFighter,
       "UOC-Top Fighter 80K",
       {" 80Kb"},
       {"SPLIT"},
       kOnlyAll,
       {0x10000, 0, true},
       {false, false, false, false}},
  };
  return rows;
}

TEST(ChipPresets, EachChipTypeOffersItsListsDefaultsAndControls) {
  ASSERT_EQ(ChipTypes().size(), ChipTable().size());
  for (std::size_t i = 0; i < ChipTable().size(); ++i) {
    const ChipRow& row = ChipTable()[i];
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ChipTypes()[i].mode, row.mode);
    EXPECT_EQ(ChipTypes()[i].label, row.name);
    EXPECT_EQ(ChipTypeOf(row.mode).label, row.name);
    EXPECT_EQ(Labels(OfferedCodeSizes(row.mode)), row.codeSizes);
    EXPECT_EQ(Labels(OfferedCharSizes(row.mode)), row.charSizes);
    EXPECT_EQ(Labels(OfferedAreas(row.mode, true)), row.areasWithTeletext);
    Names withoutP26 = row.areasWithTeletext;
    std::erase(withoutP26, "P26 memory only");
    EXPECT_EQ(Labels(OfferedAreas(row.mode, false)), withoutP26);

    const ChipDefaults d = DefaultsOnPick(row.mode);
    EXPECT_EQ(d.codeSize, row.defaults.codeSize);
    EXPECT_EQ(d.charSize, row.defaults.charSize);
    EXPECT_EQ(d.teletext, row.defaults.teletext);
    const ChipControls c = ControlsOf(row.mode);
    EXPECT_EQ(c.teletext, row.controls.teletext);
    EXPECT_EQ(c.charSize, row.controls.charSize);
    EXPECT_EQ(c.autopatch, row.controls.autopatch);
    EXPECT_EQ(c.erase, row.controls.erase);
  }
}

TEST(ChipPresets, OfferedValuesMatchTheirLabels) {
  const std::vector<std::pair<std::string, std::uint32_t>> codes = {
      {" 32Kb", 0x8000},  {" 48Kb", 0xC000},  {" 64Kb", 0x10000}, {" 80Kb", 0x14000}, {" 96Kb", 0x18000},
      {"128Kb", 0x20000}, {"160Kb", 0x28000}, {"192Kb", 0x30000}, {"256Kb", 0x40000}};
  ASSERT_EQ(CodeSizes().size(), codes.size());
  for (std::size_t i = 0; i < codes.size(); ++i) {
    EXPECT_EQ(CodeSizes()[i].label, codes[i].first);
    EXPECT_EQ(CodeSizes()[i].bytes, codes[i].second);
  }
  const std::vector<std::pair<std::string, std::uint32_t>> chars = {
      {"SPLIT", 0}, {"CHAR  9K", 0x2400}, {"CHAR 12K", 0x3000}, {"CHAR 16K", 0x4000}};
  ASSERT_EQ(CharSizes().size(), chars.size());
  for (std::size_t i = 0; i < chars.size(); ++i) {
    EXPECT_EQ(CharSizes()[i].label, chars[i].first);
    EXPECT_EQ(CharSizes()[i].words, chars[i].second);
  }
  const std::vector<std::pair<std::string, MemoryArea>> areas = {{"All memory areas", MemoryArea::kAll},
                                                                 {"CODE memory only", MemoryArea::kCode},
                                                                 {"CHAR memory only", MemoryArea::kChar},
                                                                 {"P26 memory only", MemoryArea::kP26}};
  ASSERT_EQ(Areas().size(), areas.size());
  for (std::size_t i = 0; i < areas.size(); ++i) {
    EXPECT_EQ(Text(Areas()[i].label), areas[i].first);
    EXPECT_EQ(Areas()[i].area, areas[i].second);
  }
  const std::vector<std::pair<std::string, std::uint8_t>> rates = {
      {" 400", 1}, {" 200", 5}, {" 100", 15}, {"  50", 34}};
  ASSERT_EQ(MasterRates().size(), rates.size());
  for (std::size_t i = 0; i < rates.size(); ++i) {
    EXPECT_EQ(MasterRates()[i].label, rates[i].first);
    EXPECT_EQ(MasterRates()[i].value, rates[i].second);
  }
  const std::vector<std::pair<std::string, std::uint8_t>> groups = {
      {"UOC / UOC+ / Painter-I / Painter-II", 1},
      {"UOC-Leader / Painter-Leader", 2},
      {"UOC-III / Painter-3 / Painter-5 / LOC-I / LOC-II", 4},
      {"UOC-Top Painter / Painter1-Top", 8},
      {"UOC-Top Fighter / Leader-Top", 16}};
  ASSERT_EQ(ScanGroups().size(), groups.size());
  for (std::size_t i = 0; i < groups.size(); ++i) {
    EXPECT_EQ(Text(ScanGroups()[i].label), groups[i].first);
    EXPECT_EQ(ScanGroups()[i].bit, groups[i].second);
  }
}

TEST(ChipPresets, PickingAChipTypeAppliesItsDefaultsThroughTheLists) {
  Settings s;
  s.teletext = 0;
  PickChipType(s, ChipMode::kPainter2);
  EXPECT_EQ(s.chipMode, 3);
  EXPECT_EQ(s.codeSize, 0x40000U);
  EXPECT_EQ(s.charSize, 0x3000U);
  EXPECT_EQ(s.teletext, 1);

  // The former 0x40000 is not offered here. It gives way to the default 0x20000 and not to the
  // first entry, 0x8000, as it would when merely settled.
  PickChipType(s, ChipMode::kUoc);
  EXPECT_EQ(s.codeSize, 0x20000U);
  EXPECT_EQ(s.charSize, 0x2400U);

  // Its default 64K is not offered: the only entry, 80K, is stored.
  PickChipType(s, ChipMode::kTopFighter);
  EXPECT_EQ(s.chipMode, 7);
  EXPECT_EQ(s.codeSize, 0x14000U);
  EXPECT_EQ(s.charSize, 0U);
}

// The lists depend on the chip mode, so the mode has to be settled first: 9 becomes 1, and by the
// lists of that type 0x8000 stays while 0x3000 falls back to 0x2400. The fallback is the first
// entry, not the nearest: 80K on UOC / UOC+ becomes 32K, although 64K and 96K are offered.
TEST(ChipPresets, RebuildSettlesValuesNoListOffers) {
  struct Row {
    const char* what;
    std::uint8_t chipMode;
    std::uint32_t codeSize;
    std::uint32_t charSize;
    std::uint8_t teletext;
    std::uint8_t wantMode;
    std::uint32_t wantCode;
    std::uint32_t wantChar;
    std::uint8_t wantTeletext;
  };
  const std::vector<Row> rows = {
      {"offered values stay", 3, 0x28000, 0x2400, 1, 3, 0x28000, 0x2400, 1},
      {"chip mode 0", 0, 0x20000, 0x2400, 1, 1, 0x20000, 0x2400, 1},
      {"chip mode 9, 12K not offered", 9, 0x8000, 0x3000, 1, 1, 0x8000, 0x2400, 1},
      {"80K on UOC / UOC+", 1, 0x14000, 0x2400, 1, 1, 0x8000, 0x2400, 1},
      {"SPLIT on Painter-II", 3, 0x40000, 0, 0, 3, 0x40000, 0x2400, 0},
      {"any non-zero teletext is on", 5, 0x20000, 0x4000, 0x80, 5, 0x20000, 0x4000, 1},
      {"UOC-III code 64K", 5, 0x10000, 0x4000, 1, 5, 0x20000, 0x4000, 1},
      {"UOC-Leader char 9K", 4, 0x10000, 0x2400, 1, 4, 0x10000, 0, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Settings s;
    s.chipMode = row.chipMode;
    s.codeSize = row.codeSize;
    s.charSize = row.charSize;
    s.teletext = row.teletext;
    SettlePresets(s);
    EXPECT_EQ(s.chipMode, row.wantMode);
    EXPECT_EQ(s.codeSize, row.wantCode);
    EXPECT_EQ(s.charSize, row.wantChar);
    EXPECT_EQ(s.teletext, row.wantTeletext);
  }
}

// With Teletext off kUoc loses kP26 but keeps kChar. kLeader has a single entry, so kCode ends at
// kAll there even with Teletext on.
TEST(ChipPresets, AreaSurvivesARebuildOnlyWhereStillOffered) {
  EXPECT_EQ(SettleArea(ChipMode::kUoc, true, MemoryArea::kP26), MemoryArea::kP26);
  EXPECT_EQ(SettleArea(ChipMode::kUoc, false, MemoryArea::kP26), MemoryArea::kAll);
  EXPECT_EQ(SettleArea(ChipMode::kUoc, false, MemoryArea::kChar), MemoryArea::kChar);
  EXPECT_EQ(SettleArea(ChipMode::kLeader, true, MemoryArea::kCode), MemoryArea::kAll);
  EXPECT_EQ(SettleArea(ChipMode::kUoc3, true, static_cast<MemoryArea>(3)), MemoryArea::kAll);
}

// Only the low five bits count as groups: 0xF0 reduces to 0x10, Top Fighter alone, and is refused,
// while 0x18 also has bit 8 and passes. WithScanGroups replaces those five bits and keeps the
// upper three, so 0xE5 with 0x10 gives 0xE0 | 0x10 = 0xF0.
TEST(ChipPresets, AutosetNeedsAGroupOtherThanTopFighter) {
  EXPECT_FALSE(AutosetAllowed(true, 0x10));
  EXPECT_FALSE(AutosetAllowed(true, 0xF0));
  EXPECT_TRUE(AutosetAllowed(true, 0x18));
  EXPECT_FALSE(AutosetAllowed(false, 0x1F));
  EXPECT_EQ(WithScanGroups(0xE5, 0x10), 0xF0);
}

// An index of 0 thus stands for the value 1 as well as for a value the list lacks, such as 4.
TEST(ChipPresets, SpmDialogShowsTheFirstRateForAValueItDoesNotList) {
  EXPECT_EQ(MasterRateIndex(4), 0U);
  EXPECT_EQ(MasterRateIndex(1), 0U);
  EXPECT_EQ(MasterRateIndex(15), 2U);
  EXPECT_EQ(MasterRateIndex(34), 3U);
}

// The scan result words of each family: the code (or total memory) word, and
// for families with char memory the char and P26 words after it.
TEST(ChipPresets, ScanResultOfOneFamilySetsItsPresets) {
  struct Row {
    const char* what;
    FamilyMask family;
    // Index of the code word. Families with char memory own this word and the next two, for
    // example 7, 8 and 9 for Painter-II; Leader and Top Fighter own just 10 and 14.
    std::size_t codeWord;
    std::uint32_t code;
    std::uint32_t charWords;
    // Decides Teletext, but not by merely being non-zero: 0x100 ends as 0 and 1 ends as 1.
    std::uint32_t p26;
    std::uint8_t wantMode;
    std::uint32_t wantCode;
    std::uint32_t wantChar;
    std::uint8_t wantTeletext;
  };
  // Start: Painter-II, 9K, Teletext on.
  const std::vector<Row> rows = {
      {"UOC", kFamilyUoc, 1, 0x10000, 0x2400, 0x100, 1, 0x10000, 0x2400, 0},
      {"Painter-I", kFamilyPainter1, 4, 0x20000, 0x2400, 1, 2, 0x20000, 0x2400, 1},
      {"Painter-II", kFamilyPainter2, 7, 0x30000, 0x3000, 0, 3, 0x30000, 0x3000, 0},
      {"Leader keeps teletext, char is SPLIT", kFamilyLeader, 10, 0x10000, 0, 0, 4, 0x10000, 0, 1},
      {"UOC-III", kFamilyUoc3, 11, 0x40000, 0x4000, 1, 5, 0x40000, 0x4000, 1},
      {"Top Painter", kFamilyTopPainter, 15, 0xC000, 0x2400, 0, 6, 0xC000, 0x2400, 0},
      {"Top Fighter", kFamilyTopFighter, 14, 0x14000, 0, 0, 7, 0x14000, 0, 1},
      {"size not offered falls back", kFamilyUoc, 1, 0x40000, 0x4000, 1, 1, 0x8000, 0x2400, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ScanResult result;
    // Every other word holds a decoy, so a wrong word index shows.
    for (std::size_t i = 1; i < ScanResult::kWordCount; ++i)
      result.words[i] = 0xBAD0 + static_cast<std::uint32_t>(i);
    result.words[0] = row.family;
    result.words[row.codeWord] = row.code;
    // These two families have no char and P26 words of their own; the words after theirs belong to
    // UOC-III and Top Painter and keep their decoys.
    if (row.family != kFamilyLeader && row.family != kFamilyTopFighter) {
      result.words[row.codeWord + 1] = row.charWords;
      result.words[row.codeWord + 2] = row.p26;
    }
    Settings s;
    s.chipMode = 3;
    s.charSize = 0x2400;
    // Starting at 1 lets the Leader and Top Fighter rows show that Teletext is kept, and the UOC
    // row that it is cleared.
    s.teletext = 1;
    ASSERT_TRUE(ApplyScanResult(s, result));
    EXPECT_EQ(s.chipMode, row.wantMode);
    EXPECT_EQ(s.codeSize, row.wantCode);
    EXPECT_EQ(s.charSize, row.wantChar);
    EXPECT_EQ(s.teletext, row.wantTeletext);
  }
}

TEST(ChipPresets, ScanResultOfNoneOrSeveralFamiliesChangesNothing) {
  // No family gives nothing to apply, and two give no single answer. Mode 9 would turn into 1 if
  // the settings were settled on the way, and the comparison of the whole struct would catch it.
  for (std::uint32_t families : {0U, kFamilyUoc | kFamilyLeader, kFamilyPainter1 | kFamilyPainter2}) {
    SCOPED_TRACE(families);
    ScanResult result;
    result.words[0] = families;
    result.words[1] = 0x8000;
    Settings s;
    s.chipMode = 9;  // not settled either
    const Settings before = s;
    EXPECT_FALSE(ApplyScanResult(s, result));
    EXPECT_EQ(s, before);
  }
}

}  // namespace
}  // namespace korvane
