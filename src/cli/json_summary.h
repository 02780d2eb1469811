#pragma once
// The one JSON object --json prints when a command has ended: what ran, how
// it ended, and what it found and wrote, for scripts to read instead of the log.

#include <string>
#include <string_view>

#include "engine/command_outcome.h"

namespace korvane::cli {

struct SummaryExtras {
  std::string_view command;  // the command as typed: "write", "verify", ...
  int exitCode = 0;
  std::string_view linkStatusText;  // the operator's message for a non-zero status
  std::string_view fileErrorText;   // the same for a file error
  std::string_view fileErrorFile;   // the file that error is about, when known
  std::string_view log;             // the whole log, LF line ends
  int stopSignal = 0;               // the signal that stopped the run, or 0
};

// One line, ending in LF.
std::string JsonSummary(const CommandOutcome& outcome, const SummaryExtras& extras);

// A run that ended before its command: a usage error, a file refused before
// the chip was touched, a programmer that could not be used.
struct NotRunSummary {
  std::string_view command;
  int exitCode = 0;
  int stopSignal = 0;                 // the signal that came meanwhile, or 0
  std::string_view programmerSerial;  // empty when none was chosen
  std::string_view error;             // the message; its line ends are dropped
  // kFileFailed for a file refused before the chip was touched, the outcome
  // a file that fails under the command gives; else kNone.
  OutcomeKind outcome = OutcomeKind::kNone;
};

// Its object, outcome as given ("stopped" with a stop signal): one line, ending in LF.
std::string JsonNotRun(const NotRunSummary& run);

}  // namespace korvane::cli
