/*
 * Turns raw signature words into the form the table's records are compared in, and tells which
 * group of words belongs to a family.
 */
#include "chipdb/signature.h"

#include <cstdint>

namespace korvane {

namespace {

// 0x3412 becomes 0x1234.
constexpr std::uint16_t Swap(std::uint16_t w) { return static_cast<std::uint16_t>((w << 8) | (w >> 8)); }

// Moves the top four bits down to bits 8-11, dropping what was there, and keeps the low byte:
// 0xA0BC becomes 0x0ABC.
constexpr std::uint16_t FighterOuter(std::uint16_t w) {
  return static_cast<std::uint16_t>(((w >> 4) & 0x0F00) | (w & 0x00FF));
}

}  // namespace

ChipSignature NormaliseSignature(const ChipSignature& raw) {
  ChipSignature n;
  const auto& in = raw.words;
  auto& out = n.words;
  for (std::size_t i = 0; i < 4; ++i) {
    out[ChipSignature::kUocGroup + i] = Swap(in[ChipSignature::kUocGroup + i]) & 0x0FFF;
    out[ChipSignature::kTopPainterGroup + i] = Swap(in[ChipSignature::kTopPainterGroup + i]) & 0x0FFF;
  }
  // Relies on the order of the groups: what lies from Leader up to Top Painter keeps all 16 bits
  // after the swap.
  for (std::size_t i = ChipSignature::kLeaderGroup; i < ChipSignature::kTopPainterGroup; ++i) {
    out[i] = Swap(in[i]);
  }
  constexpr std::size_t f = ChipSignature::kTopFighterGroup;
  out[f + 0] = FighterOuter(in[f + 0]);
  // The two middle words carry their 12 bits at the top: 0xABC0 becomes 0x0ABC.
  out[f + 1] = static_cast<std::uint16_t>(in[f + 1] >> 4);
  out[f + 2] = static_cast<std::uint16_t>(in[f + 2] >> 4);
  out[f + 3] = FighterOuter(in[f + 3]);
  return n;
}

std::size_t SignatureGroupOf(FamilyMask family) {
  switch (family) {
    case kFamilyLeader:
      return ChipSignature::kLeaderGroup;
    case kFamilyUoc3:
      return ChipSignature::kUoc3Group;
    case kFamilyTopPainter:
      return ChipSignature::kTopPainterGroup;
    case kFamilyTopFighter:
      return ChipSignature::kTopFighterGroup;
    // UOC, Painter-I and Painter-II share this group; a mask of several bits would end up here
    // too.
    default:
      return ChipSignature::kUocGroup;
  }
}

}  // namespace korvane
