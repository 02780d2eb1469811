#include "cli/cli_main.h"

#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chipdb/chipdb.h"
#include "cli/chips_command.h"
#include "cli/choice_message.h"
#include "cli/cli_options.h"
#include "cli/cli_presets.h"
#include "cli/command_end.h"
#include "cli/complete_command.h"
#include "cli/doctor_command.h"
#include "cli/exit_codes.h"
#include "cli/gang_run.h"
#include "cli/history_command.h"
#include "cli/input_files.h"
#include "cli/json_summary.h"
#include "cli/preflight.h"
#include "cli/run_checks.h"
#include "cli/run_clock.h"
#include "cli/run_notes.h"
#include "cli/signal_stop.h"
#include "cli/stream_put.h"
#include "cli/terminal_console.h"
#include "cli/terminal_prompts.h"
#include "cli/verdict.h"
#include "core/clock.h"
#include "core/json_text.h"
#include "core/oem_codepage.h"
#include "core/text_table.h"
#include "engine/command_cycle.h"
#include "engine/command_dispatch.h"
#include "engine/engine_context.h"
#include "host/run_diagnostics.h"
#include "image/image.h"
#include "link/exchange_trace.h"
#include "link/link.h"
#include "settings/chip_presets.h"
#include "settings/settings.h"
#include "usb/port_by_name.h"

