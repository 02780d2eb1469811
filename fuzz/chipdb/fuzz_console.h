#pragma once

#include <cstdint>
#include <string_view>

#include "core/operator_console.h"

namespace korvane {

// Takes the report and touches every byte, so a bad view shows up under ASan.
class FuzzConsole : public OperatorConsole {
 public:
  void AppendLog(std::string_view text) override {
    for (char c : text) sum += static_cast<unsigned char>(c);
  }
  void ClearLog() override {}
  void SetStatusText(std::string_view) override {}
  void ResetProgress() override {}
  void SetStatusBarText(std::string_view) override {}
  void UpdateClock() override {}
  void RefreshIndicators() override {}
  void SetProgress(std::uint32_t, std::uint32_t) override {}
  std::uint32_t sum = 0;
};

}  // namespace korvane
