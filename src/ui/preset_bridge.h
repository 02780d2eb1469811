#pragma once
// The preset panel on the main window's controls. The engine's readings run
// on the window thread, store what they read in the settings, and return it;
// the operator's changes are taken here as they are made.

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>

#include "engine/preset_panel.h"
#include "settings/settings.h"
#include "ui/main_window.h"

namespace korvane::ui {

class PresetBridge final : public PresetPanel {
 public:
  PresetBridge(MainWindow& window, Settings& settings, const ProgrammerLink& link,
               const std::atomic<std::uint32_t>& pendingCommand);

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
  void EnableCommandControls(bool enable) override;
  void RebuildPresets() override;
  void ApplyAutoset(const ScanResult& result) override;

  // Start-up: the lists, the options, the file name and the format from the
  // settings (the controls stay as EnableCommandControls leaves them).
  void FillFromSettings();
  // The Autoset rule with this scan mask, in the enabled state.
  void ApplyAutosetRule(std::uint8_t signScan);
  // Refreshes the title after the write-disable option changed.
  void SetIndicatorRefresh(std::function<void()> refresh) { refreshIndicators_ = std::move(refresh); }
  // Told on the window thread whenever the command controls are enabled or
  // disabled, for the menu items whose state follows them.
  void SetCommandControlsHook(std::function<void(bool enable)> hook) { controlsHook_ = std::move(hook); }

 private:
  void Connect();
  bool IdleOnline() const;
  void FillChipTypes();
  void FillCodeSizes();
  void FillCharSizes();
  void FillAreas();
  void RebuildAreas();
  void Rebuild();
  void ChangeExtension();
  void Browse();
  void ToggleWriteDisabled();

  ChipMode ChipModeNow();
  bool TeletextNow();
  std::uint32_t CodeSizeNow();
  std::uint32_t CharSizeNow();
  bool AutopatchNow();
  bool AutosetNow();
  bool BinFormatNow();
  bool WriteDisabledNow();
  MemoryArea AreaNow();
  std::filesystem::path FileNameNow();

  MainWindow& window_;
  Settings& settings_;
  const ProgrammerLink& link_;
  const std::atomic<std::uint32_t>& pendingCommand_;
  std::function<void()> refreshIndicators_;
  std::function<void(bool)> controlsHook_;
  // A list refill fires selection changes; they are not operator picks.
  bool filling_ = false;
};

// The file name with its extension made "hex" or "bin". The dot looked for is
// the last one in the file name itself, never one in a folder name; a name
// without one gets it. Empty stays empty.
QString WithFormatExtension(const QString& fileName, bool bin);

}  // namespace korvane::ui
