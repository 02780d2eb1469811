#pragma once
// How a command that ran on a programmer ends, the same for a run on one
// programmer and for each programmer of a gang run: what the log is told of
// a stop or a failed link, how the programmer is left, and the outcome the
// summary, the history and the exit code give.

#include <filesystem>
#include <string>
#include <string_view>

#include "cli/exit_codes.h"
#include "cli/json_summary.h"
#include "core/clock.h"
#include "engine/engine_context.h"

namespace korvane::cli {

struct CommandEnd {
  CommandOutcome outcome;  // its kind settled: stopped, failed, file failed
  ExitCode exit = ExitCode::kCompleted;
  LinkStatus shown = LinkStatus::kOk;  // the status the operator is told
  int stopSignal = 0;
  // A file written after the command (the simulated chip, the settings) that failed.
  FileError afterFile = FileError::kOk;
  std::filesystem::path afterFilePath;
  // A stop signal that came once the command had settled its outcome; it
  // changes neither the outcome nor the exit code.
  int lateSignal = 0;
};

// After RunCommand returned status: the log's last lines for a stop or a
// failed link, then the programmer left idle (or, with a failed link,
// closed without a word more sent).
CommandEnd EndCommand(EngineContext& context, OperatorCommand command, LinkStatus status, Clock& clock);

// A file the run writes after the command (the simulated chip, the
// settings) that failed: a completed run then exits as a file error, and
// its verdict and outcome say so rather than "completed".
inline void AfterFileFailed(CommandEnd& end, FileError error, const std::filesystem::path& file) {
  if (end.exit == ExitCode::kCompleted) end.exit = ExitCode::kFileError;
  if (end.outcome.kind == OutcomeKind::kCompleted) end.outcome.kind = OutcomeKind::kFileFailed;
  if (end.afterFile == FileError::kOk) {
    end.afterFile = error;
    end.afterFilePath = file;
  }
}

// The exit code: with a stop signal 128 + its number.
int ExitCodeOf(const CommandEnd& end);

// The signal's name without its "SIG" ("INT"), or its number when it has none.
std::string SignalName(int signo);
// What standard error says of a late signal; empty when there was none.
std::string LateSignalNote(const CommandEnd& end);

// The verdict line of the run's end (see verdict.h).
std::string VerdictOf(const CommandOutcome& outcome, const SummaryExtras& extras);

// The summary's extras; log is the run's transcript.
SummaryExtras ExtrasOf(const CommandEnd& end, std::string_view command, std::string_view log);

}  // namespace korvane::cli
