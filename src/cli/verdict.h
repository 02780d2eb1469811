#pragma once
// The one line a run ends with on standard error: what came of the command,
// in words a person at the bench reads at a glance ("Verify: 3 differences in
// code memory.", "Write: completed, 167936 bytes verified.").

#include <string>
#include <string_view>

#include "engine/command_outcome.h"

namespace korvane::cli {

struct VerdictFacts {
  std::string_view command;         // as typed: "write"
  std::string_view signalName;      // "INT" when SIGINT stopped the run, else empty
  std::string_view linkStatusText;  // for a failed run
  std::string_view fileErrorText;   // for a file failure
  std::string_view fileErrorFile;   // the file it is about, when known
};

// One line with its line end.
std::string VerdictLine(const CommandOutcome& outcome, const VerdictFacts& facts);

}  // namespace korvane::cli
