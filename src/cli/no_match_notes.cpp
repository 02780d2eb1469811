#include "cli/no_match_notes.h"

#include <algorithm>
#include <vector>

#include "core/text_table.h"
#include "engine/signature_scan.h"
#include "engine/unknown_chip.h"
#include "settings/chip_presets.h"

namespace korvane::cli {

namespace {

void AddOption(std::string& line, std::string_view option, std::string_view value) {
  line += ' ';
  line += option;
  line += ' ';
  line += ShellWord(value);
}

// The options that decide how the programmer is found and the chip read:
// the same ones make the next command meet the same chip the same way.
std::string ProgrammerOptions(const CliOptions& options) {
  std::string line = "korvane-cli";
  if (options.programmer != "usb") AddOption(line, "--programmer", options.programmer);
  if (!options.serial.empty()) AddOption(line, "--serial", options.serial);
  if (options.simImage) AddOption(line, "--sim-image", options.simImage->string());
  if (options.loginRepeats) AddOption(line, "--login-repeats", *options.loginRepeats);
  if (options.loginDelay) AddOption(line, "--login-delay", *options.loginDelay);
  if (options.masterRate) AddOption(line, "--master-rate", *options.masterRate);
  return line;
}

std::string_view CliNameOf(FamilyMask family) {
  for (const ChipTypeEntry& type : ChipTypes()) {
    if (FamilyMaskOf(type.mode) == family) return type.cliName;
  }
  return {};
}

// The type the user named when it fits a group that answered; else the
// family a record of the first group's words would take.
FamilyMask FamilyToName(const CommandOutcome& outcome, const CliOptions& options) {
  const FamilyMask answered = AnsweredFamilies(outcome.signature);
  if (options.chip) {
    ChipMode mode = ChipMode::kUoc;
    if (ParseChipMode(*options.chip, mode).ok() && (FamilyMaskOf(mode) & answered) != 0)
      return FamilyMaskOf(mode);
  }
  return FirstAnsweredFamily(outcome.signature);
}

std::string UnknownChipNotes(const CommandOutcome& outcome, const CliOptions& options) {
  std::string notes(Text<23503>());
  for (const std::string& line : AnsweredWordsLines(outcome.signature)) notes += line + "\n";

  std::string add = ProgrammerOptions(options);
  if (options.scan) AddOption(add, "--scan", *options.scan);
  if (options.chip) AddOption(add, "--chip", *options.chip);
  add += " chips add NAME";
  notes += FormatText<23506>(add);

  const FamilyMask family = FamilyToName(outcome, options);
  std::string without = ProgrammerOptions(options);
  without += " --no-autoset";
  AddOption(without, "--chip", CliNameOf(family));
  // A chip command the user ran is shown as it was given; Sign gives way to a Read.
  if (outcome.command != OperatorCommand::kSign && !options.commandName.empty()) {
    without += ' ' + ShellWord(options.commandName);
    if (options.file) without += ' ' + ShellWord(*options.file);
  } else {
    without += " read FILE";
  }
  notes += FormatText<23507>(without);
  if (family == kFamilyUoc) notes += Text<23508>();
  return notes;
}

}  // namespace

std::string ShellWord(std::string_view word) {
  const auto plain = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_./:=,@%+-").find(c) != std::string_view::npos;
  };
  if (!word.empty() && std::all_of(word.begin(), word.end(), plain)) return std::string(word);
  std::string out = "'";
  for (const char c : word) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string NoMatchNotes(const CommandOutcome& outcome, const CliOptions& options) {
  if (outcome.kind != OutcomeKind::kNoMatch || !outcome.chipAnswered) return {};
  if (!*outcome.chipAnswered) return std::string(Text<23502>());
  return UnknownChipNotes(outcome, options);
}

}  // namespace korvane::cli
