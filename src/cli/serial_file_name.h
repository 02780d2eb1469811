#pragma once
// The files of a run on several programmers at once: one per programmer,
// named by its serial number through a "{serial}" in the name given.

#include <string>
#include <string_view>

namespace korvane::cli {

inline constexpr std::string_view kSerialField = "{serial}";

// Whether a file name given for a run on every programmer names each its own.
bool HoldsSerialField(std::string_view pattern);

// The pattern with every "{serial}" replaced by the serial. The serial is the
// device's text, so it is made safe for one file-name part first: anything
// but letters, digits, '-', '_' and '.' becomes '_', and a leading '.' too,
// so no serial string can climb out of a folder, hide a file or make a path.
std::string FileNameForSerial(std::string_view pattern, std::string_view serial);

}  // namespace korvane::cli
