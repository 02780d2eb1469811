#pragma once

#include <string>
#include <string_view>

#include "core/null_console.h"

namespace korvane::test {

// Keeps the log and the last status-bar text.
class RecordingConsole : public NullConsole {
 public:
  void AppendLog(std::string_view text) override { log += text; }
  void ClearLog() override { log.clear(); }
  void SetStatusBarText(std::string_view text) override { statusBar = text; }

  std::string log;
  std::string statusBar;
};

}  // namespace korvane::test
