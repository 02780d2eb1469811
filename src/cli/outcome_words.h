#pragma once
// How the terminal program names the parts of a command's outcome, the same
// on standard error and in the JSON summary.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/chip_types.h"

namespace korvane::cli {

// The scan groups of a signature, by the names the summary and the
// messages use, with the index of each group's first word.
struct SignatureGroup {
  std::string_view name;
  std::size_t first;
};
inline constexpr std::array<SignatureGroup, 5> kSignatureGroups{{
    {"uoc", ChipSignature::kUocGroup},
    {"leader", ChipSignature::kLeaderGroup},
    {"uoc3", ChipSignature::kUoc3Group},
    {"top-painter", ChipSignature::kTopPainterGroup},
    {"top-fighter", ChipSignature::kTopFighterGroup},
}};

// Record names as a list: "OM8363H/N3/4, OM8370PS/N3/A".
inline std::string JoinedNames(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) {
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

}  // namespace korvane::cli
