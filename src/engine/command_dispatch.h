#pragma once
// One operator command from its header to its end, on the calling thread: the
// command cycle runs it on its worker, the CLI and the tests run it directly.

#include "core/status_codes.h"
#include "engine/command_outcome.h"
#include "engine/engine_context.h"

namespace korvane {

// Disables the controls, clears the log, writes the command's header, runs
// the Autoset scan when the option is on, and dispatches Sign, File info or
// the family sequence of the chip type. The command is made the pending one
// first, since the sequences read it from there. context.outcome says how it
// ended. Returns the LinkStatus that ended it: non-zero only for a link or
// chip-access failure, which the caller reports with ReportFatalError.
LinkStatus RunCommand(EngineContext& context, OperatorCommand command);

// The lines a command ends with when the link failed under it.
void ReportFatalError(EngineContext& context, LinkStatus status);

}  // namespace korvane
