#include "cli/gang_run.h"

#include <stdio.h>

#include <algorithm>
#include <latch>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "cli/choice_message.h"
#include "cli/command_end.h"
#include "cli/gang_console.h"
#include "cli/gang_display.h"
#include "cli/history_command.h"
#include "cli/json_summary.h"
#include "cli/preflight.h"
#include "cli/run_checks.h"
#include "cli/run_clock.h"
#include "cli/run_notes.h"
#include "cli/serial_file_name.h"
#include "cli/signal_stop.h"
#include "cli/stream_put.h"
#include "cli/terminal_prompts.h"
#include "core/text_table.h"
#include "engine/command_cycle.h"
#include "engine/command_dispatch.h"
#include "engine/engine_context.h"
#include "host/run_diagnostics.h"
#include "image/image.h"
#include "link/exchange_trace.h"
#include "link/link.h"
#include "settings/chip_presets.h"
#include "sim/sim.h"

namespace korvane::cli {

namespace {

// Text written to a FILE* (the questions' answers, the history's warning)
// kept for the programmer's block instead of going out at once.
class KeptStream {
 public:
  // The stream keeps the addresses of data_ and size_ and updates them on each flush, so the
  // object must stay where it was built.
  KeptStream() : file_(::open_memstream(&data_, &size_)) {}
  ~KeptStream() {
    // Closed before the buffer is freed, since closing still flushes into it.
    if (file_ != nullptr) std::fclose(file_);
    std::free(data_);
  }
  KeptStream(const KeptStream&) = delete;
  KeptStream& operator=(const KeptStream&) = delete;
  // Where to write; stderr when no memory could be had, so nothing is lost.
  std::FILE* File() const { return file_ != nullptr ? file_ : stderr; }
  std::string Text() {
    // Without a memory stream the text has already gone to stderr, so there is nothing left to
    // hand on.
    if (file_ == nullptr) return {};
    // data_ and size_ are up to date only after a flush.
    std::fflush(file_);
    return std::string(data_, size_);
  }

 private:
  // data_ and size_ stand before file_ because members are initialised in this order; the other
  // way round, their null and zero would overwrite what open_memstream stored.
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* file_;
};

// What one programmer's run came to.
struct SlotEnd {
  int exitCode = ToInt(ExitCode::kCompleted);
  CommandOutcome outcome;
  std::string json;  // its --json object, one line
};

std::string Duration(std::uint64_t ms) { return FormatDuration(ms, false); }

// Two names come out as "A/B"; the dash keeps the table cell from being empty when no chip was
// named.
std::string ChipOf(const CommandOutcome& outcome) {
  std::string chips;
  for (const std::string& name : outcome.chipNames) {
    if (!chips.empty()) chips += '/';
    chips += name;
  }
  return chips.empty() ? std::string("-") : chips;
}

std::uint64_t Mismatches(const CommandOutcome& outcome) {
  // The 64-bit start value makes the whole sum run in 64 bits, whatever the width of the counters.
  return std::accumulate(outcome.mismatches.begin(), outcome.mismatches.end(), std::uint64_t{0});
}

// One programmer's link and lock, held from before the first command to its own end.
struct Held {
  Held(UsbPort& port, bool virtualTime, DiagnosticLog& diagnostics, const std::string& serial)
      : link(port, clock), exchanges(diagnostics, TerminalSafe(serial)) {
    clock.UseVirtualTime(virtualTime);
    // As on one programmer: a stop lets the exchange in flight finish.
    link.SetStopFlag(nullptr);
    link.SetWatchdog(&shared.watchdogCounter);
    TraceInto(link, exchanges, diagnostics);
  }
  RunClock clock;
  SharedWords shared;
  ProgrammerLink link;
  ExchangeLogger exchanges;
  ProgrammerChoice choice;
};

class Gang {
 public:
  explicit Gang(const GangRun& run) : run_(run) {}

