// The option string of a simulated port: "sim:" followed by comma-separated
// name=value pairs.
//
//   chip=NAME        the chip-table record to build the chip from (exact name, any case)
//   family=NAME      a representative chip of the family: uoc, painter-1, painter-2, leader,
//                    uoc3, top-painter, top-fighter (as --chip takes them, hyphens optional),
//                    or the chip-type number 1..7
//   words=W/W/W/W    the chip's signature words GPF0..GPF3 as the table spells them, in
//                    place of its record's: a chip of that kind the table does not know
//   second=NAME      a second chip, of another family, in the same socket (record or family)
//   image=FILE       load the chip from an image (Intel HEX for .hex/.ihx, else BIN), read only
//   save=FILE        save the chip when the port goes away (HEX for .hex, else BIN)
//   count=N          programmers attached (1..64); each gets its own chip
//   serial=TEXT      serial number of the first programmer (the string is "KORVANE-TEXT")
//   version=N        version byte (0: an old device that ignores the info command)
//   buffer=N         buffer size the info command reports (0..65535)
//   timing=on|off    the timing model
//   seed=N           seed of the random replies
//   faulty=N+N+...   the programmers the faults are for, counted from 1 (default: all)
//   faults=F+F+...   unplug@cmdK, unplug@blockK, unplug@byteN, wrongack@cmdK, overrun@cmdK,
//                    shortread@cmdK, shortwrite@cmdK, stall@cmdK, refusepm@N, deadcell@ADDR,
//                    flakycell@ADDR, emptysocket, random
//
// Numbers are decimal or 0x-prefixed hexadecimal. Command, block and byte
// counts start at 0 (see FaultPlan). Without chip= or family= the chip
// follows the image's size (UOC-Leader, UOC-Top Fighter) or is a UOC / UOC+.
// With chip= the chip keeps its own signature words over the image's.
#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <limits>
#include <optional>
#include <set>

#include "image/image.h"
#include "settings/chip_presets.h"
#include "sim/chip_model.h"
#include "sim/sim.h"

namespace korvane::sim {

namespace {

constexpr std::size_t kMaxProgrammers = 64;

// Every option name, in the order the help lists them; an unknown name is
// answered with this list.
constexpr std::array<std::string_view, 14> kOptionNames = {
    "chip",   "family",  "words",  "second", "image", "save",   "count",
    "serial", "version", "buffer", "timing", "seed",  "faults", "faulty",
};

std::string KnownOptions() {
  std::string list;
  for (const std::string_view name : kOptionNames) {
    if (!list.empty()) list += ", ";
    list += name;
  }
  return list;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

template <typename T>
std::optional<T> ParseNumber(std::string_view text, T max) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
  if (text.empty() || ec != std::errc() || ptr != end || value > static_cast<std::uint64_t>(max)) {
    return std::nullopt;
  }
  return static_cast<T>(value);
}

// The family names are the chip-type names of the presets, so one spelling
// works for --chip and for family=.
std::optional<ChipMode> ParseFamily(std::string_view text) {
  ChipMode mode = ChipMode::kUoc;
  if (ParseChipMode(text, mode).ok()) return mode;
  if (const auto number = ParseNumber<unsigned>(text, 7); number && *number >= 1) {
    return static_cast<ChipMode>(*number);
  }
  return std::nullopt;
}

struct Options {
  std::string chip;
  std::optional<ChipMode> family;
  std::optional<std::array<std::uint16_t, 4>> words;
  std::string second;
  std::filesystem::path image;
  std::filesystem::path save;
  std::size_t count = 1;
  std::optional<std::string> serial;
  std::optional<std::uint8_t> version;
  std::optional<std::uint16_t> buffer;
  bool timing = false;
  std::optional<std::uint64_t> seed;
  FaultPlan faults;
  // Programmer numbers from 1; empty: every programmer has the faults.
  std::set<std::size_t> faulty;
};

class Parser {
 public:
  explicit Parser(SimOptionsError& error) : error_(error) {}

