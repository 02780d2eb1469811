#pragma once
// Whether udev lets this user open the programmer, and what to tell a user
// it does not. The rule gives the device to the user logged in at the seat
// (the "uaccess" tag) and to the group plugdev, for a bench driven over ssh,
// by a service or from a kiosk account.

#include <filesystem>
#include <string>
#include <vector>

#include "usb/usb_ids.h"

namespace korvane {

// The folders udev reads rules from, the one that wins a name first.
std::vector<std::filesystem::path> UdevRuleFolders();

struct UdevRuleState {
  std::filesystem::path file;  // the rules file whose line names the id; empty when none does
  bool plugdev = false;        // that line gives the device to group plugdev as well
  bool Installed() const { return !file.empty(); }
};

// Looks for our rule (files named 70-korvane*.rules) naming id in folders.
// A file in an earlier folder hides one of the same name in a later one, as
// udev reads them.
UdevRuleState FindUdevRule(UsbId id, const std::vector<std::filesystem::path>& folders = UdevRuleFolders());

// The one-line rule for a programmer with this id.
std::string UdevRuleLine(UsbId id);
// Where the install command puts that line: 70-korvane.rules for the
// family's default id, a file of its own for another, so the packaged rule
// is never hidden by one for a single other device.
std::filesystem::path UdevRuleInstallFile(UsbId id);
// A shell command that installs the line, reloads the rules and applies them
// to a programmer already plugged in.
std::string UdevRuleInstallCommand(UsbId id);

// Whether this process is in group plugdev now (a group joined since the
// login does not count until the next one).
bool InPlugdevGroup();

// What to do about a programmer with this id that the user may not open.
std::string UsbAccessAdvice(UsbId id, const UdevRuleState& rule, bool inPlugdev);
// The same, as this machine stands.
std::string UsbAccessAdvice(UsbId id);

// For a search that found no programmer at all: the rule to install for the
// first listed id that has none, or empty when every id has its rule.
std::string MissingUdevRuleAdvice(const std::vector<UsbId>& ids,
                                  const std::vector<std::filesystem::path>& folders = UdevRuleFolders());

}  // namespace korvane
