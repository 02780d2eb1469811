/*
 * Plays the main window for engine tests: it records what the engine shows, hands out presets and
 * answers prompts from a queue. Calls that change visible state do so under the mutex, release it,
 * and then go through Record, which stores the event line and runs the test's hook. Prompts go
 * through Ask and Take, which record the event, pop the front of the script and turn its answer
 * into a bool. The mutex is not recursive, so no member may call another locking member while
 * holding it.
 */
#include "fake_operator.h"

#include <gtest/gtest.h>

#include <utility>

#include "settings/chip_presets.h"
#include "settings/settings.h"

namespace korvane::test {

namespace {

// Builds the event line that tests compare as text: the name "SetStatusText" with the value "Read
// chip" gives "SetStatusText(Read chip)".
std::string Quoted(std::string_view name, std::string_view value) {
  std::string event(name);
  event += '(';
  event += value;
  event += ')';
  return event;
}

const char* YesNo(bool value) { return value ? "true" : "false"; }

// The chip-preset fields as the settings record holds them, so that the
// shared preset rules settle them as the main window would.
Settings AsSettings(const FakePresets& presets) {
  // Fields that the presets do not carry come from the defaults, so the shared rules see a
  // complete record.
  Settings settings = DefaultSettings();
  settings.chipMode = static_cast<std::uint8_t>(presets.chipMode);
  settings.teletext = presets.teletext ? 1 : 0;
  settings.codeSize = presets.codeSize;
  settings.charSize = presets.charSize;
  return settings;
}

// Copies back the same four fields that AsSettings took, leaving the file name, area and option
// flags as they were. Callers hold the mutex, because presets is the guarded member.
void TakeChipPresets(const Settings& settings, FakePresets& presets) {
  presets.chipMode = static_cast<ChipMode>(settings.chipMode);
  presets.teletext = settings.teletext != 0;
  presets.codeSize = settings.codeSize;
  presets.charSize = settings.charSize;
}

}  // namespace

std::string_view PromptName(Prompt prompt) {
  switch (prompt) {
    case Prompt::kManyChips:
      return "PromptManyChips";
    case Prompt::kNoChip:
      return "PromptNoChip";
    case Prompt::kOverwrite:
      return "PromptOverwrite";
    case Prompt::kUnpatchable:
      return "PromptUnpatchable";
    case Prompt::kBadSignature:
      return "PromptBadSignature";
    case Prompt::kSizeMismatch:
      return "PromptSizeMismatch";
    case Prompt::kDumpFile:
      return "PromptDumpFile";
  }
  // Reached for a value outside the enumeration; the text then shows up in a failure message.
  return "Prompt?";
}

void FakeOperator::Script(Prompt prompt, Answer answer, std::filesystem::path dumpPath) {
  // Takes no lock here, since the overload it calls locks the mutex itself.
  Script(ScriptedPrompt{prompt, answer, std::move(dumpPath), {}});
}

void FakeOperator::Script(ScriptedPrompt scripted) {
  const std::lock_guard lock(mutex_);
  // Answers are used in the order they were queued.
  script_.push_back(std::move(scripted));
}

bool FakeOperator::ScriptDone() const {
  const std::lock_guard lock(mutex_);
  return script_.empty();
}

std::string FakeOperator::Log() const {
  const std::lock_guard lock(mutex_);
  return log_;
}

std::string FakeOperator::History() const {
  const std::lock_guard lock(mutex_);
  return history_;
}

std::vector<std::string> FakeOperator::Events() const {
  const std::lock_guard lock(mutex_);
  return events_;
}

std::vector<std::string> FakeOperator::EventsStartingWith(std::string_view prefix) const {
  const std::lock_guard lock(mutex_);
  std::vector<std::string> found;
  for (const std::string& event : events_) {
    if (event.starts_with(prefix)) found.push_back(event);
  }
  return found;
}

std::string FakeOperator::StatusText() const {
  const std::lock_guard lock(mutex_);
  return statusText_;
}

std::string FakeOperator::StatusBarText() const {
  const std::lock_guard lock(mutex_);
  return statusBarText_;
}

bool FakeOperator::ControlsEnabled() const {
  const std::lock_guard lock(mutex_);
  return controlsEnabled_;
}

FakePresets FakeOperator::Presets() const {
  const std::lock_guard lock(mutex_);
  return presets;
}

// The callback runs with the mutex held, so it must change presets through its argument and not
// call Log(), Presets() or another locking member, which would lock the same mutex twice.
void FakeOperator::WithPresets(const std::function<void(FakePresets&)>& change) {
  const std::lock_guard lock(mutex_);
  change(presets);
}

// Empties the event list alone; the log, the history and unused scripted answers stay.
void FakeOperator::ClearEvents() {
  const std::lock_guard lock(mutex_);
  events_.clear();
}

void FakeOperator::Record(const std::string& event) {
  std::function<void(const std::string&)> hook;
  {
    const std::lock_guard lock(mutex_);
    events_.push_back(event);
    // The hook is copied under the lock and called after it is released. It may therefore block,
    // or call the readers, without stopping other threads. A copy already taken still runs if
    // SetEventHook replaces the hook in the meantime.
    hook = hook_;
  }
  if (hook) hook(event);
}

void FakeOperator::SetEventHook(std::function<void(const std::string&)> hook) {
  const std::lock_guard lock(mutex_);
  hook_ = std::move(hook);
}

// The inner scope ends before Record, which locks the same mutex. Text is stored first, so a hook
// that reads Log() on this event finds the new text in it.
void FakeOperator::AppendLog(std::string_view text) {
  {
    const std::lock_guard lock(mutex_);
    log_ += text;
    history_ += text;
  }
  Record(Quoted("AppendLog", text));
}

void FakeOperator::ClearLog() {
  {
    const std::lock_guard lock(mutex_);
    log_.clear();
    // Appending "A", clearing and appending "B" leaves "B" in the log and "A<clear>B" in the
    // history.
    history_ += "<clear>";
  }
  Record("ClearLog");
}

void FakeOperator::SetStatusText(std::string_view text) {
  {
    const std::lock_guard lock(mutex_);
    statusText_ = text;
  }
  Record(Quoted("SetStatusText", text));
}

void FakeOperator::ResetProgress() { Record("ResetProgress"); }

void FakeOperator::SetStatusBarText(std::string_view text) {
  {
    const std::lock_guard lock(mutex_);
    statusBarText_ = text;
  }
  Record(Quoted("SetStatusBarText", text));
}

// The window thread's clock tick is not part of what the engine did.
void FakeOperator::UpdateClock() {}

void FakeOperator::RefreshIndicators() { Record("RefreshIndicators"); }

void FakeOperator::SetProgress(std::uint32_t done, std::uint32_t total) {
  Record(Quoted("SetProgress", std::to_string(done) + "/" + std::to_string(total)));
}

// The Read functions record no event, so a test that compares Events() does not depend on how
// often the engine polls a preset.
ChipMode FakeOperator::ReadChipMode() {
  const std::lock_guard lock(mutex_);
  return presets.chipMode;
}

bool FakeOperator::ReadTeletext() {
  const std::lock_guard lock(mutex_);
  return presets.teletext;
}

std::uint32_t FakeOperator::ReadCodeSize() {
  const std::lock_guard lock(mutex_);
  return presets.codeSize;
}

std::uint32_t FakeOperator::ReadCharSize() {
  const std::lock_guard lock(mutex_);
  return presets.charSize;
}

bool FakeOperator::ReadAutopatch() {
  const std::lock_guard lock(mutex_);
  return presets.autopatch;
}

bool FakeOperator::ReadAutoset() {
  const std::lock_guard lock(mutex_);
  return presets.autoset;
}

bool FakeOperator::ReadBinFormat() {
  const std::lock_guard lock(mutex_);
  return presets.binFormat;
}

bool FakeOperator::ReadWriteDisabled() {
  const std::lock_guard lock(mutex_);
  return presets.writeDisabled;
}

MemoryArea FakeOperator::ReadArea() {
  const std::lock_guard lock(mutex_);
  return presets.area;
}

std::filesystem::path FakeOperator::ReadFileName() {
  const std::lock_guard lock(mutex_);
  return presets.fileName;
}

SignScanPresets FakeOperator::ReadSignScan() {
  const std::lock_guard lock(mutex_);
  return presets.signScan;
}

SpmPresets FakeOperator::ReadSpmPresets() {
  const std::lock_guard lock(mutex_);
  return presets.spm;
}

void FakeOperator::EnableCommandControls(bool enable) {
  {
    const std::lock_guard lock(mutex_);
    controlsEnabled_ = enable;
  }
  Record(Quoted("EnableCommandControls", YesNo(enable)));
}

void FakeOperator::RebuildPresets() {
  {
    const std::lock_guard lock(mutex_);
    // Reading, settling and writing back happen under one lock, so another thread cannot see
    // half-settled presets or lose a change made in between.
    Settings settings = AsSettings(presets);
    SettlePresets(settings);
    TakeChipPresets(settings, presets);
  }
  Record("RebuildPresets");
}

void FakeOperator::ApplyAutoset(const ScanResult& result) {
  {
    const std::lock_guard lock(mutex_);
    Settings settings = AsSettings(presets);
    // With autoset off the scan result is not applied at all, and a false return leaves the
    // presets untouched.
    if (presets.autoset && ApplyScanResult(settings, result)) TakeChipPresets(settings, presets);
  }
  // The event is recorded whether or not presets changed, and shows the word in decimal: 0x55
  // appears as "ApplyAutoset(85)".
  Record(Quoted("ApplyAutoset", std::to_string(result.words[0])));
}

ScriptedPrompt FakeOperator::Take(Prompt prompt, const std::string& event) {
  // Recorded before the script is consulted and before the lock is taken, so the hook can still
  // queue the answer for this very prompt.
  Record(event);
  const std::lock_guard lock(mutex_);
  if (script_.empty()) {
    ADD_FAILURE() << PromptName(prompt) << " came with no scripted answer";
    return {prompt, Answer::kNo, {}, {}};
  }
  ScriptedPrompt next = std::move(script_.front());
  // The entry is removed even when it belongs to another prompt, so one unexpected prompt uses up
  // one answer and the following prompts are matched against the rest of the script.
  script_.pop_front();
  if (next.prompt != prompt) {
    ADD_FAILURE() << PromptName(prompt) << " came where the script expects " << PromptName(next.prompt);
    return {prompt, Answer::kNo, {}, {}};
  }
  return next;
}

bool FakeOperator::Ask(Prompt prompt, const std::string& event, const StopFlag& stop,
                       std::filesystem::path* dumpPath) {
  ScriptedPrompt scripted = Take(prompt, event);
  // Runs without the mutex held and before the stop flag is read, so a stop raised while the
  // prompt is open overrides a scripted yes.
  if (scripted.whileOpen) scripted.whileOpen(stop);
  // A prompt closes as NO once a stop is requested, whatever the operator meant.
  if (stop.load(std::memory_order_acquire)) return false;
  switch (scripted.answer) {
    case Answer::kOk:
    case Answer::kYes:
      return true;
    case Answer::kWrite:
      // The offered name is replaced for kWrite with a path; kYes also accepts the prompt but
      // keeps the offered name.
      if (dumpPath != nullptr && !scripted.dumpPath.empty()) *dumpPath = scripted.dumpPath;
      return true;
    case Answer::kNo:
    case Answer::kTimeout:
    case Answer::kCancel:
      return false;
  }
  return false;
}

void FakeOperator::PromptManyChips(const StopFlag& stop) {
  // The answer is dropped because this prompt returns nothing, but it still has to be scripted, or
  // Take fails the test.
  Ask(Prompt::kManyChips, "PromptManyChips", stop, nullptr);
}

void FakeOperator::PromptNoChip(const StopFlag& stop) { Ask(Prompt::kNoChip, "PromptNoChip", stop, nullptr); }

bool FakeOperator::PromptOverwrite(const StopFlag& stop) {
  return Ask(Prompt::kOverwrite, "PromptOverwrite", stop, nullptr);
}

bool FakeOperator::PromptUnpatchable(const StopFlag& stop) {
  return Ask(Prompt::kUnpatchable, "PromptUnpatchable", stop, nullptr);
}

bool FakeOperator::PromptBadSignature(const StopFlag& stop) {
  return Ask(Prompt::kBadSignature, "PromptBadSignature", stop, nullptr);
}

bool FakeOperator::PromptSizeMismatch(std::uint32_t mask, const StopFlag& stop) {
  return Ask(Prompt::kSizeMismatch, Quoted("PromptSizeMismatch", std::to_string(mask)), stop, nullptr);
}

bool FakeOperator::PromptDumpFile(std::filesystem::path& dumpFileName, const StopFlag& stop) {
  // The event text is built before Ask can overwrite the name, so it shows the name the engine
  // offered, not the one chosen.
  return Ask(Prompt::kDumpFile, Quoted("PromptDumpFile", dumpFileName.string()), stop, &dumpFileName);
}

}  // namespace korvane::test
