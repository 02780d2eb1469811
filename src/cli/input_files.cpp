/*
 * Turns the kind of an input path into a refusal message, or an empty string when the run may go
 * on.
 */
#include "cli/input_files.h"

#include "core/text_table.h"
#include "image/image.h"

namespace korvane::cli {

std::string RefusedInput(const std::filesystem::path& file) {
  const TextId refused = InputKindMessage(KindOfInput(file));
  // The default TextId means there is no objection to this kind of input.
  if (refused == TextId{}) return {};
  return FormatText<22063>(file.string(), Text(refused));
}

std::string RefusedRunInputs(const CliOptions& options, const RunPresets& presets) {
  if (options.simImage) {
    if (std::string refused = RefusedInput(*options.simImage); !refused.empty()) return refused;
  }
  // Read writes its file; the others that take one read it.
  if (TakesImageFile(options.command) && options.command != CliCommand::kRead && !presets.file.empty()) {
    // Reached only if the simulator's image passed, so its refusal comes first.
    return RefusedInput(presets.file);
  }
  return {};
}

}  // namespace korvane::cli
