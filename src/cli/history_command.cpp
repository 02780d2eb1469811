#include "cli/history_command.h"

#include <charconv>
#include <cstdio>
#include <optional>
#include <vector>

#include "cli/exit_codes.h"
#include "core/text_table.h"
#include "history/history.h"

namespace korvane::cli {

namespace {

void Put(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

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

int RunHistoryCommand(const CliOptions& options, const CliStreams& streams) {
  std::size_t last = 0;
  if (options.last) {
    const std::string& text = *options.last;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), last);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || last == 0) {
      Put(streams.err, FormatText<22541>(text));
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
  Put(streams.out, FormatText<22531>(Text<22532>(), Text<22533>(), Text<22534>(), Text<22535>(),
                                     Text<22536>(), Text<22537>(), Text<22538>(), Text<22539>()));
  for (std::size_t i = first; i < entries.size(); ++i) {
    const HistoryEntry& e = entries[i];
    std::string file = e.file.empty() ? std::string("-") : std::filesystem::path(e.file).filename().string();
    if (!e.fileSha256.empty()) file += " sha256:" + e.fileSha256.substr(0, 12);
    Put(streams.out, FormatText<22531>(e.time, Dash(e.program), Dash(e.programmer), e.command, Dash(e.chip),
                                       e.outcome, file, Dash(Joined(e.records))));
  }
  return ToInt(ExitCode::kCompleted);
}

}  // namespace korvane::cli
