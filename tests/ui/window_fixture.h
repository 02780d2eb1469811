#pragma once
// The real main window and its session over the simulated programmer, as an
// operator meets them. Time runs on a virtual clock that also yields a
// little real time on every wait, so the worker's idle window neither spins
// nor makes a test wait out the protocol's pauses.

#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <memory>
#include <string_view>
#include <thread>

#include "chipdb/chipdb.h"
#include "core/clock.h"
#include "settings/settings.h"
#include "sim/sim.h"
#include "ui/desktop_session.h"
#include "ui/main_window.h"
#include "ui/prompts/prompt_dialog.h"

namespace korvane::test {

class YieldingVirtualClock final : public Clock {
 public:
  std::uint64_t NowMs() const override { return time_.NowMs(); }
  bool SleepMs(std::uint32_t ms, const StopFlag* stop = nullptr) override {
    std::this_thread::sleep_for(std::chrono::microseconds(ms > 1 ? sleepUs_.load() : 20));
    return time_.SleepMs(ms, stop);
  }
  // Real time each longer sleep takes: more makes a command last long
  // enough to be caught while it runs.
  void SetSleepUs(int us) { sleepUs_ = us; }
  void Pause() override {
    std::this_thread::sleep_for(std::chrono::microseconds(20));
    time_.Pause();
  }

 private:
  VirtualClock time_;
  std::atomic<int> sleepUs_{200};
};

class WindowFixture {
 public:
  // One programmer with a chip of the family in its socket; plugged when
  // online is true.
  explicit WindowFixture(ChipMode family = ChipMode::kUoc, bool online = true, Settings settings = {});
  // The programmer a "sim:" port name with these options gives (words=, faults=, ...).
  explicit WindowFixture(std::string_view simOptions, Settings settings = {});
  ~WindowFixture();

  ui::MainWindow& Window() { return *window_; }
  YieldingVirtualClock& TestClock() { return clock_; }
  ui::DesktopSession& Session() { return *session_; }
  sim::SimProgrammer& Programmer() { return port_->Programmer(0); }
  Settings& StoredSettings() { return settings_; }
  const ChipDatabase& Database() const { return tables_.database; }
  // The user's own chip table of this window (under the test's folder).
  std::filesystem::path UserTable() const;

  // Clicks a control of the form, or triggers a menu item's shortcut.
  void Click(int controlId);
  void Shortcut(QKeyCombination key);
  // Waits (pumping events) until no command is pending and the worker sits
  // in its idle window; false on a time-out.
  bool WaitIdle(int timeoutMs = 20000);
  bool WaitBusy(int timeoutMs = 5000);
  // Waits until the worker has announced the programmer: from then on it
  // takes the commands the window posts (before, its start clears them).
  bool WaitOnline(int timeoutMs = 10000);
  QString Log() const;
  QString StatusText() const;
  QString Path(const QString& name) const { return dir_.filePath(name); }
  // Where the session keeps its programmer locks.
  std::filesystem::path LockFolder() const;
  // The prompt the worker (or the close request) has open, once it is there.
  ui::PromptDialog* WaitPrompt(int timeoutMs = 10000);
  // Chip type and sizes as the operator picks them, with Autoset off.
  void PickPresets(int chipTypeIndex, const QString& codeSize);
  void UseFile(const QString& path, bool bin);

 private:
  QTemporaryDir dir_;
  void Open();

  ChipTables tables_;
  YieldingVirtualClock clock_;
  std::unique_ptr<sim::SimPort> port_;
  Settings settings_;
  std::unique_ptr<ui::MainWindow> window_;
  std::unique_ptr<ui::DesktopSession> session_;
};

}  // namespace korvane::test
