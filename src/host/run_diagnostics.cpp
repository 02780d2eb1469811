#include "host/run_diagnostics.h"

#include "core/text_table.h"
#include "engine/prompt_texts.h"

namespace korvane {

namespace {

// The first line of a question, enough to tell which it was.
std::string FirstLine(std::string_view text) {
  while (!text.empty() && (text.front() == '\r' || text.front() == '\n')) text.remove_prefix(1);
  return std::string(text.substr(0, text.find_first_of("\r\n")));
}

}  // namespace

std::string StepLabel(const CommandStep& step) {
  std::string_view name;
  switch (step.kind) {
    case StepKind::kRead:
      name = Text<22404>();
      break;
    case StepKind::kBlank:
      name = Text<22405>();
      break;
    case StepKind::kErase:
      name = Text<22406>();
      break;
    case StepKind::kWrite:
      name = Text<22407>();
      break;
    case StepKind::kVerify:
      name = Text<22408>();
      break;
    case StepKind::kNone:
      return {};
  }
  if (step.areas <= 1 || step.area == 0) return std::string(name);
  return FormatText<22409>(name, step.area, step.areas);
}

NotingConsole::NotingConsole(OperatorConsole& inner, DiagnosticLog& log, const Clock& clock,
                             std::string header)
    : inner_(inner), log_(log), clock_(clock), header_(std::move(header)) {}

void NotingConsole::SetStep(const CommandStep& step) {
  EndStep();
  step_ = step;
  stepStartMs_ = clock_.NowMs();
  inner_.SetStep(step);
}

void NotingConsole::AppendLog(std::string_view text) {
  inner_.AppendLog(text);
  if (!log_.HasFile()) return;
  pendingLine_ += text;
  const std::size_t end = pendingLine_.rfind('\n');
  if (end == std::string::npos) return;
  log_.FileOnly(header_, std::string_view(pendingLine_).substr(0, end + 1));
  pendingLine_.erase(0, end + 1);
}

void NotingConsole::Finish() {
  EndStep();
  if (!pendingLine_.empty()) log_.FileOnly(header_, pendingLine_);
  pendingLine_.clear();
}

void NotingConsole::EndStep() {
  if (step_.kind == StepKind::kNone) return;
  const CommandStep step = step_;
  step_ = {};
  if (!log_.Wants(kLevelDetail)) return;
  const std::uint64_t ms = clock_.NowMs() - stepStartMs_;
  const std::uint64_t perSecond = ms == 0 ? 0 : std::uint64_t{step.bytes} * 1000 / ms;
  log_.Write(kLevelDetail, header_,
             FormatText<23780>(StepLabel(step), step.bytes, std::to_string(ms), std::to_string(perSecond)));
}

void NotingPrompts::PromptManyChips(const StopFlag& stop) {
  inner_.PromptManyChips(stop);
  Noted(PromptKind::kManyChips, 0, true);
}

void NotingPrompts::PromptNoChip(const StopFlag& stop) {
  inner_.PromptNoChip(stop);
  Noted(PromptKind::kNoChip, 0, true);
}

bool NotingPrompts::PromptOverwrite(const StopFlag& stop) {
  return Noted(PromptKind::kOverwrite, 0, inner_.PromptOverwrite(stop));
}

bool NotingPrompts::PromptUnpatchable(const StopFlag& stop) {
  return Noted(PromptKind::kUnpatchable, 0, inner_.PromptUnpatchable(stop));
}

bool NotingPrompts::PromptBadSignature(const StopFlag& stop) {
  return Noted(PromptKind::kBadSignature, 0, inner_.PromptBadSignature(stop));
}

bool NotingPrompts::PromptSizeMismatch(std::uint32_t mask, const StopFlag& stop) {
  return Noted(PromptKind::kSizeMismatch, mask, inner_.PromptSizeMismatch(mask, stop));
}

bool NotingPrompts::PromptDumpFile(std::filesystem::path& dumpFileName, const StopFlag& stop) {
  const bool write = inner_.PromptDumpFile(dumpFileName, stop);
  if (log_.Wants(kLevelDetail)) {
    log_.Write(kLevelDetail, header_,
               write ? FormatText<23782>(dumpFileName.string()) : std::string(Text<23783>()));
  }
  return write;
}

bool NotingPrompts::Noted(PromptKind prompt, std::uint32_t mask, bool answer) {
  if (!log_.Wants(kLevelDetail)) return answer;
  const std::string_view word = !ShapeOf(prompt).question ? Text<23784>()
                                : answer                  ? Text<10003>()
                                                          : Text<10004>();
  log_.Write(kLevelDetail, header_, FormatText<23781>(FirstLine(PromptText(prompt, mask)), word));
  return answer;
}

void NoteProgrammer(DiagnosticLog& log, const ProgrammerLink& link, std::string_view header) {
  if (!log.Wants(kLevelDetail)) return;
  const std::string version =
      link.version == 0 ? std::string(Text<9103>()) : std::to_string(static_cast<unsigned>(link.version));
  log.Write(kLevelDetail, header, FormatText<23785>(link.serial, version, link.EffectiveBufferSize()));
}

}  // namespace korvane
