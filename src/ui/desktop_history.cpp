/*
 * Turns each finished command into one history line. Started notes the command and the time, and
 * Ended combines them with the outcome, so the two must be called in pairs, in that order.
 */
#include "ui/desktop_history.h"

#include "core/text_table.h"
#include "history/history.h"
#include "settings/chip_presets.h"

namespace korvane::ui {

void DesktopHistory::Started(OperatorCommand command) {
  command_ = command;
  started_ = std::chrono::system_clock::now();
  // The duration is measured on the steady clock, so a change of the system time during a command
  // does not distort it.
  steadyStart_ = std::chrono::steady_clock::now();
}

std::string DesktopHistory::Ended(const CommandOutcome& outcome, const std::string& serial, ChipMode chip,
                                  const std::filesystem::path& file) {
  if (!Records(command_)) return {};
  RunFacts facts;
  facts.program = "korvane";
  facts.programmer = serial;
  facts.command = HistoryCommandName(command_);
  facts.chip = ChipTypeOf(chip).cliName;
  facts.file = TakesFile(command_) ? file : std::filesystem::path();
  facts.started = started_;
  facts.durationMs = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - steadyStart_)
          .count());
  if (log_.Append(HistoryLine(HistoryEntryOf(outcome, facts))) != HistoryAppend::kFailed) return {};
  // A dash stands in when the log has no file path to name.
  return FormatText<23301>(log_.File().empty() ? std::string("-") : log_.File().string(), log_.Error());
}

}  // namespace korvane::ui
