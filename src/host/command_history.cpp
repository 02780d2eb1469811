#include "host/command_history.h"

#include <cstdint>

namespace korvane {

void CommandHistory::Started() { started_ = std::chrono::system_clock::now(); }

std::optional<HistoryWriteFailure> CommandHistory::Record(CommandOutcome outcome, RunFacts facts) {
  // As the exit code and the summary say: a dump that could not be saved is
  // a failed file, even where the log ends "Operation complete.".
  if (outcome.kind == OutcomeKind::kCompleted && outcome.fileError != FileError::kOk) {
    outcome.kind = OutcomeKind::kFileFailed;
  }
  facts.started = started_;
  // The command's own figure, which --json gives too: on the simulator
  // without its timing model it is simulated time, and a second clock here
  // would give the same command two durations.
  facts.durationMs = outcome.durationMs;
  if (log_.Append(HistoryLine(HistoryEntryOf(outcome, facts))) != HistoryAppend::kFailed) return std::nullopt;
  return HistoryWriteFailure{log_.File().empty() ? std::string("-") : log_.File().string(), log_.Error()};
}

}  // namespace korvane
