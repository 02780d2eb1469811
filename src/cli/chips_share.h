#pragma once
// korvane-cli chips export and chips import: a bench's own records as a chip
// table file, for another bench or for /etc/korvane/chips.txt.

#include "chipdb/chip_tables.h"
#include "cli/cli_main.h"
#include "cli/cli_options.h"

namespace korvane::cli {

// chips export [FILE]: the user's records (--all-sources: the system's too)
// as a table file, or on standard output. Returns the exit code.
int RunChipsExport(const CliOptions& options, const ChipTables& tables, const CliStreams& streams);

// chips import FILE: the file's records checked as the loader checks them,
// those already held skipped, a name held with other words refused, and the
// rest appended to the user's table at once under its lock.
int RunChipsImport(const CliOptions& options, const ChipTables& tables, const CliStreams& streams);

}  // namespace korvane::cli
