#pragma once
// Everything a command reaches while it runs: the link, the three operator
// interfaces, the chip table, the image buffers and the words shared with the
// window thread. One context lives as long as the program; the worker thread
// alone uses it during a command.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "chipdb/chipdb.h"
#include "core/clock.h"
#include "core/operator_console.h"
#include "engine/command_outcome.h"
#include "engine/operator_prompts.h"
#include "engine/preset_panel.h"
#include "link/link.h"

namespace korvane {

inline constexpr std::size_t kImageBufferSize = 0x80000;

// The words the window thread and the worker share. Each has one writer at a
// time; atomics make the hand-over well defined.
struct SharedWords {
  std::atomic<std::uint32_t> pendingCommand{0};
  WatchdogCounter watchdogCounter{0};
  std::atomic<std::uint32_t> watchdogHold{0};
  StopFlag stopRequest{false};
  // Notified when a command is posted or a stop requested, so the idle
  // window need not poll for them.
  WakeSignal wake;
};

// Checks a front-end may ask for on the commands it runs; all off by default,
// which is how the desktop program runs them.
struct RunChecks {
  // Read: the areas are read a second time and compared with the first
  // reading; a difference is listed and nothing is saved.
  bool readTwice = false;
  // Write: the read-back verify runs twice, and the Write passes only when
  // both agree with the image.
  bool verifyTwice = false;
};

struct EngineContext {
  EngineContext(ProgrammerLink& link, OperatorConsole& console, PresetPanel& panel, OperatorPrompts& prompts,
                const ChipDatabase& database, Clock& clock, SharedWords& shared)
      : link(link),
        console(console),
        panel(panel),
        prompts(prompts),
        database(database),
        clock(clock),
        shared(shared),
        fileImage(kImageBufferSize, 0),
        chipImage(kImageBufferSize, 0) {}

  ProgrammerLink& link;
  OperatorConsole& console;
  PresetPanel& panel;
  OperatorPrompts& prompts;
  const ChipDatabase& database;
  Clock& clock;
  SharedWords& shared;

  // An image in its file layout: loaded, read from a chip, or prepared for writing.
  std::vector<std::uint8_t> fileImage;
  // Word data in link order; scratch for Blank and Verify.
  std::vector<std::uint8_t> chipImage;
  // Where a Write saves when writing to the chip is disabled; not persisted.
  std::filesystem::path dumpFileName = "image.bin";
  // Filled by the command that runs; reset at its start.
  CommandOutcome outcome;
  // The step the console was last told; reset with the outcome.
  CommandStep step;
  // How the cycle opens the programmer, at start and at every reconnect. A
  // front-end that must not share a programmer with another process puts
  // its locking open here; OpenProgrammer when empty.
  std::function<void(ProgrammerLink&)> openProgrammer;
  // Told on the worker around each command the cycle runs, so a front-end
  // can keep a record of it; either may be empty.
  std::function<void(OperatorCommand)> commandStarting;
  std::function<void(const CommandOutcome&)> commandEnded;
  RunChecks checks;
  // Set by the frame while the first of a Write's two read-backs runs: its
  // clean end hands the command to the second instead of completing it.
  bool anotherReadBack = false;

  void OpenLink() {
    if (openProgrammer) {
      openProgrammer(link);
    } else {
      OpenProgrammer(link);
    }
  }

  OperatorCommand Pending() const {
    return static_cast<OperatorCommand>(shared.pendingCommand.load(std::memory_order_acquire));
  }
  bool StopRequested() const { return shared.stopRequest.load(std::memory_order_acquire); }
  void ResetWatchdog() { shared.watchdogCounter.store(0, std::memory_order_release); }
};

// Runs one prompt the way every prompt of the worker runs: the watchdog is
// held while it is open and the counter reset when it closes.
template <typename Ask>
auto WithPromptOpen(EngineContext& context, Ask&& ask) {
  const std::uint32_t hold = context.shared.watchdogHold.exchange(1, std::memory_order_acq_rel);
  auto answer = ask(context.prompts, context.shared.stopRequest);
  context.ResetWatchdog();
  context.shared.watchdogHold.store(hold, std::memory_order_release);
  return answer;
}

}  // namespace korvane
