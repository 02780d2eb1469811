#pragma once
// The HEX reading rules implemented the plain way: one character at a time
// into a line buffer, no tables, no blocks. Slow and obviously right, it is
// the yardstick the fast reader is compared with on mutated and fuzzed texts.

#include <cstdint>
#include <string_view>
#include <vector>

#include "image/image.h"

namespace korvane::test {

struct ReferenceResult {
  FileError code;
  std::uint32_t length;
  std::uint32_t lowest;
  std::uint32_t highest;
  std::vector<std::uint8_t> image;  // the whole capacity
};

ReferenceResult ReferenceParse(std::string_view text, std::uint32_t capacity, const HexReadOptions& options);

}  // namespace korvane::test