  bool Parse(std::string_view text, Options& out) {
    while (!text.empty()) {
      const std::size_t comma = text.find(',');
      const std::string_view item = text.substr(0, comma);
      text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
      if (item.empty()) continue;
      const std::size_t eq = item.find('=');
      const std::string name = Lower(item.substr(0, eq));
      if (std::find(kOptionNames.begin(), kOptionNames.end(), name) == kOptionNames.end()) {
        return Fail("unknown simulator option '" + std::string(item.substr(0, eq)) +
                    "'; known options: " + KnownOptions() + " (--programmer sim:help describes them)");
      }
      if (eq == std::string_view::npos)
        return Fail("simulator option '" + std::string(item) + "' needs a value");
      const std::string_view value = item.substr(eq + 1);
      if (!seen_.insert(name).second) return Fail("simulator option '" + name + "' is given twice");
      if (!Option(name, value, out)) return false;
    }
    return true;
  }

 private:
  bool Fail(std::string message) {
    error_.message = std::move(message);
    return false;
  }

  bool BadValue(const std::string& name, std::string_view value, std::string_view expected) {
    return Fail("simulator option " + name + "=" + std::string(value) + ": " + std::string(expected));
  }

  bool Option(const std::string& name, std::string_view value, Options& out) {
    if (name == "chip") {
      if (value.empty()) return BadValue(name, value, "a chip name is needed");
      out.chip = value;
    } else if (name == "family") {
      out.family = ParseFamily(value);
      if (!out.family) return BadValue(name, value, "not a chip family");
    } else if (name == "words") {
      return Words(name, value, out);
    } else if (name == "second") {
      if (value.empty()) return BadValue(name, value, "a chip name or family is needed");
      out.second = value;
    } else if (name == "image" || name == "save") {
      if (value.empty()) return BadValue(name, value, "a file name is needed");
      // On Linux the narrow path is the UTF-8 text as given.
      (name == "image" ? out.image : out.save) = std::filesystem::path(std::string(value));
    } else if (name == "count") {
      const auto n = ParseNumber<std::size_t>(value, kMaxProgrammers);
      if (!n || *n == 0) return BadValue(name, value, "a number of programmers from 1 to 64");
      out.count = *n;
    } else if (name == "serial") {
      if (value.empty() || value.size() > 200) return BadValue(name, value, "1 to 200 characters");
      out.serial = std::string(value);
    } else if (name == "version") {
      out.version = ParseNumber<std::uint8_t>(value, 255);
      if (!out.version) return BadValue(name, value, "a number from 0 to 255");
    } else if (name == "buffer") {
      out.buffer = ParseNumber<std::uint16_t>(value, 65535);
      if (!out.buffer) return BadValue(name, value, "a number from 0 to 65535");
    } else if (name == "timing") {
      const std::string v = Lower(value);
      if (v != "on" && v != "off") return BadValue(name, value, "on or off");
      out.timing = v == "on";
    } else if (name == "seed") {
      out.seed = ParseNumber<std::uint64_t>(value, std::numeric_limits<std::uint64_t>::max());
      if (!out.seed) return BadValue(name, value, "a number");
    } else if (name == "faults") {
      return Faults(value, out.faults);
    } else if (name == "faulty") {
      return Faulty(name, value, out);
    }
    return true;
  }

  bool Faulty(const std::string& name, std::string_view value, Options& out) {
    std::string_view rest = value;
    do {
      const std::size_t plus = rest.find('+');
      const auto n = ParseNumber<std::size_t>(rest.substr(0, plus), kMaxProgrammers);
      if (!n || *n == 0) return BadValue(name, value, "programmer numbers from 1 to 64 joined by +");
      out.faulty.insert(*n);
      rest = plus == std::string_view::npos ? std::string_view{} : rest.substr(plus + 1);
      if (plus != std::string_view::npos && rest.empty()) {
        return BadValue(name, value, "programmer numbers from 1 to 64 joined by +");
      }
    } while (!rest.empty());
    return true;
  }

  bool Words(const std::string& name, std::string_view value, Options& out) {
    std::array<std::uint16_t, 4> words{};
    std::string_view rest = value;
    for (std::size_t i = 0; i < words.size(); ++i) {
      const std::size_t slash = rest.find('/');
      if ((slash == std::string_view::npos) != (i + 1 == words.size())) {
        return BadValue(name, value, "four words separated by /");
      }
      const auto word = ParseNumber<std::uint16_t>(rest.substr(0, slash), 0xFFFF);
      if (!word) return BadValue(name, value, "four words from 0 to 65535 separated by /");
      words[i] = *word;
      rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    }
    out.words = words;
    return true;
  }

