#pragma once
// The chip signature scan: reads the signature words of every family group the
// operator enabled, identifies the chip and reports. Sign runs it in report
// mode; the commands ahead of chip access run it in Autoset mode.

#include <cstdint>

#include "core/chip_types.h"
#include "core/status_codes.h"
#include "engine/engine_context.h"

namespace korvane {

// Mode bits of ScanSignatures. Sign uses both; Autoset uses kScanPrint alone.
inline constexpr std::uint32_t kScanReport = 0x20000000;
inline constexpr std::uint32_t kScanPrint = 0x80000000;

// Fills signature (zeroed first) and, when given, result. A missing signature
// record returns kInvalidParameters. Only link failures are returned; a group
// whose chip does not answer stays zero and matches nothing.
LinkStatus ScanSignatures(EngineContext& context, ChipSignature* signature, std::uint32_t mode,
                          ScanResult* result = nullptr);

// Re-reads the signature of the running sequence's family (its mask) from a
// chip the caller has prepared, and warns when it looks empty.
LinkStatus CheckSignature(EngineContext& context, FamilyMask mask);

// The warning of an empty-looking signature; marks the command as one that
// found no chip answering.
void WarnNoChipAnswered(EngineContext& context);

// True when in each group the four words are equal to each other; a UOC-III
// group of four 0xFFFF words does not count as equal.
bool SignatureIsUniform(const ChipSignature& signature);

// The families of the groups in which a chip answered: an empty socket, or a
// chip that refused programming mode, leaves a group's four words alike
// (0xFFFF from the UOC and Leader reads, 0 from the others). Four 0xFFFF words
// of a UOC-III count as its answer, as SignatureIsUniform counts them. The
// mask is never 0 unless SignatureIsUniform holds.
FamilyMask AnsweredFamilies(const ChipSignature& signature);

}  // namespace korvane