  int Run(const std::vector<AttachedProgrammer>& attached) {
    std::vector<std::string> serials;
    serials.reserve(attached.size());
    for (const AttachedProgrammer& programmer : attached) serials.push_back(programmer.serial);
    ends_.resize(attached.size());
    {
      const CliStreams& streams = run_.streams;
      // The redrawn lines would be torn by the diagnostic lines on the same screen.
      const int level = run_.options.verbosity;
      GangDisplay display(run_.options.json || level == kLevelQuiet ? nullptr : streams.out,
                          streams.outIsTerminal, streams.err,
                          streams.errIsTerminal && level == kLevelNormal ? streams.err : nullptr, serials);
      std::vector<std::unique_ptr<Held>> held;
      held.reserve(attached.size());
      for (const AttachedProgrammer& programmer : attached) {
        held.push_back(
            std::make_unique<Held>(run_.port, run_.virtualTime, *streams.diagnostics, programmer.serial));
      }
      // Every programmer is locked and opened before any command runs: the
      // port opens by the index of a list, and a programmer that vanishes
      // mid-command (unplugged) would shift the others' indices between
      // their listing and their opening. The opens run side by side, each
      // in its programmer's thread: one takes an exchange with the device,
      // and one after another they would hold up a large gang's start.
      std::latch opened(static_cast<std::ptrdiff_t>(attached.size()));
      std::vector<std::thread> threads;
      threads.reserve(attached.size());
      for (std::size_t slot = 0; slot < attached.size(); ++slot) {
        threads.emplace_back([this, &display, &attached, &held, &opened, slot] {
          Held& one = *held[slot];
          one.choice = ChooseProgrammer(one.link, attached[slot].serial, run_.streams.lockFolder);
          opened.arrive_and_wait();
          RunSlot(slot, attached[slot], one, display);
        });
      }
      for (std::thread& thread : threads) thread.join();
      display.Close();
    }
    std::vector<int> codes;
    codes.reserve(ends_.size());
    for (const SlotEnd& end : ends_) codes.push_back(end.exitCode);
    if (run_.options.json) {
      for (const SlotEnd& end : ends_) Put(run_.streams.out, end.json);
    } else {
      Put(run_.streams.out, Table(serials));
    }
    return GangExitCode(codes);
  }

 private:
  std::string Table(const std::vector<std::string>& serials) const {
    std::vector<std::vector<std::string>> rows;
    rows.push_back({std::string(Text<22456>()), std::string(Text<22457>()), std::string(Text<22458>()),
                    std::string(Text<22459>()), std::string(Text<22460>())});
    unsigned completed = 0;
    for (std::size_t slot = 0; slot < ends_.size(); ++slot) {
      const SlotEnd& end = ends_[slot];
      if (end.exitCode == ToInt(ExitCode::kCompleted)) ++completed;
      rows.push_back({TerminalSafe(serials[slot]), TerminalSafe(ChipOf(end.outcome)),
                      std::string(OutcomeName(end.outcome.kind)), std::to_string(Mismatches(end.outcome)),
                      Duration(end.outcome.durationMs)});
    }
    // Each column is as wide as its widest cell, the heading included, measured in screen columns
    // and not in bytes.
    std::vector<std::size_t> widths(rows.front().size(), 0);
    for (const auto& row : rows) {
      for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], DisplayWidth(row[i]));
    }
    std::string table = "\n";
    for (const auto& row : rows) {
      std::string line;
      for (std::size_t i = 0; i < row.size(); ++i) {
        line += row[i];
        // Two spaces part the columns: in a column 9 wide, a cell of 4 is followed by 9 - 4 + 2 =
        // 7 spaces. The last column gets none, so lines do not end in blanks.
        if (i + 1 < row.size()) line += std::string(widths[i] - DisplayWidth(row[i]) + 2, ' ');
      }
      table += line + "\n";
    }
    return table + FormatText<22464>(completed, static_cast<unsigned>(ends_.size()));
  }

  // A programmer that could not be used at all: its message, and for --json
  // the object a run on one programmer gives when it ends before its command.
  void NotRun(std::size_t slot, const std::string& serial, ExitCode code, const std::string& message,
              GangDisplay& display) {
    SlotEnd& end = ends_[slot];
    end.exitCode = ToInt(code);
    end.outcome.programmerSerial = serial;
    end.outcome.kind = NotRunOutcome(code);
    if (run_.options.json)
      end.json = JsonNotRun({run_.options.commandName, end.exitCode, 0, serial, message, end.outcome.kind});
    run_.streams.diagnostics->FileOnly(TerminalSafe(serial), message);
    display.Ended(slot, {}, message,
                  FormatText<22463>(std::string(OutcomeName(end.outcome.kind)), Duration(0)));
  }

