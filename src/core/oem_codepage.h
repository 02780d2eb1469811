#pragma once
// Chip names in the chip table and the programmer's serial strings are 8-bit
// text of the OEM code page; we read them as code page 437 and show them as UTF-8.

#include <string>
#include <string_view>

namespace korvane {

std::string OemToUtf8(std::string_view oem);

}  // namespace korvane
