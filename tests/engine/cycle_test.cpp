// The command cycle on its own worker thread, over the simulated programmer
// and the virtual clock: connecting, keeping alive, reconnecting, running a
// posted command, the watchdog and Break. The test thread plays the window
// thread; anything that must happen at a point of the worker's run happens in
// the recording operator's event hook, on the worker itself.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "engine/command_cycle.h"
#include "engine_fixture.h"

namespace korvane::test {
namespace {

constexpr auto kNoSequence = static_cast<ChipMode>(9);
constexpr std::string_view kOnlinePrefix = "\r\nUOC programmer online. SN: ";
constexpr std::string_view kOffline = "UOC programmer offline.";
constexpr std::string_view kConnectionLost = "\r\nConnection lost! Trying reconnect!\r\n";

std::size_t Count(const std::string& text, std::string_view piece) {
  std::size_t count = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) {
    ++count;
  }
  return count;
}

// A gate the worker waits at until the test opens it, or a stop is requested.
class Gate {
 public:
  explicit Gate(const StopFlag& stop) : stop_(stop) {}
  void Wait() {
    reached_ = true;
    while (!open_ && !stop_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  bool Reached() const { return reached_; }
  void Open() { open_ = true; }

 private:
  const StopFlag& stop_;
  std::atomic<bool> reached_{false};
  std::atomic<bool> open_{false};
};

class CycleTest : public EngineFixture {
 protected:
  ~CycleTest() override { cycle.Stop(); }

  // Waits in real time for something the worker does; the worker races
  // through virtual time meanwhile.
  static bool WaitFor(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  bool WaitForOnline() {
    return WaitFor(
        [&] { return op.ControlsEnabled() && op.History().find(kOnlinePrefix) != std::string::npos; });
  }

  // Lets the worker run through a few more idle windows.
  void LetItIdle(std::size_t windows = 4) {
    const std::size_t seen = op.EventsStartingWith("RefreshIndicators").size();
    ASSERT_TRUE(WaitFor([&] { return op.EventsStartingWith("RefreshIndicators").size() >= seen + windows; }));
  }

  // Holds the worker at the first event equal to event until the gate opens.
  void HoldAt(std::string event, Gate& gate) {
    auto once = std::make_shared<std::atomic<bool>>(false);
    op.SetEventHook([event = std::move(event), &gate, once](const std::string& seen) {
      if (seen == event && !once->exchange(true)) gate.Wait();
    });
  }

  CommandCycle cycle{context};
};

TEST_F(CycleTest, OfflineProgrammerIsRetriedSilentlyThenAnnouncedOnceWhenPlugged) {
  programmer.Unplug();
  std::atomic<int> failedReconnects{0};
  std::atomic<std::uint64_t> pluggedAt{0};
  std::atomic<std::uint64_t> enabledAt{0};
  op.SetEventHook([&](const std::string& event) {
    if (event == "EnableCommandControls(false)" && ++failedReconnects == 3) {
      pluggedAt = clock.NowMs();
      programmer.Plug();
    }
    if (event == "EnableCommandControls(true)" && enabledAt == 0) enabledAt = clock.NowMs();
  });

  ASSERT_TRUE(cycle.Start());
  ASSERT_TRUE(WaitForOnline());
  LetItIdle();
  cycle.Stop();

  EXPECT_GE(failedReconnects.load(), 3);
  // Offline, the console stayed empty; the online line came once.
  const std::string log = op.History();
  EXPECT_TRUE(log.starts_with(kOnlinePrefix)) << log;
  EXPECT_EQ(Count(log, kOnlinePrefix), 1U) << log;
  EXPECT_EQ(log, "\r\n" + op.StatusBarText());
  // The next idle window's reconnect takes it, not a later one.
  EXPECT_LT(enabledAt - pluggedAt, 2U * kIdleWindowMs);
}

TEST_F(CycleTest, StartingOfflineShowsTheOfflineTextAndKeepsControlsDisabled) {
  programmer.Unplug();
  std::atomic<int> failedReconnects{0};
  op.SetEventHook([&](const std::string& event) {
    if (event == "EnableCommandControls(false)") ++failedReconnects;
  });

  ASSERT_TRUE(cycle.Start());
  ASSERT_TRUE(WaitFor([&] { return failedReconnects >= 3; }));
  cycle.Stop();
  EXPECT_EQ(op.StatusBarText(), kOffline);
  EXPECT_FALSE(op.ControlsEnabled());
  EXPECT_EQ(op.History(), "");
  // About one attempt per idle window: three attempts took at least two windows.
  EXPECT_GE(clock.NowMs(), 2U * kIdleWindowMs);
}

TEST_F(CycleTest, CommandPostedWhileOfflineIsDroppedNotRunLater) {
  programmer.Unplug();
  std::atomic<int> failedReconnects{0};
  std::atomic<bool> posted{false};
  std::atomic<int> failedAfterPost{0};
  op.SetEventHook([&](const std::string& event) {
    if (event != "EnableCommandControls(false)") return;
    ++failedReconnects;
    // The worker runs on virtual time and may pass many windows before the
    // post lands; the second failed attempt seen after it has certainly
    // begun after it, so that reconnect has dropped the command. Only then
    // does the programmer appear.
    if (posted && ++failedAfterPost == 2) programmer.Plug();
  });
  ASSERT_TRUE(cycle.Start());
  ASSERT_TRUE(WaitFor([&] { return failedReconnects >= 1; }));
  ASSERT_TRUE(cycle.PostCommand(OperatorCommand::kRead));
  posted = true;

  ASSERT_TRUE(WaitForOnline());
  LetItIdle();
  cycle.Stop();
  EXPECT_EQ(op.History().find("READ CHIP"), std::string::npos) << op.History();
  EXPECT_EQ(shared.pendingCommand.load(), 0U);
}

TEST_F(CycleTest, UnplugWhileIdleDisablesTheControlsWithoutAFatalLine) {
  InsertChip("OM8363H/N3/4");
  op.SetEventHook([&](const std::string& event) {
    if (event.starts_with("SetStatusBarText(UOC programmer online")) programmer.Unplug();
  });

  ASSERT_TRUE(cycle.Start());
  ASSERT_TRUE(WaitFor([&] { return op.StatusBarText() == kOffline && !op.ControlsEnabled(); }));
  cycle.Stop();
  EXPECT_EQ(op.History().find("Fatal error!"), std::string::npos) << op.History();
}

TEST_F(CycleTest, UnplugDuringAScanEndsInTheFatalLinesAndAReconnect) {
  InsertChip("OM8363H/N3/4");
  ASSERT_TRUE(cycle.Start());
  ASSERT_TRUE(WaitForOnline());
  op.SetEventHook([&](const std::string& event) {
    if (event == "SetStatusText(Signature reading...)") programmer.Unplug();
  });

  ASSERT_TRUE(cycle.PostCommand(OperatorCommand::kSign));
  ASSERT_TRUE(WaitFor([&] { return op.StatusBarText() == kOffline; }));
  cycle.Stop();

  const std::string log = op.Log();
  EXPECT_TRUE(log.starts_with("READ CHIP SIGNATURE\r\n\r\nScanning for ")) << log;
  EXPECT_TRUE(log.ends_with(" Trying reconnect!\r\n")) << log;
  EXPECT_EQ(Count(log, "\r\nFatal error! USB "), 1U) << log;
  EXPECT_EQ(log.find("Operation complete."), std::string::npos) << log;
  EXPECT_FALSE(op.ControlsEnabled());
  EXPECT_EQ(shared.pendingCommand.load(), 0U);
}

TEST_F(CycleTest, SecondCommandIsIgnoredWhileOneRuns) {
  InsertChip("OM8363H/N3/4");
  op.presets.chipMode = kNoSequence;
  ASSERT_TRUE(cycle.Start());
  ASSERT_TRUE(WaitForOnline());
  Gate gate(shared.stopRequest);
  HoldAt("ClearLog", gate);

  ASSERT_TRUE(cycle.PostCommand(OperatorCommand::kRead));
  ASSERT_TRUE(WaitFor([&] { return gate.Reached(); }));
  EXPECT_FALSE(cycle.PostCommand(OperatorCommand::kWrite));
  gate.Open();
  // The rest window ends with the controls enabled and the command cleared.
  ASSERT_TRUE(WaitFor([&] { return shared.pendingCommand.load() == 0 && op.ControlsEnabled(); }));
  LetItIdle();
  cycle.Stop();

  EXPECT_EQ(op.Log(), "READ CHIP\r\n\r\n");
  EXPECT_EQ(op.EventsStartingWith("ClearLog").size(), 1U);
}

TEST_F(CycleTest, PostingTakesOnlyTheSevenCommands) {
  EXPECT_FALSE(cycle.PostCommand(OperatorCommand::kNone));
  EXPECT_FALSE(cycle.PostCommand(static_cast<OperatorCommand>(8)));
  EXPECT_EQ(shared.pendingCommand.load(), 0U);
  EXPECT_TRUE(cycle.PostCommand(OperatorCommand::kFileInfo));
  EXPECT_EQ(shared.pendingCommand.load(), 7U);
}

TEST_F(CycleTest, PromptOpenForTwoMinutesDoesNotTripTheWatchdog) {
  programmer.RemoveChip();
  op.presets.autoset = true;
  Gate gate(shared.stopRequest);
  op.Script({Prompt::kNoChip, Answer::kOk, {}, [&](const StopFlag&) { gate.Wait(); }});
  ASSERT_TRUE(cycle.Start());
  ASSERT_TRUE(WaitForOnline());

  ASSERT_TRUE(cycle.PostCommand(OperatorCommand::kRead));
  ASSERT_TRUE(WaitFor([&] { return gate.Reached(); }));
  for (int second = 0; second < 120; ++second) cycle.WatchdogTick();
  gate.Open();
  ASSERT_TRUE(WaitFor([&] { return shared.pendingCommand.load() == 0 && op.ControlsEnabled(); }));
  cycle.Stop();

  EXPECT_EQ(op.History().find(kConnectionLost), std::string::npos) << op.History();
  EXPECT_TRUE(op.Log().ends_with("Disable 'Autoset' option and try again!\r\n")) << op.Log();
  EXPECT_TRUE(op.ScriptDone());
}

TEST_F(CycleTest, HungWorkerIsReplacedOnTheSeventhTick) {
  InsertChip("OM8363H/N3/4");
  op.presets.chipMode = kNoSequence;
  ASSERT_TRUE(cycle.Start());
  ASSERT_TRUE(WaitForOnline());
  // A window call that never returns: the worker stops resetting the counter
  // and comes back only when told to stop.
  Gate never(shared.stopRequest);
  HoldAt("ClearLog", never);
  ASSERT_TRUE(cycle.PostCommand(OperatorCommand::kRead));
  ASSERT_TRUE(WaitFor([&] { return never.Reached(); }));

  for (int tick = 1; tick <= 6; ++tick) cycle.WatchdogTick();
  EXPECT_EQ(op.History().find(kConnectionLost), std::string::npos);
  EXPECT_TRUE(cycle.WorkerRunning());

  cycle.WatchdogTick();
  EXPECT_TRUE(op.Log().starts_with(kConnectionLost)) << op.Log();
  // The new worker finds the link closed and reopens it.
  ASSERT_TRUE(WaitFor([&] { return Count(op.History(), kOnlinePrefix) == 2 && op.ControlsEnabled(); }));
  EXPECT_TRUE(cycle.WorkerRunning());
}

TEST_F(CycleTest, BreakDuringACommandReplacesTheWorker) {
  InsertChip("OM8363H/N3/4");
  op.presets.chipMode = kNoSequence;
  ASSERT_TRUE(cycle.Start());
  ASSERT_TRUE(WaitForOnline());
  EXPECT_FALSE(cycle.Break());
  EXPECT_EQ(op.History().find("Break"), std::string::npos);

  Gate never(shared.stopRequest);
  HoldAt("ClearLog", never);
  ASSERT_TRUE(cycle.PostCommand(OperatorCommand::kWrite));
  ASSERT_TRUE(WaitFor([&] { return never.Reached(); }));
  EXPECT_TRUE(cycle.Break());

  EXPECT_TRUE(op.Log().starts_with("\r\n\r\nBreak was pressed!!!\r\n" + std::string(kConnectionLost)))
      << op.Log();
  ASSERT_TRUE(WaitFor([&] { return Count(op.History(), kOnlinePrefix) == 2 && op.ControlsEnabled(); }));
  EXPECT_EQ(shared.pendingCommand.load(), 0U);
}

// A port whose next write, once armed, blocks until its I/O is cancelled:
// the worker stuck in the vendor library, where no stop flag reaches it.
class BlockingPort final : public UsbPort {
 public:
  explicit BlockingPort(UsbPort& inner) : inner_(inner) {}

  void ArmBlock() { armed_ = true; }
  bool Blocked() const { return blocked_; }

  UsbResult CountDevices(std::uint32_t& count) override { return inner_.CountDevices(count); }
  UsbResult GetSerialString(std::uint32_t index, SerialBuffer& serial) override {
    return inner_.GetSerialString(index, serial);
  }
  UsbResult Open(std::uint32_t index, UsbHandle& handle) override { return inner_.Open(index, handle); }
  void SetTimeouts(std::uint32_t readMs, std::uint32_t writeMs) override {
    inner_.SetTimeouts(readMs, writeMs);
  }
  UsbResult Read(UsbHandle handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& done) override {
    return inner_.Read(handle, buffer, count, done);
  }
  UsbResult Write(UsbHandle handle, const std::uint8_t* buffer, std::uint32_t count,
                  std::uint32_t& done) override {
    if (armed_.exchange(false)) {
      blocked_ = true;
      while (!cancelled_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      blocked_ = false;
      return UsbResult::kFailed;
    }
    return inner_.Write(handle, buffer, count, done);
  }
  UsbResult Purge(UsbHandle handle) override { return inner_.Purge(handle); }
  UsbResult CheckRxQueue(UsbHandle handle, std::uint32_t& queued, std::uint32_t& status) override {
    return inner_.CheckRxQueue(handle, queued, status);
  }
  void Close(UsbHandle handle) override { inner_.Close(handle); }
  void CancelPendingIo() override {
    cancelled_ = true;
    inner_.CancelPendingIo();
  }

 private:
  UsbPort& inner_;
  std::atomic<bool> armed_{false};
  std::atomic<bool> blocked_{false};
  std::atomic<bool> cancelled_{false};
};

TEST_F(CycleTest, WorkerBlockedInThePortIsReleasedAndReplaced) {
  InsertChip("OM8363H/N3/4");
  BlockingPort blocking(port);
  ProgrammerLink blockingLink(blocking, clock);
  EngineContext blockingContext(blockingLink, op, op, op, database, clock, shared);
  CommandCycle blockingCycle(blockingContext);
  op.SetEventHook([&](const std::string& event) {
    if (event == "SetStatusText(Signature reading...)") blocking.ArmBlock();
  });
  ASSERT_TRUE(blockingCycle.Start());
  ASSERT_TRUE(WaitForOnline());
  ASSERT_TRUE(blockingCycle.PostCommand(OperatorCommand::kSign));
  ASSERT_TRUE(WaitFor([&] { return blocking.Blocked(); }));

  for (int tick = 1; tick <= 7; ++tick) blockingCycle.WatchdogTick();
  EXPECT_FALSE(blocking.Blocked());
  const std::string log = op.Log();
  EXPECT_NE(log.find(kConnectionLost), std::string::npos) << log;
  // The cancelled exchange is the stop's doing: no fatal-error lines.
  EXPECT_EQ(log.find("Fatal error!"), std::string::npos) << log;
  ASSERT_TRUE(WaitFor([&] { return Count(op.History(), kOnlinePrefix) == 2 && op.ControlsEnabled(); }));
  blockingCycle.Stop();
}

// The control states the programmer was sent, with the time each arrived.
std::vector<std::pair<std::uint8_t, std::uint64_t>> ControlStates(const sim::SimProgrammer& programmer) {
  constexpr std::uint8_t kControlState = 0x80;
  std::vector<std::pair<std::uint8_t, std::uint64_t>> states;
  for (const sim::TraceEntry& entry : programmer.Trace()) {
    if (entry.packet.size() >= 2 && entry.packet[0] == kControlState)
      states.emplace_back(entry.packet[1], entry.timeMs);
  }
  return states;
}

TEST_F(CycleTest, CommandEndsWithTheRestWindowThenStopEndsWithKeepAlive) {
  InsertChip("OM8363H/N3/4");
  op.presets.chipMode = kNoSequence;
  ASSERT_TRUE(cycle.Start());
  ASSERT_TRUE(WaitForOnline());
  ASSERT_TRUE(cycle.PostCommand(OperatorCommand::kRead));
  ASSERT_TRUE(WaitFor([&] { return shared.pendingCommand.load() == 0 && op.ControlsEnabled(); }));
  cycle.Stop();
  EXPECT_FALSE(cycle.WorkerRunning());
  EXPECT_FALSE(link.IsOpen());

  const auto states = ControlStates(programmer);
  ASSERT_GE(states.size(), 4U);
  std::size_t rest = 0;
  while (rest + 2 < states.size() && !(states[rest].first == 1 && states[rest + 1].first == 7)) ++rest;
  ASSERT_LT(rest + 2, states.size()) << "no rest window";
  EXPECT_EQ(states[rest + 2].first, 5U);
  EXPECT_GE(states[rest + 2].second - states[rest + 1].second, kRestWindowMs);
  // The worker's own end step: a last keep-alive before the link closes.
  EXPECT_EQ(states.back().first, 1U);
}

TEST_F(CycleTest, NoRestartAfterStop) {
  InsertChip("OM8363H/N3/4");
  ASSERT_TRUE(cycle.Start());
  ASSERT_TRUE(WaitForOnline());
  cycle.Stop();
  for (int tick = 0; tick < 10; ++tick) cycle.WatchdogTick();
  EXPECT_FALSE(cycle.WorkerRunning());
  EXPECT_EQ(op.History().find(kConnectionLost), std::string::npos);
}

}  // namespace
}  // namespace korvane::test
