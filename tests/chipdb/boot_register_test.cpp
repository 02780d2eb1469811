#include <gtest/gtest.h>

#include "chipdb_test_support.h"

namespace korvane {
namespace {

using test::RawSignature;

struct BootCase {
  const char* what;
  FamilyMask family;     // the group the words go to
  std::uint16_t g0, g1;  // normalised words
  FamilyMask asked;
  std::uint8_t value;
};

class BootRegister : public ::testing::TestWithParam<BootCase> {};

TEST_P(BootRegister, FollowsTheFamilyRule) {
  const BootCase& c = GetParam();
  EXPECT_EQ(BootRegisterValue(RawSignature(c.family, c.g0, c.g1, 0, 0), c.asked), c.value) << c.what;
}

// The UOC rows fit an index with bits 6 and 7 of g0 above the low four bits of g1. For 1919
// (0x77F) and 758 (0x2F6) that is 1 * 16 + 6 = 22; for 0xF3F and 0xFF6 it is 0 * 16 + 6 = 6,
// whatever the other bits hold.
INSTANTIATE_TEST_SUITE_P(
    Table, BootRegister,
    ::testing::Values(
        BootCase{"UOC index 0", kFamilyUoc, 0x000, 0x000, kFamilyUoc, 0x0B},
        BootCase{"UOC index 22", kFamilyUoc, 1919, 758, kFamilyUoc, 0x17},
        BootCase{"UOC index 30, the last", kFamilyUoc, 0x040, 0x00E, kFamilyUoc, 0x5F},
        BootCase{"UOC index 31 is past the table", kFamilyUoc, 0x040, 0x00F, kFamilyUoc, 0},
        BootCase{"UOC index 48", kFamilyUoc, 0x0C0, 0x000, kFamilyUoc, 0},
        BootCase{"UOC bits outside the index do not count", kFamilyUoc, 0xF3F, 0xFF6, kFamilyUoc, 0x7F},
        BootCase{"Leader value", kFamilyLeader, 63487, 9215, kFamilyLeader, 0x03},
        BootCase{"Leader bits 5, 6 and 7", kFamilyLeader, 0x0800, 0xC100, kFamilyLeader, 0xE1},
        BootCase{"Leader low three bits clear", kFamilyLeader, 0x0800, 0xD800, kFamilyLeader, 0},
        BootCase{"Painter-I has none", kFamilyUoc, 1919, 758, kFamilyPainter1, 0},
        BootCase{"UOC-III has none", kFamilyUoc3, 0xFFFF, 0x7FFF, kFamilyUoc3, 0},
        BootCase{"a family set is not a family", kFamilyUoc, 1919, 758, kFamilyUoc | kFamilyLeader, 0}));

TEST(ChipFeatures, ListsHighBitFirstAndEndsWithAFullStop) {
  EXPECT_EQ(ChipFeaturesText(0x41), " QSS, PAL.");
  EXPECT_EQ(ChipFeaturesText(0x01), " PAL.");
  EXPECT_EQ(ChipFeaturesText(0x7F), " QSS, FM-Radio, East/West, AM-mod, SECAM, NTSC, PAL.");
  EXPECT_EQ(ChipFeatureNames(0x41), (std::vector<std::string>{"QSS", "PAL"}));
  EXPECT_EQ(ChipFeatureNames(0x7F),
            (std::vector<std::string>{"QSS", "FM-Radio", "East/West", "AM-mod", "SECAM", "NTSC", "PAL"}));
  EXPECT_TRUE(ChipFeatureNames(0).empty());
  EXPECT_EQ(ChipFeaturesText(0x80), "");
  EXPECT_EQ(ChipFeaturesText(0x8A), " AM-mod, NTSC.");
}

}  // namespace
}  // namespace korvane
