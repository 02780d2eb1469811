#pragma once
// The signature words as the chip table spells them.

#include "core/chip_types.h"

namespace korvane {

// A signature holds each word as it lands from the link or an image: bytes
// swapped against the table's spelling (UOC, Leader, UOC-III and Top Painter
// groups) or in the Top Fighter's packed layout. UOC and Top Painter words
// have 12 significant bits.
ChipSignature NormaliseSignature(const ChipSignature& raw);

// First word of the group compared with a family's records; the family must be a single mask bit.
std::size_t SignatureGroupOf(FamilyMask family);

}  // namespace korvane
