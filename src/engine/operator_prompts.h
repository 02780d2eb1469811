#pragma once
// The questions the engine asks the operator. Each blocks until answered; a
// countdown answers the safe way (NO) when the operator does not. The engine
// echoes the answer into the log itself and keeps the watchdog held while a
// prompt is open; implementations only ask. Every prompt must return soon
// after stop() becomes true, answering NO.

#include <cstdint>
#include <filesystem>

#include "core/clock.h"

namespace korvane {

// Flags of PromptSizeMismatch.
inline constexpr std::uint32_t kMismatchCodeSmaller = 1;
inline constexpr std::uint32_t kMismatchCharSmaller = 2;
inline constexpr std::uint32_t kMismatchNoP26 = 4;
inline constexpr std::uint32_t kMismatchFeatures = 8;

class OperatorPrompts {
 public:
  virtual ~OperatorPrompts() = default;

  // OK boxes.
  virtual void PromptManyChips(const StopFlag& stop) = 0;
  virtual void PromptNoChip(const StopFlag& stop) = 0;
  // true for YES; false for NO, time-out or stop.
  virtual bool PromptOverwrite(const StopFlag& stop) = 0;
  virtual bool PromptUnpatchable(const StopFlag& stop) = 0;
  virtual bool PromptBadSignature(const StopFlag& stop) = 0;
  virtual bool PromptSizeMismatch(std::uint32_t mask, const StopFlag& stop) = 0;
  // true for WRITE, with the chosen path left in dumpFileName (which holds
  // the current dump file name on entry).
  virtual bool PromptDumpFile(std::filesystem::path& dumpFileName, const StopFlag& stop) = 0;
};

}  // namespace korvane
