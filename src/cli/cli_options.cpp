#include "cli/cli_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/completion_words.h"
#include "cli/help_format.h"
#include "core/diagnostic_log.h"
#include "core/text_table.h"

namespace korvane::cli {

namespace {

struct CommandName {
  std::string_view name;
  CliCommand command;
};

constexpr std::array<CommandName, 11> kCommands{{
    {"sign", CliCommand::kSign},
    {"read", CliCommand::kRead},
    {"blank", CliCommand::kBlank},
    {"erase", CliCommand::kErase},
    {"write", CliCommand::kWrite},
    {"verify", CliCommand::kVerify},
    {"info", CliCommand::kInfo},
    {"programmers", CliCommand::kProgrammers},
    {"chips", CliCommand::kChips},
    {"history", CliCommand::kHistory},
    {"doctor", CliCommand::kDoctor},
}};

std::string Str(std::string_view text) { return std::string(text); }

// A value option whose absence must stay visible.
template <typename T>
void Keep(CLI::Option* option, std::optional<T>& target, const T& value) {
  // count() tells how often the option stood on the command line. With --no-teletext the target
  // becomes false, while without either form it stays empty; the value alone is false in both
  // cases.
  if (option->count() > 0) target = value;
}

}  // namespace

OperatorCommand EngineCommandOf(CliCommand command) {
  switch (command) {
    case CliCommand::kSign:
      return OperatorCommand::kSign;
    case CliCommand::kRead:
      return OperatorCommand::kRead;
    case CliCommand::kBlank:
      return OperatorCommand::kBlank;
    case CliCommand::kErase:
      return OperatorCommand::kErase;
    case CliCommand::kWrite:
      return OperatorCommand::kWrite;
    case CliCommand::kVerify:
      return OperatorCommand::kVerify;
    case CliCommand::kInfo:
      return OperatorCommand::kFileInfo;
    case CliCommand::kProgrammers:
    case CliCommand::kChips:
    case CliCommand::kHistory:
    case CliCommand::kDoctor:
      break;
  }
  return OperatorCommand::kNone;
}

// chips gives false although it accepts the FILE argument, as a pattern or the word "add". This
// answer alone therefore does not decide whether the argument is allowed.
bool TakesImageFile(CliCommand command) {
  return command == CliCommand::kRead || command == CliCommand::kWrite || command == CliCommand::kVerify ||
         command == CliCommand::kInfo;
}

ParseResult ParseCliOptions(int argc, const char* const* argv, CliOptions& out) {
  CLI::App app(Str(Text<22000>()), "korvane-cli");
  app.set_version_flag("--version", Str(Text<22001>()));
  app.footer(Str(Text<22002>()));
  app.option_defaults()->always_capture_default(false);
  app.formatter(std::make_shared<HelpFormatter>());

  std::string command;
  std::string file;
  std::vector<std::string> commandNames;
  commandNames.reserve(kCommands.size());
  for (const CommandName& entry : kCommands) commandNames.emplace_back(entry.name);
  app.add_option("command", command, Str(Text<22003>()))
      ->type_name("COMMAND")
      ->required()
      ->check(CLI::IsMember(commandNames));
  auto* fileOption = app.add_option("file", file, Str(Text<22004>()))->type_name("FILE");
  std::string name, fromImage, last;
  auto* nameOption = app.add_option("name", name, Str(Text<22500>()))->type_name("NAME");

  std::string chip, codeSize, charSize, area, format, scan, loginRepeats, loginDelay, masterRate;
  std::string chipdb, dump, simImage, simSave;
  bool teletext = false, autoset = false, autopatch = false;

  auto* chipOption = app.add_option("--chip", chip, Str(Text<22010>()))->type_name("FAMILY");
  auto* codeOption = app.add_option("--code-size", codeSize, Str(Text<22011>()))->type_name("SIZE");
  auto* charOption = app.add_option("--char-size", charSize, Str(Text<22012>()))->type_name("SIZE");
  auto* teletextOption = app.add_flag("--teletext,!--no-teletext", teletext, Str(Text<22013>()));
  auto* areaOption = app.add_option("--area", area, Str(Text<22014>()))->type_name("AREA");
  auto* autosetOption = app.add_flag("--autoset,!--no-autoset", autoset, Str(Text<22015>()));
  auto* autopatchOption = app.add_flag("--autopatch,!--no-autopatch", autopatch, Str(Text<22016>()));
  auto* formatOption = app.add_option("--format", format, Str(Text<22017>()))
                           ->type_name("FORMAT")
                           ->check(CLI::IsMember({"hex", "bin"}, CLI::ignore_case));
  auto* scanOption = app.add_option("--scan", scan, Str(Text<22018>()))->type_name("LIST");
  auto* repeatsOption = app.add_option("--login-repeats", loginRepeats, Str(Text<22019>()))->type_name("N");
  auto* delayOption = app.add_option("--login-delay", loginDelay, Str(Text<22020>()))->type_name("MS");
  auto* rateOption = app.add_option("--master-rate", masterRate, Str(Text<22021>()))->type_name("RATE");
  auto* chipdbOption = app.add_option("--chipdb", chipdb, Str(Text<22022>()))->type_name("FILE");
  auto* dumpOption = app.add_option("--dump", dump, Str(Text<22023>()))->type_name("FILE");
  auto* programmerOption =
      app.add_option("--programmer", out.programmer, Str(Text<22024>()))->type_name("NAME");
  auto* simImageOption = app.add_option("--sim-image", simImage, Str(Text<22025>()))->type_name("FILE");
  auto* simSaveOption = app.add_option("--sim-save", simSave, Str(Text<22026>()))->type_name("FILE");
  auto* serialOption = app.add_option("--serial", out.serial, Str(Text<22027>()))->type_name("SERIAL");
  app.add_flag("--yes,-y", out.yes, Str(Text<22028>()));
  bool overwrite = false;
  std::string accept;
  app.add_flag("--overwrite", overwrite, Str(Text<22328>()));
  auto* acceptOption = app.add_option("--accept", accept, Str(Text<22329>()))->type_name("LIST");
  app.add_flag("--json", out.json, Str(Text<22029>()));
  app.add_flag("--save-settings", out.saveSettings, Str(Text<22030>()));
  auto* fromImageOption = app.add_option("--from-image", fromImage, Str(Text<22501>()))->type_name("FILE");
  auto* lastOption = app.add_option("--last", last, Str(Text<22502>()))->type_name("N");
  app.add_flag("--all", out.all, Str(Text<22450>()));
  app.add_flag("--twice", out.twice, Str(Text<22451>()));
  app.add_flag("--verify-twice", out.verifyTwice, Str(Text<22452>()));
  app.add_flag("--all-sources", out.allSources, Str(Text<23550>()));
  app.add_flag("--dry-run", out.dryRun, Str(Text<23551>()));

  int verbose = 0;
  bool quiet = false;
  std::string logFile;
  app.add_flag("-v,--verbose", verbose, Str(Text<23790>()));
  app.add_flag("-q,--quiet", quiet, Str(Text<23791>()));
  auto* logOption = app.add_option("--log", logFile, Str(Text<23792>()))->type_name("FILE");
  // Asked by a shell's completion: the words, and nothing else on the line.
  if (argc == 3 && argv[1] == kCompleteOption) {
    const std::string_view what = argv[2];
    if (std::optional<std::string> words = CompletionWords(what, app))
      return {ParseStatus::kInformation, *words};
    if (RunTimeCompletionList(what)) {
      out.completeList = what;
      return {};
    }
    return {ParseStatus::kUsage, FormatText<23627>(what, CompletionLists())};
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    return {ParseStatus::kInformation, app.help()};
  } catch (const CLI::CallForVersion&) {
    return {ParseStatus::kInformation, Str(Text<22001>()) + "\n"};
  } catch (const CLI::ParseError& error) {
    // The simulator's options are asked for without a command.
    if (AsksForSimHelp(out.programmer)) return {ParseStatus::kInformation, Str(Text<22415>())};
    // A word the program does not know is the thing to mend first: "command
    // is required" after "korvane-cli -V" would send the user the wrong way.
    if (const std::vector<std::string> extra = app.remaining();
        dynamic_cast<const CLI::RequiredError*>(&error) != nullptr && !extra.empty()) {
      return {ParseStatus::kUsage, FormatText<22050>(std::string(CLI::ExtrasError(extra).what()))};
    }
    return {ParseStatus::kUsage, FormatText<22050>(std::string(error.what()))};
  }
  if (AsksForSimHelp(out.programmer)) return {ParseStatus::kInformation, Str(Text<22415>())};

  for (const CommandName& entry : kCommands) {
    if (entry.name == command) out.command = entry.command;
  }
  out.commandName = command;
  Keep(fileOption, out.file, file);
  Keep(chipOption, out.chip, chip);
  Keep(codeOption, out.codeSize, codeSize);
  Keep(charOption, out.charSize, charSize);
  Keep(teletextOption, out.teletext, teletext);
  Keep(areaOption, out.area, area);
  Keep(autosetOption, out.autoset, autoset);
  Keep(autopatchOption, out.autopatch, autopatch);
  Keep(formatOption, out.format, format);
  Keep(scanOption, out.scan, scan);
  Keep(repeatsOption, out.loginRepeats, loginRepeats);
  Keep(delayOption, out.loginDelay, loginDelay);
  Keep(rateOption, out.masterRate, masterRate);
  Keep(chipdbOption, out.chipdb, std::filesystem::path(chipdb));
  Keep(dumpOption, out.dump, std::filesystem::path(dump));
  Keep(simImageOption, out.simImage, std::filesystem::path(simImage));
  Keep(simSaveOption, out.simSave, std::filesystem::path(simSave));
  if (overwrite) out.accepted |= kAcceptOverwrite;
  if (acceptOption->count() > 0) {
    AcceptSet listed = 0;
    std::string bad;
    if (!ParseAcceptList(accept, listed, bad))
      return {ParseStatus::kUsage, FormatText<22327>(bad, AcceptWords())};
    out.accepted |= listed;
  }
  Keep(nameOption, out.name, name);
  Keep(fromImageOption, out.fromImage, std::filesystem::path(fromImage));
  Keep(lastOption, out.last, last);
  Keep(logOption, out.logFile, std::filesystem::path(logFile));
  if (quiet && verbose > 0) return {ParseStatus::kUsage, Str(Text<23793>())};
  out.verbosity = quiet ? kLevelQuiet : std::min(verbose, kLevelBytes);
  if (out.format) {
    for (char& c : *out.format) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }

  // An empty name would reach the system as no file at all, and the message
  // would name nothing: the option is named instead.
  const std::pair<const char*, const std::optional<std::filesystem::path>*> kFileOptions[] = {
      {"chipdb", &out.chipdb},        {"dump", &out.dump},
      {"sim-image", &out.simImage},   {"sim-save", &out.simSave},
      {"from-image", &out.fromImage},
  };
  for (const auto& [option, value] : kFileOptions) {
    if (*value && (*value)->empty()) return {ParseStatus::kUsage, FormatText<23454>(option)};
  }
  // Given but empty (a script's unset variable, most likely): taken as not
  // given, the run would go to whichever programmer came first.
  if (programmerOption->count() > 0 && out.programmer.empty())
    return {ParseStatus::kUsage, FormatText<23456>("programmer")};
  if (serialOption->count() > 0 && out.serial.empty())
    return {ParseStatus::kUsage, FormatText<23456>("serial")};

  const bool chips = out.command == CliCommand::kChips;
  const bool chipsAdd = chips && out.file == "add";
  const bool chipsExport = chips && out.file == "export";
  const bool chipsImport = chips && out.file == "import";
  if (out.name && !chipsAdd && !chipsExport && !chipsImport) {
    return {ParseStatus::kUsage, FormatText<22503>(command, *out.name)};
  }
  if (out.allSources && !chipsExport)
    return {ParseStatus::kUsage, FormatText<22504>("all-sources", "chips export")};
  if (out.dryRun && !chipsImport) return {ParseStatus::kUsage, FormatText<22504>("dry-run", "chips import")};
  if (out.fromImage && !chipsAdd) return {ParseStatus::kUsage, FormatText<22504>("from-image", "chips add")};
  if (out.last && out.command != CliCommand::kHistory) {
    return {ParseStatus::kUsage, FormatText<22504>("last", "history")};
  }
  if (out.file && out.command == CliCommand::kDoctor)
    return {ParseStatus::kUsage, FormatText<22051>(command)};
  const bool chipCommand = out.command != CliCommand::kProgrammers && out.command != CliCommand::kChips;
  if (out.file && chipCommand && !TakesImageFile(out.command)) {
    return {ParseStatus::kUsage, FormatText<22051>(command)};
  }
  if (out.file && out.command == CliCommand::kProgrammers) {
    return {ParseStatus::kUsage, FormatText<22051>(command)};
  }
  if (out.file && out.file->empty() && TakesImageFile(out.command)) {
    return {ParseStatus::kUsage, FormatText<22052>(command)};
  }
  if (out.dump && out.command != CliCommand::kWrite) {
    return {ParseStatus::kUsage, FormatText<22053>(command)};
  }
  if (out.twice && out.command != CliCommand::kRead)
    return {ParseStatus::kUsage, FormatText<22504>("twice", "read")};
  if (out.verifyTwice && out.command != CliCommand::kWrite) {
    return {ParseStatus::kUsage, FormatText<22504>("verify-twice", "write")};
  }
  // File info needs no programmer, and the others are not chip commands.
  const bool onProgrammers =
      EngineCommandOf(out.command) != OperatorCommand::kNone && out.command != CliCommand::kInfo;
  if (out.all && !onProgrammers) return {ParseStatus::kUsage, FormatText<22455>(command)};
  if (out.all && !out.serial.empty()) return {ParseStatus::kUsage, Str(Text<22454>())};
  if ((out.simImage || out.simSave) && out.programmer != "sim" && out.programmer.rfind("sim:", 0) != 0) {
    return {ParseStatus::kUsage, Str(Text<22054>())};
  }
  return {};
}

}  // namespace korvane::cli
