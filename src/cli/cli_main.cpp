#include "cli/cli_main.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chipdb/chipdb.h"
#include "cli/chips_command.h"
#include "cli/cli_options.h"
#include "cli/cli_presets.h"
#include "cli/exit_codes.h"
#include "cli/history_command.h"
#include "cli/json_summary.h"
#include "cli/programmer_choice.h"
#include "cli/run_clock.h"
#include "cli/terminal_console.h"
#include "cli/terminal_prompts.h"
#include "core/clock.h"
#include "core/oem_codepage.h"
#include "core/text_table.h"
#include "engine/command_cycle.h"
#include "engine/command_dispatch.h"
#include "engine/engine_context.h"
#include "image/image.h"
#include "link/link.h"
#include "settings/chip_presets.h"
#include "settings/settings.h"
#include "usb/port_by_name.h"

namespace korvane::cli {

namespace {

std::atomic<StopFlag*> g_stopTarget{nullptr};

void Put(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

// A run that ends before its command: the message on standard error and,
// for a script that reads --json, an object that says so on standard output.
int Fail(const CliOptions& options, const CliStreams& streams, ExitCode code, std::string_view message) {
  Put(streams.err, message);
  if (options.json) {
    std::string text(message);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    Put(streams.out, "{\"command\":" + JsonString(options.commandName) +
                         ",\"outcome\":\"none\",\"exitCode\":" + std::to_string(ToInt(code)) +
                         ",\"error\":" + JsonString(text) + "}\n");
  }
  return ToInt(code);
}

// Points the stop requests of signals at the command that runs.
class StopTarget {
 public:
  explicit StopTarget(StopFlag& flag) { g_stopTarget.store(&flag, std::memory_order_release); }
  ~StopTarget() { g_stopTarget.store(nullptr, std::memory_order_release); }
  StopTarget(const StopTarget&) = delete;
  StopTarget& operator=(const StopTarget&) = delete;
};

int ListAttached(const CliOptions& options, ProgrammerLink& link, const CliStreams& streams) {
  const std::vector<AttachedProgrammer> attached = AttachedProgrammers(link.Port());
  std::string json = "{\"command\":\"programmers\",\"programmers\":[";
  bool first = true;
  for (const AttachedProgrammer& programmer : attached) {
    // One in use elsewhere is listed, not opened: opening it would disturb its run.
    ProgrammerLock lock;
    const bool busy = lock.Acquire(programmer.serial, streams.lockFolder) == LockStatus::kBusy;
    bool known = false;
    OpenRefusal refusal;
    if (!busy && OpenProgrammer(link, programmer.serial, &refusal) != kNoUsbHandle) {
      known = true;
      const std::string version =
          link.version == 0 ? std::string(Text<9103>()) : std::to_string(static_cast<unsigned>(link.version));
      if (options.json) {
        if (!first) json += ',';
        json += "{\"serial\":" + JsonString(programmer.serial) +
                ",\"version\":" + std::to_string(link.version) +
                ",\"bufferSize\":" + std::to_string(link.EffectiveBufferSize()) + ",\"inUse\":false}";
      } else {
        Put(streams.out,
            FormatText<22080>(TerminalSafe(programmer.serial), version, link.EffectiveBufferSize()));
      }
      CloseProgrammer(link);
    }
    if (!known && busy) {
      if (options.json) {
        if (!first) json += ',';
        json += "{\"serial\":" + JsonString(programmer.serial) + ",\"inUse\":true}";
      } else {
        Put(streams.out, FormatText<22081>(TerminalSafe(programmer.serial)));
      }
    } else if (!known) {
      // Not in use by anyone: the operator needs the real cause to mend it.
      const std::string why = OpenRefusalReason(refusal, link.Port());
      if (options.json) {
        if (!first) json += ',';
        json += "{\"serial\":" + JsonString(programmer.serial) +
                ",\"inUse\":false,\"error\":" + JsonString(why) + "}";
      } else {
        Put(streams.out, FormatText<22210>(TerminalSafe(programmer.serial), TerminalSafe(why)));
      }
    }
    first = false;
  }
  if (options.json) {
    Put(streams.out, json + "]}\n");
  } else if (attached.empty()) {
    Put(streams.out, Text<22082>());
    // A port that could not even look (libusb did not start) says why.
    if (const std::string why = link.Port().LastError(); !why.empty())
      Put(streams.out, TerminalSafe(why) + "\n");
  }
  return ToInt(ExitCode::kCompleted);
}

// Reads an image file into the simulated chip, in the chip's own layout.
// Returns the message for the user, empty on success.
std::string LoadSimImage(const std::filesystem::path& file, sim::SimChip& chip) {
  std::vector<std::uint8_t> image(kImageCapacity, 0xFF);
  std::uint32_t length = kImageCapacity;
  const std::optional<bool> bin = BinFormatOfExtension(file);
  const FileError error = bin.value_or(true) ? ReadBinImage(file, image.data(), length)
                                             : ReadHexImage(file, image.data(), length);
  if (error != FileError::kOk)
    return FormatText<22063>(file.string(), std::string(Text(FileErrorMessage(error))));
  image.resize(length);
  if (!chip.LoadImage(image)) return FormatText<22073>(file.string());
  return {};
}

PromptPolicy PolicyFor(const CliOptions& options, const CliStreams& streams) {
  if (options.yes) return PromptPolicy::kAnswerYes;
  if (streams.inIsTerminal && streams.errIsTerminal) return PromptPolicy::kAsk;
  return PromptPolicy::kAnswerNo;
}

struct CommandRun {
  const CliOptions& options;
  const CliStreams& streams;
  const ChipDatabase& database;
  Settings& settings;
  const RunPresets& presets;
  NamedPort& port;
  Clock& clock;
  // Questions count down in real time whatever the run's clock.
  Clock& operatorClock;
};

int RunChipCommand(const CommandRun& run) {
  const CliOptions& options = run.options;
  const CliStreams& streams = run.streams;
  const OperatorCommand command = EngineCommandOf(options.command);
  ProgrammerLink link(*run.port.port, run.clock);
  SharedWords shared;
  link.SetStopFlag(&shared.stopRequest);
  link.SetWatchdog(&shared.watchdogCounter);

  // File info reads a file only; it needs no programmer.
  ProgrammerChoice choice;
  if (command != OperatorCommand::kFileInfo) {
    if (options.simImage) {
      // The chosen programmer is not known before the choice, and the image
      // must be in the chip before it is opened: every simulated programmer
      // gets the image.
      for (std::size_t i = 0; i < run.port.sim->ProgrammerCount(); ++i) {
        sim::SimChip* chip = run.port.sim->Programmer(i).Chip();
        if (chip == nullptr) return Fail(options, streams, ExitCode::kLinkFailure, Text<22072>());
        if (const std::string problem = LoadSimImage(*options.simImage, *chip); !problem.empty()) {
          return Fail(options, streams, ExitCode::kFileError, problem);
        }
      }
    }
    choice = ChooseProgrammer(link, options.serial, streams.lockFolder);
    if (choice.status != ChoiceStatus::kOk) {
      return Fail(options, streams, ExitCode::kLinkFailure,
                  ChoiceMessage(choice, options.serial, *run.port.port));
    }
  }

  ConsoleStreams consoleStreams;
  consoleStreams.log = options.json ? nullptr : streams.out;
  consoleStreams.logIsTerminal = streams.outIsTerminal;
  consoleStreams.status = streams.err;
  consoleStreams.statusIsTerminal = streams.errIsTerminal;
  consoleStreams.keepTranscript = options.json;
  TerminalConsole console(consoleStreams);
  FdPromptInput input(streams.in, run.operatorClock);
  TerminalPrompts prompts(PolicyFor(options, streams), streams.err, &input, options.dump);
  prompts.ShareScreenWith(&console);
  CliPresetPanel panel(run.settings, run.presets);
  EngineContext context(link, console, panel, prompts, run.database, run.clock, shared);

  LinkStatus status = LinkStatus::kOk;
  const CliHistoryRun history;
  {
    const StopTarget stopTarget(shared.stopRequest);
    status = RunCommand(context, command);
    if (status != LinkStatus::kOk) ReportFatalError(context, status);
    if (status != LinkStatus::kOk) {
      // The link failed under the command: nothing more is sent over it.
      CloseProgrammer(link);
    } else if (command != OperatorCommand::kFileInfo) {
      LeaveProgrammer(link, run.clock);
    }
  }
  console.Finish();

  ExitCode exit = ExitCodeFor(context.outcome);
  if (status != LinkStatus::kOk) exit = ExitCode::kLinkFailure;

  if (options.simSave && command != OperatorCommand::kFileInfo) {
    const FileError saved = run.port.sim->SaveChip(choice.programmer.index, *options.simSave);
    if (saved != FileError::kOk) {
      Put(streams.err,
          FormatText<22063>(options.simSave->string(), std::string(Text(FileErrorMessage(saved)))));
      if (exit == ExitCode::kCompleted) exit = ExitCode::kFileError;
    }
  }
  if (options.saveSettings && !SaveSettings(run.settings)) {
    Put(streams.err, FormatText<22074>(SettingsStorePath().string()));
    if (exit == ExitCode::kCompleted) exit = ExitCode::kFileError;
  }
  if (command != OperatorCommand::kFileInfo) {
    history.Record({context.outcome, options.commandName, choice.programmer.serial,
                    ChipTypeOf(SettleChipMode(run.settings.chipMode)).cliName,
                    TakesImageFile(options.command) ? run.presets.file : std::filesystem::path()},
                   streams);
  }
  if (options.json) {
    const LinkStatus shown = status != LinkStatus::kOk ? status : context.outcome.status;
    SummaryExtras extras;
    extras.command = options.commandName;
    extras.exitCode = ToInt(exit);
    extras.linkStatusText = shown != LinkStatus::kOk ? Text(LinkStatusMessage(shown)) : std::string_view{};
    extras.fileErrorText = context.outcome.fileError != FileError::kOk
                               ? Text(FileErrorMessage(context.outcome.fileError))
                               : std::string_view{};
    extras.log = console.Transcript();
    CommandOutcome outcome = context.outcome;
    if (outcome.status == LinkStatus::kOk) outcome.status = status;
    // The summary says what the exit code says: a dump that could not be
    // saved is a failed file, even where the log ends "Operation complete.".
    if (outcome.kind == OutcomeKind::kCompleted && outcome.fileError != FileError::kOk) {
      outcome.kind = OutcomeKind::kFileFailed;
    }
    Put(streams.out, JsonSummary(outcome, extras));
  }
  return ToInt(exit);
}

}  // namespace

void RequestStop() {
  StopFlag* target = g_stopTarget.load(std::memory_order_acquire);
  if (target != nullptr) target->store(true, std::memory_order_release);
}

int RunCli(int argc, const char* const* argv, const CliStreams& streams) {
  CliOptions options;
  const ParseResult parsed = ParseCliOptions(argc, argv, options);
  if (parsed.status == ParseStatus::kInformation) {
    Put(streams.out, parsed.message);
    return ToInt(ExitCode::kCompleted);
  }
  if (parsed.status == ParseStatus::kUsage) {
    Put(streams.err, parsed.message);
    return ToInt(ExitCode::kUsage);
  }

  if (options.command == CliCommand::kHistory) return RunHistoryCommand(options, streams);
  ChipTables tables;
  const ChipDbStatus loaded = LoadCliChipTables(options, streams, tables);
  const ChipDatabase& database = tables.database;
  if (loaded != ChipDbStatus::kOk) {
    const std::string where = options.chipdb ? options.chipdb->string() : std::string(Text<1>());
    return Fail(options, streams, ExitCode::kFileError,
                FormatText<22063>(where, std::string(ChipDbStatusText(loaded))));
  }
  if (options.command == CliCommand::kChips) return RunChipsCommand(options, tables, streams);

  Settings settings = LoadSettings();
  RunPresets presets;
  if (const std::string problem = ApplyPresetOptions(options, settings, presets); !problem.empty()) {
    return Fail(options, streams, ExitCode::kUsage, problem);
  }
  // As the main window offers ERASE only for the chip type that can be
  // erased, the command is refused for the others instead of ending in an
  // "Operation complete." that erased nothing.
  if (options.command == CliCommand::kErase && !ControlsOf(SettleChipMode(settings.chipMode)).erase) {
    return Fail(options, streams, ExitCode::kUsage,
                FormatText<22055>(std::string(ChipTypeOf(SettleChipMode(settings.chipMode)).label)));
  }
  if (TakesImageFile(options.command) && presets.file.empty()) {
    return Fail(options, streams, ExitCode::kUsage, Text<22075>());
  }

  RunClock clock;
  std::string portError;
  NamedPort port = MakeNamedPort(options.programmer, database, clock, portError);
  if (port.port == nullptr) {
    return Fail(options, streams, ExitCode::kUsage, FormatText<22064>(options.programmer, portError));
  }
  clock.UseVirtualTime(port.sim != nullptr && !port.sim->Timing().enabled);
  SteadyClock operatorClock;
  if ((options.simImage || options.simSave) && port.sim == nullptr) {
    return Fail(options, streams, ExitCode::kUsage, Text<22054>());
  }
  if (options.command == CliCommand::kProgrammers) {
    ProgrammerLink link(*port.port, clock);
    return ListAttached(options, link, streams);
  }
  return RunChipCommand({options, streams, database, settings, presets, port, clock, operatorClock});
}

}  // namespace korvane::cli
