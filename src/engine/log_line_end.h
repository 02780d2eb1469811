#pragma once
// The line break every log line of the engine ends with; the console keeps
// the program's CR LF form.

#include <string_view>

namespace korvane {

inline constexpr std::string_view kLineEnd = "\r\n";

}  // namespace korvane
