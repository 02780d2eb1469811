#pragma once
// The completion lists that need the running program: the chip record names
// of every table the user has, and the simulator's option names.

#include <string_view>

#include "cli/cli_main.h"

namespace korvane::cli {

// Prints the list, one word a line; says nothing else, whatever the tables
// hold, as its output goes to a shell's completion. Returns the exit code.
int RunCompleteCommand(std::string_view what, const CliStreams& streams);

}  // namespace korvane::cli
