#pragma once
// korvane-cli chips: the table's records with the table each comes from, and
// chips add, which makes a record of the user's own from a real chip.

#include "chipdb/chip_tables.h"
#include "cli/cli_main.h"
#include "cli/cli_options.h"

namespace korvane::cli {

// The tables the options name: the file of --chipdb alone, or the built-in
// table with the system's and the user's after it. What went wrong with a
// system or user table is told on the error stream.
ChipDbStatus LoadCliChipTables(const CliOptions& options, const CliStreams& streams, ChipTables& out);

// chips [PATTERN] and chips add NAME. Returns the exit code.
int RunChipsCommand(const CliOptions& options, const ChipTables& tables, const CliStreams& streams);

}  // namespace korvane::cli
