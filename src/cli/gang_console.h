#pragma once
// The console of one programmer in a run on several at once. Nothing it is
// told goes to a stream while the command runs: the log is kept whole, to be
// written in one piece when the command ends, and where the command stands
// (step, progress, time left) is kept for the screen to show beside the
// others. The command's thread writes; the screen's thread reads a copy.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "cli/progress_line.h"
#include "cli/terminal_console.h"
#include "core/clock.h"
#include "core/operator_console.h"

namespace korvane::cli {

struct GangProgress {
  std::string step;            // "write, area 1 of 2"; empty before the first area
  std::uint32_t position = 0;  // 0..kFullProgress
  ProgressFigures figures;
};

class GangConsole final : public OperatorConsole {
 public:
  explicit GangConsole(const Clock& clock);

  void AppendLog(std::string_view text) override;
  void ClearLog() override;
  void SetStatusText(std::string_view text) override;
  void ResetProgress() override;
  void SetStatusBarText(std::string_view) override {}
  void UpdateClock() override {}
  void RefreshIndicators() override {}
  void SetProgress(std::uint32_t done, std::uint32_t total) override;
  void SetStep(const CommandStep& step) override;

  // Ends the log's last line.
  void Finish();
  // The log as the command wrote it, LF line ends.
  std::string Transcript() const;
  GangProgress Progress() const;

 private:
  mutable std::mutex mutex_;
  const Clock& clock_;
  TerminalConsole log_;
  ProgressTimer timer_;
  std::string step_;
  std::uint32_t position_ = 0;
};

}  // namespace korvane::cli
