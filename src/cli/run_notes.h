#pragma once
// What standard error says after a command, beside the log: the facts a
// person or a script needs and the log does not give in so many words (the
// file that failed and why, the chip an Erase found, the signature nobody
// knows, a Write cut short).

#include <string>

#include "cli/cli_options.h"
#include "cli/cli_presets.h"
#include "engine/command_outcome.h"

namespace korvane::cli {

struct RunFacts {
  const CliOptions& options;
  const RunPresets& presets;
  int stopSignal = 0;
};

// The messages, each ending in a line end; empty when there is nothing to add.
std::string AfterRunNotes(const CommandOutcome& outcome, const RunFacts& facts);

// The signature words read, by scan group: "uoc 1234 5678 9ABC DEF0, leader ...".
std::string SignatureWordsText(const ChipSignature& signature);

}  // namespace korvane::cli
