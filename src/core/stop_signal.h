#pragma once
// The operator's request to stop the whole program, as a signal brings it
// (Ctrl-C, kill). A front-end's signal handler notes it; a blocking call that
// the signal interrupted gives up instead of retrying, so a wait in the kernel
// (an open() of a FIFO nobody writes to) ends with the program's Break.

namespace korvane {

// Async-signal-safe: a lock-free store. The first signal noted is kept.
void NoteStopSignal(int signo) noexcept;
// The signal noted, or 0.
int StopSignal() noexcept;
// For a call that failed with EINTR: true when it may be retried, false when
// a stop has been asked for and the caller should fail instead.
inline bool RetryAfterInterrupt() noexcept { return StopSignal() == 0; }

}  // namespace korvane
