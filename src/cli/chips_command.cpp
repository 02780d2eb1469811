#include "cli/chips_command.h"

#include <fnmatch.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "chipdb/chipdb.h"
#include "cli/chips_share.h"
#include "cli/choice_message.h"
#include "cli/cli_presets.h"
#include "cli/exit_codes.h"
#include "cli/history_command.h"
#include "cli/input_files.h"
#include "cli/json_summary.h"
#include "cli/preflight.h"
#include "cli/run_clock.h"
#include "cli/stream_put.h"
#include "cli/terminal_console.h"
#include "cli/terminal_prompts.h"
#include "core/json_text.h"
#include "core/oem_codepage.h"
#include "core/text_table.h"
#include "engine/command_dispatch.h"
#include "engine/engine_context.h"
#include "engine/image_loading.h"
#include "engine/signature_scan.h"
#include "image/image.h"
#include "settings/chip_presets.h"
#include "settings/settings.h"
#include "usb/port_by_name.h"

namespace korvane::cli {

namespace {

// Only A to Z change, whatever the locale, so the bytes of other UTF-8 characters stay whole.
std::string LowerAscii(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return out;
}

// A pattern with wildcards is matched whole, any other as a part of the name;
// both without regard to case.
bool NameMatches(std::string_view name, const std::optional<std::string>& pattern) {
  if (!pattern || pattern->empty()) return true;
  const std::string lowerName = LowerAscii(name);
  const std::string lowerPattern = LowerAscii(*pattern);
  // "da9" finds a name such as "TDA95", but "da9*" does not, because a wildcard pattern has to
  // cover the name from its first character.
  if (lowerPattern.find_first_of("*?[") != std::string::npos) {
    return ::fnmatch(lowerPattern.c_str(), lowerName.c_str(), 0) == 0;
  }
  return lowerName.find(lowerPattern) != std::string::npos;
}

// The dash stands for a family that no entry of the type list has.
std::string_view FamilyName(FamilyMask family) {
  for (const ChipTypeEntry& type : ChipTypes()) {
    if (FamilyMaskOf(type.mode) == family) return type.cliName;
  }
  return "-";
}

// The table a record came from: in the operator's language for the listing,
// in English for --json, which scripts read.
std::string_view SourceName(ChipTableSource source, bool english) {
  switch (source) {
    case ChipTableSource::kBuiltIn:
      return english ? EnglishText<22506>() : Text<22506>();
    case ChipTableSource::kSystem:
      return english ? EnglishText<22507>() : Text<22507>();
    case ChipTableSource::kUser:
      return english ? EnglishText<22508>() : Text<22508>();
    case ChipTableSource::kFile:
      break;
  }
  return english ? EnglishText<22509>() : Text<22509>();
}

int ListChips(const CliOptions& options, const ChipTables& tables, const CliStreams& streams) {
  ChipRecordReader reader(tables.database);
  ChipRecord record;
  bool any = false;
  std::string json = "{\"command\":\"chips\",\"chips\":[";
  for (std::size_t start = reader.Offset();; start = reader.Offset()) {
    const ChipRecordReader::Line line = reader.Next(record);
    if (line == ChipRecordReader::Line::kEnd) break;
    if (line != ChipRecordReader::Line::kRecord) continue;
    const std::string name = OemToUtf8(record.name);
    if (!NameMatches(name, options.file)) continue;
    const std::string family(FamilyName(record.family));
    const std::string_view source = SourceName(tables.SourceAt(start), options.json);
    if (options.json) {
      if (any) json += ',';
      json += "{\"name\":" + JsonQuote(name) + ",\"chip\":" + JsonQuote(family) +
              ",\"series\":" + JsonQuote(OemToUtf8(record.series)) +
              ",\"code\":" + std::to_string(record.code) + ",\"char\":" + std::to_string(record.charSize) +
              ",\"p26\":" + std::to_string(record.p26) + ",\"total\":" + std::to_string(record.total) +
              ",\"source\":" + JsonQuote(source) + "}";
    } else {
      Put(streams.out,
          FormatText<22505>(name, family, record.code, record.charSize, record.p26, record.total, source));
    }
    any = true;
  }
  if (options.json) {
    Put(streams.out, json + "]}\n");
  } else if (!any) {
    Put(streams.out, FormatText<22086>(options.file.value_or(std::string())));
  }
  return ToInt(ExitCode::kCompleted);
}

constexpr FamilyMask kUocGroupFamilies = kFamilyUoc | kFamilyPainter1 | kFamilyPainter2;

// What the scan or the image found, and the words of the new record.
struct Found {
  // Kept as it was received; it is normalised only when its words go into the new record.
  ChipSignature signature;
  ScanResult scan;
  FamilyMask candidates = 0;  // the families of the groups that answered
  bool fromImage = false;
};

// Holds references to what RunChipsCommand was given, so it must not outlive that call.
struct AddRun {
  const CliOptions& options;
  const ChipTables& tables;
  const CliStreams& streams;
  std::string name;
};

// The family of the new record; 0 with the refusal told.
FamilyMask ChooseFamily(const AddRun& run, const Found& found, int& exit) {
  // Set beforehand so that the refusals below need only their message; the one for a wrong chip
  // word changes it. After a success the caller does not use it.
  exit = ToInt(ExitCode::kAborted);
  const CliStreams& streams = run.streams;
  if (found.scan.ManyFamilies()) {
    Put(streams.err, Text<22514>());
    return 0;
  }
  if (const FamilyMask known = found.scan.Families(); known != 0) {
    // A chip the table knows beside one it does not: still two chips.
    const FamilyMask group = (known & kUocGroupFamilies) != 0 ? kUocGroupFamilies : known;
    // If Painter-I is known, the other two families of the UOC group do not count as a second
    // chip, but an answering Leader group does. An image is not held to this, since its other
    // groups are no chips in a socket.
    if (!found.fromImage && (found.candidates & ~group) != 0) {
      Put(streams.err, Text<22514>());
      return 0;
    }
    return known;
  }
  if (found.candidates == 0) {
    Put(streams.err, Text<22513>());
    return 0;
  }
  // Reached only when the table does not know the signature, so --chip cannot override a known
  // family.
  if (run.options.chip) {
    ChipMode mode = ChipMode::kUoc;
    if (!ParseChipMode(*run.options.chip, mode).ok()) {
      exit = ToInt(ExitCode::kUsage);
      Put(streams.err, FormatText<22060>("chip", *run.options.chip, JoinOffered({})));
      return 0;
    }
    // The named family must belong to a group that answered, otherwise the record would be filled
    // with words that no chip gave.
    if ((found.candidates & FamilyMaskOf(mode)) == 0) {
      Put(streams.err, FormatText<22516>(std::string(ChipTypeOf(mode).label)));
      return 0;
    }
    return FamilyMaskOf(mode);
  }
  // The words of the UOC group do not tell its three families apart; the
  // one most chips belong to is taken unless the user names another.
  if ((found.candidates & ~kUocGroupFamilies) == 0) return kFamilyUoc;
  // Exactly one bit is left when clearing the lowest one gives zero. The UOC group had to be dealt
  // with first, as its three bits would fail this test.
  if ((found.candidates & (found.candidates - 1)) == 0) return found.candidates;
  Put(streams.err, found.fromImage ? Text<22515>() : Text<22514>());
  return 0;
}

ChipMode ModeOf(FamilyMask family) {
  for (const ChipTypeEntry& type : ChipTypes()) {
    if (FamilyMaskOf(type.mode) == family) return type.mode;
  }
  return ChipMode::kUoc;
}

// The sizes the options give, or the family's defaults, as the presets
// would take them for a chip of that type. Empty message on success.
std::string SizesOf(const CliOptions& options, FamilyMask family, RecordSizes& out) {
  const ChipMode mode = ModeOf(family);
  Settings settings = DefaultSettings();
  PickChipType(settings, mode);
  CliOptions sizes;
  sizes.chip = std::string(ChipTypeOf(mode).cliName);
  sizes.codeSize = options.codeSize;
  sizes.charSize = options.charSize;
  sizes.teletext = options.teletext;
  RunPresets unused;
  if (std::string problem = ApplyPresetOptions(sizes, settings, unused); !problem.empty()) return problem;
  out.codeSize = settings.codeSize;
  out.charSize = settings.charSize;
  out.teletext = ControlsOf(mode).teletext && settings.teletext != 0;
  return {};
}

class AddCommand {
 public:
  explicit AddCommand(AddRun run) : run_(std::move(run)) {}

