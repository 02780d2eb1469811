#pragma once
// The eight operator prompts as modal dialogs over the main window. The
// worker asks them through OperatorPrompts; each is carried out on the window
// thread and the worker waits for the answer. A newer prompt, a stop request
// or the countdown closes a prompt with its safe answer.

#include <QPointer>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <filesystem>

#include "engine/operator_prompts.h"

namespace korvane::ui {

class CountdownPrompt;

class PromptsBridge final : public OperatorPrompts {
 public:
  // owner is the main window: the prompts are modal to it and centred over
  // it. pendingCommand is the cycle's word the busy prompt looks at.
  PromptsBridge(QWidget* owner, const std::atomic<std::uint32_t>& pendingCommand);
  ~PromptsBridge() override;
  PromptsBridge(const PromptsBridge&) = delete;
  PromptsBridge& operator=(const PromptsBridge&) = delete;

  void PromptManyChips(const StopFlag& stop) override;
  void PromptNoChip(const StopFlag& stop) override;
  bool PromptOverwrite(const StopFlag& stop) override;
  bool PromptUnpatchable(const StopFlag& stop) override;
  bool PromptBadSignature(const StopFlag& stop) override;
  bool PromptSizeMismatch(std::uint32_t mask, const StopFlag& stop) override;
  bool PromptDumpFile(std::filesystem::path& dumpFileName, const StopFlag& stop) override;

  // Window thread only, on a close request. False at once (nothing shown)
  // when no command runs; otherwise shows the busy prompt and returns whether
  // a command still runs when it has closed.
  bool PromptBusy(const StopFlag& stop);

  // The prompt that is open now, or null; for tests and automation.
  QWidget* OpenPrompt() const;

 private:
  QWidget* owner_;
  const std::atomic<std::uint32_t>& pendingCommand_;
  // The most recently opened prompt; a prompt that finds another one here
  // closes at its next tick.
  std::atomic<std::uint64_t> activePrompt_{0};
  std::uint64_t nextPrompt_ = 0;
  QPointer<QWidget> open_;
};

}  // namespace korvane::ui
