#pragma once
// Records every module exchanges about chips: the family choice and masks,
// the memory-area choice, the signature words and the scan result.

#include <array>
#include <cstdint>

namespace korvane {

// The operator's chip-type choice.
enum class ChipMode : std::uint8_t {
  kUoc = 1,
  kPainter1 = 2,
  kPainter2 = 3,
  kLeader = 4,
  kUoc3 = 5,
  kTopPainter = 6,
  kTopFighter = 7,
};

// One bit per family; masks combine into family sets.
using FamilyMask = std::uint32_t;
inline constexpr FamilyMask kFamilyUoc = 1;
inline constexpr FamilyMask kFamilyPainter1 = 2;
inline constexpr FamilyMask kFamilyPainter2 = 4;
inline constexpr FamilyMask kFamilyLeader = 8;
inline constexpr FamilyMask kFamilyUoc3 = 16;
inline constexpr FamilyMask kFamilyTopPainter = 32;
inline constexpr FamilyMask kFamilyTopFighter = 64;
inline constexpr FamilyMask kAllFamilies = 0x7F;

constexpr FamilyMask FamilyMaskOf(ChipMode mode) {
  return FamilyMask{1} << (static_cast<unsigned>(mode) - 1);
}

// The area choice; family sequences test bit 0 for code, 1 for char, 2 for P26.
enum class MemoryArea : std::uint8_t {
  kCode = 1,
  kChar = 2,
  kP26 = 4,
  kAll = 7,
};

// Signature words GPF0..GPF3 of the five family groups; a group not read is zero.
struct ChipSignature {
  static constexpr std::size_t kWordCount = 20;
  static constexpr std::size_t kUocGroup = 0;
  static constexpr std::size_t kLeaderGroup = 4;
  static constexpr std::size_t kUoc3Group = 8;
  static constexpr std::size_t kTopPainterGroup = 12;
  static constexpr std::size_t kTopFighterGroup = 16;
  std::array<std::uint16_t, kWordCount> words{};
};

// Matched families and per-family memory sizes.
struct ScanResult {
  static constexpr std::size_t kWordCount = 18;
  static constexpr std::uint32_t kManyFamilies = 0x10000000;
  std::array<std::uint32_t, kWordCount> words{};

  constexpr FamilyMask Families() const { return words[0] & kAllFamilies; }
  constexpr bool ManyFamilies() const { return (words[0] & kManyFamilies) != 0; }
};

}  // namespace korvane
