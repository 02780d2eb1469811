#pragma once
// What -v and --log add to a run: the engine's console and questions seen
// through decorators that note each step's time and each answer given, the
// programmer's identity, and the decoded exchanges of its link. One set per
// programmer, headed by its serial in a run on several.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/clock.h"
#include "core/diagnostic_log.h"
#include "core/operator_console.h"
#include "engine/operator_prompts.h"
#include "engine/prompt_texts.h"
#include "link/exchange_trace.h"

namespace korvane {

// "write, area 2 of 3", "verify" (a pass of one area); empty for no step.
std::string StepLabel(const CommandStep& step);

// The console the engine writes to: everything goes on to the inner one; the
// log's text also goes into the log file, and at -v each finished step is
// noted with its time and throughput.
class NotingConsole final : public OperatorConsole {
 public:
  NotingConsole(OperatorConsole& inner, DiagnosticLog& log, const Clock& clock, std::string header = {});

  void SetStep(const CommandStep& step) override;
  void AppendLog(std::string_view text) override;
  void ClearLog() override { inner_.ClearLog(); }
  void SetStatusText(std::string_view text) override { inner_.SetStatusText(text); }
  void ResetProgress() override { inner_.ResetProgress(); }
  void SetStatusBarText(std::string_view text) override { inner_.SetStatusBarText(text); }
  void UpdateClock() override { inner_.UpdateClock(); }
  void RefreshIndicators() override { inner_.RefreshIndicators(); }
  void SetProgress(std::uint32_t done, std::uint32_t total) override { inner_.SetProgress(done, total); }

  // Notes the last step and writes the log's unfinished line into the file.
  void Finish();

 private:
  void EndStep();

  OperatorConsole& inner_;
  DiagnosticLog& log_;
  const Clock& clock_;
  std::string header_;
  CommandStep step_;
  std::uint64_t stepStartMs_ = 0;
  std::string pendingLine_;  // of the log, for the file
};

// The questions the engine asks: answered by the inner prompts; at -v each
// answer is noted with the question's first line.
class NotingPrompts final : public OperatorPrompts {
 public:
  NotingPrompts(OperatorPrompts& inner, DiagnosticLog& log, std::string header = {})
      : inner_(inner), log_(log), header_(std::move(header)) {}

  void PromptManyChips(const StopFlag& stop) override;
  void PromptNoChip(const StopFlag& stop) override;
  bool PromptOverwrite(const StopFlag& stop) override;
  bool PromptUnpatchable(const StopFlag& stop) override;
  bool PromptBadSignature(const StopFlag& stop) override;
  bool PromptSizeMismatch(std::uint32_t mask, const StopFlag& stop) override;
  bool PromptDumpFile(std::filesystem::path& dumpFileName, const StopFlag& stop) override;

 private:
  bool Noted(PromptKind kind, std::uint32_t mask, bool answer);

  OperatorPrompts& inner_;
  DiagnosticLog& log_;
  std::string header_;
};

// At -v: the programmer's serial, firmware version and buffer size.
void NoteProgrammer(DiagnosticLog& log, const ProgrammerLink& link, std::string_view header = {});

}  // namespace korvane
