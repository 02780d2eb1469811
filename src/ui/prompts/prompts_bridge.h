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
#include <functional>
#include <vector>

#include "engine/operator_prompts.h"
#include "engine/prompt_texts.h"
#include "ui/prompts/countdown_prompt.h"

namespace korvane::ui {

class PromptDialog;
struct PromptWatch;

// The form, picture and count of the countdown prompt of a kind (not the
// dump-file choice), and of the busy prompt.
CountdownSetup PromptSetup(PromptKind kind);
CountdownSetup BusyPromptSetup();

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

  // How often an open prompt ticks, in milliseconds; 0 leaves the ticks to
  // the caller (PromptDialog::Tick), so that a test needs no real seconds.
  void SetTickInterval(int ms) { tickMs_ = ms; }

 private:
  using MakePrompt = std::function<PromptDialog*(QWidget* owner, const PromptWatch& watch)>;

  // Opens the prompt on the window thread and waits for its answer.
  int Ask(const MakePrompt& make, const StopFlag& stop);
  PromptDialog* Open(const MakePrompt& make, const StopFlag& stop);

  QWidget* owner_;
  const std::atomic<std::uint32_t>& pendingCommand_;
  // The most recently opened prompt; a prompt that finds another one here
  // closes at its next tick.
  std::atomic<std::uint64_t> activePrompt_{0};
  // The members below belong to the window thread.
  std::uint64_t nextPrompt_ = 0;
  int tickMs_ = 1000;
  std::vector<QPointer<PromptDialog>> open_;
};

}  // namespace korvane::ui
