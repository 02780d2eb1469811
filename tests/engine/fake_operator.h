#pragma once
// A recording stand-in for the main window: console, preset panel and
// prompts in one. It keeps every call in order, holds the presets the way the
// window would, and answers each prompt from a script. A prompt that arrives
// with no scripted answer fails the test and is answered the safe way.
//
// Calls may come from a worker thread while the test thread reads: every
// member is guarded, and the readers return copies.
//
//   FakeOperator op;
//   op.presets.autoset = true;
//   op.Script(Prompt::kOverwrite, Answer::kYes);
//   ... run a command ...
//   EXPECT_EQ(op.Log(), "...");
//   EXPECT_TRUE(op.ScriptDone());

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/operator_console.h"
#include "engine/operator_prompts.h"
#include "engine/preset_panel.h"

namespace korvane::test {

enum class Prompt : std::uint8_t {
  kManyChips,
  kNoChip,
  kOverwrite,
  kUnpatchable,
  kBadSignature,
  kSizeMismatch,
  kDumpFile,
};
std::string_view PromptName(Prompt prompt);

enum class Answer : std::uint8_t {
  kOk,  // the OK boxes
  kYes,
  kNo,
  kTimeout,  // the countdown ran out: answered as NO
  kWrite,    // the dump prompt, with the scripted path
  kCancel,
};

struct ScriptedPrompt {
  Prompt prompt;
  Answer answer;
  std::filesystem::path dumpPath;  // for kWrite; empty keeps the offered name
  // Runs on the asking thread while the prompt is open (to hold it open, tick
  // a watchdog, ...). It is given the stop flag the prompt must obey.
  std::function<void(const StopFlag&)> whileOpen;
};

// The presets as the main window holds them in its settings record.
struct FakePresets {
  ChipMode chipMode = ChipMode::kUoc;
  bool teletext = true;
  std::uint32_t codeSize = 0x20000;
  std::uint32_t charSize = 0x2400;
  bool autopatch = false;
  bool autoset = false;
  bool binFormat = false;
  bool writeDisabled = false;
  MemoryArea area = MemoryArea::kAll;
  std::filesystem::path fileName;
  SignScanPresets signScan = kScanAllGroups;
  SpmPresets spm{};
};

class FakeOperator final : public OperatorConsole, public PresetPanel, public OperatorPrompts {
 public:
  // Presets the test sets before a command; the engine reads and changes them.
  // Touch them only while no worker runs, or through WithPresets.
  FakePresets presets;

  // Queues the answer of the next prompt.
  void Script(Prompt prompt, Answer answer, std::filesystem::path dumpPath = {});
  void Script(ScriptedPrompt scripted);
  // True when every scripted answer was used.
  bool ScriptDone() const;

  // The whole log since the last ClearLog, as the console window would show it.
  std::string Log() const;
  // The log of the whole run, ClearLog calls included as "<clear>".
  std::string History() const;
  // Every call in order, one short line each, e.g. "EnableCommandControls(false)",
  // "SetStatusText(Read chip)", "PromptManyChips", "SetProgress(2/5)".
  std::vector<std::string> Events() const;
  // The events whose text starts with prefix.
  std::vector<std::string> EventsStartingWith(std::string_view prefix) const;
  std::string StatusText() const;
  std::string StatusBarText() const;
  bool ControlsEnabled() const;
  FakePresets Presets() const;
  void WithPresets(const std::function<void(FakePresets&)>& change);
  void ClearEvents();
  // Runs on the calling thread after each call has been recorded, with its
  // event line: lets a test hold the engine at a chosen point (a window
  // thread that does not answer) or act when something happens.
  void SetEventHook(std::function<void(const std::string&)> hook);

  // OperatorConsole
  void AppendLog(std::string_view text) override;
  void ClearLog() override;
  void SetStatusText(std::string_view text) override;
  void ResetProgress() override;
  void SetStatusBarText(std::string_view text) override;
  void UpdateClock() override;
  void RefreshIndicators() override;
  void SetProgress(std::uint32_t done, std::uint32_t total) override;

  // PresetPanel
  ChipMode ReadChipMode() override;
  bool ReadTeletext() override;
  std::uint32_t ReadCodeSize() override;
  std::uint32_t ReadCharSize() override;
  bool ReadAutopatch() override;
  bool ReadAutoset() override;
  bool ReadBinFormat() override;
  bool ReadWriteDisabled() override;
  MemoryArea ReadArea() override;
  std::filesystem::path ReadFileName() override;
  SignScanPresets ReadSignScan() override;
  SpmPresets ReadSpmPresets() override;
  void EnableCommandControls(bool enable) override;
  void RebuildPresets() override;
  void ApplyAutoset(const ScanResult& result) override;

  // OperatorPrompts
  void PromptManyChips(const StopFlag& stop) override;
  void PromptNoChip(const StopFlag& stop) override;
  bool PromptOverwrite(const StopFlag& stop) override;
  bool PromptUnpatchable(const StopFlag& stop) override;
  bool PromptBadSignature(const StopFlag& stop) override;
  bool PromptSizeMismatch(std::uint32_t mask, const StopFlag& stop) override;
  bool PromptDumpFile(std::filesystem::path& dumpFileName, const StopFlag& stop) override;

 private:
  void Record(const std::string& event);
  // Takes the next scripted answer for prompt; fails the test when there is none.
  ScriptedPrompt Take(Prompt prompt, const std::string& event);
  bool Ask(Prompt prompt, const std::string& event, const StopFlag& stop, std::filesystem::path* dumpPath);

  mutable std::mutex mutex_;
  std::function<void(const std::string&)> hook_;
  std::deque<ScriptedPrompt> script_;
  std::string log_;
  std::string history_;
  std::vector<std::string> events_;
  std::string statusText_;
  std::string statusBarText_;
  bool controlsEnabled_ = false;
};

}  // namespace korvane::test
