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
  std::string_view log;             // the whole log, LF line ends
  int stopSignal = 0;               // the signal that stopped the run, or 0
};

// One line, ending in LF.
std::string JsonSummary(const CommandOutcome& outcome, const SummaryExtras& extras);

}  // namespace korvane::cli
