#include "settings/chip_presets.h"

#include <algorithm>
#include <array>

namespace korvane {
namespace {

// ChipTypeOf indexes this table with the mode value less one, so the rows must stay in the order
// of the ChipMode values 1..7, as those of kRules must.
constexpr std::array<ChipTypeEntry, 7> kChipTypes{{
    {"UOC / UOC+", ChipMode::kUoc, "uoc"},
    {"Painter-I", ChipMode::kPainter1, "painter-1"},
    {"Painter-II", ChipMode::kPainter2, "painter-2"},
    {"UOC-Leader", ChipMode::kLeader, "leader"},
    {"UOC-III / UOC-V", ChipMode::kUoc3, "uoc3"},
    {"UOC-Top Painter", ChipMode::kTopPainter, "top-painter"},
    {"UOC-Top Fighter 80K", ChipMode::kTopFighter, "top-fighter"},
}};

// An entry's position is its bit number in ChipRule::codeSizes, so a size inserted in the middle
// shifts the meaning of the masks in kRules. Ascending order also makes the smallest offered size
// the fallback of SettleCodeSize.
constexpr std::array<CodeSizeEntry, 9> kCodeSizes{{
    {" 32Kb", 0x8000, "32K"},
    {" 48Kb", 0xC000, "48K"},
    {" 64Kb", 0x10000, "64K"},
    {" 80Kb", 0x14000, "80K"},
    {" 96Kb", 0x18000, "96K"},
    {"128Kb", 0x20000, "128K"},
    {"160Kb", 0x28000, "160K"},
    {"192Kb", 0x30000, "192K"},
    {"256Kb", 0x40000, "256K"},
}};

constexpr std::array<CharSizeEntry, 4> kCharSizes{{
    {"SPLIT", 0, "split"},
    {"CHAR  9K", 0x2400, "9K"},
    {"CHAR 12K", 0x3000, "12K"},
    {"CHAR 16K", 0x4000, "16K"},
}};

constexpr std::array<AreaEntry, 4> kAreas{{
    {TextId{23692}, MemoryArea::kAll, "all"},
    {TextId{23693}, MemoryArea::kCode, "code"},
    {TextId{23694}, MemoryArea::kChar, "char"},
    {TextId{23695}, MemoryArea::kP26, "p26"},
}};

constexpr std::array<MasterRateEntry, 4> kMasterRates{{
    {" 400", 1, "400"},
    {" 200", 5, "200"},
    {" 100", 15, "100"},
    {"  50", 34, "50"},
}};

constexpr std::array<ScanGroupEntry, 5> kScanGroups{{
    {TextId{10070}, 0x01, "uoc"},
    {TextId{10071}, 0x02, "leader"},
    {TextId{10072}, 0x04, "uoc3"},
    {TextId{10073}, 0x08, "top-painter"},
    {TextId{10074}, 0x10, "top-fighter"},
}};

// One row per chip type: the master-table entries it offers as bit sets
// (bit i = entry i), its defaults on a pick and the controls it allows.
struct ChipRule {
  // Read from the right: 0b000110111 has bits 0, 1, 2, 4 and 5 set and so leaves out entry 3, 80K.
  // Nine entries do not fit in eight bits.
  std::uint16_t codeSizes;
  std::uint8_t charSizes;
  // False leaves only the kAll entry; true adds CODE and CHAR, and P26 while Teletext is on.
  bool allAreas;
  ChipDefaults defaults;
  ChipControls controls;
};

// Row i belongs to mode i + 1. Each row needs at least one bit in both masks, because the Settle
// functions take front() of the offered list, which is undefined for an empty vector.
constexpr std::array<ChipRule, 7> kRules{{
    // UOC / UOC+: 32K 48K 64K 96K 128K, CHAR 9K
    {0b000110111, 0b0010, true, {0x20000, 0x2400, true}, {true, false, true, false}},
    // Painter-I
    {0b000110111, 0b0010, true, {0x20000, 0x2400, true}, {true, false, false, false}},
    // Painter-II: all but 80K, CHAR 9K and 12K
    {0b111110111, 0b0110, true, {0x40000, 0x3000, true}, {true, true, false, false}},
    // UOC-Leader: one memory of 64K, no char split
    {0b000000100, 0b0001, false, {0x10000, 0, true}, {false, false, true, false}},
    // UOC-III / UOC-V: 128K 256K, CHAR 16K
    {0b100100000, 0b1000, true, {0x40000, 0x4000, true}, {true, false, false, true}},
    // UOC-Top Painter: 32K 48K 64K, CHAR 9K
    {0b000000111, 0b0010, true, {0x10000, 0x2400, true}, {true, false, false, false}},
    // UOC-Top Fighter: 80K only; its pick default 0x10000 is settled to 80K
    {0b000001000, 0b0001, false, {0x10000, 0, true}, {false, false, false, false}},
}};

bool ValidMode(std::uint8_t stored) { return stored >= 1 && stored <= kChipTypes.size(); }

// A mode outside 1..7 gets row 0, the same fallback as SettleChipMode, so the index stays inside
// the table even for a zero byte.
const ChipRule& RuleOf(ChipMode mode) {
  const auto stored = static_cast<std::uint8_t>(mode);
  return kRules[ValidMode(stored) ? stored - 1 : 0];
}

bool AreaOffered(ChipMode mode, bool teletext, MemoryArea area) {
  if (area == MemoryArea::kAll) return true;
  if (!RuleOf(mode).allAreas) return false;
  return area != MemoryArea::kP26 || teletext;
}

}  // namespace

std::span<const ChipTypeEntry> ChipTypes() { return kChipTypes; }
std::span<const CodeSizeEntry> CodeSizes() { return kCodeSizes; }
std::span<const CharSizeEntry> CharSizes() { return kCharSizes; }
std::span<const AreaEntry> Areas() { return kAreas; }
std::span<const MasterRateEntry> MasterRates() { return kMasterRates; }
std::span<const ScanGroupEntry> ScanGroups() { return kScanGroups; }

ChipMode SettleChipMode(std::uint8_t stored) {
  return ValidMode(stored) ? static_cast<ChipMode>(stored) : ChipMode::kUoc;
}

const ChipTypeEntry& ChipTypeOf(ChipMode mode) {
  return kChipTypes[static_cast<std::uint8_t>(SettleChipMode(static_cast<std::uint8_t>(mode))) - 1];
}

std::vector<CodeSizeEntry> OfferedCodeSizes(ChipMode mode) {
  std::vector<CodeSizeEntry> out;
  for (std::size_t i = 0; i < kCodeSizes.size(); ++i) {
    if ((RuleOf(mode).codeSizes >> i) & 1U) out.push_back(kCodeSizes[i]);
  }
  return out;
}

std::vector<CharSizeEntry> OfferedCharSizes(ChipMode mode) {
  std::vector<CharSizeEntry> out;
  for (std::size_t i = 0; i < kCharSizes.size(); ++i) {
    if ((RuleOf(mode).charSizes >> i) & 1U) out.push_back(kCharSizes[i]);
  }
  return out;
}

std::vector<AreaEntry> OfferedAreas(ChipMode mode, bool teletext) {
  std::vector<AreaEntry> out;
  for (const AreaEntry& entry : kAreas) {
    if (AreaOffered(mode, teletext, entry.area)) out.push_back(entry);
  }
  return out;
}

// The fallback is the first offered size, not the nearest: 0x14000 remembered for UOC / UOC+
// becomes 0x8000, since that type does not offer 80K.
std::uint32_t SettleCodeSize(ChipMode mode, std::uint32_t remembered) {
  const std::vector<CodeSizeEntry> offered = OfferedCodeSizes(mode);
  const bool found = std::any_of(offered.begin(), offered.end(),
                                 [&](const CodeSizeEntry& e) { return e.bytes == remembered; });
  return found ? remembered : offered.front().bytes;
}

std::uint32_t SettleCharSize(ChipMode mode, std::uint32_t remembered) {
  const std::vector<CharSizeEntry> offered = OfferedCharSizes(mode);
  const bool found = std::any_of(offered.begin(), offered.end(),
                                 [&](const CharSizeEntry& e) { return e.words == remembered; });
  return found ? remembered : offered.front().words;
}

// The lookup in kAreas has to come first: for a chip type with allAreas, AreaOffered accepts
// whatever is not kP26, an unlisted value included. kAll is offered for each chip type, so it is a
// valid fallback.
MemoryArea SettleArea(ChipMode mode, bool teletext, MemoryArea remembered) {
  const bool known =
      std::any_of(kAreas.begin(), kAreas.end(), [&](const AreaEntry& e) { return e.area == remembered; });
  return known && AreaOffered(mode, teletext, remembered) ? remembered : MemoryArea::kAll;
}

ChipDefaults DefaultsOnPick(ChipMode mode) { return RuleOf(mode).defaults; }

ChipControls ControlsOf(ChipMode mode) { return RuleOf(mode).controls; }

// The default record's master rate of 4 is not in the table, so it selects index 0, the 400 entry;
// the stored byte itself is left alone.
std::size_t MasterRateIndex(std::uint8_t masterRate) {
  for (std::size_t i = 0; i < kMasterRates.size(); ++i) {
    if (kMasterRates[i].value == masterRate) return i;
  }
  return 0;
}

// The mode is settled first because both size lists depend on it. A record with chipMode 9 and
// codeSize 0x40000 becomes mode 1 with 0x8000, as UOC / UOC+ does not offer 256K. A second run
// changes nothing more.
void SettlePresets(Settings& settings) {
  const ChipMode mode = SettleChipMode(settings.chipMode);
  settings.chipMode = static_cast<std::uint8_t>(mode);
  settings.codeSize = SettleCodeSize(mode, settings.codeSize);
  settings.charSize = SettleCharSize(mode, settings.charSize);
  settings.teletext = settings.teletext != 0 ? 1 : 0;
}

// The old sizes and Teletext are overwritten even where the new type offers them. For UOC-Top
// Fighter the default 0x10000 is stored first, and SettlePresets then turns it into 0x14000.
void PickChipType(Settings& settings, ChipMode mode) {
  const ChipMode settled = SettleChipMode(static_cast<std::uint8_t>(mode));
  const ChipDefaults defaults = DefaultsOnPick(settled);
  settings.chipMode = static_cast<std::uint8_t>(settled);
  settings.codeSize = defaults.codeSize;
  settings.charSize = defaults.charSize;
  settings.teletext = defaults.teletext ? 1 : 0;
  SettlePresets(settings);
}

bool ApplyScanResult(Settings& settings, const ScanResult& result) {
  // Word of the code size, or of the total memory, per family; the char size
  // and P26 words follow it for the families that have them.
  struct FamilyWords {
    FamilyMask family;
    ChipMode mode;
    // Index into ScanResult::words. With hasCharAndP26 set, the next two words are read as well:
    // Painter-II uses 7, 8 and 9, and UOC-Top Painter reaches the highest index, 17.
    std::size_t codeWord;
    bool hasCharAndP26;
  };
  static constexpr std::array<FamilyWords, 7> kFamilies{{
      {kFamilyUoc, ChipMode::kUoc, 1, true},
      {kFamilyPainter1, ChipMode::kPainter1, 4, true},
      {kFamilyPainter2, ChipMode::kPainter2, 7, true},
      {kFamilyLeader, ChipMode::kLeader, 10, false},
      {kFamilyUoc3, ChipMode::kUoc3, 11, true},
      {kFamilyTopPainter, ChipMode::kTopPainter, 15, true},
      {kFamilyTopFighter, ChipMode::kTopFighter, 14, false},
  }};
  const FamilyMask families = result.Families();
  for (const FamilyWords& f : kFamilies) {
    // Equality, not a bit test: a mask that combines several families, or holds none, equals no
    // single row and falls through to false with the settings untouched.
    if (families != f.family) continue;
    settings.chipMode = static_cast<std::uint8_t>(f.mode);
    settings.codeSize = result.words[f.codeWord];
    // Without these words the old char size and Teletext stay, but SettlePresets still forces the
    // char size to 0, the only one UOC-Leader and UOC-Top Fighter offer.
    if (f.hasCharAndP26) {
      settings.charSize = result.words[f.codeWord + 1];
      settings.teletext = static_cast<std::uint8_t>(result.words[f.codeWord + 2] & 0xFF);
    }
    SettlePresets(settings);
    return true;
  }
  return false;
}

}  // namespace korvane
