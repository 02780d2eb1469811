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
  std::vector<HistoryEntry> entries;
  // A line another program broke, or one of a later version, is passed over.
  for (std::string& line : ReadHistoryLines(HistoryFilePath())) {
    if (std::optional<HistoryEntry> entry = ParseHistoryLine(line)) entries.push_back(std::move(*entry));
  }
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
