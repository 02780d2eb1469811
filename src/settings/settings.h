#pragma once
// The operator's presets as one fixed 538-byte record: its fields, the packed
// little-endian layout, the built-in defaults and the per-user store. The
// record is kept exactly as stored; the chip presets rules (chip_presets.h)
// settle values that no list offers.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace korvane {

inline constexpr std::size_t kSettingsSize = 538;
// The file name field: 260 UTF-16 units, the last one always the terminator.
inline constexpr std::size_t kFileNameUnits = 260;
inline constexpr std::size_t kFileNameMaxUnits = kFileNameUnits - 1;

// Byte offsets of the fields in the packed record.
namespace settings_offset {
inline constexpr std::size_t kChipMode = 0;
inline constexpr std::size_t kTeletext = 1;
inline constexpr std::size_t kCodeSize = 2;
inline constexpr std::size_t kCharSize = 6;
inline constexpr std::size_t kAutoset = 10;
inline constexpr std::size_t kSignScan = 11;
inline constexpr std::size_t kAutopatch = 12;
inline constexpr std::size_t kBinFormat = 13;
inline constexpr std::size_t kWriteDisabled = 14;
inline constexpr std::size_t kMasterRate = 15;
inline constexpr std::size_t kLoginRepeats = 16;
inline constexpr std::size_t kLoginDelay = 17;
inline constexpr std::size_t kFileName = 18;
}  // namespace settings_offset

// The fields hold what the record holds, out-of-range values included, so a
// record read and written back is unchanged. Option bytes are "on" when
// non-zero.
struct Settings {
  std::uint8_t chipMode = 1;  // ChipMode 1..7
  std::uint8_t teletext = 1;
  std::uint32_t codeSize = 0x10000;  // bytes
  std::uint32_t charSize = 0x2400;   // char words; 0 stands for SPLIT
  std::uint8_t autoset = 1;
  std::uint8_t signScan = 0x1F;  // bits 0-4 the scan groups; bits 5-7 carried along
  std::uint8_t autopatch = 1;
  std::uint8_t binFormat = 0;  // 0 HEX, otherwise BIN
  std::uint8_t writeDisabled = 0;
  std::uint8_t masterRate = 4;               // sent only when within 1..63
  std::uint8_t loginRepeats = 5;             // 0..99 expected; larger values are used as they stand
  std::uint8_t loginDelay = 5;               // milliseconds
  std::u16string fileName = u"unnamed.hex";  // at most kFileNameMaxUnits units, no zero unit

  friend bool operator==(const Settings&, const Settings&) = default;
};

using PackedSettings = std::array<std::uint8_t, kSettingsSize>;

Settings DefaultSettings();

// The record as stored. A file name longer than kFileNameMaxUnits is cut
// there, and one holding a zero unit ends at it, so the terminator is always
// inside the field.
PackedSettings PackSettings(const Settings& settings);

// Takes a record whole or not at all: false, leaving out untouched, unless
// bytes holds exactly kSettingsSize bytes. The file name ends at its first
// zero unit or after its 259th unit.
bool UnpackSettings(std::span<const std::uint8_t> bytes, Settings& out);

// The file name as a path (UTF-8). A unit that is no valid UTF-16 (a lone
// surrogate) becomes U+FFFD.
std::filesystem::path SettingsFileName(const Settings& settings);
// Stores path as the file name. False, changing nothing, when the path is
// empty of meaning for the field: longer than kFileNameMaxUnits UTF-16 units,
// holding a zero character, or not valid UTF-8.
bool SetSettingsFileName(Settings& settings, const std::filesystem::path& path);

// $XDG_CONFIG_HOME/Talvik/Korvane/CFGDATA, or ~/.config/Talvik/Korvane/CFGDATA
// when XDG_CONFIG_HOME is unset, empty or not absolute. Empty when neither that
// variable nor HOME gives an absolute folder.
std::filesystem::path SettingsStorePath();

// The stored record, or the defaults when the store is missing, unreadable or
// of any size but kSettingsSize. The chip presets are then settled as the main
// window's lists settle them (SettlePresets).
Settings LoadSettings();
Settings LoadSettings(const std::filesystem::path& store);

// Writes the record atomically (temporary file, then rename), creating the
// folders. False when it could not be written; the old store is then as it was.
bool SaveSettings(const Settings& settings);
bool SaveSettings(const Settings& settings, const std::filesystem::path& store);

}  // namespace korvane