  // With --json the one object at the end says what came of it; the log and
  // the record line go to the error stream instead.
  int Run() {
    const int exit = Add();
    if (run_.options.json) {
      Put(run_.streams.out,
          "{\"command\":\"chips add\",\"name\":" + JsonQuote(run_.name) + ",\"record\":" + JsonQuote(line_) +
              ",\"table\":" + JsonQuote(table_.string()) + ",\"added\":" + (exit == 0 ? "true" : "false") +
              ",\"exitCode\":" + std::to_string(exit) + "}\n");
    }
    return exit;
  }

 private:
  int Add() {
    const CliOptions& options = run_.options;
    const CliStreams& streams = run_.streams;
    if (options.chipdb) return Refuse(streams, ExitCode::kUsage, Text<22517>());
    if (run_.name.empty()) return Refuse(streams, ExitCode::kUsage, Text<22510>());
    if (!IsRecordName(run_.name)) return Refuse(streams, ExitCode::kUsage, FormatText<22511>(run_.name));
    if (HoldsChipName(run_.tables.database, run_.name)) {
      return Refuse(streams, ExitCode::kUsage, FormatText<22512>(run_.name));
    }
    table_ = UserChipTablePath();
    if (table_.empty()) return Refuse(streams, ExitCode::kFileError, Text<22518>());
    if (options.fromImage) {
      if (std::string refused = RefusedInput(*options.fromImage); !refused.empty()) {
        return Refuse(streams, ExitCode::kFileError, refused);
      }
    }

    settings_ = LoadSettings();
    CliOptions scanOptions = options;
    // The sizes are checked against the chip found, not the saved chip type.
    scanOptions.codeSize.reset();
    scanOptions.charSize.reset();
    scanOptions.teletext.reset();
    scanOptions.file.reset();
    if (options.fromImage) scanOptions.file = options.fromImage->string();
    if (std::string problem = ApplyPresetOptions(scanOptions, settings_, presets_); !problem.empty()) {
      return Refuse(streams, ExitCode::kUsage, problem);
    }

    std::string portError;
    port_ = MakeNamedPort(options.programmer, run_.tables.database, clock_, portError);
    if (port_.port == nullptr)
      return Refuse(streams, ExitCode::kUsage, FormatText<22064>(options.programmer, portError));
    clock_.UseVirtualTime(port_.sim != nullptr && !port_.sim->Timing().enabled);

    const CliHistoryRun history;
    const int exit = AddFromScan();
    history.Record(HistoryOf(exit), streams);
    return exit;
  }

