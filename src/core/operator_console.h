#pragma once
// The one output channel of the engine, the link and the identification. Texts
// are UTF-8; callers write their own "\r\n". Every call may come from either
// thread and has completed when it returns.

#include <cstdint>
#include <string_view>

#include "progress_sink.h"

namespace korvane {

// Where a long command stands, for a front-end that shows it beside the
// progress: what it does, and which of the areas of that pass moves now.
enum class StepKind : std::uint8_t { kNone, kRead, kBlank, kErase, kWrite, kVerify };
struct CommandStep {
  StepKind kind = StepKind::kNone;
  std::uint32_t area = 0;  // counts from 1; 0 before the first area
  std::uint32_t areas = 0;
  std::uint32_t bytes = 0;        // the area's size as it crosses the link
  std::uint32_t bytesBefore = 0;  // of the areas of this pass already moved
  std::uint32_t passBytes = 0;    // of every area of this pass
};

class OperatorConsole : public ProgressSink {
 public:
  // At the start of every area. The window has no place for it, so a
  // console that does not show it need not implement it.
  virtual void SetStep(const CommandStep& step) { static_cast<void>(step); }
  virtual void AppendLog(std::string_view text) = 0;
  virtual void ClearLog() = 0;
  virtual void SetStatusText(std::string_view text) = 0;
  virtual void ResetProgress() = 0;
  virtual void SetStatusBarText(std::string_view text) = 0;
  virtual void UpdateClock() = 0;
  virtual void RefreshIndicators() = 0;
};

}  // namespace korvane
