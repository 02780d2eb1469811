#include "cli/exit_codes.h"

#include <iterator>

namespace korvane::cli {

int GangExitCode(std::span<const int> codes) {
  constexpr int kOrder[] = {ToInt(ExitCode::kLinkFailure), ToInt(ExitCode::kNoChip),
                            ToInt(ExitCode::kFileError), ToInt(ExitCode::kDifferences),
                            ToInt(ExitCode::kAborted)};
  int worst = ToInt(ExitCode::kCompleted);
  std::size_t worstRank = std::size(kOrder) + 1;
  for (const int code : codes) {
    if (code == ToInt(ExitCode::kCompleted)) continue;
    // A signal's code (128 + its number) comes first; a code not listed
    // comes after the listed ones, so it is never lost behind a 0.
    std::size_t rank = code > 128 ? 0 : std::size(kOrder) + 1;
    for (std::size_t i = 0; i < std::size(kOrder); ++i) {
      if (kOrder[i] == code) rank = i + 1;
    }
    if (worst == ToInt(ExitCode::kCompleted) || rank < worstRank) {
      worst = code;
      worstRank = rank;
    }
  }
  return worst;
}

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
