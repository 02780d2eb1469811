#pragma once
// How ldrconv reads its command-line names.

#include <string>
#include <string_view>

namespace korvane {

enum class LeaderInputFormat { kUnknown, kHex, kBin };

// The format named by the first three characters of the extension, in any
// case: "hex" or "bin", so ".HEX", ".hexdump" and ".binary" count too.
LeaderInputFormat DetectLeaderInputFormat(std::string_view input);

// The output name of a one-argument run: the extension, dot included, replaced
// by "_prompt.hex", or "_prompt.hex" appended when there is none.
std::string DerivePromptName(std::string_view input);

}  // namespace korvane
