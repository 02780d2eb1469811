#include "engine/operation_frame.h"

#include <algorithm>

#include "engine/log_line_end.h"

namespace korvane {

void OpenSequence(EngineContext& context, TextId modeLine, std::vector<std::uint8_t>& buffer,
                  std::size_t fillBytes) {
  context.console.SetProgress(0, 100);
  context.console.AppendLog(Text(modeLine));
  std::fill_n(buffer.begin(), std::min(fillBytes, buffer.size()), std::uint8_t{0xFF});
}

LinkStatus DispatchPending(EngineContext& context, const FamilyCommands& commands) {
  const std::function<LinkStatus()>* entry = nullptr;
  switch (context.Pending()) {
    case OperatorCommand::kRead:
      entry = &commands.read;
      break;
    case OperatorCommand::kBlank:
      entry = &commands.blank;
      break;
    case OperatorCommand::kErase:
      entry = &commands.erase;
      break;
    case OperatorCommand::kWrite:
    case OperatorCommand::kVerify:
      entry = &commands.writeOrVerify;
      break;
    default:
      break;
  }
  // A family without the command (Erase on all but UOC-III / UOC-V) ends
  // as aborted: Autoset may have picked the family after the command was
  // chosen, and an "Operation complete." would claim work never done.
  if (entry == nullptr || !*entry) return AbortedEnding(context);
  return (*entry)();
}

LinkStatus OpenAndDispatch(EngineContext& context, TextId modeLine, std::vector<std::uint8_t>& buffer,
                           std::size_t fillBytes, const FamilyCommands& commands) {
  OpenSequence(context, modeLine, buffer, fillBytes);
  return DispatchPending(context, commands);
}

LinkStatus RunWriteOrVerify(EngineContext& context, const FamilyChecks& checks,
                            const WriteVerifySteps& steps) {
  Preparation prepared;
  if (auto end = PrepareWriteOrVerify(context, checks, prepared)) return *end;
  if (context.Pending() == OperatorCommand::kWrite) {
    if (auto end = steps.write()) return *end;
    BeginValidation(context);
  } else if (const LinkStatus status = steps.prepareVerify(); status != LinkStatus::kOk) {
    return status;
  }
  if (context.Pending() != OperatorCommand::kWrite || !context.checks.verifyTwice) return steps.compare();
  context.anotherReadBack = true;
  const LinkStatus first = steps.compare();
  // Only a comparison that reached its clean end has handed the command on;
  // any other end (differences, a stop, a failure) is the command's end.
  const bool handedOn = !context.anotherReadBack;
  context.anotherReadBack = false;
  if (!handedOn || first != LinkStatus::kOk) return first;
  BeginSecondValidation(context);
  // The first read-back left the chip as a Verify's end does; the second
  // starts where a Verify starts.
  if (const LinkStatus status = steps.prepareVerify(); status != LinkStatus::kOk) return status;
  return steps.compare();
}

LinkStatus CompletionEnding(EngineContext& context) {
  const auto& m = context.outcome.mismatches;
  const bool differences = std::any_of(m.begin(), m.end(), [](std::uint32_t n) { return n != 0; });
  context.outcome.kind = differences ? OutcomeKind::kDifferences : OutcomeKind::kCompleted;
  context.outcome.status = LinkStatus::kOk;
  if (context.anotherReadBack && !differences) {
    context.anotherReadBack = false;
    return LinkStatus::kOk;
  }
  context.outcome.settled = true;
  context.console.AppendLog(kLineEnd);
  context.console.SetStatusText(Text<10045>());
  context.console.AppendLog(Text<10046>());
  return LinkStatus::kOk;
}

LinkStatus AbortedEnding(EngineContext& context) {
  context.console.AppendLog(Text<9151>());
  context.console.SetStatusText(Text<10047>());
  context.console.AppendLog(Text<10048>());
  context.outcome.kind = OutcomeKind::kAborted;
  context.outcome.status = LinkStatus::kOk;
  // A prompt closes as NO once a stop is requested: that abort is the stop's.
  context.outcome.settled = !context.StopRequested();
  return LinkStatus::kOk;
}

LinkStatus TooManyErrorsEnding(EngineContext& context, const FrameExits& exits) {
  if (exits.leaveBeforeTooManyErrors != nullptr) {
    const LinkStatus left = exits.leaveBeforeTooManyErrors(context.link);
    if (left != LinkStatus::kOk) {
      context.outcome.kind = OutcomeKind::kFailed;
      context.outcome.status = left;
      return left;
    }
  }
  context.console.AppendLog(Text<9151>());
  context.console.AppendLog(Text<10057>());
  context.outcome.kind = OutcomeKind::kTooManyErrors;
  context.outcome.status = LinkStatus::kOk;
  context.outcome.settled = true;
  return LinkStatus::kOk;
}

bool StopRequestedBeforeBlock(EngineContext& context) {
  context.ResetWatchdog();
  if (!context.StopRequested()) return false;
  context.outcome.kind = OutcomeKind::kStopped;
  return true;
}

void BeginValidation(EngineContext& context) {
  context.outcome.bytesWritten = context.outcome.bytesMoved;
  // The verify of a Write is a pass of its own over the same areas.
  context.step.kind = StepKind::kVerify;
  context.step.area = 0;
  context.step.passBytes = 0;
  context.console.AppendLog(Text<9151>());
  context.console.AppendLog(kLineEnd);
  context.console.AppendLog(Text<9155>());
}

void BeginSecondValidation(EngineContext& context) {
  context.step.area = 0;
  context.step.passBytes = 0;
  context.console.AppendLog(kLineEnd);
  context.console.AppendLog(Text<22481>());
}

LinkStatus DifferingReadingsEnding(EngineContext& context) {
  const std::uint32_t count = DifferingReadings(context.outcome);
  context.console.AppendLog(Text<9151>());
  context.console.SetStatusText(Text<22478>());
  context.console.AppendLog(count == 1 ? std::string(Text<22480>()) : FormatText<22479>(count));
  context.outcome.kind = OutcomeKind::kDifferences;
  context.outcome.status = LinkStatus::kOk;
  context.outcome.settled = true;
  return LinkStatus::kOk;
}

LinkStatus NothingSavedEnding(EngineContext& context) {
  context.console.AppendLog(Text<23400>());
  const LinkStatus ended = AbortedEnding(context);
  context.outcome.kind = OutcomeKind::kNoMatch;
  context.outcome.saveWithheld = true;
  context.outcome.settled = true;
  return ended;
}

LinkStatus SaveReadAndComplete(EngineContext& context, FamilyMask mask) {
  // A Read compares only its two readings: a difference means the chip did
  // not read the same twice, and a dump of either reading is not to be trusted.
  if (DifferingReadings(context.outcome) != 0) return DifferingReadingsEnding(context);
  // The operator's consent to replace a file was for a chip's contents; what
  // an empty socket (or a chip that never let itself be read) gives is not that.
  if (context.outcome.noChip) {
    context.console.AppendLog(Text<9151>());
    return NothingSavedEnding(context);
  }
  context.console.AppendLog(Text<9151>());
  // A failed or declined save is told in the log and the Read still ends as
  // completed there; the outcome says no dump was kept, so that a script
  // does not take a run that saved nothing for a good one.
  const FileError saved = SaveDump(context, mask);
  const LinkStatus status = CompletionEnding(context);
  if (saved != FileError::kOk) {
    context.outcome.kind =
        context.outcome.fileError != FileError::kOk ? OutcomeKind::kFileFailed : OutcomeKind::kAborted;
    // The overwrite question closes as NO once a stop is requested.
    context.outcome.settled = !context.StopRequested();
  }
  return status;
}

LinkStatus LeaveAndComplete(EngineContext& context, LeaveMode leave) {
  if (leave != nullptr) {
    if (const LinkStatus s = leave(context.link); s != LinkStatus::kOk) return s;
  }
  context.console.AppendLog(Text<9151>());
  context.console.SetProgress(100, 100);
  return CompletionEnding(context);
}

LinkStatus CompareEnding(EngineContext& context, LeaveMode leave) {
  context.console.AppendLog(Text<9151>());
  if (const LinkStatus s = leave(context.link); s != LinkStatus::kOk) return s;
  return CompletionEnding(context);
}

}  // namespace korvane
