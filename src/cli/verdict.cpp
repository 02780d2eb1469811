#include "cli/verdict.h"

#include <cctype>

#include "cli/outcome_words.h"
#include "cli/terminal_console.h"
#include "core/text_table.h"

namespace korvane::cli {

namespace {

std::string Capitalised(std::string_view command) {
  std::string out(command);
  // The cast is needed because toupper is undefined for negative char values.
  if (!out.empty()) out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
  return out;
}

std::string_view AreaName(std::size_t area) {
  switch (area) {
    case 1:
      return Text<22319>();
    case 2:
      return Text<22320>();
    default:
      return Text<22318>();
  }
}

// Lists only areas with mismatches, in index order. Counts of 3, 0 and 1 in areas 0 to 2 give the
// numbered form for area 0, a comma, then the form for a single difference for area 2.
std::string Differences(const CommandOutcome& outcome) {
  std::string list;
  for (std::size_t area = 0; area < kOutcomeAreas; ++area) {
    const std::uint32_t count = outcome.mismatches[area];
    if (count == 0) continue;
    if (!list.empty()) list += ", ";
    const std::string name(AreaName(area));
    list += count == 1 ? FormatText<22316>(name) : FormatText<22315>(count, name);
  }
  return list;
}

std::string Completed(const CommandOutcome& outcome, const std::string& command) {
  switch (outcome.command) {
    case OperatorCommand::kSign:
    case OperatorCommand::kFileInfo:
      if (!outcome.chipNames.empty()) return FormatText<22313>(command, JoinedNames(outcome.chipNames));
      break;
    case OperatorCommand::kRead:
      if (!outcome.filesWritten.empty() && outcome.readTwice) {
        // bytesMoved covers both readings, so half of it is the size of one: 8192 moved is told as
        // 4096.
        return FormatText<22483>(command, std::to_string(outcome.bytesMoved / 2),
                                 outcome.filesWritten.front().string());
      }
      if (!outcome.filesWritten.empty()) {
        return FormatText<22311>(command, std::to_string(outcome.bytesMoved),
                                 outcome.filesWritten.front().string());
      }
      break;
    case OperatorCommand::kBlank:
      return FormatText<22312>(command, std::to_string(outcome.bytesMoved));
    case OperatorCommand::kWrite:
      // A Write that saved a dump instead compared nothing.
      if (outcome.bytesMoved == 0) break;
      // Taking the written bytes from all bytes moved leaves those compared: 8192 moved with 4096
      // written gives 4096.
      return FormatText<22310>(command, std::to_string(outcome.bytesMoved - outcome.bytesWritten));
    case OperatorCommand::kVerify:
      return FormatText<22310>(command, std::to_string(outcome.bytesMoved));
    case OperatorCommand::kErase:
    case OperatorCommand::kNone:
      break;
  }
  return FormatText<22309>(command);
}

}  // namespace

std::string VerdictLine(const CommandOutcome& outcome, const VerdictFacts& facts) {
  const std::string command = Capitalised(facts.command);
  if (!facts.signalName.empty()) return FormatText<22323>(command, std::string(facts.signalName));
  switch (outcome.kind) {
    case OutcomeKind::kCompleted:
      return Completed(outcome, command);
    case OutcomeKind::kDifferences:
      // A Read compares nothing but its two readings.
      if (outcome.command == OperatorCommand::kRead) return FormatText<22482>(command, Differences(outcome));
      return FormatText<22317>(command, Differences(outcome), std::string());
    case OutcomeKind::kTooManyErrors:
      return FormatText<22317>(command, Differences(outcome), std::string(Text<22321>()));
    case OutcomeKind::kNoMatch:
      if (!outcome.chipAnswered) return FormatText<22314>(command);
      return *outcome.chipAnswered ? FormatText<23501>(command) : FormatText<23500>(command);
    case OutcomeKind::kFailed:
      return FormatText<22324>(command, std::string(facts.linkStatusText));
    case OutcomeKind::kFileFailed:
      if (!facts.fileErrorFile.empty()) {
        return FormatText<22325>(command,
                                 TerminalSafe(facts.fileErrorFile) + ": " + std::string(facts.fileErrorText));
      }
      return FormatText<22325>(command, std::string(facts.fileErrorText));
    case OutcomeKind::kStopped:
      return FormatText<22330>(command);
    case OutcomeKind::kAborted:
    case OutcomeKind::kNone:
      break;
  }
  return FormatText<22322>(command);
}

}  // namespace korvane::cli
