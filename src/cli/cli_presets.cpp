/*
 * Lays the command line over the saved settings and serves the result to the engine.
 * ApplyPresetOptions comes first: it changes the Settings in place and fills a RunPresets, from
 * which a CliPresetPanel is then built. The panel refers to the caller's Settings but keeps its
 * own copy of the RunPresets. Sizes and areas depend on the chip type, so that is settled before
 * them, and settled again on later reads because Autoset can change it during the run.
 */
#include "cli/cli_presets.h"

#include <algorithm>
#include <cctype>

#include "core/text_table.h"
#include "settings/chip_presets.h"

namespace korvane::cli {

namespace {

// Only kNotOffered names the chip type, since there the value fails for that type. An unknown
// value gets the general text after the switch.
std::string Message(std::string_view option, std::string_view value, ChipMode mode,
                    const PresetParse& parse) {
  const std::string offered = JoinOffered(parse.offered);
  switch (parse.error) {
    case PresetError::kNotOffered:
      return FormatText<22061>(option, std::string(ChipTypeOf(mode).label), value, offered);
    case PresetError::kOutOfRange:
      return FormatText<22062>(option, value, offered);
    case PresetError::kUnknown:
    case PresetError::kOk:
      break;
  }
  return FormatText<22060>(option, value, offered);
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

std::optional<bool> BinFormatOfExtension(const std::filesystem::path& file) {
  // The extension includes its dot, and a file named just ".bin" has none by the rules of
  // std::filesystem, so it gives no answer.
  const std::string extension = Lower(file.extension().string());
  if (extension == ".bin" || extension == ".i51") return true;
  if (extension == ".hex" || extension == ".ihx") return false;
  // With the dot counted, ".h0" has 3 characters and ".h86" has 4, so both are HEX; ".h" and
  // ".html" fall outside.
  if ((extension.size() == 3 || extension.size() == 4) && extension.compare(0, 2, ".h") == 0) return false;
  return std::nullopt;
}

// Options are applied one by one and the first refused value ends the work. Those before it are
// already in settings by then, so after a non-empty return the record is a mixture.
std::string ApplyPresetOptions(const CliOptions& options, Settings& settings, RunPresets& run) {
  SettlePresets(settings);
  ChipMode mode = SettleChipMode(settings.chipMode);
  if (options.chip) {
    ChipMode picked = mode;
    const PresetParse parse = ParseChipMode(*options.chip, picked);
    if (!parse.ok()) return Message("chip", *options.chip, mode, parse);
    // Naming the type already saved skips this, so the saved sizes stay; only a real change brings
    // in the default ones.
    if (picked != mode) PickChipType(settings, picked);
    mode = picked;
  }
  if (options.teletext) settings.teletext = *options.teletext ? 1 : 0;
  if (options.codeSize) {
    const PresetParse parse = ParseCodeSize(mode, *options.codeSize, settings.codeSize);
    if (!parse.ok()) return Message("code-size", *options.codeSize, mode, parse);
  }
  if (options.charSize) {
    const PresetParse parse = ParseCharSize(mode, *options.charSize, settings.charSize);
    if (!parse.ok()) return Message("char-size", *options.charSize, mode, parse);
  }
  // Settles the record again with the new type, teletext and sizes, before the area is checked
  // against type and teletext.
  SettlePresets(settings);
  if (options.area) {
    const PresetParse parse = ParseArea(mode, settings.teletext != 0, *options.area, run.area);
    if (!parse.ok()) return Message("area", *options.area, mode, parse);
  }
  if (options.autoset) settings.autoset = *options.autoset ? 1 : 0;
  if (options.autopatch) settings.autopatch = *options.autopatch ? 1 : 0;
  if (options.scan) {
    // Parsed into a local, so settings.signScan changes only after the value was accepted.
    std::uint8_t groups = 0;
    const PresetParse parse = ParseScanGroups(*options.scan, groups);
    if (!parse.ok()) return Message("scan", *options.scan, mode, parse);
    settings.signScan = WithScanGroups(settings.signScan, groups);
  }
  if (options.loginRepeats) {
    const PresetParse parse = ParseLoginValue(*options.loginRepeats, settings.loginRepeats);
    if (!parse.ok()) return Message("login-repeats", *options.loginRepeats, mode, parse);
  }
  if (options.loginDelay) {
    const PresetParse parse = ParseLoginValue(*options.loginDelay, settings.loginDelay);
    if (!parse.ok()) return Message("login-delay", *options.loginDelay, mode, parse);
  }
  if (options.masterRate) {
    const PresetParse parse = ParseMasterRate(*options.masterRate, settings.masterRate);
    if (!parse.ok()) return Message("master-rate", *options.masterRate, mode, parse);
  }

  if (options.file) {
    run.file = *options.file;
    // The saved name follows the file used, as the main window's field does;
    // a name the record cannot hold is used all the same and not saved.
    SetSettingsFileName(settings, run.file);
  } else {
    run.file = SettingsFileName(settings);
  }
  // --format wins over the extension, and the extension over the saved format: "--format hex" with
  // a.bin gives HEX, and a name without extension keeps what was saved. This needs run.file, so it
  // follows the choice of the name.
  if (options.format) {
    settings.binFormat = *options.format == "bin" ? 1 : 0;
  } else if (const std::optional<bool> bin = BinFormatOfExtension(run.file)) {
    settings.binFormat = *bin ? 1 : 0;
  }
  run.writeDisabled = options.dump.has_value();
  return {};
}

// Reading also corrects the record. The size and area getters go through here, so they settle
// against the same type that the record holds.
ChipMode CliPresetPanel::ReadChipMode() {
  const ChipMode mode = SettleChipMode(settings_.chipMode);
  settings_.chipMode = static_cast<std::uint8_t>(mode);
  return mode;
}

bool CliPresetPanel::ReadTeletext() { return settings_.teletext != 0; }

std::uint32_t CliPresetPanel::ReadCodeSize() {
  settings_.codeSize = SettleCodeSize(ReadChipMode(), settings_.codeSize);
  return settings_.codeSize;
}

std::uint32_t CliPresetPanel::ReadCharSize() {
  settings_.charSize = SettleCharSize(ReadChipMode(), settings_.charSize);
  return settings_.charSize;
}

bool CliPresetPanel::ReadAutopatch() { return settings_.autopatch != 0; }
bool CliPresetPanel::ReadAutoset() { return settings_.autoset != 0; }
bool CliPresetPanel::ReadBinFormat() { return settings_.binFormat != 0; }
bool CliPresetPanel::ReadWriteDisabled() { return run_.writeDisabled; }

// The settled area goes into the panel's own copy; the RunPresets given to the constructor does
// not change.
MemoryArea CliPresetPanel::ReadArea() {
  // Autoset may have changed the chip type under the area chosen.
  run_.area = SettleArea(ReadChipMode(), ReadTeletext(), run_.area);
  return run_.area;
}

std::filesystem::path CliPresetPanel::ReadFileName() { return run_.file; }
SignScanPresets CliPresetPanel::ReadSignScan() { return settings_.signScan; }

SpmPresets CliPresetPanel::ReadSpmPresets() {
  return SpmPresets{settings_.loginRepeats, settings_.loginDelay, settings_.masterRate};
}

void CliPresetPanel::RebuildPresets() {
  SettlePresets(settings_);
  // Comes after the record is settled, since the areas offered depend on its chip type and
  // teletext.
  run_.area = SettleArea(ReadChipMode(), ReadTeletext(), run_.area);
}

void CliPresetPanel::ApplyAutoset(const ScanResult& result) {
  if (!ReadAutoset()) return;
  // The presets are rebuilt only when ApplyScanResult returns true.
  if (ApplyScanResult(settings_, result)) RebuildPresets();
}

}  // namespace korvane::cli
