#pragma once
// The checks the command line asks of the engine for a command: a Read that
// reads twice, a Write that reads back twice. Every run of a chip command
// sets them through here, whether on one programmer or on many.

#include "cli/cli_options.h"
#include "engine/engine_context.h"

namespace korvane::cli {

void ApplyRunChecks(const CliOptions& options, EngineContext& context);

}  // namespace korvane::cli
