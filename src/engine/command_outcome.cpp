/*
 * Maps each outcome kind to a fixed lower-case word through a switch without a default, and keeps
 * no state.
 */
#include "engine/command_outcome.h"

namespace korvane {

std::string_view OutcomeName(OutcomeKind kind) {
  switch (kind) {
    case OutcomeKind::kNone:
      return "none";
    case OutcomeKind::kCompleted:
      return "completed";
    case OutcomeKind::kAborted:
      return "aborted";
    case OutcomeKind::kTooManyErrors:
      return "too-many-errors";
    case OutcomeKind::kDifferences:
      return "differences";
    case OutcomeKind::kFileFailed:
      return "file-failed";
    case OutcomeKind::kFailed:
      return "failed";
    case OutcomeKind::kStopped:
      return "stopped";
    case OutcomeKind::kNoMatch:
      return "no-match";
  }
  // Reached only by a value outside the enumeration, which then reads as if nothing had run.
  return "none";
}

}  // namespace korvane
