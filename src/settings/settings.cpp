/*
 * Converts the presets between the Settings struct and the packed record, and the file name
 * between a filesystem path and UTF-16 units. Packing and unpacking use the same offsets and byte
 * order, so both must change together. Values are copied without range checks; only the record's
 * size and the file name are checked here.
 */
#include "settings/settings.h"

#include <optional>

#include "settings/utf16_path.h"

namespace korvane {
namespace {

namespace off = settings_offset;

// Shifting makes the layout independent of the host's byte order and of alignment: 0x14000 is
// stored as 00 40 01 00.
void Put32(PackedSettings& out, std::size_t at, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t Get32(std::span<const std::uint8_t> in, std::size_t at) {
  std::uint32_t v = 0;
  // The cast comes before the shift because a byte of 0x80 or more, promoted to int, would be
  // shifted into the sign bit.
  for (std::size_t i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(in[at + i]) << (8 * i);
  return v;
}

}  // namespace

Settings DefaultSettings() { return Settings{}; }

PackedSettings PackSettings(const Settings& s) {
  // The zero fill supplies the file name's terminator and the unused units after it, which the
  // loop below does not write.
  PackedSettings out{};
  out[off::kChipMode] = s.chipMode;
  out[off::kTeletext] = s.teletext;
  Put32(out, off::kCodeSize, s.codeSize);
  Put32(out, off::kCharSize, s.charSize);
  out[off::kAutoset] = s.autoset;
  out[off::kSignScan] = s.signScan;
  out[off::kAutopatch] = s.autopatch;
  out[off::kBinFormat] = s.binFormat;
  out[off::kWriteDisabled] = s.writeDisabled;
  out[off::kMasterRate] = s.masterRate;
  out[off::kLoginRepeats] = s.loginRepeats;
  out[off::kLoginDelay] = s.loginDelay;
  for (std::size_t i = 0; i < s.fileName.size() && i < kFileNameMaxUnits; ++i) {
    const char16_t u = s.fileName[i];
    if (u == 0) break;
    out[off::kFileName + 2 * i] = static_cast<std::uint8_t>(u & 0xFF);
    out[off::kFileName + 2 * i + 1] = static_cast<std::uint8_t>(u >> 8);
  }
  return out;
}

bool UnpackSettings(std::span<const std::uint8_t> in, Settings& out) {
  if (in.size() != kSettingsSize) return false;
  Settings s;
  s.chipMode = in[off::kChipMode];
  s.teletext = in[off::kTeletext];
  s.codeSize = Get32(in, off::kCodeSize);
  s.charSize = Get32(in, off::kCharSize);
  s.autoset = in[off::kAutoset];
  s.signScan = in[off::kSignScan];
  s.autopatch = in[off::kAutopatch];
  s.binFormat = in[off::kBinFormat];
  s.writeDisabled = in[off::kWriteDisabled];
  s.masterRate = in[off::kMasterRate];
  s.loginRepeats = in[off::kLoginRepeats];
  s.loginDelay = in[off::kLoginDelay];
  s.fileName.clear();
  for (std::size_t i = 0; i < kFileNameMaxUnits; ++i) {
    const auto u = static_cast<char16_t>(in[off::kFileName + 2 * i] | (in[off::kFileName + 2 * i + 1] << 8));
    if (u == 0) break;
    s.fileName += u;
  }
  out = std::move(s);
  return true;
}

std::filesystem::path SettingsFileName(const Settings& settings) { return {Utf16ToUtf8(settings.fileName)}; }

bool SetSettingsFileName(Settings& settings, const std::filesystem::path& path) {
  const std::string& text = path.native();
  if (text.find('\0') != std::string::npos) return false;
  std::optional<std::u16string> units = Utf8ToUtf16(text);
  // The limit counts UTF-16 units, not bytes or characters: one character outside the basic plane
  // takes two.
  if (!units || units->size() > kFileNameMaxUnits) return false;
  settings.fileName = std::move(*units);
  return true;
}

}  // namespace korvane
