/*
 * Finds out whether an installed udev rule covers a USB id and builds the advice and shell command
 * for when access fails. FindUdevRule walks the folders in precedence order and scans each
 * matching file line by line for the id and for group access. Its result, together with this
 * process's group membership, selects the advice text. The rule line written here uses the same
 * spelling the scanner looks for, so an installed line is recognised on the next search.
 */
#include "usb/udev_rules.h"

#include <grp.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>
#include <sstream>
#include <string_view>
#include <system_error>

#include "core/input_file.h"
#include "core/text_table.h"

namespace korvane {

namespace {

constexpr std::string_view kRuleStem = "70-korvane";
constexpr std::string_view kRuleSuffix = ".rules";
constexpr std::string_view kGroup = "plugdev";

bool StartsWith(std::string_view s, std::string_view head) { return s.substr(0, head.size()) == head; }

bool EndsWith(std::string_view s, std::string_view tail) {
  // The size test comes first because the subtraction is unsigned and would wrap for a short name,
  // making substr throw.
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// udev compares the attribute as sysfs spells it: four lower-case digits.
std::string Hex4(std::uint16_t value) {
  // Four digits and the terminating zero; 0x10C4 becomes "10c4".
  std::array<char, 5> digits{};
  std::snprintf(digits.data(), digits.size(), "%04x", static_cast<unsigned>(value));
  return digits.data();
}

bool MatchesAttribute(std::string_view line, std::string_view name, std::string_view value) {
  // Both forms are tried because "ATTR{" does not occur inside "ATTRS{". The match is exact text,
  // closing quote included and with no spaces around the operator.
  for (const std::string_view form : {"ATTR{", "ATTRS{"}) {
    const std::string wanted = std::string(form) + std::string(name) + "}==\"" + std::string(value) + "\"";
    if (line.find(wanted) != std::string_view::npos) return true;
  }
  return false;
}

// The value of KEY="..." on the line, or empty.
std::string_view Assigned(std::string_view line, std::string_view key) {
  // Finds plain assignments only: in KEY=="x" a second equals sign stands where the quote is
  // wanted, so a comparison is passed over.
  const std::string wanted = std::string(key) + "=\"";
  std::size_t at = 0;
  while ((at = line.find(wanted, at)) != std::string_view::npos) {
    // Not the tail of a longer key (OWNER= inside XOWNER=, say).
    const bool whole = at == 0 || line[at - 1] == ' ' || line[at - 1] == ',' || line[at - 1] == '\t';
    const std::size_t begin = at + wanted.size();
    const std::size_t end = line.find('"', begin);
    if (end == std::string_view::npos) return {};
    if (whole) return line.substr(begin, end - begin);
    // Resumes at the closing quote of the skipped value, so text inside that value is not taken
    // for a key.
    at = end;
  }
  return {};
}

// The group may read and write the node only when the mode's group digit says so.
bool GivesToPlugdev(std::string_view line) {
  if (Assigned(line, "GROUP") != kGroup) return false;
  const std::string_view mode = Assigned(line, "MODE");
  // The group digit is second from the end: "0660" and "660" both give 6, while "0640" gives 4 and
  // is refused. A shorter mode has no such digit, and the index would wrap.
  if (mode.size() < 2) return false;
  const char group = mode[mode.size() - 2];
  return group == '6' || group == '7';
}

struct LineMatch {
  bool names = false;
  bool plugdev = false;
};

LineMatch ScanFile(const std::filesystem::path& file, UsbId id) {
  LineMatch match;
  // A rules folder holds what anyone with root put there: a FIFO or a huge
  // file in it must not hold or swamp the advice.
  constexpr std::size_t kMostRuleBytes = std::size_t{1} << 20;
  std::string text;
  // A file that cannot be read in full counts as one that does not name the id.
  if (ReadInputFile(file, kMostRuleBytes, text).status != InputRead::kOk) return match;
  std::istringstream in(text);
  const std::string vendor = Hex4(id.vendorId);
  const std::string product = Hex4(id.productId);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t first = line.find_first_not_of(" \t");
    // Skips blank lines and comments, so a rule that has been commented out does not count as
    // installed.
    if (first == std::string::npos || line[first] == '#') continue;
    if (!MatchesAttribute(line, "idVendor", vendor) || !MatchesAttribute(line, "idProduct", product))
      continue;
    match.names = true;
    // Once one matching line gives group access, later matching lines cannot take it back.
    match.plugdev = match.plugdev || GivesToPlugdev(line);
  }
  return match;
}

}  // namespace

std::vector<std::filesystem::path> UdevRuleFolders() {
  return {"/etc/udev/rules.d", "/run/udev/rules.d", "/usr/local/lib/udev/rules.d", "/usr/lib/udev/rules.d"};
}

UdevRuleState FindUdevRule(UsbId id, const std::vector<std::filesystem::path>& folders) {
  UdevRuleState state;
  std::set<std::string> seen;
  for (const std::filesystem::path& folder : folders) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    // A folder that is missing or unreadable sets error and is treated as empty; an error part way
    // through ends that folder but keeps the files found so far.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
      const std::string name = it->path().filename().string();
      if (StartsWith(name, kRuleStem) && EndsWith(name, kRuleSuffix)) files.push_back(it->path());
    }
    // Directory order is unspecified; sorting makes the file that gets reported the same on every
    // run.
    std::sort(files.begin(), files.end());
    for (const std::filesystem::path& file : files) {
      // A file hidden by an earlier folder's of the same name is never read by udev.
      if (!seen.insert(file.filename().string()).second) continue;
      const LineMatch match = ScanFile(file, id);
      if (!match.names) continue;
      // The first file naming the id is kept, and a later one replaces it only by adding group
      // access. If the first lacks plugdev and the second has it, the second is reported; a third
      // changes nothing.
      if (!state.Installed() || (match.plugdev && !state.plugdev)) {
        state.file = file;
        state.plugdev = match.plugdev;
      }
    }
  }
  return state;
}

