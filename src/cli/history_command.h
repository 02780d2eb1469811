#pragma once
// The command history from the terminal: each command that touches a chip
// or writes a file adds its line, and korvane-cli history shows them.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_main.h"
#include "cli/cli_options.h"
#include "engine/command_outcome.h"
#include "host/command_history.h"

namespace korvane::cli {

struct HistoryFacts {
  const CommandOutcome& outcome;
  std::string_view command;  // as the history names it: sign, write, chips add, ...
  std::string programmer;    // the serial of the programmer used; empty for none
  std::string_view chip;     // the chip type by its CLI name
  std::filesystem::path file;
};

// Started with the command; Record adds its line at the end. A history that
// cannot be written is told on the error stream and changes nothing else.
class CliHistoryRun {
 public:
  void Record(const HistoryFacts& facts, const CliStreams& streams) const;

 private:
  // Writing the line is not a change of the run this object stands for.
  mutable CommandHistory history_;
};

// The table of entries from first on, FILE fitted to a terminal this wide
// (0: not a terminal, nothing cut).
std::string HistoryTable(const std::vector<HistoryEntry>& entries, std::size_t first,
                         std::size_t terminalWidth);

// korvane-cli history [--last N] [--json]. Returns the exit code.
int RunHistoryCommand(const CliOptions& options, const CliStreams& streams);

}  // namespace korvane::cli
