#pragma once
// The operator of a benchmark run: presets fixed for one family at its
// largest sizes, every question answered YES, and a log kept only so that a
// run can be checked for the ending it must reach (each command clears it,
// so a long run's log does not grow).

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/null_console.h"
#include "engine/operator_prompts.h"
#include "engine/preset_panel.h"

namespace korvane::bench {

struct BenchPresets {
  ChipMode mode = ChipMode::kUoc;
  std::uint32_t codeSize = 0;
  std::uint32_t charSize = 0;
  bool teletext = true;
  bool binFormat = true;
  // Off for the timed runs: the scan would add its own exchanges to each.
  bool autoset = false;
  std::filesystem::path fileName;
};

class BenchOperator final : public NullConsole, public PresetPanel, public OperatorPrompts {
 public:
  BenchPresets presets;

  const std::string& Log() const { return log_; }
  void ClearLog() override { log_.clear(); }
  void AppendLog(std::string_view text) override { log_.append(text); }

  ChipMode ReadChipMode() override { return presets.mode; }
  bool ReadTeletext() override { return presets.teletext; }
  std::uint32_t ReadCodeSize() override { return presets.codeSize; }
  std::uint32_t ReadCharSize() override { return presets.charSize; }
  bool ReadAutopatch() override { return false; }
  bool ReadAutoset() override { return presets.autoset; }
  bool ReadBinFormat() override { return presets.binFormat; }
  bool ReadWriteDisabled() override { return false; }
  MemoryArea ReadArea() override { return MemoryArea::kAll; }
  std::filesystem::path ReadFileName() override { return presets.fileName; }
  SignScanPresets ReadSignScan() override { return kScanAllGroups; }
  SpmPresets ReadSpmPresets() override { return {}; }
  void EnableCommandControls(bool /*enable*/) override {}
  void RebuildPresets() override {}
  void ApplyAutoset(const ScanResult& /*result*/) override {}

  void PromptManyChips(const StopFlag& /*stop*/) override {}
  void PromptNoChip(const StopFlag& /*stop*/) override {}
  bool PromptOverwrite(const StopFlag& /*stop*/) override { return true; }
  bool PromptUnpatchable(const StopFlag& /*stop*/) override { return true; }
  bool PromptBadSignature(const StopFlag& /*stop*/) override { return true; }
  bool PromptSizeMismatch(std::uint32_t /*mask*/, const StopFlag& /*stop*/) override { return true; }
  bool PromptDumpFile(std::filesystem::path& /*name*/, const StopFlag& /*stop*/) override { return true; }

 private:
  std::string log_;
};

}  // namespace korvane::bench
