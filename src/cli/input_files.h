#pragma once
// The inputs of a run are refused before anything is opened when they are
// not regular files: a FIFO would hold the run until some writer came, and a
// folder or device is no image or chip table.

#include <filesystem>
#include <string>

#include "cli/cli_options.h"
#include "cli/cli_presets.h"

namespace korvane::cli {

// The message that refuses file, empty when it is a regular file or missing
// (the open that follows then says why).
std::string RefusedInput(const std::filesystem::path& file);

// RefusedInput for the simulator's image and, for a command that reads it,
// the image file (given or saved); the first refusal, empty when none.
std::string RefusedRunInputs(const CliOptions& options, const RunPresets& presets);

}  // namespace korvane::cli
