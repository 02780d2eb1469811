#pragma once
// What standard error says after a scan that matched no record: an empty
// socket and what to check, or the unknown chip's words and the two ways on
// (record it with chips add, or name its type and go without Autoset), as
// command lines made from the options the user gave.

#include <string>
#include <string_view>

#include "cli/cli_options.h"
#include "engine/command_outcome.h"

namespace korvane::cli {

// The notes, each line with its line end; empty unless the outcome is no-match.
std::string NoMatchNotes(const CommandOutcome& outcome, const CliOptions& options);

// The word as a POSIX shell reads it back unchanged: as it stands when it holds
// nothing the shell treats specially, otherwise in single quotes.
std::string ShellWord(std::string_view word);

}  // namespace korvane::cli
