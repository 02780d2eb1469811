#include "cli/run_checks.h"

namespace korvane::cli {

void ApplyRunChecks(const CliOptions& options, EngineContext& context) {
  // The parser refuses either option on another command; the engine would
  // ignore it there as well.
  context.checks.readTwice = options.twice && options.command == CliCommand::kRead;
  context.checks.verifyTwice = options.verifyTwice && options.command == CliCommand::kWrite;
}

}  // namespace korvane::cli
