#pragma once
// Writing the program's texts to its streams.

#include <cstdio>
#include <string_view>

#include "cli/cli_main.h"
#include "cli/exit_codes.h"

namespace korvane::cli {

// Each piece is flushed at once, so a pipe or a log file holds the lines in
// the order they were made, whatever stream they went to.
void Put(std::FILE* stream, std::string_view text);

// The message of a command refused before it did anything, on standard
// error; returns the exit code. The message may quote a name or a file the
// user typed: their control bytes must not drive the terminal.
int Refuse(const CliStreams& streams, ExitCode code, std::string_view message);

}  // namespace korvane::cli
