#include "cli/exit_codes.h"

namespace korvane::cli {

ExitCode ExitCodeFor(const CommandOutcome& outcome) {
  switch (outcome.kind) {
    case OutcomeKind::kCompleted:
      // A dump or image that could not be written or read means the command
      // did not do its work, whatever the sequence went on to say.
      return outcome.fileError != FileError::kOk ? ExitCode::kFileError : ExitCode::kCompleted;
    case OutcomeKind::kTooManyErrors:
    case OutcomeKind::kDifferences:
      return ExitCode::kDifferences;
    case OutcomeKind::kFileFailed:
      return ExitCode::kFileError;
    case OutcomeKind::kFailed:
      return ExitCode::kLinkFailure;
    case OutcomeKind::kNoMatch:
      return ExitCode::kNoChip;
    case OutcomeKind::kStopped:
      // The run that knows the signal exits with 128 + its number instead.
      return ExitCode::kAborted;
    case OutcomeKind::kNone:
    case OutcomeKind::kAborted:
      break;
  }
  // A link failure can also end a command whose kind was never set.
  if (outcome.status != LinkStatus::kOk) return ExitCode::kLinkFailure;
  if (outcome.fileError != FileError::kOk) return ExitCode::kFileError;
  return ExitCode::kAborted;
}

}  // namespace korvane::cli
