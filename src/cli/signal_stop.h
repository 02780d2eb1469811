#pragma once
// Ctrl-C and kill as the operator's Break. The first SIGINT or SIGTERM asks
// the command that runs to stop at its next stop check; the second ends the
// program at once. A closed standard output must never end a command, so
// SIGPIPE is ignored and the lost output is told at the end instead.

#include "core/clock.h"

namespace korvane::cli {

// Installs the handlers of main(). The handlers interrupt blocking calls
// (no SA_RESTART), so a wait in the kernel ends with the first signal too.
void InstallStopSignals();

// What the first handler call does, callable from a signal handler: notes
// the signal and raises the stop of the command that runs, if any.
void RequestStop(int signo) noexcept;

// The stop signal received so far, or 0.
int StopSignalNumber() noexcept;

// Points stop requests at the flag of a command that runs, for its
// lifetime; several commands at once (one per programmer) each hold one.
// A stop that came before raises the flag at once.
class StopTarget {
 public:
  explicit StopTarget(StopFlag& flag);
  ~StopTarget();
  StopTarget(const StopTarget&) = delete;
  StopTarget& operator=(const StopTarget&) = delete;

 private:
  void* slot_ = nullptr;
};

// The exit code of a run a signal stopped: 128 + the signal number, as a
// shell reports a program the signal ended.
constexpr int StoppedExitCode(int signo) { return 128 + signo; }

}  // namespace korvane::cli