  int AddFromScan() {
    const CliOptions& options = run_.options;
    const CliStreams& streams = run_.streams;
    ProgrammerLink link(*port_.port, clock_);
    link.SetStopFlag(&shared_.stopRequest);
    link.SetWatchdog(&shared_.watchdogCounter);
    if (!options.fromImage) {
      choice_ = ChooseProgrammer(link, options.serial, streams.lockFolder);
      if (choice_.status != ChoiceStatus::kOk) {
        return Refuse(streams, ExitCode::kLinkFailure, ChoiceMessage(choice_, options.serial, *port_.port));
      }
    }

    ConsoleStreams consoleStreams;
    consoleStreams.log = Screen();
    consoleStreams.logIsTerminal = options.json ? streams.errIsTerminal : streams.outIsTerminal;
    consoleStreams.status = streams.err;
    consoleStreams.statusIsTerminal = streams.errIsTerminal;
    TerminalConsole console(consoleStreams);
    SteadyClock operatorClock;
    FdPromptInput input(streams.in, operatorClock);
    const PromptPolicy policy = PolicyFor(options.yes, streams);
    TerminalPrompts prompts(policy, streams.err, &input);
    prompts.ShareScreenWith(&console);
    CliPresetPanel panel(settings_, presets_);
    EngineContext context(link, console, panel, prompts, run_.tables.database, clock_, shared_);

    Found found;
    found.fromImage = options.fromImage.has_value();
    if (found.fromImage) {
      LoadImageOptions load;
      load.print = true;
      if (LoadImageFile(context, load, &found.signature, &found.scan) != ImageLoad::kLoaded) {
        console.Finish();
        outcome_.kind = OutcomeKind::kFileFailed;
        // The log says it on the screen; the error stream says it for a script too.
        const std::string text(Text(FileErrorMessage(context.outcome.fileError)));
        const std::string reason = SystemReason(*options.fromImage, false);
        return Refuse(streams, ExitCode::kFileError,
                      reason.empty() ? FormatText<22063>(options.fromImage->string(), text)
                                     : FormatText<22306>(options.fromImage->string(), text, reason));
      }
      console.AppendLog("\r\n");
    } else {
      const LinkStatus status =
          ScanSignatures(context, &found.signature, kScanReport | kScanPrint, &found.scan);
      if (status != LinkStatus::kOk) {
        ReportFatalError(context, status);
        CloseProgrammer(link);
        console.Finish();
        outcome_.kind = OutcomeKind::kFailed;
        return ToInt(ExitCode::kLinkFailure);
      }
      LeaveProgrammer(link, clock_);
    }
    found.candidates = RecordableFamilies(found.signature);
    outcome_.chipNames.clear();
    console.Finish();

    int exit = 0;
    const FamilyMask family = ChooseFamily(run_, found, exit);
    if (family == 0) {
      outcome_.kind = OutcomeKind::kAborted;
      return exit;
    }
    family_ = family;
    RecordSizes sizes;
    if (std::string problem = SizesOf(options, family, sizes); !problem.empty()) {
      return Refuse(streams, ExitCode::kUsage, problem);
    }
    std::string line;
    switch (MakeUserRecordLine(run_.name, family, found.signature, sizes, line)) {
      case NewRecordStatus::kMade:
        break;
      case NewRecordStatus::kNoBase:
        return Refuse(streams, ExitCode::kFileError, Text<1>());
      case NewRecordStatus::kWordsAlike:
        outcome_.kind = OutcomeKind::kAborted;
        return Refuse(streams, ExitCode::kAborted, Text<22513>());
    }

    line_ = line;
    Put(Screen(), FormatText<22519>(table_.string(), line));
    if (!prompts.AskYesNo(Text<22520>(), shared_.stopRequest)) {
      Put(Screen(), Text<22522>());
      outcome_.kind = OutcomeKind::kAborted;
      return ToInt(ExitCode::kAborted);
    }
    FileError written = FileError::kOk;
    const AppendResult appended = AppendRecordLine(table_, run_.name, line, written);
    if (appended == AppendResult::kNameTaken) {
      outcome_.kind = OutcomeKind::kAborted;
      return Refuse(streams, ExitCode::kUsage, FormatText<22512>(run_.name));
    }
    if (appended != AppendResult::kWritten) {
      outcome_.kind = OutcomeKind::kFileFailed;
      if (std::string refused = RefusedInput(table_); !refused.empty()) {
        return Refuse(streams, ExitCode::kFileError, refused);
      }
      return Refuse(streams, ExitCode::kFileError,
                    FormatText<22063>(table_.string(), std::string(Text(FileErrorMessage(written)))));
    }
    outcome_.kind = OutcomeKind::kCompleted;
    outcome_.filesWritten.push_back(table_);
    outcome_.chipNames.push_back(run_.name);
    Put(Screen(), FormatText<22521>(run_.name, table_.string()));
    return ToInt(ExitCode::kCompleted);
  }

