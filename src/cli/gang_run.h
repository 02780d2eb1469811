#pragma once
// One command on every attached programmer at once, for a production line:
// each programmer has its own thread, link, lock, console, presets and
// outcome, through the same engine as a run on one. Nobody is asked
// anything: --yes, --overwrite and --accept answer, the rest is NO. One
// programmer's failure (unplugged, no chip, in use) never stops the others.

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "chipdb/chipdb.h"
#include "cli/cli_main.h"
#include "cli/cli_options.h"
#include "cli/cli_presets.h"
#include "cli/exit_codes.h"
#include "link/usb_port.h"
#include "settings/settings.h"

namespace korvane::sim {
class SimPort;
}

namespace korvane::cli {

struct GangRun {
  const CliOptions& options;
  const CliStreams& streams;
  const ChipDatabase& database;
  const Settings& settings;  // each programmer's run gets its own copy
  const RunPresets& presets;
  UsbPort& port;
  sim::SimPort* sim = nullptr;  // for --sim-save
  bool virtualTime = false;
  // Ends the run before any programmer is used, as a run on one does.
  std::function<int(ExitCode, std::string_view)> fail;
};

// The options a gang run cannot take as given (a file all programmers would
// share), as the user's message; empty when the run may go on. A read
// without FILE gets dump-{serial}.hex (or .bin with --format bin).
std::string PrepareGangOptions(CliOptions& options);

// Returns the exit code (see GangExitCode).
int RunGang(const GangRun& run);

}  // namespace korvane::cli
