#include "cli/gang_console.h"

#include <optional>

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
  const std::optional<std::uint32_t> position = ProgressPosition(done, total);
  if (!position) return;
  const std::lock_guard lock(mutex_);
  position_ = *position;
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
