#pragma once

#include <string>
#include <string_view>

namespace korvane {

// The output name of a one-argument run: the extension replaced by "hex", a
// '.' added first when the name has none.
std::string DeriveHexName(std::string_view input);

}  // namespace korvane
