#pragma once
// The command line of korvane-cli, parsed but not yet checked against a chip
// type: a preset option not given stays empty and falls back to the saved
// settings later, where its value is also checked.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "cli/answer_policy.h"
#include "engine/command_outcome.h"

namespace korvane::cli {

enum class CliCommand : std::uint8_t {
  kSign,
  kRead,
  kBlank,
  kErase,
  kWrite,
  kVerify,
  kInfo,
  kProgrammers,
  kChips,
  kHistory,
  kDoctor,
};

struct CliOptions {
  CliCommand command = CliCommand::kSign;
  std::string commandName;                         // as typed
  std::optional<std::string> file;                 // FILE, or the name pattern of chips
  std::optional<std::string> name;                 // NAME of chips add
  std::optional<std::filesystem::path> fromImage;  // chips add
  std::optional<std::string> last;                 // history

  std::optional<std::string> chip;
  std::optional<std::string> codeSize;
  std::optional<std::string> charSize;
  std::optional<bool> teletext;
  std::optional<std::string> area;
  std::optional<bool> autoset;
  std::optional<bool> autopatch;
  std::optional<std::string> format;  // "hex" or "bin"
  std::optional<std::string> scan;
  std::optional<std::string> loginRepeats;
  std::optional<std::string> loginDelay;
  std::optional<std::string> masterRate;
  std::optional<std::filesystem::path> chipdb;
  std::optional<std::filesystem::path> dump;

  std::string programmer = "usb";
  std::optional<std::filesystem::path> simImage;
  std::optional<std::filesystem::path> simSave;
  std::string serial;

  bool yes = false;
  // The questions answered YES without asking: --overwrite, --accept=LIST.
  AcceptSet accepted = 0;
  bool json = false;
  bool saveSettings = false;
  // Every attached programmer at once, each with its own link and outcome.
  bool all = false;
  // read: a second reading must agree before anything is saved.
  bool twice = false;
  // write: the read-back is done twice, and both must agree with the image.
  bool verifyTwice = false;
  // chips export: the system's records too; chips import: show, change nothing.
  bool allSources = false;
  bool dryRun = false;

  // -q is kLevelQuiet, none kLevelNormal, -v to -vvv 1 to 3 (core/diagnostic_log.h).
  int verbosity = 0;
  std::optional<std::filesystem::path> logFile;
  // --complete chips or sim-options: the list to print, which needs the
  // running program (see completion_words.h); nothing else is parsed.
  std::string completeList;
};

enum class ParseStatus : std::uint8_t {
  kOk,
  kInformation,  // --help or --version: message is the text to print, exit 0
  kUsage,        // message tells what is wrong, exit 64
};

struct ParseResult {
  ParseStatus status = ParseStatus::kOk;
  std::string message;
};

ParseResult ParseCliOptions(int argc, const char* const* argv, CliOptions& out);

// The engine's command for the chip commands; kNone for programmers and chips.
OperatorCommand EngineCommandOf(CliCommand command);
// Whether the command takes FILE: needed by read, write, verify and info
// (where the saved file name stands in for it), refused by the others.
bool TakesImageFile(CliCommand command);

}  // namespace korvane::cli