  void RunSlot(std::size_t slot, const AttachedProgrammer& programmer, Held& held, GangDisplay& display) {
    const CliOptions& options = run_.options;
    const OperatorCommand command = EngineCommandOf(options.command);
    RunClock& clock = held.clock;
    Settings settings = run_.settings;
    RunPresets presets = run_.presets;
    std::optional<std::filesystem::path> dump = options.dump;
    if (options.command == CliCommand::kRead) {
      presets.file = FileNameForSerial(presets.file.string(), programmer.serial);
    }
    if (dump) dump = FileNameForSerial(dump->string(), programmer.serial);

    ProgrammerLink& link = held.link;
    SharedWords& shared = held.shared;
    const StopTarget stopTarget(shared.stopRequest);
    const ProgrammerChoice& choice = held.choice;
    if (choice.status != ChoiceStatus::kOk) {
      NotRun(slot, programmer.serial, ExitCode::kLinkFailure,
             ChoiceMessage(choice, programmer.serial, run_.port), display);
      return;
    }
    // Nobody is asked, so a file the answer NO would keep is refused before
    // the chip is touched, as on one programmer.
    const bool replaceAnswersNo = !options.yes && (options.accepted & kAcceptOverwrite) == 0;
    std::string refusal;
    if (options.command == CliCommand::kRead) refusal = SaveRefusal(presets.file, replaceAnswersNo);
    if (refusal.empty() && dump) refusal = SaveRefusal(*dump, replaceAnswersNo);
    if (!refusal.empty()) {
      CloseProgrammer(link);
      NotRun(slot, programmer.serial, ExitCode::kFileError, refusal, display);
      return;
    }

    DiagnosticLog& diagnostics = *run_.streams.diagnostics;
    const std::string header = TerminalSafe(programmer.serial);
    NoteProgrammer(diagnostics, link, header);
    GangConsole console(clock);
    KeptStream messages;
    TerminalPrompts prompts(options.yes ? PromptPolicy::kAnswerYes : PromptPolicy::kAnswerNo, messages.File(),
                            nullptr, dump);
    prompts.Accept(options.accepted);
    CliPresetPanel panel(settings, presets);
    NotingConsole notingConsole(console, diagnostics, clock, header);
    NotingPrompts notingPrompts(prompts, diagnostics, header);
    EngineContext context(link, notingConsole, panel, notingPrompts, run_.database, clock, shared);
    ApplyRunChecks(options, context);
    display.Watch(slot, &console);

    const CliHistoryRun history;
    const LinkStatus status = RunCommand(context, command);
    CommandEnd end = EndCommand(context, command, status, clock);
    console.Finish();
    notingConsole.Finish();

    if (options.simSave && run_.sim != nullptr) {
      const std::string file = FileNameForSerial(options.simSave->string(), programmer.serial);
      // The index of the list made before any command ran: a programmer
      // unplugged since shifts the indices the port gives the others now.
      const FileError saved = run_.sim->SaveChip(programmer.index, file);
      if (saved != FileError::kOk) {
        Put(messages.File(), FormatText<22063>(file, std::string(Text(FileErrorMessage(saved)))));
        AfterFileFailed(end, saved, file);
      }
    }
    const std::string log = console.Transcript();
    const SummaryExtras extras = ExtrasOf(end, options.commandName, log);
    CliStreams kept = run_.streams;
    kept.err = messages.File();
    history.Record({end.outcome, options.commandName, choice.programmer.serial,
                    ChipTypeOf(SettleChipMode(settings.chipMode)).cliName,
                    TakesImageFile(options.command) ? presets.file : std::filesystem::path()},
                   kept);
    Put(messages.File(), LateSignalNote(end));
    Put(messages.File(), AfterRunNotes(end.outcome, {options, presets, extras.stopSignal}));
    Put(messages.File(), VerdictOf(end.outcome, extras));

    SlotEnd& slotEnd = ends_[slot];
    slotEnd.exitCode = extras.exitCode;
    slotEnd.outcome = end.outcome;
    if (slotEnd.outcome.programmerSerial.empty()) slotEnd.outcome.programmerSerial = programmer.serial;
    if (options.json) slotEnd.json = JsonSummary(slotEnd.outcome, extras);
    const std::string said = messages.Text();
    diagnostics.FileOnly(header, said);
    display.Ended(
        slot, options.json ? std::string_view{} : std::string_view(log), said,
        FormatText<22463>(std::string(OutcomeName(end.outcome.kind)), Duration(end.outcome.durationMs)));
  }

  const GangRun& run_;
  std::vector<SlotEnd> ends_;
};

}  // namespace

std::string PrepareGangOptions(CliOptions& options) {
  if (options.saveSettings) return std::string(Text<22462>());
  if (options.command == CliCommand::kRead) {
    if (!options.file) {
      // The default name already holds the serial field, so only a name the user gave needs the
      // check. Only the format "bin" gives .bin; anything else, or no format, gives .hex.
      options.file =
          std::string("dump-") + std::string(kSerialField) + (options.format == "bin" ? ".bin" : ".hex");
    } else if (!HoldsSerialField(*options.file)) {
      return FormatText<22461>(std::string(Text<22465>()));
    }
  }
  if (options.dump && !HoldsSerialField(options.dump->string())) return FormatText<22461>("--dump");
  if (options.simSave && !HoldsSerialField(options.simSave->string())) return FormatText<22461>("--sim-save");
  return {};
}

int RunGang(const GangRun& run) {
  const std::vector<AttachedProgrammer> attached = AttachedProgrammers(run.port);
  if (attached.empty()) {
    // A choice left at its defaults stands for "none found"; the skipped serials are added for the
    // message.
    ProgrammerChoice none;
    none.skippedSerials = SkippedForPrefix(run.port);
    return run.fail(ExitCode::kLinkFailure, ChoiceMessage(none, {}, run.port));
  }
  // The temporary Gang keeps a reference to run, which is enough because Run returns only after
  // its threads have ended.
  return Gang(run).Run(attached);
}

}  // namespace korvane::cli
