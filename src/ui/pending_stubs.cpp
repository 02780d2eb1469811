// Stand-ins until the prompts and dialogs land.
#include "ui/prompts/prompts_bridge.h"

namespace korvane::ui {


PromptsBridge::PromptsBridge(QWidget* owner, const std::atomic<std::uint32_t>& pendingCommand)
    : owner_(owner), pendingCommand_(pendingCommand) {}
PromptsBridge::~PromptsBridge() = default;
// The prompts below return at once and open no window. PromptOverwrite gives true; the four after
// it give false, and PromptDumpFile leaves the path it was handed untouched.
void PromptsBridge::PromptManyChips(const StopFlag&) {}
void PromptsBridge::PromptNoChip(const StopFlag&) {}
bool PromptsBridge::PromptOverwrite(const StopFlag&) { return true; }
bool PromptsBridge::PromptUnpatchable(const StopFlag&) { return false; }
bool PromptsBridge::PromptBadSignature(const StopFlag&) { return false; }
bool PromptsBridge::PromptSizeMismatch(std::uint32_t, const StopFlag&) { return false; }
bool PromptsBridge::PromptDumpFile(std::filesystem::path&, const StopFlag&) { return false; }
// The one answer that depends on state: true as long as the pending command is not 0.
bool PromptsBridge::PromptBusy(const StopFlag&) { return pendingCommand_.load() != 0; }
// No prompt is ever opened here, so there is none to return.
QWidget* PromptsBridge::OpenPrompt() const { return nullptr; }

}  // namespace korvane::ui
