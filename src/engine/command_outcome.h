#pragma once
// What a command came to, beside its log: lets a terminal front-end set its
// exit code and print a summary. The log texts do not depend on it.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/chip_types.h"
#include "core/status_codes.h"

namespace korvane {

enum class OperatorCommand : std::uint32_t {
  kNone = 0,
  kSign = 1,
  kRead = 2,
  kBlank = 3,
  kErase = 4,
  kWrite = 5,
  kVerify = 6,
  kFileInfo = 7,
};

enum class OutcomeKind : std::uint8_t {
  kNone = 0,       // nothing ran yet
  kCompleted,      // "Operation complete." or a report that ran through
  kAborted,        // declined at a prompt, impossible (family, Autoset), or stopped
  kTooManyErrors,  // Blank or Verify stopped at the mismatch limit
  kDifferences,    // Blank or Verify ran through and found differences
  kFileFailed,     // an image file could not be read or written
  kFailed,         // a non-zero LinkStatus ended it
};

// Mismatch counts per area, indexed code, char, P26 (Leader and Fighter use code).
inline constexpr std::size_t kOutcomeAreas = 3;

struct CommandOutcome {
  OperatorCommand command = OperatorCommand::kNone;
  OutcomeKind kind = OutcomeKind::kNone;
  LinkStatus status = LinkStatus::kOk;
  FileError fileError = FileError::kOk;
  ChipMode chipMode = ChipMode::kUoc;
  std::array<std::uint32_t, kOutcomeAreas> mismatches{};
  std::vector<std::filesystem::path> filesWritten;
  ScanResult scan{};
  // Names of the chip-table records the last signature scan matched.
  std::vector<std::string> chipNames;
};

}  // namespace korvane
