#pragma once
// The worker thread that owns the programmer link: it keeps the link alive,
// picks up the command the window posts, runs it, and reconnects after any
// link failure. The window thread creates it, ticks its watchdog once a
// second, and replaces it when it stops showing signs of life or when the
// operator breaks a command.
//
// Stopping is cooperative: the stop request is raised, the worker gets a
// short grace to end by itself, then the port's pending I/O is cancelled and
// the worker is joined. Every blocking point of the worker observes the stop
// request (port reads and writes, sleeps and polls of the link, the idle and
// rest windows, the prompts), so the join is bounded by the longest step
// between two such checks: one port call after the cancel, a few
// milliseconds. A worker stuck outside these points (a bug) would hold the
// join; there is no forced termination and no detached thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

#include "engine/command_outcome.h"
#include "engine/engine_context.h"

namespace korvane {

// More ticks than this without a sign of life replace the worker.
inline constexpr std::uint32_t kWatchdogLimit = 6;
inline constexpr std::uint32_t kIdleWindowMs = 500;
inline constexpr std::uint32_t kRestWindowMs = 600;
// The idle and rest windows look at the shared words once per slice and sleep
// in between: a busy poll, or even a 1 ms pause, keeps an idle program at a
// few percent of a core, while a posted command still starts within a slice.
inline constexpr std::uint32_t kPollSliceMs = 4;
// What a stopping worker is given to end through its own end step before its
// port I/O is cancelled.
inline constexpr std::chrono::milliseconds kStopGrace{100};

class CommandCycle {
 public:
  // waitPump runs on the window thread while it waits for a stopping worker;
  // a front-end whose console calls are carried out on the window thread
  // passes its event processing here, so that those calls cannot deadlock.
  explicit CommandCycle(EngineContext& context, std::function<void()> waitPump = {});
  ~CommandCycle();
  CommandCycle(const CommandCycle&) = delete;
  CommandCycle& operator=(const CommandCycle&) = delete;

  // Opens the programmer on the calling (window) thread, sets the controls
  // and the indicators, and creates the worker. False when the worker could
  // not be created: the watchdog is then held and the caller shuts down.
  bool Start();
  // The window thread's 1-second timer.
  void WatchdogTick();
  // Replaces the worker: the old one is stopped and joined, the link closed,
  // the operator told, and a new worker reopens the link. False when the new
  // worker could not be created.
  bool Restart();
  // The operator's click on the state icon: while a command runs, it is
  // abandoned through a restart; otherwise nothing happens.
  bool Break();
  // Shutdown: the worker ends and the link is closed; no restart follows.
  // Safe to call twice.
  void Stop();
  // Posts a command only while none is pending; false when it was ignored.
  bool PostCommand(OperatorCommand command);

  bool WorkerRunning() const { return worker_.joinable() && !finished_.load(std::memory_order_acquire); }

 private:
  enum class Step : std::uint8_t { kTop, kIdle, kKeepAlive, kReconnect, kRun, kRest, kEnd };

  void Work();
  Step Idle(UsbHandle& lastReported);
  Step Reconnect(UsbHandle& lastReported);
  Step RunPending();
  Step Rest();
  void End();
  enum class PollEnd : std::uint8_t { kDeadline, kStop, kCommand };
  // Polls until the deadline keeping the watchdog quiet; with takeCommands a
  // posted command on an open link ends it early.
  PollEnd PollUntil(std::uint64_t deadline, bool takeCommands);

  bool CreateWorker();
  void StopWorker();

  EngineContext& context_;
  std::function<void()> waitPump_;
  std::thread worker_;
  std::atomic<bool> finished_{false};
  // From Start to Stop; after Stop a late watchdog tick or Break must not
  // bring a worker back.
  bool started_ = false;
};

}  // namespace korvane
