#pragma once
// korvane-cli doctor: a check-up of everything a run needs, as a checklist
// of OK, WARN and FAIL lines, each failure with its fix in the user's words
// (or one JSON object with --json). Nothing is written to a programmer or a
// chip: the only exchanges are the identity query and the signature reads.

#include "cli/cli_main.h"
#include "cli/cli_options.h"

namespace korvane::cli {

// 0 when nothing failed, 3 when a programmer can't be used, 4 when a file
// can't be (a programmer first, as it is what keeps a bench from working).
int RunDoctorCommand(const CliOptions& options, const CliStreams& streams);

}  // namespace korvane::cli
