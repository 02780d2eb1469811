#pragma once
// The redrawn progress line of a terminal: what is being done, the bar, the
// overall step ("write, area 2 of 3"), the time so far, the time left and the
// throughput, fitted to the terminal's width. The formatting is pure; the
// timer takes its times from the run's clock, so tests run it on virtual time.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "core/operator_console.h"
#include "host/run_diagnostics.h"  // IWYU pragma: export (StepLabel)

namespace korvane::cli {

inline constexpr std::uint32_t kFullProgress = 10000;  // the bar's position at 100 %

// The bar's position for done of total (no more than full); none while the
// total is 0, when the engine has no measure yet.
std::optional<std::uint32_t> ProgressPosition(std::uint32_t done, std::uint32_t total);

// Columns of the terminal the stream is, 0 when it is none.
std::size_t TerminalColumns(std::FILE* stream);

struct ProgressFigures {
  std::optional<std::uint64_t> elapsedMs;       // none without a clock
  std::optional<std::uint64_t> etaMs;           // none until the step has moved something
  std::optional<std::uint64_t> bytesPerSecond;  // none until time has passed in the step
};

// m:ss, or h:mm:ss from an hour. Time left rounds up, so a step that is not
// done never shows 0:00; time gone rounds down.
std::string FormatDuration(std::uint64_t ms, bool roundUp);

// Columns the text takes on a terminal: one per UTF-8 character.
std::size_t DisplayWidth(std::string_view text);

// The line for a terminal of width columns (0: width unknown, nothing is cut).
// It never fills the last column, where a terminal would wrap. When the
// width is short the throughput goes first, then the time so far, the step
// and the time left; then the bar narrows; the head takes what room is left
// and keeps its end, where the news is.
std::string FitProgressLine(std::string_view head, std::uint32_t position, std::string_view step,
                            const ProgressFigures& figures, std::size_t width);

// The figures of one command from its steps and progress. The time left and
// the throughput are those of the pass (a Read, the write of a Write, its
// verify): the bytes still to move at the rate the pass has moved so far.
class ProgressTimer {
 public:
  void Begin(std::uint64_t nowMs) { beginMs_ = nowMs; }
  void Step(const CommandStep& step, std::uint64_t nowMs);
  ProgressFigures Figures(std::uint32_t position, std::uint64_t nowMs) const;

 private:
  std::uint64_t beginMs_ = 0;
  std::uint64_t passMs_ = 0;
  CommandStep step_;
};

}  // namespace korvane::cli
