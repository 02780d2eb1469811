#include "engine/command_cycle.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "core/text_table.h"
#include "engine/command_dispatch.h"
#include "link/discovery.h"
#include "link/programmer_link.h"

namespace korvane {

namespace {

// Control states the cycle sends: 1 keeps the link alive and ends a command,
// 7 and 5 close the rest window.
constexpr std::uint8_t kStateAlive = 1;
constexpr std::uint8_t kStateRestBegin = 7;
constexpr std::uint8_t kStateRestEnd = 5;

constexpr std::uint32_t kLastCommand = static_cast<std::uint32_t>(OperatorCommand::kFileInfo);

}  // namespace

CommandCycle::CommandCycle(EngineContext& context, std::function<void()> waitPump)
    : context_(context), waitPump_(std::move(waitPump)) {}

CommandCycle::~CommandCycle() { Stop(); }

bool CommandCycle::Start() {
  started_ = true;
  ProgrammerLink& link = context_.link;
  link.SetStopFlag(&context_.shared.stopRequest);
  link.SetWatchdog(&context_.shared.watchdogCounter);
  context_.OpenLink();
  context_.panel.EnableCommandControls(link.IsOpen());
  context_.console.RefreshIndicators();
  return CreateWorker();
}

void CommandCycle::WatchdogTick() {
  context_.console.UpdateClock();
  SharedWords& shared = context_.shared;
  if (shared.watchdogHold.load(std::memory_order_acquire) != 0) {
    shared.watchdogCounter.store(0, std::memory_order_release);
    return;
  }
  if (shared.watchdogCounter.fetch_add(1, std::memory_order_acq_rel) + 1 > kWatchdogLimit) Restart();
}

bool CommandCycle::Restart() {
  if (!started_) return false;
  SharedWords& shared = context_.shared;
  shared.watchdogCounter.store(0, std::memory_order_release);
  StopWorker();
  CloseProgrammer(context_.link);
  shared.stopRequest.store(false, std::memory_order_release);
  context_.console.RefreshIndicators();
  context_.console.AppendLog(Text<10035>());
  const bool created = CreateWorker();
  shared.watchdogCounter.store(0, std::memory_order_release);
  return created;
}

bool CommandCycle::Break() {
  if (context_.shared.pendingCommand.load(std::memory_order_acquire) == 0) return false;
  context_.console.AppendLog(Text<10041>());
  Restart();
  return true;
}

void CommandCycle::Stop() {
  if (!started_) return;
  started_ = false;
  StopWorker();
  CloseProgrammer(context_.link);
}

bool CommandCycle::PostCommand(OperatorCommand command) {
  const auto code = static_cast<std::uint32_t>(command);
  if (code == 0 || code > kLastCommand) return false;
  std::uint32_t idle = 0;
  if (!context_.shared.pendingCommand.compare_exchange_strong(idle, code, std::memory_order_acq_rel))
    return false;
  context_.shared.wake.Notify();
  return true;
}

bool CommandCycle::CreateWorker() {
  finished_.store(false, std::memory_order_release);
  try {
    worker_ = std::thread([this] { Work(); });
  } catch (const std::system_error&) {
    // Without a worker nothing would reset the counter; the caller shuts down.
    context_.shared.watchdogHold.store(1, std::memory_order_release);
    finished_.store(true, std::memory_order_release);
    return false;
  }
  return true;
}

void CommandCycle::StopWorker() {
  if (!worker_.joinable()) return;
  context_.shared.stopRequest.store(true, std::memory_order_release);
  context_.shared.wake.Notify();
  const auto graceEnd = std::chrono::steady_clock::now() + kStopGrace;
  bool cancelled = false;
  while (!finished_.load(std::memory_order_acquire)) {
    if (!cancelled && std::chrono::steady_clock::now() >= graceEnd) {
      // Wakes a worker blocked in the port; an idle worker has ended by now
      // through its own end step, which still talks to the programmer.
      context_.link.Port().CancelPendingIo();
      cancelled = true;
    }
    if (waitPump_) waitPump_();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  worker_.join();
}

CommandCycle::PollEnd CommandCycle::PollUntil(std::uint64_t deadline, bool takeCommands) {
  SharedWords& shared = context_.shared;
  Clock& clock = context_.clock;
  for (std::uint64_t now = clock.NowMs(); now < deadline; now = clock.NowMs()) {
    // Taken before the words are looked at: a post after the look still wakes the wait.
    const std::uint64_t seen = shared.wake.Generation();
    shared.watchdogCounter.store(0, std::memory_order_release);
    if (shared.stopRequest.load(std::memory_order_acquire)) return PollEnd::kStop;
    if (takeCommands && shared.pendingCommand.load(std::memory_order_acquire) != 0 &&
        context_.link.IsOpen()) {
      return PollEnd::kCommand;
    }
    clock.WaitMs(static_cast<std::uint32_t>(deadline - now), kPollSliceMs, &shared.stopRequest, shared.wake,
                 seen);
  }
  return PollEnd::kDeadline;
}

void CommandCycle::Work() {
  SharedWords& shared = context_.shared;
  ProgrammerLink& link = context_.link;
  // Differs from every handle and from the closed state, so that a link
  // already open when the worker starts is announced.
  UsbHandle lastReported = kNoUsbHandle - 1;
  Step step = Step::kTop;
  while (step != Step::kEnd) {
    // A stop makes every exchange fail at once; that is no reason to
    // reconnect, nor to tell the operator the programmer went away.
    if (context_.StopRequested()) break;
    switch (step) {
      case Step::kTop:
        shared.watchdogCounter.store(0, std::memory_order_release);
        shared.watchdogHold.store(0, std::memory_order_release);
        shared.pendingCommand.store(0, std::memory_order_release);
        step = link.IsOpen() ? Step::kKeepAlive : Step::kIdle;
        break;
      case Step::kIdle:
        step = Idle(lastReported);
        break;
      case Step::kKeepAlive:
        step = SetControlState(link, kStateAlive) == LinkStatus::kOk ? Step::kIdle : Step::kReconnect;
        break;
      case Step::kReconnect:
        step = Reconnect(lastReported);
        break;
      case Step::kRun:
        step = RunPending();
        break;
      case Step::kRest:
        step = Rest();
        break;
      case Step::kEnd:
        break;
    }
  }
  End();
  finished_.store(true, std::memory_order_release);
}

CommandCycle::Step CommandCycle::Idle(UsbHandle& lastReported) {
  ProgrammerLink& link = context_.link;
  context_.console.RefreshIndicators();
  if (link.handle != lastReported) {
    lastReported = link.handle;
    if (link.IsOpen()) ShowProgrammerStatus(link, context_.console, true);
  }
  switch (PollUntil(context_.clock.NowMs() + kIdleWindowMs, true)) {
    case PollEnd::kStop:
      return Step::kEnd;
    case PollEnd::kCommand:
      return Step::kRun;
    case PollEnd::kDeadline:
      break;
  }
  return link.IsOpen() ? Step::kKeepAlive : Step::kReconnect;
}

CommandCycle::Step CommandCycle::Reconnect(UsbHandle& lastReported) {
  ProgrammerLink& link = context_.link;
  context_.shared.pendingCommand.store(0, std::memory_order_release);
  CloseProgrammer(link);
  // A port may hand out the same handle again; what is announced is a newly
  // opened link, not a new handle value.
  lastReported = kNoUsbHandle;
  context_.OpenLink();
  if (link.IsOpen() && SetControlState(link, kStateAlive) == LinkStatus::kOk) {
    context_.panel.RebuildPresets();
    context_.console.RefreshIndicators();
    context_.panel.EnableCommandControls(true);
  } else {
    context_.console.RefreshIndicators();
    context_.panel.EnableCommandControls(false);
    ShowProgrammerStatus(link, context_.console, false);
  }
  return Step::kTop;
}

CommandCycle::Step CommandCycle::RunPending() {
  const auto command =
      static_cast<OperatorCommand>(context_.shared.pendingCommand.load(std::memory_order_acquire));
  if (context_.commandStarting) context_.commandStarting(command);
  const LinkStatus status = RunCommand(context_, command);
  if (context_.commandEnded) context_.commandEnded(context_.outcome);
  // A command abandoned by a stop has nothing more to say: its failure is the
  // stop's doing, not the link's.
  if (context_.StopRequested()) return Step::kEnd;
  if (status != LinkStatus::kOk) {
    ReportFatalError(context_, status);
    return Step::kReconnect;
  }
  return Step::kRest;
}

CommandCycle::Step CommandCycle::Rest() {
  ProgrammerLink& link = context_.link;
  if (link.IsOpen()) SetControlState(link, kStateAlive);
  if (link.IsOpen()) SetControlState(link, kStateRestBegin);
  if (PollUntil(context_.clock.NowMs() + kRestWindowMs, false) == PollEnd::kStop) return Step::kEnd;
  if (link.IsOpen()) SetControlState(link, kStateRestEnd);
  context_.panel.EnableCommandControls(true);
  return Step::kTop;
}

void CommandCycle::End() {
  ProgrammerLink& link = context_.link;
  context_.shared.pendingCommand.store(0, std::memory_order_release);
  if (link.IsOpen()) {
    // The link refuses every exchange while the stop is raised; this last one
    // must still reach the programmer. It is bounded by the link's deadline,
    // and by the cancel of the port's I/O when the grace runs out.
    link.SetStopFlag(nullptr);
    SetControlState(link, kStateAlive);
    CloseProgrammer(link);
    link.SetStopFlag(&context_.shared.stopRequest);
  }
}

}  // namespace korvane
