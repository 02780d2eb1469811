#pragma once
// Matching a signature against the chip table, and the "Possible chip type" report.

#include <cstdint>
#include <string>
#include <vector>

#include "chipdb/chip_database.h"
#include "core/chip_types.h"
#include "core/operator_console.h"

namespace korvane {

// Flags of IdentifyChip besides the family bits 0-6.
inline constexpr std::uint32_t kIdentifyDetailed = 0x20000000;
inline constexpr std::uint32_t kIdentifyPartial = 0x40000000;  // GPF0 and GPF1 suffice
inline constexpr std::uint32_t kIdentifyPrint = 0x80000000;

// Matches the raw signature against every record of the families in flags
// bits 0-6 and reports to console when kIdentifyPrint is set. The result is
// written when given, and so are the names of the matching records (UTF-8).
void IdentifyChip(const ChipDatabase& database, const ChipSignature& signature, std::uint32_t flags,
                  OperatorConsole& console, ScanResult* result = nullptr,
                  std::vector<std::string>* names = nullptr);

// Full matches first, silently; when none is found, partial matches without
// Painter-I. Only the second pass reports, and its result is the one given back.
void IdentifySignature(const ChipDatabase& database, const ChipSignature& signature, FamilyMask families,
                       bool detailed, bool print, OperatorConsole& console, ScanResult* result = nullptr,
                       std::vector<std::string>* names = nullptr);

}  // namespace korvane
