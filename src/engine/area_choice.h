#pragma once
// Which memory areas of the UOC-group layout a command moves and how large
// they are, as the presets say: code when the area choice includes 1, char
// with 2, P26 with 4 and only when the Teletext option is on.

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/engine_context.h"

namespace korvane {

struct AreaChoice {
  // Indices of takes, Size and UnitsInBlock; also those of outcome.mismatches.
  static constexpr std::size_t kCode = 0;
  static constexpr std::size_t kChar = 1;
  static constexpr std::size_t kP26 = 2;

  std::uint32_t codeSize = 0;  // bytes
  std::uint32_t charSize = 0;  // words
  std::array<bool, 3> takes{};

  // Code and char as chosen, P26 always 4096 bytes.
  std::uint32_t Size(std::size_t area) const;
  // Units of the block at offset that lie inside the area (blocks move whole,
  // the last one past the area's end too).
  std::uint32_t UnitsInBlock(std::size_t area, std::uint32_t offset, std::uint32_t blockUnits) const;
};

// Reads the code size, char size, area choice and Teletext presets. The sizes
// are cut to what the family can address and its image holds, so that no
// block runs past the buffers or wraps onto the chip's first cells.
AreaChoice ReadAreaChoice(EngineContext& context, std::uint32_t codeLimit, std::uint32_t charLimit);

}  // namespace korvane
