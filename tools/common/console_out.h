#pragma once
// The converters talk to the console in plain 8-bit text, byte for byte as the
// text table holds it.

#include <cstdio>
#include <string_view>

namespace korvane::tools {

void Put(std::FILE* out, std::string_view text);

}  // namespace korvane::tools
