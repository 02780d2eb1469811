#include "cli/run_notes.h"

#include <cstdio>

#include "cli/no_match_notes.h"
#include "cli/outcome_words.h"
#include "cli/preflight.h"
#include "core/text_table.h"
#include "image/image.h"
#include "settings/chip_presets.h"

namespace korvane::cli {

namespace {

// The file a failed command could not read or save: the dump of a Read, the
// image of the others, or the --dump file of a Write once its image was read.
std::string FileNote(const CommandOutcome& outcome, const RunFacts& facts) {
  const bool read = outcome.command == OperatorCommand::kRead;
  std::filesystem::path file = facts.presets.file;
  bool forWriting = read;
  std::string reason = SystemReason(file, forWriting);
  if (reason.empty() && outcome.command == OperatorCommand::kWrite && facts.options.dump) {
    file = *facts.options.dump;
    forWriting = true;
    reason = SystemReason(file, forWriting);
  }
  const std::string logText(Text(FileErrorMessage(outcome.fileError)));
  if (reason.empty()) return FormatText<22063>(file.string(), logText);
  return FormatText<22306>(file.string(), logText, reason);
}

// The file a command would have saved, had a chip answered its signature
// check; empty when nothing was withheld.
std::filesystem::path KeptFile(const CommandOutcome& outcome, const RunFacts& facts) {
  if (!outcome.saveWithheld) return {};
  if (outcome.command == OperatorCommand::kRead) return facts.presets.file;
  if (outcome.command == OperatorCommand::kWrite && facts.options.dump) return *facts.options.dump;
  return {};
}

}  // namespace

std::string SignatureWordsText(const ChipSignature& signature) {
  std::string out;
  for (const SignatureGroup& group : kSignatureGroups) {
    if (!out.empty()) out += ", ";
    out += group.name;
    for (std::size_t i = 0; i < 4; ++i) {
      char word[8];
      std::snprintf(word, sizeof word, " %04X", static_cast<unsigned>(signature.words[group.first + i]));
      out += word;
    }
  }
  return out;
}

std::string AfterRunNotes(const CommandOutcome& outcome, const RunFacts& facts) {
  std::string notes;
  if (facts.stopSignal != 0) {
    if (outcome.command == OperatorCommand::kWrite)
      notes += outcome.chipChanged ? Text<22300>() : Text<22331>();
    if (outcome.command == OperatorCommand::kErase && outcome.chipChanged) notes += Text<23402>();
    return notes;
  }
  if (outcome.fileError != FileError::kOk) notes += FileNote(outcome, facts);
  if (const std::filesystem::path kept = KeptFile(outcome, facts); !kept.empty()) {
    notes += FormatText<23401>(kept.string());
  }
  if (outcome.kind == OutcomeKind::kNoMatch) {
    if (outcome.chipAnswered) {
      notes += NoMatchNotes(outcome, facts.options);
    } else if (outcome.signatureRead) {
      notes += FormatText<22308>(SignatureWordsText(outcome.signature));
    }
  }
  // Autoset picked a family that has no Erase after the command was chosen.
  if (outcome.command == OperatorCommand::kErase && outcome.kind == OutcomeKind::kAborted &&
      !ControlsOf(outcome.chipMode).erase) {
    const std::string names = outcome.chipNames.empty() ? std::string("-") : JoinedNames(outcome.chipNames);
    notes += FormatText<22303>(std::string(ChipTypeOf(outcome.chipMode).label), names);
  }
  return notes;
}

}  // namespace korvane::cli
