/*
 * Checks the conversion of OEM code page bytes to UTF-8: ASCII stays, and bytes from 0x80 up
 * become their Unicode characters.
 */
#include "core/oem_codepage.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(OemCodePage, KeepsAsciiAndMapsTheHighHalf) {
  EXPECT_EQ(OemToUtf8("OM8363H/N3/4"), "OM8363H/N3/4");
  EXPECT_EQ(OemToUtf8("\x80\x81"), "\u00C7\u00FC");
  EXPECT_EQ(OemToUtf8("\xE1\xFF"), "\u00DF\u00A0");
  EXPECT_EQ(OemToUtf8("\xB0"), "\u2591");
  // The length is passed because a NUL would otherwise end the text after "a".
  EXPECT_EQ(OemToUtf8(std::string_view("a\0b", 3)), std::string("a\0b", 3));
}

}  // namespace
}  // namespace korvane
