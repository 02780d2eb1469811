#pragma once
// UTF-8 <-> UTF-16 for the file name field, which keeps its UTF-16 units
// while the program's paths are UTF-8.

#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// Lone surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view units);
// Empty when text is not valid UTF-8 (overlong forms, surrogates, beyond U+10FFFF).
std::optional<std::u16string> Utf8ToUtf16(std::string_view text);

}  // namespace korvane
