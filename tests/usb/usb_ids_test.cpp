/*
 * Checks the parser for comma-separated vendor:product lists and the lookup in the parsed list. A
 * text is accepted as a whole or yields an empty list, even when some of its pairs are valid.
 */
#include "usb/usb_ids.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane {
namespace {

struct IdCase {
  std::string text;
  std::vector<UsbId> expected;  // empty: rejected
};

class UsbIdList : public ::testing::TestWithParam<IdCase> {};

TEST_P(UsbIdList, ParsesOrRejectsWhole) {
  const IdCase& c = GetParam();
  std::vector<UsbId> ids{{1, 1}};  // a failed parse must not leave stale ids behind
  EXPECT_EQ(ParseUsbIdList(c.text, ids), !c.expected.empty());
  EXPECT_EQ(ids, c.expected);
}

// Hex digits may be in either case, spaces around a pair are ignored and a repeated pair is kept
// once. Both halves need exactly four hex digits, so "EA6", "EA611" and "+0C4" fail, while 0000 is
// a valid id.
INSTANTIATE_TEST_SUITE_P(
    Texts, UsbIdList,
    ::testing::Values(IdCase{"10C4:EA61", {{0x10C4, 0xEA61}}},
                      IdCase{"10c4:ea61, 10C4:EA60", {{0x10C4, 0xEA61}, {0x10C4, 0xEA60}}},
                      IdCase{" 10C4:EA61 ,10C4:EA61", {{0x10C4, 0xEA61}}},
                      IdCase{"0000:FFFF", {{0x0000, 0xFFFF}}}, IdCase{"", {}}, IdCase{" ", {}},
                      IdCase{"10C4", {}}, IdCase{"10C4:EA6", {}}, IdCase{"10C4:EA611", {}},
                      IdCase{"010C4:EA61", {}}, IdCase{"10C4:EA61,", {}}, IdCase{",10C4:EA61", {}},
                      IdCase{"G0C4:EA61", {}}, IdCase{"10C4-EA61", {}}, IdCase{"10C4:EA61;10C4:EA60", {}},
                      IdCase{"10C4:EA61:0001", {}}, IdCase{"+0C4:EA61", {}}));

TEST(UsbIdList, DefaultListsOnlyTheFamilyDefault) {
  std::vector<UsbId> ids;
  ASSERT_TRUE(ParseUsbIdList(kDefaultUsbIds, ids));
  EXPECT_TRUE(UsbIdListed(ids, 0x10C4, 0xEA61));
  EXPECT_FALSE(UsbIdListed(ids, 0x10C4, 0xEA60));
  // Vendor and product are not interchangeable: the swapped pair must not match.
  EXPECT_FALSE(UsbIdListed(ids, 0xEA61, 0x10C4));
}

}  // namespace
}  // namespace korvane
