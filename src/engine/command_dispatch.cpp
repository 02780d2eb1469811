#include "engine/command_dispatch.h"

#include <cstdint>
#include <string_view>

#include "core/text_table.h"
#include "engine/family_sequences.h"
#include "engine/file_info.h"
#include "engine/log_line_end.h"
#include "engine/signature_scan.h"
#include "link/bus_scripts.h"
#include "link/chip_memory.h"
#include "link/discovery.h"

namespace korvane {

namespace {

struct CommandHeader {
  TextId status;
  TextId log;
};

// Read, Blank, Erase, Write and Verify, in command order.
constexpr CommandHeader kHeaders[] = {
    {TextId{10230}, TextId{10231}}, {TextId{10232}, TextId{10233}}, {TextId{10234}, TextId{10235}},
    {TextId{10236}, TextId{10237}}, {TextId{10238}, TextId{10239}},
};

LinkStatus RunFamilySequence(EngineContext& context, ChipMode mode) {
  switch (mode) {
    case ChipMode::kUoc:
      return RunUocSequence(context, kMaskUoc);
    case ChipMode::kPainter1:
      return RunUocSequence(context, kMaskPainter1);
    case ChipMode::kPainter2:
      return RunUocSequence(context, kMaskPainter2);
    case ChipMode::kLeader:
      return RunLeaderSequence(context, kMaskLeader);
    case ChipMode::kUoc3:
      return RunUoc3Sequence(context, kMaskUoc3);
    case ChipMode::kTopPainter:
      return RunTopPainterSequence(context, kMaskTopPainter);
    case ChipMode::kTopFighter:
      return RunTopFighterSequence(context, kMaskTopFighter);
  }
  // A chip type with no sequence ends the command without chip access.
  context.outcome.kind = OutcomeKind::kAborted;
  return LinkStatus::kOk;
}

void AskManyChips(EngineContext& context) {
  WithPromptOpen(context, [](OperatorPrompts& prompts, const StopFlag& stop) {
    prompts.PromptManyChips(stop);
    return true;
  });
}

void AskNoChip(EngineContext& context) {
  WithPromptOpen(context, [](OperatorPrompts& prompts, const StopFlag& stop) {
    prompts.PromptNoChip(stop);
    return true;
  });
}

// The Autoset scan ahead of chip access. False when the command must not go
// on: the scan failed (status says how) or it could not settle one family.
bool RunAutoset(EngineContext& context, LinkStatus& status) {
  OperatorConsole& console = context.console;
  console.AppendLog(Text<10251>());
  ChipSignature signature;
  status = ScanSignatures(context, &signature, kScanPrint, &context.outcome.scan);
  if (status != LinkStatus::kOk) return false;
  if (context.outcome.scan.ManyFamilies()) {
    console.SetStatusText(Text<10047>());
    console.AppendLog(Text<10252>());
    AskManyChips(context);
    context.outcome.kind = OutcomeKind::kAborted;
    context.outcome.settled = !context.StopRequested();
    return false;
  }
  if (context.outcome.scan.Families() == 0) {
    console.SetStatusText(Text<10047>());
    console.AppendLog(Text<10253>());
    AskNoChip(context);
    context.outcome.noChip = true;
    context.outcome.kind = OutcomeKind::kNoMatch;
    context.outcome.settled = !context.StopRequested();
    return false;
  }
  console.AppendLog(Text<10254>());
  return true;
}

// A front-end whose link still talks while a stop is raised (the terminal
// program lets the exchange in flight finish instead of cutting it) leaves the
// programmer as a failed block would: out of programming mode, idle. Where the
// link refuses every exchange once the stop is raised, the worker's own end
// step does what can still be done.
void LeaveAfterStop(EngineContext& context, ChipMode mode) {
  ProgrammerLink& link = context.link;
  if (!link.IsOpen() || link.StopRequested()) return;
  if (mode == ChipMode::kTopPainter || mode == ChipMode::kTopFighter) {
    static_cast<void>(LeaveTopPm(link));
  } else {
    static_cast<void>(SetIdleState(link));
  }
}

LinkStatus RunChipCommand(EngineContext& context, OperatorCommand command) {
  const CommandHeader& header = kHeaders[static_cast<std::size_t>(command) - 2];
  context.console.SetStatusText(Text(header.status));
  context.console.AppendLog(Text(header.log));
  context.console.AppendLog(kLineEnd);

  if (context.panel.ReadAutoset()) {
    LinkStatus status = LinkStatus::kOk;
    if (!RunAutoset(context, status)) return status;
  }
  if (context.StopRequested()) return LinkStatus::kOk;
  // Read after Autoset: it may just have changed the chip type.
  const ChipMode mode = context.panel.ReadChipMode();
  context.outcome.chipMode = mode;
  const LinkStatus status = RunFamilySequence(context, mode);
  if (context.StopRequested()) LeaveAfterStop(context, mode);
  return status;
}

LinkStatus RunSign(EngineContext& context) {
  ChipSignature signature;
  const LinkStatus status =
      ScanSignatures(context, &signature, kScanReport | kScanPrint, &context.outcome.scan);
  if (status == LinkStatus::kOk) {
    const ScanResult& scan = context.outcome.scan;
    context.outcome.kind = scan.ManyFamilies()    ? OutcomeKind::kAborted
                           : scan.Families() == 0 ? OutcomeKind::kNoMatch
                                                  : OutcomeKind::kCompleted;
    context.outcome.settled = !context.StopRequested();
  }
  return status;
}

StepKind StepKindOf(OperatorCommand command) {
  switch (command) {
    case OperatorCommand::kRead:
      return StepKind::kRead;
    case OperatorCommand::kBlank:
      return StepKind::kBlank;
    case OperatorCommand::kErase:
      return StepKind::kErase;
    case OperatorCommand::kWrite:
      return StepKind::kWrite;
    case OperatorCommand::kVerify:
      return StepKind::kVerify;
    default:
      return StepKind::kNone;
  }
}

}  // namespace

LinkStatus RunCommand(EngineContext& context, OperatorCommand command) {
  context.outcome = CommandOutcome{};
  context.outcome.command = command;
  context.outcome.programmerSerial = context.link.IsOpen() ? context.link.serial : std::string();
  const std::uint64_t started = context.clock.NowMs();
  context.step = CommandStep{StepKindOf(command)};
  context.shared.pendingCommand.store(static_cast<std::uint32_t>(command), std::memory_order_release);
  context.ResetWatchdog();
  context.panel.EnableCommandControls(false);
  context.console.RefreshIndicators();
  context.console.ClearLog();
  // A worker being replaced goes no further than the step it is in.
  const auto code = static_cast<std::uint32_t>(command);
  if (context.StopRequested() || code == 0 || code > static_cast<std::uint32_t>(OperatorCommand::kFileInfo)) {
    context.outcome.kind = context.StopRequested() ? OutcomeKind::kStopped : OutcomeKind::kAborted;
    return LinkStatus::kOk;
  }
  LinkStatus status = LinkStatus::kOk;
  switch (command) {
    case OperatorCommand::kFileInfo:
      // File info never touches the chip; whatever it found is in the outcome.
      RunFileInfo(context);
      context.outcome.settled = true;
      break;
    case OperatorCommand::kSign:
      status = RunSign(context);
      break;
    case OperatorCommand::kRead:
    case OperatorCommand::kBlank:
    case OperatorCommand::kErase:
    case OperatorCommand::kWrite:
    case OperatorCommand::kVerify:
      status = RunChipCommand(context, command);
      break;
    case OperatorCommand::kNone:  // refused above
      break;
  }
  context.outcome.durationMs = context.clock.NowMs() - started;
  if (context.StopRequested() && !context.outcome.settled) {
    context.outcome.kind = OutcomeKind::kStopped;
  } else if (status != LinkStatus::kOk) {
    context.outcome.kind = OutcomeKind::kFailed;
    context.outcome.status = status;
  } else if (context.outcome.noChip && context.outcome.kind != OutcomeKind::kFileFailed &&
             context.outcome.fileError == FileError::kOk) {
    // A sequence goes on past a signature warning as the operator's program
    // always has, but what it read, checked or wrote came from no chip.
    context.outcome.kind = OutcomeKind::kNoMatch;
  } else if (context.outcome.kind == OutcomeKind::kNone) {
    // A sequence that ends in an orderly way without saying more completed.
    context.outcome.kind = OutcomeKind::kCompleted;
  }
  return status;
}

void ReportFatalError(EngineContext& context, LinkStatus status) {
  context.console.AppendLog(Text<10244>());
  context.console.AppendLog(Text(LinkStatusMessage(status)));
  context.console.AppendLog(Text<10245>());
}

}  // namespace korvane
