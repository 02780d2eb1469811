/*
 * Checks the table of operator texts and the printf-like formatter that fills them. Texts are
 * looked up by id, at compile time or at run time, and arguments must match the format's
 * conversions in kind and number.
 */
#include "core/text_table.h"

#include <gtest/gtest.h>

#include <string>

namespace korvane {
namespace {

using text_detail::ArgKind;
using text_detail::Matches;

TEST(TextTable, HoldsTheOperatorTextsWithTheirEscapes) {
  EXPECT_EQ(Text<10152>(), "USB connection lost!");
  EXPECT_EQ(Text<10013>(), "\r\nBusy!\r\n\r\nTry after completion!");
  EXPECT_EQ(Text<9201>(), "Yes. ");  // trailing blank kept
  // Filter strings keep their embedded NULs.
  const std::string_view filter = Text<9004>();
  // The length is explicit because of the NULs: 23 + 1 + 11 + 1 + 9 + 1 + 3 = 49 characters.
  EXPECT_EQ(filter, std::string_view("BIN-file (*.bin, *.i51)\0*.bin;*.i51\0All files\0*.*", 49));
  EXPECT_EQ(Text<1>(), "Can't load chip database!");
  EXPECT_EQ(Text(TextId{10130}), "Complete.");
  // An id the table lacks gives an empty text at run time.
  EXPECT_TRUE(Text(TextId{4242}).empty());
}

TEST(TextTable, FormatsLikePrintf) {
  struct Case {
    std::string fmt;
    std::initializer_list<TextArg> args;
    std::string want;
  };
  // A precision is a minimum number of digits, so 0x1FF is not cut by %.2X, and with %.0u a zero
  // prints no digit at all.
  const Case cases[] = {
      {"0x%.3X", {0x7F}, "0x07F"},
      {"0x%05X", {0x1A2B}, "0x01A2B"},
      {"%02u!", {7}, "07!"},
      {"%u bytes", {4294967295U}, "4294967295 bytes"},
      {"0x%.2X", {0x1FF}, "0x1FF"},
      {"0x%08X", {0xDEADU}, "0x0000DEAD"},
      {"%s, ", {"OM8363H/N3/4"}, "OM8363H/N3/4, "},
      {"[%5s|%-5s]", {"ab", "cd"}, "[   ab|cd   ]"},
      {"%d %i", {-12, 3}, "-12 3"},
      {"%x%%", {255}, "ff%"},
      {"%.0u|", {0}, "|"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_TRUE(FormatInto(out, c.fmt, c.args)) << c.fmt;
    EXPECT_EQ(out, c.want) << c.fmt;
  }
}

TEST(TextTable, RefusesArgumentsThatDoNotFit) {
  // Filled beforehand to show that a refusal also clears the output.
  std::string out = "stale";
  EXPECT_FALSE(FormatInto(out, "%u", {}));
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(FormatInto(out, "%u", {1, 2}));
  EXPECT_FALSE(FormatInto(out, "%s", {5}));
  EXPECT_FALSE(FormatInto(out, "%u", {"five"}));
  EXPECT_FALSE(FormatInto(out, "%q", {5}));
  EXPECT_TRUE(FormatText(TextId{10204}, {"x"}).empty());
  EXPECT_EQ(FormatText(TextId{10204}, {512}), " Length 512 bytes.");
}

TEST(TextTable, CompileTimeCheckSeesKindsAndCounts) {
  static_assert(Matches("%s, %u", {ArgKind::kString, ArgKind::kInteger}));
  static_assert(!Matches("%s, %u", {ArgKind::kInteger, ArgKind::kInteger}));
  static_assert(!Matches("%u", {}));
  // "%%" prints a percent sign and takes no argument, so this format has one conversion and two
  // arguments are too many.
  static_assert(!Matches("100%% %u", {ArgKind::kInteger, ArgKind::kInteger}));
  static_assert(Matches("100%%", {}));
  EXPECT_EQ(FormatText<10320>(0x100, 0x1FF), "Fail! Error at 0x00100-0x001FF!\r\n");
  EXPECT_EQ((FormatText<10101>(std::string("UOC3_128k"))), "UOC3_128k, ");
}

}  // namespace
}  // namespace korvane