  HistoryFacts HistoryOf(int exit) {
    // Paths that returned without naming an outcome get one here: completed for exit code 0,
    // aborted for anything else.
    if (outcome_.kind == OutcomeKind::kNone)
      outcome_.kind = exit == 0 ? OutcomeKind::kCompleted : OutcomeKind::kAborted;
    return {outcome_, "chips add", choice_.programmer.serial,
            family_ != 0 ? ChipTypeOf(ModeOf(family_)).cliName : std::string_view{},
            run_.options.fromImage.value_or(std::filesystem::path())};
  }

  std::FILE* Screen() const { return run_.options.json ? run_.streams.err : run_.streams.out; }

  AddRun run_;
  std::string line_;  // the record line, once made
  std::filesystem::path table_;
  Settings settings_;
  RunPresets presets_;
  // Declared before port_, which is made with it, so the clock is destroyed after the port.
  RunClock clock_;
  NamedPort port_;
  SharedWords shared_;
  ProgrammerChoice choice_;
  CommandOutcome outcome_;
  // Stays 0 until a family has been chosen, which leaves the chip type in the history entry empty.
  FamilyMask family_ = 0;
};

}  // namespace

ChipDbStatus LoadCliChipTables(const CliOptions& options, const CliStreams& streams, ChipTables& out) {
  // A file named with --chipdb fails as a whole through the status, so there are no notes to
  // print.
  if (options.chipdb) return LoadChipTableInstead(*options.chipdb, out);
  const ChipDbStatus status = LoadChipTables(DefaultChipTableFiles(), out);
  // Notes only warn: the status returned does not depend on them.
  for (const ChipTableNote& note : out.notes) {
    Put(streams.err, FormatText<22063>(note.file.string(), ChipTableNoteText(note)));
  }
  return status;
}

int RunChipsCommand(const CliOptions& options, const ChipTables& tables, const CliStreams& streams) {
  if (options.file == "export") return RunChipsExport(options, tables, streams);
  if (options.file == "import") return RunChipsImport(options, tables, streams);
  if (options.file != "add") return ListChips(options, tables, streams);
  return AddCommand({options, tables, streams, options.name.value_or(std::string())}).Run();
}

}  // namespace korvane::cli
