#include "cli/chips_share.h"

#include <string>
#include <vector>

#include "chipdb/chipdb.h"
#include "cli/exit_codes.h"
#include "cli/stream_put.h"
#include "cli/terminal_console.h"
#include "cli/terminal_prompts.h"
#include "core/clock.h"
#include "core/oem_codepage.h"
#include "core/stop_signal.h"
#include "core/text_table.h"
#include "image/image.h"

namespace korvane::cli {

namespace {

// The records of the tables whose source is taken, each as its line would
// read in a table file.
std::string RecordLines(const ChipTables& tables, bool systemToo, unsigned& count) {
  std::string text;
  ChipRecordReader reader(tables.database);
  ChipRecord record;
  count = 0;
  for (std::size_t start = reader.Offset();; start = reader.Offset()) {
    const ChipRecordReader::Line line = reader.Next(record);
    if (line == ChipRecordReader::Line::kEnd) break;
    if (line != ChipRecordReader::Line::kRecord) continue;
    const ChipTableSource source = tables.SourceAt(start);
    if (source != ChipTableSource::kUser && !(systemToo && source == ChipTableSource::kSystem)) continue;
    text += ChipRecordLine(record) + "\r\n";
    ++count;
  }
  return text;
}

// What an import makes of the file's records.
struct ImportPlan {
  std::vector<std::string> add;    // the lines to append
  std::vector<std::string> names;  // their names, UTF-8
};

}  // namespace

int RunChipsExport(const CliOptions& options, const ChipTables& tables, const CliStreams& streams) {
  if (options.chipdb) return Refuse(streams, ExitCode::kUsage, FormatText<23552>(std::string("export")));
  unsigned count = 0;
  const std::string text = RecordLines(tables, options.allSources, count);
  if (!options.name) {
    Put(streams.out, text);
    return ToInt(ExitCode::kCompleted);
  }
  const std::filesystem::path file = *options.name;
  if (FileExists(file) && !options.yes && (options.accepted & kAcceptOverwrite) == 0) {
    return Refuse(streams, ExitCode::kAborted, FormatText<23554>(file.string()));
  }
  const FileError written =
      WriteBinFile(file, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  if (written != FileError::kOk) {
    return Refuse(streams, ExitCode::kFileError,
                  FormatText<22063>(file.string(), std::string(Text(FileErrorMessage(written)))));
  }
  Put(streams.err, TerminalSafe(FormatText<23555>(count, file.string())));
  return ToInt(ExitCode::kCompleted);
}

int RunChipsImport(const CliOptions& options, const ChipTables& tables, const CliStreams& streams) {
  if (options.chipdb) return Refuse(streams, ExitCode::kUsage, FormatText<23552>(std::string("import")));
  if (!options.name || options.name->empty()) return Refuse(streams, ExitCode::kUsage, Text<23553>());
  const std::filesystem::path file = *options.name;
  const std::filesystem::path table = UserChipTablePath();
  if (table.empty()) return Refuse(streams, ExitCode::kFileError, Text<22518>());
  // Told before it is opened: a FIFO would hold the run for ever.
  if (const TextId refused = InputKindMessage(KindOfInput(file)); refused != TextId{}) {
    return Refuse(streams, ExitCode::kFileError,
                  FormatText<23565>(file.string(), std::string(Text(refused))));
  }
  if (!FileExists(file)) {
    return Refuse(
        streams, ExitCode::kFileError,
        FormatText<23565>(file.string(), std::string(Text(FileErrorMessage(FileError::kCannotOpen)))));
  }

  // The loader's own reading: a bad line costs only itself, and is told by number.
  ChipTables incoming;
  LoadChipTables({{ChipTableSource::kFile, file}}, incoming);
  for (const ChipTableNote& note : incoming.notes) {
    if (note.line == 0) {
      return Refuse(streams, ExitCode::kFileError, FormatText<23565>(file.string(), ChipTableNoteText(note)));
    }
    Put(streams.err, TerminalSafe(FormatText<23556>(file.string(), static_cast<unsigned>(note.line))));
  }

  ImportPlan plan;
  std::string accepted;  // the lines taken so far, as a table: a name twice in the file is held by then
  ChipRecordReader reader(incoming.database);
  ChipRecord record;
  for (std::size_t start = reader.Offset();; start = reader.Offset()) {
    const ChipRecordReader::Line line = reader.Next(record);
    if (line == ChipRecordReader::Line::kEnd) break;
    if (line != ChipRecordReader::Line::kRecord || incoming.SourceAt(start) != ChipTableSource::kFile)
      continue;
    const std::string text = ChipRecordLine(record);
    std::string clash;
    RecordHeld held = HeldAs(tables.database, record, &clash);
    if (held == RecordHeld::kNew) held = HeldAs(ChipDatabase::Copy(accepted), record, &clash);
    if (held == RecordHeld::kSame) {
      Put(streams.err, FormatText<23557>(OemToUtf8(text)));
    } else if (held == RecordHeld::kNameClash) {
      Put(streams.err, FormatText<23558>(OemToUtf8(record.name), OemToUtf8(clash)));
    } else {
      plan.add.push_back(text);
      plan.names.push_back(OemToUtf8(record.name));
      accepted += text + "\r\n";
    }
  }
  if (plan.add.empty()) {
    Put(streams.out, Text<23562>());
    return ToInt(ExitCode::kCompleted);
  }
  Put(streams.out, FormatText<23559>(table.string()));
  for (const std::string& line : plan.add) Put(streams.out, FormatText<23560>(OemToUtf8(line)));
  if (options.dryRun) {
    Put(streams.out, Text<23564>());
    return ToInt(ExitCode::kCompleted);
  }

  SteadyClock clock;
  FdPromptInput input(streams.in, clock);
  const PromptPolicy policy = PolicyFor(options.yes, streams);
  TerminalPrompts prompts(policy, streams.err, &input);
  StopFlag stop;
  if (!prompts.AskYesNo(FormatText<23561>(static_cast<unsigned>(plan.add.size())), stop)) {
    Put(streams.out, Text<22522>());
    return ToInt(ExitCode::kAborted);
  }
  unsigned added = 0;
  FileError written = FileError::kOk;
  const AppendResult result = AppendToTable(
      table,
      [&](const ChipDatabase& now) {
        // Another add may have run since the plan was made.
        std::vector<std::string> lines;
        for (const std::string& line : plan.add) {
          ChipRecordReader one(std::span(reinterpret_cast<const unsigned char*>(line.data()), line.size()));
          ChipRecord parsed;
          if (one.Next(parsed) == ChipRecordReader::Line::kRecord &&
              HeldAs(now, parsed) == RecordHeld::kNew) {
            lines.push_back(line);
          }
        }
        added = static_cast<unsigned>(lines.size());
        return lines;
      },
      written);
  if (result == AppendResult::kFileError) {
    return Refuse(streams, ExitCode::kFileError,
                  FormatText<22063>(table.string(), std::string(Text(FileErrorMessage(written)))));
  }
  Put(streams.out, FormatText<23563>(added, table.string()));
  return ToInt(ExitCode::kCompleted);
}

}  // namespace korvane::cli
