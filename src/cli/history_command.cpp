#include "cli/history_command.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <vector>

#include "cli/exit_codes.h"
#include "cli/stream_put.h"
#include "cli/terminal_console.h"
#include "core/text_table.h"
#include "history/history.h"

namespace korvane::cli {

namespace {

std::string Joined(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) {
    if (!out.empty()) out += ", ";
    out += item;
  }
  return out;
}

std::string Dash(std::string_view text) { return text.empty() ? std::string("-") : std::string(text); }

// "3, 7-9, 12": runs of numbers as ranges, and no more than a screen line of them.
std::string NumberRanges(const std::vector<std::size_t>& numbers) {
  constexpr std::size_t kMostRanges = 12;
  std::string out;
  std::size_t ranges = 0;
  for (std::size_t i = 0; i < numbers.size();) {
    std::size_t j = i;
    while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
    if (ranges == kMostRanges) return out + ", ...";
    if (!out.empty()) out += ", ";
    out += std::to_string(numbers[i]);
    if (j > i) out += "-" + std::to_string(numbers[j]);
    ++ranges;
    i = j + 1;
  }
  return out;
}

// Told as the chip table tells its bad lines: a line another program broke,
// or one of a later version, is passed over, but never without a word.
void TellSkipped(const std::filesystem::path& file, const std::vector<std::size_t>& numbers,
                 const CliStreams& streams) {
  if (numbers.empty()) return;
  Put(streams.err,
      numbers.size() == 1
          ? FormatText<23452>(file.string(), std::to_string(numbers[0]))
          : FormatText<23453>(file.string(), static_cast<unsigned>(numbers.size()), NumberRanges(numbers)));
}

// The columns before FILE take this much of a line (the fixed widths of the
// table's format and their gaps).
constexpr std::size_t kColumnsBeforeFile = 25 + 11 + 16 + 9 + 11 + 15 + 6 * 2;
// FILE keeps at least this much however narrow the terminal: the digest
// and the end of the name.
constexpr std::size_t kNarrowestFile = 40;
constexpr std::string_view kCut = "...";
// What a line keeps for RECORDS at most when FILE is fitted: one or two names.
constexpr std::size_t kRecordsRoom = 24;

// The width of the terminal the table goes to; 0 when it goes elsewhere, where
// nothing is cut.
std::size_t TerminalWidth(std::FILE* out, bool isTerminal) {
  if (!isTerminal) return 0;
  winsize size{};
  if (::ioctl(::fileno(out), TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 0;
  return size.ws_col;
}

struct FileCell {
  std::string name;
  std::string digest;  // " sha256:..." or empty
  std::size_t Size() const { return name.size() + digest.size(); }
};

FileCell FileCellOf(const HistoryEntry& e) {
  FileCell cell;
  cell.name = e.file.empty() ? std::string("-") : std::filesystem::path(e.file).filename().string();
  if (!e.fileSha256.empty()) cell.digest = " sha256:" + e.fileSha256.substr(0, 12);
  return cell;
}

// A name too long for its column loses its front: the end of a file name
// tells one file from the next, and the digest stays whole.
std::string FitFile(const FileCell& cell, std::size_t width) {
  if (cell.Size() <= width) return cell.name + cell.digest + std::string(width - cell.Size(), ' ');
  const std::size_t keep = width - cell.digest.size() - kCut.size();
  return std::string(kCut) + cell.name.substr(cell.name.size() - keep) + cell.digest;
}

}  // namespace

void CliHistoryRun::Record(const HistoryFacts& facts, const CliStreams& streams) const {
  RunFacts run;
  run.program = "korvane-cli";
  run.programmer = facts.programmer;
  run.command = facts.command;
  run.chip = facts.chip;
  run.file = facts.file;
  if (const auto failure = history_.Record(facts.outcome, std::move(run))) {
    Put(streams.err, FormatText<22530>(failure->file, failure->reason));
  }
}

std::string HistoryTable(const std::vector<HistoryEntry>& entries, std::size_t first,
                         std::size_t terminalWidth) {
  // FILE as wide as its longest name, so RECORDS lines up under its head;
  // on a terminal no wider than leaves RECORDS a place on the line.
  std::vector<FileCell> files;
  std::size_t fileWidth = Text<22538>().size();
  std::size_t recordsWidth = Text<22539>().size();
  for (std::size_t i = first; i < entries.size(); ++i) {
    files.push_back(FileCellOf(entries[i]));
    fileWidth = std::max(fileWidth, files.back().Size());
    recordsWidth = std::max(recordsWidth, Joined(entries[i].records).size());
  }
  if (terminalWidth != 0) {
    const std::size_t others = kColumnsBeforeFile + 2 + std::min(recordsWidth, kRecordsRoom);
    const std::size_t room = terminalWidth > others ? terminalWidth - others : 0;
    fileWidth = std::min(fileWidth, std::max(room, kNarrowestFile));
  }
  std::string table =
      FormatText<22531>(Text<22532>(), Text<22533>(), Text<22534>(), Text<22535>(), Text<22536>(),
                        Text<22537>(), FitFile({std::string(Text<22538>()), {}}, fileWidth), Text<22539>());
  for (std::size_t i = first; i < entries.size(); ++i) {
    const HistoryEntry& e = entries[i];
    table += FormatText<22531>(e.time, Dash(e.program), Dash(e.programmer), e.command, Dash(e.chip),
                               e.outcome, FitFile(files[i - first], fileWidth), Dash(Joined(e.records)));
  }
  return table;
}

int RunHistoryCommand(const CliOptions& options, const CliStreams& streams) {
  std::size_t last = 0;
  if (options.last) {
    const std::string& text = *options.last;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), last);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || last == 0) {
      Put(streams.err, TerminalSafe(FormatText<22541>(text)));
      return ToInt(ExitCode::kUsage);
    }
  }
  HistoryRead history = ReadHistory(HistoryFilePath());
  if (!history.failures.empty()) {
    // A folder or a FIFO where the history belongs is not an empty history.
    std::string message;
    for (const HistoryFileFailure& failure : history.failures) {
      message += FormatText<22063>(failure.file.string(), InputReadReason(failure.read));
    }
    return Fail(options, streams, ExitCode::kFileError, message);
  }
  std::vector<HistoryEntry> entries;
  std::filesystem::path skippedIn;
  std::vector<std::size_t> skipped;
  for (HistoryLineRead& line : history.lines) {
    if (line.file != skippedIn) {
      TellSkipped(skippedIn, skipped, streams);
      skippedIn = line.file;
      skipped.clear();
    }
    if (std::optional<HistoryEntry> entry = ParseHistoryLine(line.text)) {
      entries.push_back(std::move(*entry));
    } else {
      skipped.push_back(line.number);
    }
  }
  TellSkipped(skippedIn, skipped, streams);
  const std::size_t first = last != 0 && last < entries.size() ? entries.size() - last : 0;
  if (options.json) {
    // Each entry written again, not the stored line as it stands: a line
    // another program edited may hold bytes that are no UTF-8, which the
    // writer mends. A line this program wrote comes out byte for byte.
    std::string json = "{\"command\":\"history\",\"entries\":[";
    for (std::size_t i = first; i < entries.size(); ++i) {
      if (i > first) json += ',';
      json += HistoryLine(entries[i]);
    }
    Put(streams.out, json + "]}\n");
    return ToInt(ExitCode::kCompleted);
  }
  if (entries.empty()) {
    Put(streams.out, Text<22540>());
    return ToInt(ExitCode::kCompleted);
  }
  Put(streams.out, HistoryTable(entries, first, TerminalWidth(streams.out, streams.outIsTerminal)));
  return ToInt(ExitCode::kCompleted);
}

}  // namespace korvane::cli
