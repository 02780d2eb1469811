#pragma once
// The two places an Autopatch rewrites: the boot table in UOC code and the
// initialization sequence in UOC-Leader code.

#include <array>
#include <cstdint>
#include <span>

namespace korvane {

inline constexpr std::uint32_t kPatchBootTable = 1;
inline constexpr std::uint32_t kPatchInitSequence = 8;

// 0x00 bytes match anything.
inline constexpr std::array<std::uint8_t, 12> kInitSequencePattern = {
    0xE4, 0xF5, 0x00, 0x85, 0xA2, 0x00, 0x12, 0x00, 0x00, 0x7F, 0x01, 0x12,
};

// A boot-table candidate needs this many leading bytes in agreement.
inline constexpr std::uint32_t kBootTableMinMatch = 19;

struct PatchPoints {
  std::uint32_t found = 0;  // kPatchBootTable | kPatchInitSequence
  std::uint32_t bootTableOffset = 0;
  std::uint32_t bootTableLength = 0;  // bytes that matched
  std::uint32_t initSequenceOffset = 0;
  std::uint32_t initSequenceLength = 0;
};

// Searches image for the points that mode asks for (kPatchBootTable,
// kPatchInitSequence or both); returns the found flags.
std::uint32_t FindPatchPoints(std::span<const std::uint8_t> image, std::uint32_t mode,
                              PatchPoints* out = nullptr);

}  // namespace korvane