  bool Faults(std::string_view list, FaultPlan& plan) {
    if (list.empty()) return BadValue("faults", list, "at least one fault");
    while (!list.empty()) {
      const std::size_t plus = list.find('+');
      const std::string item = Lower(list.substr(0, plus));
      list = plus == std::string_view::npos ? std::string_view{} : list.substr(plus + 1);
      if (!Fault(item, plan)) return false;
    }
    return true;
  }

  bool Fault(const std::string& item, FaultPlan& plan) {
    if (item == "emptysocket") {
      plan.emptySocket = true;
      return true;
    }
    if (item == "random") {
      plan.randomReplies = true;
      return true;
    }
    const std::size_t at = item.find('@');
    const std::string kind = item.substr(0, at);
    const std::string where = at == std::string::npos ? std::string{} : item.substr(at + 1);
    const auto counted = [&](std::string_view prefix) -> std::optional<std::int64_t> {
      if (where.rfind(prefix, 0) != 0) return std::nullopt;
      const auto n = ParseNumber<std::int64_t>(std::string_view(where).substr(prefix.size()),
                                               std::numeric_limits<std::int64_t>::max());
      return n;
    };
    const auto bad = [&](std::string_view expected) {
      return Fail("simulator fault '" + item + "': " + std::string(expected));
    };
    if (kind == "unplug") {
      if (const auto k = counted("cmd")) {
        plan.unplugAtCommand = *k;
      } else if (const auto b = counted("block")) {
        plan.unplugAtBlock = *b;
      } else if (const auto n = counted("byte")) {
        plan.unplugAfterBytes = *n;
      } else {
        return bad("use unplug@cmdK, unplug@blockK or unplug@byteN");
      }
      return true;
    }
    const std::array<std::pair<std::string_view, std::int64_t FaultPlan::*>, 5> perCommand = {{
        {"wrongack", &FaultPlan::wrongAckAtCommand},
        {"overrun", &FaultPlan::overrunAtCommand},
        {"shortread", &FaultPlan::shortReadAtCommand},
        {"shortwrite", &FaultPlan::shortWriteAtCommand},
        {"stall", &FaultPlan::stallAtCommand},
    }};
    for (const auto& [name, field] : perCommand) {
      if (kind != name) continue;
      const auto k = counted("cmd");
      if (!k) return bad("use " + std::string(name) + "@cmdK");
      plan.*field = *k;
      return true;
    }
    if (kind == "refusepm") {
      const auto n = ParseNumber<std::uint32_t>(where, std::numeric_limits<std::uint32_t>::max());
      if (!n) return bad("use refusepm@N");
      plan.refusePmEntries = *n;
      return true;
    }
    const std::array<std::pair<std::string_view, std::vector<std::size_t> FaultPlan::*>, 2> perCell = {{
        {"deadcell", &FaultPlan::deadCodeCells},
        {"flakycell", &FaultPlan::flakyCodeCells},
    }};
    for (const auto& [name, cells] : perCell) {
      if (kind != name) continue;
      const auto a = ParseNumber<std::size_t>(where, std::numeric_limits<std::uint32_t>::max());
      if (!a) return bad("use " + std::string(name) + "@ADDRESS");
      (plan.*cells).push_back(*a);
      return true;
    }
    return bad("unknown fault");
  }

