/*
 * Keeps one programmer's log, step and progress behind a single mutex, so Progress returns a step,
 * position and figures that belong together. ResetProgress leaves the locking to SetProgress,
 * because a std::mutex must not be locked twice by one thread.
 */
#include "cli/gang_console.h"

#include <algorithm>

namespace korvane::cli {

namespace {

ConsoleStreams KeptOnly() {
  ConsoleStreams streams;
  streams.keepTranscript = true;
  return streams;
}

}  // namespace

GangConsole::GangConsole(const Clock& clock) : clock_(clock), log_(KeptOnly()) {
  timer_.Begin(clock_.NowMs());
}

void GangConsole::AppendLog(std::string_view text) {
  const std::lock_guard lock(mutex_);
  log_.AppendLog(text);
}

void GangConsole::ClearLog() {
  const std::lock_guard lock(mutex_);
  log_.ClearLog();
}

void GangConsole::SetStatusText(std::string_view /*text*/) {
  // The log's lines tell the same; one programmer's line has room only for
  // the step and its figures.
}

void GangConsole::ResetProgress() { SetProgress(0, 100); }

void GangConsole::SetProgress(std::uint32_t done, std::uint32_t total) {
  // A total of 0 leaves the position as it was and avoids a division by zero.
  if (total == 0) return;
  const std::lock_guard lock(mutex_);
  // Multiplied in 64 bits so large counts do not overflow; 50 of 200 gives a quarter of
  // kFullProgress.
  const std::uint64_t scaled = std::uint64_t{done} * kFullProgress / total;
  position_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(scaled, kFullProgress));
}

void GangConsole::SetStep(const CommandStep& step) {
  const std::lock_guard lock(mutex_);
  timer_.Step(step, clock_.NowMs());
  step_ = StepLabel(step);
}

void GangConsole::Finish() {
  const std::lock_guard lock(mutex_);
  log_.Finish();
}

std::string GangConsole::Transcript() const {
  const std::lock_guard lock(mutex_);
  return log_.Transcript();
}

GangProgress GangConsole::Progress() const {
  const std::lock_guard lock(mutex_);
  return {step_, position_, timer_.Figures(position_, clock_.NowMs())};
}

}  // namespace korvane::cli
