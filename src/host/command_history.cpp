#include "host/command_history.h"

#include <cstdint>

namespace korvane {

void CommandHistory::Started() {
  started_ = std::chrono::system_clock::now();
  steadyStart_ = std::chrono::steady_clock::now();
}

std::optional<HistoryWriteFailure> CommandHistory::Record(CommandOutcome outcome, RunFacts facts) {
  // As the exit code and the summary say: a dump that could not be saved is
  // a failed file, even where the log ends "Operation complete.".
  if (outcome.kind == OutcomeKind::kCompleted && outcome.fileError != FileError::kOk) {
    outcome.kind = OutcomeKind::kFileFailed;
  }
  facts.started = started_;
  facts.durationMs = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - steadyStart_)
          .count());
  if (log_.Append(HistoryLine(HistoryEntryOf(outcome, facts))) != HistoryAppend::kFailed) return std::nullopt;
  return HistoryWriteFailure{log_.File().empty() ? std::string("-") : log_.File().string(), log_.Error()};
}

}  // namespace korvane
