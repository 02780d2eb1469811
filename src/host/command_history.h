#pragma once
// Either program's share of the command history: the start of each command
// that touches a chip or writes a file and, at its end, the line for it.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/command_outcome.h"
#include "history/history_entry.h"
#include "history/history_file.h"

namespace korvane {

// Why a line could not be added: the file ("-" when no folder for it is
// known) and the reason, for the program's own warning.
struct HistoryWriteFailure {
  std::string file;
  std::string reason;
};

class CommandHistory {
 public:
  explicit CommandHistory(std::filesystem::path file = HistoryFilePath()) : log_(std::move(file)) {
    Started();
  }

  // The command's start; its line gives this time.
  void Started();
  // Adds the line for the outcome and facts (their time is taken from
  // Started, their duration is the outcome's). Only the first failure of this
  // object is returned; a history that cannot be written changes nothing else.
  std::optional<HistoryWriteFailure> Record(CommandOutcome outcome, RunFacts facts);

  // Whether a command's line goes to the history: File info only reads a file.
  static bool Records(OperatorCommand command) {
    return command != OperatorCommand::kNone && command != OperatorCommand::kFileInfo;
  }
  // Whether the command works on an image file.
  static bool TakesFile(OperatorCommand command) {
    return command == OperatorCommand::kRead || command == OperatorCommand::kWrite ||
           command == OperatorCommand::kVerify;
  }

 private:
  HistoryLog log_;
  std::chrono::system_clock::time_point started_;
};

}  // namespace korvane