  SimOptionsError& error_;
  std::set<std::string> seen_;
};

// The record of a chip named by record name, or failing that by family name.
bool NamedRecord(const ChipDatabase& database, std::string_view name, FoundRecord& out) {
  if (FindChipRecord(database, name, out)) return true;
  const auto family = ParseFamily(name);
  return family && FindFamilyRecord(database, *family, out);
}

// Without chip= or family=: the family the image's size tells, else the first
// family the table has a record of.
bool DefaultRecord(const ChipDatabase& database, std::size_t imageSize, FoundRecord& out) {
  if (imageSize == kLeaderImageSize) return FindFamilyRecord(database, ChipMode::kLeader, out);
  if (imageSize == kFighterImageSize) return FindFamilyRecord(database, ChipMode::kTopFighter, out);
  for (unsigned mode = 1; mode <= 7; ++mode) {
    if (FindFamilyRecord(database, static_cast<ChipMode>(mode), out)) return true;
  }
  return false;
}

std::string SerialOf(const Options& options, std::size_t index) {
  if (index == 0 && options.serial) return "KORVANE-" + *options.serial;
  std::string number = std::to_string(index + 1);
  return "KORVANE-" + std::string(8 - std::min<std::size_t>(8, number.size()), '0') + number;
}

}  // namespace

std::span<const std::string_view> SimOptionNames() { return kOptionNames; }

std::unique_ptr<SimPort> MakeSimPort(std::string_view text, const ChipDatabase& database, Clock& clock,
                                     SimOptionsError& error) {
  error.message.clear();
  Options options;
  if (!Parser(error).Parse(text, options)) return nullptr;

  std::vector<std::uint8_t> image;
  if (!options.image.empty()) {
    // Never opened when it is not a regular file: a FIFO would hold the run.
    if (const TextId refused = InputKindMessage(KindOfInput(options.image)); refused != TextId{}) {
      error.message = "simulator image " + options.image.string() + ": " + std::string(Text(refused));
      return nullptr;
    }
    const FileError result = ReadImageFile(options.image, image);
    if (result != FileError::kOk) {
      error.message =
          "simulator image " + options.image.string() + ": " + std::string(Text(FileErrorMessage(result)));
      return nullptr;
    }
  }

  FoundRecord first;
  const bool found = !options.chip.empty() ? FindChipRecord(database, options.chip, first)
                     : options.family || options.words
                         ? FindFamilyRecord(database, options.family.value_or(ChipMode::kUoc), first)
                         : DefaultRecord(database, image.size(), first);
  ChipRecord& record = first.record;
  if (!found) {
    error.message = !options.chip.empty() ? "simulator chip '" + options.chip + "' is not in the chip table"
                                          : std::string("the chip table has no chip of that family");
    return nullptr;
  }
  if (std::string refused = RecordRefusal(record); !refused.empty()) {
    error.message = "simulator chip: " + refused;
    return nullptr;
  }
  if (options.words) record.gpf = *options.words;
  FoundRecord secondFound;
  ChipRecord& secondRecord = secondFound.record;
  if (!options.second.empty()) {
    if (!NamedRecord(database, options.second, secondFound)) {
      error.message = "simulator second chip '" + options.second + "' is neither a chip nor a family";
      return nullptr;
    }
    if (std::string refused = RecordRefusal(secondRecord); !refused.empty()) {
      error.message = "simulator second chip '" + options.second + "': " + refused;
      return nullptr;
    }
  }

  if (!options.faulty.empty() && *options.faulty.rbegin() > options.count) {
    error.message = "simulator option faulty: programmer " + std::to_string(*options.faulty.rbegin()) +
                    " is not attached (count=" + std::to_string(options.count) + ")";
    return nullptr;
  }
  auto port = std::make_unique<SimPort>(clock);
  for (std::size_t i = 0; i < options.count; ++i) {
    SimIdentity identity;
    identity.serial = SerialOf(options, i);
    if (options.version) identity.version = *options.version;
    if (options.buffer) identity.bufferSize = *options.buffer;
    SimProgrammer& programmer = port->AddProgrammer(identity);

    auto chip = MakeChip(record);
    if (chip == nullptr) {
      error.message = "simulator chip '" + std::string(record.name) + "' cannot be simulated";
      return nullptr;
    }
    if (!image.empty()) {
      if (!chip->LoadImage(image)) {
        error.message = "simulator image " + options.image.string() + " (" + std::to_string(image.size()) +
                        " bytes) is larger than a " + std::string(chip->Name()) + " holds";
        return nullptr;
      }
      // A named chip is that chip, whatever dump was loaded into it.
      if (!options.chip.empty()) chip->RestoreSignature();
    }
    if (!options.second.empty()) {
      auto second = MakeChip(secondRecord);
      if (second == nullptr) {
        error.message = "simulator second chip '" + options.second + "' cannot be simulated";
        return nullptr;
      }
      if (second->Family() == chip->Family()) {
        error.message = "simulator second chip '" + options.second + "' is of the first chip's family";
        return nullptr;
      }
      programmer.InsertSecondChip(std::move(second));
    }
    programmer.InsertChip(std::move(chip));
    FaultPlan& plan = programmer.Faults();
    if (options.faulty.empty() || options.faulty.count(i + 1) > 0) plan = options.faults;
    if (options.seed) plan.seed = *options.seed;
  }
  if (options.timing) {
    TimingModel timing;
    timing.enabled = true;
    port->SetTiming(timing);
  }
  if (!options.save.empty()) port->SaveChipOnClose(options.save);
  return port;
}

}  // namespace korvane::sim
