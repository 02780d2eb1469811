// The shipped table against the lists the presets offer: a record the main
// window cannot be set to is one Autoset would mishandle.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "chipdb_test_support.h"

namespace korvane {
namespace {

struct Presets {
  std::vector<std::uint32_t> codeSizes;  // for UOC-Leader and UOC-Top Fighter: the one memory
  std::vector<std::uint32_t> charSizes;  // 0 = SPLIT: the char memory is part of the one memory
};

// Code and char sizes each chip type's lists offer.
const std::map<FamilyMask, Presets> kPresets = {
    {kFamilyUoc, {{0x8000, 0xC000, 0x10000, 0x18000, 0x20000}, {0x2400}}},
    {kFamilyPainter1, {{0x8000, 0xC000, 0x10000, 0x18000, 0x20000}, {0x2400}}},
    {kFamilyPainter2,
     {{0x8000, 0xC000, 0x10000, 0x18000, 0x20000, 0x28000, 0x30000, 0x40000}, {0x2400, 0x3000}}},
    {kFamilyLeader, {{0x10000}, {0}}},
    {kFamilyUoc3, {{0x20000, 0x40000}, {0x4000}}},
    {kFamilyTopPainter, {{0x8000, 0xC000, 0x10000}, {0x2400}}},
    {kFamilyTopFighter, {{0x14000}, {0}}},
};

std::string ShippedText() {
  ChipDatabase db;
  EXPECT_EQ(LoadChipDatabase(db), ChipDbStatus::kOk);
  const auto bytes = db.Bytes();
  return std::string(bytes.begin(), bytes.end());
}

TEST(ShippedTable, EveryLineIsARecord) {
  const std::string text = ShippedText();
  ASSERT_FALSE(text.empty());
  ASSERT_EQ(text.substr(text.size() - 2), "\r\n");
  std::size_t lines = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << "line without CR LF at byte " << at;
    const std::string line = text.substr(at, end - at);
    ASSERT_EQ(line.find_first_of(std::string("\r\n\0", 3)), std::string::npos) << line;
    EXPECT_EQ(test::ParsedNames(ChipDatabase::Copy(line)).size(), 1u) << "does not parse: " << line;
    ++lines;
    at = end + 2;
  }
  EXPECT_EQ(test::ParsedRecords(ChipDatabase::Copy(text)).size(), lines);
}

TEST(ShippedTable, FamiliesAndSizesFitThePresets) {
  ChipDatabase db;
  ASSERT_EQ(LoadChipDatabase(db), ChipDbStatus::kOk);
  std::set<FamilyMask> families;
  for (const test::ParsedRecord& p : test::ParsedRecords(db)) {
    const ChipRecord& r = p.fields;
    SCOPED_TRACE(p.name);
    ASSERT_TRUE(kPresets.count(r.family)) << "type " << r.type << " gives no family";
    families.insert(r.family);
    const Presets& presets = kPresets.at(r.family);
    const bool oneMemory = r.family == kFamilyLeader || r.family == kFamilyTopFighter;
    // Real chips sit between the list's sizes (a 16 KB Painter-I, a 65520-byte
    // Leader); none may be larger than the largest size offered.
    EXPECT_LE(oneMemory ? r.total : r.code, presets.codeSizes.back());
    if (!oneMemory) {
      EXPECT_TRUE(std::count(presets.charSizes.begin(), presets.charSizes.end(), r.charSize))
          << "char size " << r.charSize;
    }
    EXPECT_LE(r.code, r.total);
    EXPECT_GE(r.basis, 1u);
    EXPECT_LE(r.basis, kBaseArchitectureCount);
    EXPECT_LE(p.name.size(), kChipNameLimit);
  }
  EXPECT_EQ(families.size(), kPresets.size()) << "every family has at least one record";
}

}  // namespace
}  // namespace korvane