std::string UdevRuleLine(UsbId id) {
  return "SUBSYSTEM==\"usb\", ENV{DEVTYPE}==\"usb_device\", ATTR{idVendor}==\"" + Hex4(id.vendorId) +
         "\", ATTR{idProduct}==\"" + Hex4(id.productId) + "\", MODE=\"0660\", GROUP=\"" +
         std::string(kGroup) + "\", TAG+=\"uaccess\"";
}

std::filesystem::path UdevRuleInstallFile(UsbId id) {
  std::vector<UsbId> defaults;
  ParseUsbIdList(kDefaultUsbIds, defaults);
  std::string name(kRuleStem);
  // With 10C4:EA61 as the default, 10C4:EA60 gets 70-korvane-10c4-ea60.rules. The stem and suffix
  // stay, so FindUdevRule picks up either name.
  if (!UsbIdListed(defaults, id.vendorId, id.productId))
    name += "-" + Hex4(id.vendorId) + "-" + Hex4(id.productId);
  return std::filesystem::path("/etc/udev/rules.d") / (name + std::string(kRuleSuffix));
}

std::string UdevRuleInstallCommand(UsbId id) {
  // The line holds double quotes only, so single quotes carry it whole.
  return "echo '" + UdevRuleLine(id) + "' | sudo tee " + UdevRuleInstallFile(id).string() +
         " >/dev/null && sudo udevadm control --reload && sudo udevadm trigger";
}

bool InPlugdevGroup() {
  const group* entry =
      ::getgrnam(std::string(kGroup).c_str());  // NOLINT(concurrency-mt-unsafe): asked once per failure
  if (entry == nullptr) return false;
  const gid_t wanted = entry->gr_gid;
  // The effective group is checked separately because POSIX leaves open whether getgroups includes
  // it.
  if (::getegid() == wanted) return true;
  // A size of 0 asks only for the number of groups, which then sizes the buffer.
  const int count = ::getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int got = ::getgroups(count, groups.data());
  if (got < 0) return false;
  // The second call may return fewer groups than were counted; the unused zero entries must go, or
  // they would pass for membership of group 0.
  groups.resize(static_cast<std::size_t>(got));
  return std::find(groups.begin(), groups.end(), wanted) != groups.end();
}

std::string UsbAccessAdvice(UsbId id, const UdevRuleState& rule, bool inPlugdev) {
  // The order matters: rule.file is empty until a rule is found, and group membership makes a
  // difference only once the rule grants plugdev access.
  if (!rule.Installed()) {
    return FormatText<23623>(id.vendorId, id.productId, UdevRuleInstallCommand(id));
  }
  const std::string file = rule.file.string();
  if (!rule.plugdev) return FormatText<23622>(file, UdevRuleInstallCommand(id));
  if (inPlugdev) return FormatText<23621>(file);
  return FormatText<23620>(file);
}

std::string UsbAccessAdvice(UsbId id) { return UsbAccessAdvice(id, FindUdevRule(id), InPlugdevGroup()); }

std::string MissingUdevRuleAdvice(const std::vector<UsbId>& ids,
                                  const std::vector<std::filesystem::path>& folders) {
  // Stops at the first id without a rule, so the advice carries one command at a time; an empty id
  // list gives empty advice.
  for (const UsbId& id : ids) {
    if (!FindUdevRule(id, folders).Installed())
      return FormatText<23624>(id.vendorId, id.productId, UdevRuleInstallCommand(id));
  }
  return {};
}

}  // namespace korvane
