#pragma once
// The one output channel of the engine, the link and the identification. Texts
// are UTF-8; callers write their own "\r\n". Every call may come from either
// thread and has completed when it returns.

#include <string_view>

#include "progress_sink.h"

namespace korvane {

class OperatorConsole : public ProgressSink {
 public:
  virtual void AppendLog(std::string_view text) = 0;
  virtual void ClearLog() = 0;
  virtual void SetStatusText(std::string_view text) = 0;
  virtual void ResetProgress() = 0;
  virtual void SetStatusBarText(std::string_view text) = 0;
  virtual void UpdateClock() = 0;
  virtual void RefreshIndicators() = 0;
};

}  // namespace korvane
