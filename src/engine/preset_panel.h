#pragma once
// The engine's only source of the operator's presets. Each reading also
// stores the value in its settings field (except the area), as the main
// window's controls do.

#include <cstdint>
#include <filesystem>

#include "core/chip_types.h"
#include "link/programmer_link.h"

namespace korvane {

// Bits of the sign-scan presets: which family groups the scan reads.
using SignScanPresets = std::uint8_t;
inline constexpr SignScanPresets kScanUocGroup = 1;
inline constexpr SignScanPresets kScanLeader = 2;
inline constexpr SignScanPresets kScanUoc3 = 4;
inline constexpr SignScanPresets kScanTopPainter = 8;
inline constexpr SignScanPresets kScanTopFighter = 16;
inline constexpr SignScanPresets kScanAllGroups = 0x1F;

class PresetPanel {
 public:
  virtual ~PresetPanel() = default;

  virtual ChipMode ReadChipMode() = 0;
  virtual bool ReadTeletext() = 0;
  virtual std::uint32_t ReadCodeSize() = 0;  // bytes
  virtual std::uint32_t ReadCharSize() = 0;  // char words; 0 stands for "SPLIT"
  virtual bool ReadAutopatch() = 0;
  virtual bool ReadAutoset() = 0;
  virtual bool ReadBinFormat() = 0;  // true for BIN-format
  virtual bool ReadWriteDisabled() = 0;
  virtual MemoryArea ReadArea() = 0;
  virtual std::filesystem::path ReadFileName() = 0;  // at most 259 characters
  // The settings fields the engine reads directly: sign-scan groups and the
  // programming-mode login presets with the master rate.
  virtual SignScanPresets ReadSignScan() = 0;
  virtual SpmPresets ReadSpmPresets() = 0;

  virtual void EnableCommandControls(bool enable) = 0;
  // Refills the preset lists from the settings.
  virtual void RebuildPresets() = 0;
  // Takes the chip type and sizes of the single matched family when Autoset is on.
  virtual void ApplyAutoset(const ScanResult& result) = 0;
};

}  // namespace korvane
