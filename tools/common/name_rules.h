#pragma once
// File-name rules shared by the converters.

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "image/image.h"

namespace korvane::tools {

// The converters keep a file name in a buffer of this many characters, its
// terminator included: a name fits when it is at most 259 characters long.
inline constexpr std::size_t kNameBufferSize = 260;

constexpr bool FitsNameBuffer(std::string_view name) { return name.size() < kNameBufferSize; }

// The extension rule is the one the desktop program keeps too.
using korvane::FindExtensionDot;

// True when both names reach the same file: equal names, or an existing file
// reached by both (links, "./x" against "x").
bool IsSameFile(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace korvane::tools
