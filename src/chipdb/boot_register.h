#pragma once
// The boot-register value a signature implies, and the chip features its bits name.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/chip_types.h"

namespace korvane {

// Boot-register values of the UOC group by index, and the boot table that
// UOC code carries (searched for by FindPatchPoints).
inline constexpr std::array<std::uint8_t, 31> kBootTable = {
    0x0B, 0x0F, 0x3B, 0x3F, 0x7F, 0x4F, 0x7F, 0x0A, 0x3A, 0x23, 0x27, 0x6F, 0x33, 0x37, 0x32, 0x7F,
    0x4F, 0x7B, 0x6B, 0x22, 0x03, 0x07, 0x17, 0x13, 0x43, 0x02, 0x12, 0x7A, 0x47, 0x53, 0x5F,
};

// From the raw signature; 0 when the family has no value (only UOC / UOC+ and
// UOC-Leader have one) or the signature gives none.
std::uint8_t BootRegisterValue(const ChipSignature& signature, FamilyMask family);

// The feature names of bits 6..0, the last comma made a full stop; empty for none.
std::string ChipFeaturesText(std::uint8_t bootValue);
// The same names one by one, in that order, without their blanks and commas.
std::vector<std::string> ChipFeatureNames(std::uint8_t bootValue);

}  // namespace korvane
