#pragma once

#include <cstdint>
#include <string_view>

#include "core/operator_console.h"

namespace korvane {

// A console that shows nothing: for callers with no operator to tell, and a
// base for fakes that watch only some of the calls.
class NullConsole : public OperatorConsole {
 public:
  void AppendLog(std::string_view) override {}
  void ClearLog() override {}
  void SetStatusText(std::string_view) override {}
  void ResetProgress() override {}
  void SetStatusBarText(std::string_view) override {}
  void UpdateClock() override {}
  void RefreshIndicators() override {}
  void SetProgress(std::uint32_t, std::uint32_t) override {}
};

}  // namespace korvane
