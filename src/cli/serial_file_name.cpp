/*
 * Builds a file name from a pattern by cleaning the serial once and putting it in place of each
 * placeholder.
 */
#include "cli/serial_file_name.h"

namespace korvane::cli {

namespace {

// A dot passes once something stands before it, so "..A/1" gives "_.A_1"; an empty serial gives
// "_".
std::string SafeSerial(std::string_view serial) {
  std::string safe;
  for (const char c : serial) {
    const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                       c == '-' || c == '_' || (c == '.' && !safe.empty());
    safe += plain ? c : '_';
  }
  return safe.empty() ? std::string("_") : safe;
}

}  // namespace

bool HoldsSerialField(std::string_view pattern) {
  return pattern.find(kSerialField) != std::string_view::npos;
}

std::string FileNameForSerial(std::string_view pattern, std::string_view serial) {
  const std::string safe = SafeSerial(serial);
  std::string name;
  for (std::size_t at = 0;;) {
    const std::size_t field = pattern.find(kSerialField, at);
    if (field == std::string_view::npos) {
      name += pattern.substr(at);
      return name;
    }
    name += pattern.substr(at, field - at);
    name += safe;
    // Goes on behind the placeholder, so the search never looks at inserted text.
    at = field + kSerialField.size();
  }
}

}  // namespace korvane::cli