namespace korvane::cli {

namespace {}  // namespace

// A run that ends before its command: the message on standard error and,
// for a script that reads --json, an object that says so on standard output.
// A stop signal that came meanwhile (it may have been what made a file call
// fail) is what ended the run.
int Fail(const CliOptions& options, const CliStreams& streams, ExitCode code, std::string_view message) {
  const int signo = StopSignalNumber();
  // The message may quote what was typed or a file's name: control bytes in
  // it must not drive the terminal.
  Put(streams.err, TerminalSafe(message));
  if (streams.diagnostics != nullptr) streams.diagnostics->FileOnly({}, message);
  const int exitCode = signo != 0 ? StoppedExitCode(signo) : ToInt(code);
  if (options.json) {
    Put(streams.out, JsonNotRun({options.commandName, exitCode, signo, {}, message, NotRunOutcome(code)}));
  }
  return exitCode;
}

namespace {

int ListAttached(const CliOptions& options, ProgrammerLink& link, const CliStreams& streams) {
  ExchangeLogger exchanges(*streams.diagnostics);
  TraceInto(link, exchanges, *streams.diagnostics);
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
        json += "{\"serial\":" + JsonQuote(programmer.serial) +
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
        json += "{\"serial\":" + JsonQuote(programmer.serial) + ",\"inUse\":true}";
      } else {
        Put(streams.out, FormatText<22081>(TerminalSafe(programmer.serial)));
      }
    } else if (!known) {
      // Not in use by anyone: the operator needs the real cause to mend it.
      const std::string why = OpenRefusalReason(refusal, link.Port());
      if (options.json) {
        if (!first) json += ',';
        json += "{\"serial\":" + JsonQuote(programmer.serial) +
                ",\"inUse\":false,\"error\":" + JsonQuote(why) + "}";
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
  if (error != FileError::kOk) {
    const std::string text(Text(FileErrorMessage(error)));
    const std::string reason = SystemReason(file, false);
    return reason.empty() ? FormatText<22063>(file.string(), text)
                          : FormatText<22306>(file.string(), text, reason);
  }
  image.resize(length);
  if (!chip.LoadImage(image)) return FormatText<22073>(file.string());
  return {};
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

// Output that could not be written (a closed pipe) never ends a command; it
// is told once the command has ended.
void ReportLostOutput(const CliStreams& streams) {
  int error = 0;
  if (std::fflush(streams.out) != 0) error = errno;
  if (std::ferror(streams.out) == 0) return;
  if (error == 0) {
    // Nothing was left to flush, so the failed write's errno is gone: a pipe
    // fails for want of a reader, anything else for the device.
    struct stat info {};
    const bool pipe = ::fstat(::fileno(streams.out), &info) == 0 && S_ISFIFO(info.st_mode);
    error = pipe ? EPIPE : EIO;
  }
  Put(streams.err, FormatText<22301>(std::string(std::strerror(error))));
  // Told once; the output the run still makes would be lost the same way.
  std::clearerr(streams.out);
}

// The run's last words on standard error: the notes the log lacks, then the
// verdict line.
void ReportEnd(const CommandRun& run, const CommandOutcome& outcome, const SummaryExtras& extras) {
  const RunFacts facts{run.options, run.presets, extras.stopSignal};
  const std::string notes = TerminalSafe(AfterRunNotes(outcome, facts));
  Put(run.streams.err, notes);
  ReportLostOutput(run.streams);
  const std::string verdict = VerdictOf(outcome, extras);
  Put(run.streams.err, verdict);
  run.streams.diagnostics->FileOnly({}, notes + verdict);
}

// The programmer to be used is not known before the choice, and the image
// must be in the chip before it is opened: every simulated programmer gets
// the image. Returns the message for the user, empty on success.
std::string LoadSimImages(const std::filesystem::path& file, sim::SimPort& port, ExitCode& code) {
  for (std::size_t i = 0; i < port.ProgrammerCount(); ++i) {
    sim::SimChip* chip = port.Programmer(i).Chip();
    if (chip == nullptr) {
      code = ExitCode::kLinkFailure;
      return std::string(Text<22072>());
    }
    if (std::string problem = LoadSimImage(file, *chip); !problem.empty()) {
      code = ExitCode::kFileError;
      return problem;
    }
  }
  return {};
}

int RunChipCommand(const CommandRun& run) {
  const CliOptions& options = run.options;
  const CliStreams& streams = run.streams;
  const OperatorCommand command = EngineCommandOf(options.command);
  ProgrammerLink link(*run.port.port, run.clock);
  SharedWords shared;
  // The link does not watch the stop: a Break lets the exchange in flight
  // finish and ends at the command's next stop check, so the programmer is
  // never cut off mid-packet and can be left idle. Every exchange is bounded
  // by the link's own deadlines.
  link.SetStopFlag(nullptr);
  link.SetWatchdog(&shared.watchdogCounter);
  const StopTarget stopTarget(shared.stopRequest);
  DiagnosticLog& diagnostics = *streams.diagnostics;
  ExchangeLogger exchanges(diagnostics);
  TraceInto(link, exchanges, diagnostics);

  // File info reads a file only; it needs no programmer.
  ProgrammerChoice choice;
  if (command != OperatorCommand::kFileInfo) {
    choice = ChooseProgrammer(link, options.serial, streams.lockFolder);
    if (choice.status != ChoiceStatus::kOk) {
      return Fail(options, streams, ExitCode::kLinkFailure,
                  ChoiceMessage(choice, options.serial, *run.port.port));
    }
    NoteProgrammer(diagnostics, link);
  }

  const bool quiet = options.verbosity == kLevelQuiet;
  ConsoleStreams consoleStreams;
  consoleStreams.log = options.json || quiet ? nullptr : streams.out;
  consoleStreams.logIsTerminal = streams.outIsTerminal;
  // The redrawn line would be torn by the diagnostic lines on the same screen.
  consoleStreams.status = quiet || options.verbosity >= kLevelDetail ? nullptr : streams.err;
  consoleStreams.statusIsTerminal = streams.errIsTerminal;
  consoleStreams.keepTranscript = options.json;
  TerminalConsole console(consoleStreams, &run.clock);
  FdPromptInput input(streams.in, run.operatorClock);
  TerminalPrompts prompts(PolicyFor(options.yes, streams), streams.err, &input, options.dump);
  prompts.Accept(options.accepted);
  prompts.ShareScreenWith(&console);
  CliPresetPanel panel(run.settings, run.presets);
  NotingConsole notingConsole(console, diagnostics, run.clock);
  NotingPrompts notingPrompts(prompts, diagnostics);
  EngineContext context(link, notingConsole, panel, notingPrompts, run.database, run.clock, shared);
  ApplyRunChecks(options, context);

  const CliHistoryRun history;
  const LinkStatus status = RunCommand(context, command);
  CommandEnd end = EndCommand(context, command, status, run.clock);
  console.Finish();
  notingConsole.Finish();

  if (options.simSave && command != OperatorCommand::kFileInfo) {
    const FileError saved = run.port.sim->SaveChip(choice.programmer.index, *options.simSave);
    if (saved != FileError::kOk) {
      Put(streams.err,
          FormatText<22063>(options.simSave->string(), std::string(Text(FileErrorMessage(saved)))));
      AfterFileFailed(end, saved, *options.simSave);
    }
  }
  // The simulator's own save= file, made here rather than when the port goes
  // away, so that a failure is told and counted like --sim-save's.
  if (run.port.sim != nullptr) {
    std::filesystem::path file;
    if (const FileError saved = run.port.sim->SaveChipOnCloseNow(&file); saved != FileError::kOk) {
      Put(streams.err, FormatText<23455>(file.string(), std::string(Text(FileErrorMessage(saved)))));
      AfterFileFailed(end, saved, file);
    }
  }
  if (options.saveSettings && !SaveSettings(run.settings)) {
    Put(streams.err, FormatText<22074>(SettingsStorePath().string()));
    AfterFileFailed(end, FileError::kCannotWrite, SettingsStorePath());
  }

  const SummaryExtras extras = ExtrasOf(end, options.commandName, console.Transcript());
  const CommandOutcome& outcome = end.outcome;
  if (command != OperatorCommand::kFileInfo) {
    history.Record({outcome, options.commandName, choice.programmer.serial,
                    ChipTypeOf(SettleChipMode(run.settings.chipMode)).cliName,
                    TakesImageFile(options.command) ? run.presets.file : std::filesystem::path()},
                   streams);
  }
  if (options.json) Put(streams.out, JsonSummary(outcome, extras));
  Put(streams.err, LateSignalNote(end));
  ReportEnd(run, outcome, extras);
  return extras.exitCode;
}

// Refuses, before the chip is touched, a save the command could not make.
std::string SaveRefusalOf(const CliOptions& options, const CliStreams& streams, const RunPresets& presets) {
  const bool replaceAnswersNo = PolicyFor(options.yes, streams) == PromptPolicy::kAnswerNo &&
                                (options.accepted & kAcceptOverwrite) == 0;
  if (options.command == CliCommand::kRead) return SaveRefusal(presets.file, replaceAnswersNo);
  if (options.command == CliCommand::kWrite && options.dump)
    return SaveRefusal(*options.dump, replaceAnswersNo);
  return {};
}

int RunParsedCommand(CliOptions& options, const CliStreams& streams) {
  if (options.command == CliCommand::kHistory) return RunHistoryCommand(options, streams);
  if (options.command == CliCommand::kDoctor) return RunDoctorCommand(options, streams);
  if (options.chipdb) {
    if (const std::string refused = RefusedInput(*options.chipdb); !refused.empty())
      return Fail(options, streams, ExitCode::kFileError, refused);
  }
  ChipTables tables;
  const ChipDbStatus loaded = LoadCliChipTables(options, streams, tables);
  const ChipDatabase& database = tables.database;
  if (loaded != ChipDbStatus::kOk) {
    const std::string where = options.chipdb ? options.chipdb->string() : std::string(Text<1>());
    const std::string text(ChipDbStatusText(loaded));
    const std::string reason = options.chipdb ? SystemReason(*options.chipdb, false) : std::string();
    return Fail(options, streams, ExitCode::kFileError,
                reason.empty() ? FormatText<22063>(where, text) : FormatText<22306>(where, text, reason));
  }
  if (options.command == CliCommand::kChips) return RunChipsCommand(options, tables, streams);

  if (options.all) {
    if (const std::string refused = PrepareGangOptions(options); !refused.empty()) {
      return Fail(options, streams, ExitCode::kUsage, refused);
    }
  }
  Settings settings = LoadSettings();
  RunPresets presets;
  if (const std::string problem = ApplyPresetOptions(options, settings, presets); !problem.empty()) {
    return Fail(options, streams, ExitCode::kUsage, problem);
  }
  // As the main window offers ERASE only for the chip type that can be
  // erased, the command is refused for the others instead of ending in an
  // "Operation complete." that erased nothing. With Autoset on the chip
  // type is the scan's to decide, after it.
  if (options.command == CliCommand::kErase && settings.autoset == 0 &&
      !ControlsOf(SettleChipMode(settings.chipMode)).erase) {
    return Fail(options, streams, ExitCode::kUsage,
                FormatText<22055>(std::string(ChipTypeOf(SettleChipMode(settings.chipMode)).label)));
  }
  if (TakesImageFile(options.command) && presets.file.empty()) {
    return Fail(options, streams, ExitCode::kUsage, Text<22075>());
  }
  if (TakesImageFile(options.command) && !options.file)
    Put(streams.err, FormatText<22307>(presets.file.string()));
  if (const std::string refused = RefusedRunInputs(options, presets); !refused.empty()) {
    return Fail(options, streams, ExitCode::kFileError, refused);
  }
  // A gang run checks each programmer's own file when it knows the serial.
  if (const std::string refusal = options.all ? std::string() : SaveRefusalOf(options, streams, presets);
      !refusal.empty()) {
    return Fail(options, streams, ExitCode::kFileError, refusal);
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
  if (options.simImage && EngineCommandOf(options.command) != OperatorCommand::kFileInfo) {
    ExitCode code = ExitCode::kCompleted;
    if (const std::string problem = LoadSimImages(*options.simImage, *port.sim, code); !problem.empty()) {
      return Fail(options, streams, code, problem);
    }
  }
  if (options.all) {
    return RunGang({.options = options,
                    .streams = streams,
                    .database = database,
                    .settings = settings,
                    .presets = presets,
                    .port = *port.port,
                    .sim = port.sim,
                    .virtualTime = clock.OnVirtualTime(),
                    .fail = [&](ExitCode code, std::string_view message) {
                      return Fail(options, streams, code, message);
                    }});
  }
  return RunChipCommand({options, streams, database, settings, presets, port, clock, operatorClock});
}

// The command line as typed, for the log file's record of the run.
std::string CommandLine(int argc, const char* const* argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  return line;
}

int RunCliCommand(int argc, const char* const* argv, const CliStreams& streams) {
  CliOptions options;
  const ParseResult parsed = ParseCliOptions(argc, argv, options);
  if (parsed.status == ParseStatus::kInformation) {
    Put(streams.out, parsed.message);
    return ToInt(ExitCode::kCompleted);
  }
  if (parsed.status == ParseStatus::kUsage) {
    Put(streams.err, TerminalSafe(parsed.message));
    return ToInt(ExitCode::kUsage);
  }
  if (!options.completeList.empty()) return RunCompleteCommand(options.completeList, streams);
  DiagnosticLog diagnostics(options.verbosity);
  diagnostics.SetScreen(streams.err);
  CliStreams logged = streams;
  logged.diagnostics = &diagnostics;
  if (options.logFile) {
    std::string reason;
    if (!diagnostics.OpenFile(*options.logFile, reason)) {
      return Fail(options, streams, ExitCode::kFileError,
                  FormatText<23794>(options.logFile->string(), reason));
    }
    diagnostics.FileOnly({}, FormatText<23795>(Text<22001>(), TerminalSafe(CommandLine(argc, argv))));
  }
  return RunParsedCommand(options, logged);
}

}  // namespace

int RunCli(int argc, const char* const* argv, const CliStreams& streams) {
  const int code = RunCliCommand(argc, argv, streams);
  ReportLostOutput(streams);
  return code;
}

}  // namespace korvane::cli
