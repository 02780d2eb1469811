#pragma once
// The desktop program's share of the command history: the start of each
// command the cycle runs and, at its end, the line for it.

#include <chrono>
#include <filesystem>
#include <string>

#include "engine/command_outcome.h"
#include "history/history_file.h"

namespace korvane::ui {

class DesktopHistory {
 public:
  explicit DesktopHistory(std::filesystem::path file = HistoryFilePath()) : log_(std::move(file)) {}

  void Started(OperatorCommand command);
  // Adds the line of a command that touched a chip. Returns the warning for
  // the log the first time the history cannot be written, else empty.
  std::string Ended(const CommandOutcome& outcome, const std::string& serial, ChipMode chip,
                    const std::filesystem::path& file);

  // Whether a command's line goes to the history: File info only reads a file.
  static bool Records(OperatorCommand command) {
    return command != OperatorCommand::kNone && command != OperatorCommand::kFileInfo;
  }
  // Whether the command works on the image file the window names.
  static bool TakesFile(OperatorCommand command) {
    return command == OperatorCommand::kRead || command == OperatorCommand::kWrite ||
           command == OperatorCommand::kVerify;
  }

 private:
  HistoryLog log_;
  OperatorCommand command_ = OperatorCommand::kNone;
  std::chrono::system_clock::time_point started_;
  std::chrono::steady_clock::time_point steadyStart_;
};

}  // namespace korvane::ui
