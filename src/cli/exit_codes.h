#pragma once
// The process exit codes of korvane-cli. Scripts branch on them, so their
// values are fixed and documented in --help and in the manual page.

#include <span>

#include "engine/command_outcome.h"

namespace korvane::cli {

enum class ExitCode : int {
  kCompleted = 0,
  kAborted = 1,      // declined at a question, or impossible (family, Autoset, stop)
  kDifferences = 2,  // Verify or Blank found differences, also when it stopped at the limit
  kLinkFailure = 3,  // the programmer or the chip failed, or no programmer could be used
  kFileError = 4,    // an image, dump, chip table or settings file could not be read or written
  kNoChip = 5,       // the signature scan found no chip, or one the chip table does not know
  kUsage = 64,       // the command line is wrong; nothing was done
};

constexpr int ToInt(ExitCode code) { return static_cast<int>(code); }

// The outcome of a run that ended before its command with this code: a file
// refused then is the file failure a file that fails under the command gives.
constexpr OutcomeKind NotRunOutcome(ExitCode code) {
  return code == ExitCode::kFileError ? OutcomeKind::kFileFailed : OutcomeKind::kNone;
}
// A run stopped by a signal exits with 128 + its number (130 for SIGINT,
// 143 for SIGTERM), as a shell reports a program the signal ended.

// The exit code of a run on several programmers: 0 when every one of them
// completed, else the most serious of their codes: a stop signal, then a
// failed programmer or link (3), no chip (5), a file error (4), differences
// (2), an aborted command (1). A line attendant looks first at what needs a
// hand at the bench.
int GangExitCode(std::span<const int> codes);

// What a command's outcome means for the exit code. A command that ended
// before it reached any outcome did not complete, so it counts as aborted.
ExitCode ExitCodeFor(const CommandOutcome& outcome);

}  // namespace korvane::cli
