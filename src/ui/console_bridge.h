#pragma once
// The operator console on the main window. Every call is carried out on the
// window thread and has completed when it returns, whichever thread made it,
// so the log holds the texts in the order each thread wrote them.

#include <atomic>
#include <cstdint>
#include <string_view>

#include "core/operator_console.h"
#include "link/programmer_link.h"
#include "settings/settings.h"
#include "ui/main_window.h"

namespace korvane::ui {

// The facts the indicators show: whether a programmer is open and whether
// a command runs.
struct IndicatorFacts {
  const ProgrammerLink& link;
  const std::atomic<std::uint32_t>& pendingCommand;
  const Settings& settings;
};

class ConsoleBridge final : public OperatorConsole {
 public:
  ConsoleBridge(MainWindow& window, ProgrammerLink& link, const std::atomic<std::uint32_t>& pendingCommand,
                const Settings& settings);

  void AppendLog(std::string_view text) override;
  void ClearLog() override;
  void SetStatusText(std::string_view text) override;
  void SetProgress(std::uint32_t done, std::uint32_t total) override;
  void ResetProgress() override;
  void SetStatusBarText(std::string_view text) override;
  void UpdateClock() override;
  void RefreshIndicators() override;

  // The large state icon shown now (5101, 5103 or 5105; 0 before the first
  // refresh), and how often an icon was loaded.
  int ShownStateIcon() const { return shownIcon_; }
  int IconLoads() const { return iconLoads_; }

 private:
  MainWindow& window_;
  ProgrammerLink& link_;
  const std::atomic<std::uint32_t>& pendingCommand_;
  const Settings& settings_;
  int shownIcon_ = 0;
  int iconLoads_ = 0;
};

// "  %2u:%02u:%02u": the clock's text for a time of day.
QString ClockText(int hour, int minute, int second);

}  // namespace korvane::ui
