// The CLI's names for the presets. A name is never quietly replaced by another
// value: anything not offered is an error that lists what is.
#include <algorithm>
#include <cctype>

#include "settings/chip_presets.h"

namespace korvane {
namespace {

// The size test comes first because std::equal takes its length from a alone and would read past a
// shorter b. The casts matter too: std::tolower is undefined for a negative char.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Family names are taken with or without their hyphens (painter-1, painter1),
// as users write them both ways; the lists and messages show the hyphens.
bool SameFamilyName(std::string_view a, std::string_view b) {
  // Takes the next character that is not a hyphen off the front of its view, lowercased, or gives
  // 0 once nothing but hyphens is left. Only the local views a and b shrink.
  const auto next = [](std::string_view& text) {
    while (!text.empty() && text.front() == '-') text.remove_prefix(1);
    if (text.empty()) return 0;
    const int c = std::tolower(static_cast<unsigned char>(text.front()));
    text.remove_prefix(1);
    return c;
  };
  while (true) {
    const int x = next(a);
    const int y = next(b);
    // Testing for a difference first means a 0 in x below implies that both names ended together.
    // For painter1 against painter-1 the hyphen is skipped before the 1, so all characters pair
    // up.
    if (x != y) return false;
    if (x == 0) return true;
  }
}

std::string_view Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// The names are views of the string literals in the constant tables, not of the entries vector, so
// they outlive the temporary copies callers pass in.
template <class Entry>
std::vector<std::string_view> NamesOf(const std::vector<Entry>& entries) {
  std::vector<std::string_view> names;
  names.reserve(entries.size());
  for (const Entry& e : entries) names.push_back(e.cliName);
  return names;
}

template <class Entry>
std::vector<std::string_view> NamesOf(std::span<const Entry> entries) {
  return NamesOf(std::vector<Entry>(entries.begin(), entries.end()));
}

PresetParse Failure(PresetError error, std::vector<std::string_view> offered) {
  return PresetParse{error, std::move(offered)};
}

// Finds text among the offered entries; when it names an entry of the master
// table that is not offered here the error says so.
template <class Entry, class Store>
PresetParse ParseListed(std::string_view text, const std::vector<Entry>& offered,
                        std::span<const Entry> master, Store store,
                        bool (*same)(std::string_view, std::string_view) = SameName) {
  // store runs only on a match, so on an error the caller's output keeps its old value.
  for (const Entry& e : offered) {
    if (same(text, e.cliName)) {
      store(e);
      return {};
    }
  }
  // For UOC / UOC+, 80K is in the master table and gives kNotOffered, while 70K is in neither list
  // and gives kUnknown. Both errors carry the names offered here.
  const bool known =
      std::any_of(master.begin(), master.end(), [&](const Entry& e) { return same(text, e.cliName); });
  return Failure(known ? PresetError::kNotOffered : PresetError::kUnknown, NamesOf(offered));
}

}  // namespace

// The whole table is passed as the offered list too, so a failure here can only be kUnknown.
PresetParse ParseChipMode(std::string_view text, ChipMode& mode) {
  const std::span<const ChipTypeEntry> all = ChipTypes();
  return ParseListed(
      text, std::vector<ChipTypeEntry>(all.begin(), all.end()), all,
      [&](const ChipTypeEntry& e) { mode = e.mode; }, SameFamilyName);
}

// The mode must be settled on before this call, as it selects the list. For UOC-Leader, 128Kb is
// cut to 128K and then refused as kNotOffered, with 64K as the only name listed.
PresetParse ParseCodeSize(ChipMode mode, std::string_view text, std::uint32_t& bytes) {
  // "128Kb" as the list spells it is taken for "128K".
  if (text.size() > 2 && (text.back() == 'b' || text.back() == 'B') &&
      (text[text.size() - 2] == 'k' || text[text.size() - 2] == 'K')) {
    text.remove_suffix(1);
  }
  return ParseListed(text, OfferedCodeSizes(mode), CodeSizes(),
                     [&](const CodeSizeEntry& e) { bytes = e.bytes; });
}

PresetParse ParseCharSize(ChipMode mode, std::string_view text, std::uint32_t& words) {
  return ParseListed(text, OfferedCharSizes(mode), CharSizes(),
                     [&](const CharSizeEntry& e) { words = e.words; });
}

// With Teletext off, p26 is refused as kNotOffered, so the caller needs the final Teletext setting
// before parsing the area.
PresetParse ParseArea(ChipMode mode, bool teletext, std::string_view text, MemoryArea& area) {
  return ParseListed(text, OfferedAreas(mode, teletext), Areas(), [&](const AreaEntry& e) { area = e.area; });
}

// Bits are gathered in a local and stored only once the whole list has parsed, so one bad item
// leaves groups unchanged. "uoc, Top-Fighter" gives 0x01 | 0x10 = 0x11; a repeated name adds
// nothing.
PresetParse ParseScanGroups(std::string_view text, std::uint8_t& groups) {
  std::vector<std::string_view> names = NamesOf(ScanGroups());
  names.emplace_back("all");
  std::uint8_t bits = 0;
  std::string_view rest = text;
  while (true) {
    const std::size_t comma = rest.find(',');
    // Without a comma the length is npos, and substr then takes all that is left.
    const std::string_view item = Trimmed(rest.substr(0, comma));
    bool found = false;
    if (SameName(item, "all")) {
      bits |= kAllScanGroupBits;
      found = true;
    }
    for (const ScanGroupEntry& e : ScanGroups()) {
      if (SameFamilyName(item, e.cliName)) {
        bits |= e.bit;
        found = true;
      }
    }
    // An empty item matches no name, so an empty text, a doubled comma or a trailing one is an
    // error too.
    if (!found) return Failure(PresetError::kUnknown, std::move(names));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  groups = bits;
  return {};
}

PresetParse ParseMasterRate(std::string_view text, std::uint8_t& value) {
  const std::span<const MasterRateEntry> all = MasterRates();
  return ParseListed(text, std::vector<MasterRateEntry>(all.begin(), all.end()), all,
                     [&](const MasterRateEntry& e) { value = e.value; });
}

PresetParse ParseLoginValue(std::string_view text, std::uint8_t& value) {
  static constexpr std::string_view kRange = "0..99";
  // Only digits pass, so a sign or a blank makes the text kUnknown rather than kOutOfRange.
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return Failure(PresetError::kUnknown, {kRange});
  }
  // Leading zeros do not count towards the length: 007 becomes 7. For 000 the search finds
  // nothing, min gives 3, and the empty rest yields 0.
  const std::size_t first = std::min(text.find_first_not_of('0'), text.size());
  const std::string_view digits = text.substr(first);
  // Two digits cap the value at 99, so the sum below cannot overflow however long the text was.
  if (digits.size() > 2) return Failure(PresetError::kOutOfRange, {kRange});
  unsigned number = 0;
  for (char c : digits) number = number * 10 + static_cast<unsigned>(c - '0');
  value = static_cast<std::uint8_t>(number);
  return {};
}

std::string JoinOffered(const std::vector<std::string_view>& offered) {
  std::string out;
  for (std::string_view name : offered) {
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

}  // namespace korvane
