#pragma once
// The operator's questions on a terminal. Asked with their countdown, they
// answer NO (or OK) at zero, as the dialogs do. Where nobody can be asked
// (no terminal) every question answers NO, the safe way; --yes answers YES.
// The engine echoes each answer into the log; this class only asks.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "cli/answer_policy.h"
#include "cli/terminal_console.h"
#include "core/clock.h"
#include "engine/operator_prompts.h"
#include "engine/prompt_texts.h"

namespace korvane::cli {

enum class PromptPolicy : std::uint8_t {
  kAsk,        // a terminal: show the question and its countdown, read the answer
  kAnswerYes,  // --yes
  kAnswerNo,   // no terminal and no --yes
};

struct CliStreams;
// --yes answers YES; else a terminal on both ends asks, and anything else answers NO.
PromptPolicy PolicyFor(bool yes, const CliStreams& streams);

enum class InputWait : std::uint8_t { kLine, kTimeout, kClosed };

// Where the operator's typed answers come from.
class PromptInput {
 public:
  virtual ~PromptInput() = default;
  // Waits at most ms for one typed line (returned without its line end);
  // kTimeout also when stop was raised.
  virtual InputWait WaitLine(std::uint32_t ms, const StopFlag& stop, std::string& line) = 0;
};

// Lines from a file descriptor (the terminal), waiting in short slices so a
// stop request is seen soon.
class FdPromptInput final : public PromptInput {
 public:
  FdPromptInput(int fd, Clock& clock) : fd_(fd), clock_(clock) {}
  InputWait WaitLine(std::uint32_t ms, const StopFlag& stop, std::string& line) override;

 private:
  bool TakeLine(std::string& line);

  int fd_;
  Clock& clock_;
  std::string pending_;
  bool closed_ = false;
};

class TerminalPrompts final : public OperatorPrompts {
 public:
  // screen receives the questions (and, when nobody is asked, a note of the
  // answer given); input is used with kAsk only. dumpFile is the file a Write
  // saves to when writing to the chip is disabled, when the user named one.
  TerminalPrompts(PromptPolicy policy, std::FILE* screen, PromptInput* input,
                  std::optional<std::filesystem::path> dumpFile = std::nullopt)
      : policy_(policy), screen_(screen), input_(input), dumpFile_(std::move(dumpFile)) {}

  void PromptManyChips(const StopFlag& stop) override { Notice(PromptKind::kManyChips, stop); }
  void PromptNoChip(const StopFlag& stop) override { Notice(PromptKind::kNoChip, stop); }
  bool PromptOverwrite(const StopFlag& stop) override { return Ask(PromptKind::kOverwrite, 0, stop); }
  bool PromptUnpatchable(const StopFlag& stop) override { return Ask(PromptKind::kUnpatchable, 0, stop); }
  bool PromptBadSignature(const StopFlag& stop) override { return Ask(PromptKind::kBadSignature, 0, stop); }
  bool PromptSizeMismatch(std::uint32_t mask, const StopFlag& stop) override {
    return Ask(PromptKind::kSizeMismatch, mask, stop);
  }
  bool PromptDumpFile(std::filesystem::path& dumpFileName, const StopFlag& stop) override;

  // Questions answered YES without asking (--overwrite, --accept), whatever
  // the policy says of the others.
  void Accept(AcceptSet accepted) { accepted_ = accepted; }
  // A YES/NO question of korvane-cli's own, asked as the engine's are:
  // with the countdown of an overwrite question, or answered by the policy.
  bool AskYesNo(std::string_view question, const StopFlag& stop);

  // The console that shares the screen, told before a question is shown.
  void ShareScreenWith(TerminalConsole* console) { console_ = console; }

 private:
  bool Ask(PromptKind kind, std::uint32_t mask, const StopFlag& stop);
  bool Answer(std::string_view question, const PromptShape& shape, const StopFlag& stop);
  void Notice(PromptKind kind, const StopFlag& stop);
  // Runs the countdown; true when the operator answered YES in time.
  bool Countdown(const PromptShape& shape, const StopFlag& stop);
  void Show(std::string_view text);

  PromptPolicy policy_;
  std::FILE* screen_;
  PromptInput* input_;
  std::optional<std::filesystem::path> dumpFile_;
  TerminalConsole* console_ = nullptr;
  AcceptSet accepted_ = 0;
};

// A typed answer: true for y or yes in any case, false for everything else.
bool IsYes(std::string_view typed);

}  // namespace korvane::cli
