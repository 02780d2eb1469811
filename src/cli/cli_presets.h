#pragma once
// The presets of one korvane-cli run: the saved settings record with the
// command line's options laid over it, checked the way the main window's
// lists check them, and the PresetPanel the engine reads them through.

#include <filesystem>
#include <optional>
#include <string>

#include "cli/cli_options.h"
#include "core/chip_types.h"
#include "engine/preset_panel.h"
#include "settings/settings.h"

namespace korvane::cli {

// What the options add that the settings record does not keep.
struct RunPresets {
  MemoryArea area = MemoryArea::kAll;  // never saved; the main window starts with all areas too
  std::filesystem::path file;
  bool writeDisabled = false;  // --dump: this run only
};

// Lays the options over settings (which then holds what the run uses) and
// fills run. A chip type given that differs from the saved one is picked as
// the main window picks it, so its default sizes apply unless given too.
// Returns the message for the user on a value the chip type does not offer
// or that is no value at all; empty on success.
std::string ApplyPresetOptions(const CliOptions& options, Settings& settings, RunPresets& run);

// HEX or BIN by the file's extension: .bin and .i51 are BIN; .hex, .ihx and
// .h followed by one or two characters are HEX. Empty for any other name.
std::optional<bool> BinFormatOfExtension(const std::filesystem::path& file);

class CliPresetPanel final : public PresetPanel {
 public:
  CliPresetPanel(Settings& settings, const RunPresets& run) : settings_(settings), run_(run) {}

  ChipMode ReadChipMode() override;
  bool ReadTeletext() override;
  std::uint32_t ReadCodeSize() override;
  std::uint32_t ReadCharSize() override;
  bool ReadAutopatch() override;
  bool ReadAutoset() override;
  bool ReadBinFormat() override;
  bool ReadWriteDisabled() override;
  MemoryArea ReadArea() override;
  std::filesystem::path ReadFileName() override;
  SignScanPresets ReadSignScan() override;
  SpmPresets ReadSpmPresets() override;

  // There are no controls on a terminal to enable.
  void EnableCommandControls(bool) override {}
  void RebuildPresets() override;
  void ApplyAutoset(const ScanResult& result) override;

 private:
  Settings& settings_;
  RunPresets run_;
};

}  // namespace korvane::cli
