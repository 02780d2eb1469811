#pragma once
// The rules of the chip presets, shared by the main window and the CLI: which
// chip types, code sizes, char sizes and memory areas each chip type offers,
// the defaults a chip-type pick applies, which controls a chip type allows,
// how a stored value that no list offers is settled, and the parsers of the
// CLI's names for all of these.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/chip_types.h"
#include "core/text_table.h"
#include "settings/settings.h"

namespace korvane {

// List entries: the label as the list shows it, the value attached to it and
// the name the CLI takes for it.
struct ChipTypeEntry {
  std::string_view label;
  ChipMode mode;
  std::string_view cliName;
};
struct CodeSizeEntry {
  std::string_view label;
  std::uint32_t bytes;
  std::string_view cliName;
};
struct CharSizeEntry {
  std::string_view label;
  std::uint32_t words;  // 0 for SPLIT
  std::string_view cliName;
};
struct AreaEntry {
  TextId label;  // shown in the operator's language
  MemoryArea area;
  std::string_view cliName;
};
struct MasterRateEntry {
  std::string_view label;
  std::uint8_t value;
  std::string_view cliName;
};
struct ScanGroupEntry {
  TextId label;
  std::uint8_t bit;
  std::string_view cliName;
};

// Master tables, in list order.
std::span<const ChipTypeEntry> ChipTypes();
std::span<const CodeSizeEntry> CodeSizes();
std::span<const CharSizeEntry> CharSizes();
std::span<const AreaEntry> Areas();
std::span<const MasterRateEntry> MasterRates();
std::span<const ScanGroupEntry> ScanGroups();

// The entry of a chip type; ChipTypes()[0] for a byte outside 1..7.
const ChipTypeEntry& ChipTypeOf(ChipMode mode);
// A stored chip-type byte as the list takes it: outside 1..7 it is UOC / UOC+.
ChipMode SettleChipMode(std::uint8_t stored);

// Entries offered for a chip type, in master-table order. "P26 memory only" is
// offered only with Teletext on.
std::vector<CodeSizeEntry> OfferedCodeSizes(ChipMode mode);
std::vector<CharSizeEntry> OfferedCharSizes(ChipMode mode);
std::vector<AreaEntry> OfferedAreas(ChipMode mode, bool teletext);

// The value a list selects for a remembered one: itself when offered,
// otherwise the first offered entry.
std::uint32_t SettleCodeSize(ChipMode mode, std::uint32_t remembered);
std::uint32_t SettleCharSize(ChipMode mode, std::uint32_t remembered);
MemoryArea SettleArea(ChipMode mode, bool teletext, MemoryArea remembered);

// What picking a chip type sets before the lists are rebuilt. A default the
// lists do not offer (UOC-Top Fighter's code size) is settled by the rebuild.
struct ChipDefaults {
  std::uint32_t codeSize;
  std::uint32_t charSize;
  bool teletext;
};
ChipDefaults DefaultsOnPick(ChipMode mode);

// Controls a chip type allows at all; each is enabled only while the program
// is idle and online.
struct ChipControls {
  bool teletext;  // also the code-size and area lists
  bool charSize;
  bool autopatch;
  bool erase;
};
ChipControls ControlsOf(ChipMode mode);

// The five group bits of signScan.
inline constexpr std::uint8_t kAllScanGroupBits = 0x1F;

// Autoset can be enabled only when a group other than UOC-Top Fighter is
// scanned for: bit 4 alone cannot set the presets.
constexpr bool AutosetAllowed(bool enable, std::uint8_t signScan) { return enable && (signScan & 0x0F) != 0; }

// OK in the sign-scan dialog: the five group bits replaced, bits 5-7 kept.
constexpr std::uint8_t WithScanGroups(std::uint8_t signScan, std::uint8_t groups) {
  return static_cast<std::uint8_t>((signScan & 0xE0) | (groups & kAllScanGroupBits));
}

// The index of the master-rate entry the SPM dialog selects: the entry of that
// value, or the first when no entry holds it.
std::size_t MasterRateIndex(std::uint8_t masterRate);

// What a rebuild of the lists stores: chipMode 1..7, sizes the chip type
// offers, teletext 0 or 1.
void SettlePresets(Settings& settings);
// The operator picks a chip type: its defaults, then the rebuild.
void PickChipType(Settings& settings, ChipMode mode);
// Autoset with a scan result: when exactly one family matched, its chip type
// and sizes (and, but for UOC-Leader and UOC-Top Fighter, char size and
// teletext), then the rebuild. False, changing nothing, otherwise. The caller
// checks the Autoset option first.
bool ApplyScanResult(Settings& settings, const ScanResult& result);

// The CLI's names. On an error, offered lists the names that would have been
// taken (for a range, "0..99"), for the message that tells the user.
enum class PresetError : std::uint8_t {
  kOk = 0,
  kUnknown = 1,     // a name no chip type offers, or not a number
  kNotOffered = 2,  // a name this chip type (or Teletext setting) does not offer
  kOutOfRange = 3,
};
struct PresetParse {
  PresetError error = PresetError::kOk;
  std::vector<std::string_view> offered;
  bool ok() const { return error == PresetError::kOk; }
};

// Names are taken without regard to case; family names (chip types and scan
// groups) also without their hyphens: painter1 is painter-1.
// uoc | painter-1 | painter-2 | leader | uoc3 | top-painter | top-fighter
PresetParse ParseChipMode(std::string_view text, ChipMode& mode);
// 32K, 48K, ... 256K (a trailing "b" is taken too: 128Kb)
PresetParse ParseCodeSize(ChipMode mode, std::string_view text, std::uint32_t& bytes);
// 9K | 12K | 16K | split
PresetParse ParseCharSize(ChipMode mode, std::string_view text, std::uint32_t& words);
// all | code | char | p26
PresetParse ParseArea(ChipMode mode, bool teletext, std::string_view text, MemoryArea& area);
// A comma-separated list of uoc, leader, uoc3, top-painter, top-fighter, or all.
PresetParse ParseScanGroups(std::string_view text, std::uint8_t& groups);
// 400 | 200 | 100 | 50, giving the master-rate byte.
PresetParse ParseMasterRate(std::string_view text, std::uint8_t& value);
// Login repetitions or delay: a decimal number 0..99.
PresetParse ParseLoginValue(std::string_view text, std::uint8_t& value);

// The offered names joined for a message: "a, b, c".
std::string JoinOffered(const std::vector<std::string_view>& offered);

}  // namespace korvane
