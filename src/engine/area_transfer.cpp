/*
 * Runs one memory area of a command from its opening texts to its closing line, with the chip
 * access itself left to the caller's transfer function. Opening an area updates the step totals
 * kept in the context, then the block loop adds to the outcome kept there too. An empty result
 * lets the command go on to its next area, while a status, even kOk, ends it. Failed blocks pass
 * through one shared ending that runs the family's exits and records the failure.
 */
#include "engine/area_transfer.h"

#include <algorithm>

#include "engine/operation_frame.h"

#include <algorithm>

namespace korvane {

namespace {

// Char memory moves in 16-bit words in every family that has it; the other
// areas count units as wide as their shown addresses step.
std::uint32_t UnitBytes(const AreaPlan& area) { return area.outcomeArea == 1 ? 2 : area.addressScale; }

// Only these statuses trigger leaveAfterLinkFailure; other failures skip that exit.
bool LinkBroken(LinkStatus status) {
  return status == LinkStatus::kSynchronization || status == LinkStatus::kConnectionLost ||
         status == LinkStatus::kCommunication;
}

LinkStatus RecordFailure(EngineContext& context, LinkStatus status) {
  context.outcome.kind = OutcomeKind::kFailed;
  context.outcome.status = status;
  return status;
}

}  // namespace

std::uint32_t AreaUnitBytes(const AreaPlan& area) {
  return std::max<std::uint32_t>(area.addressScale, area.outcomeArea == 1 ? 2 : 1);
}

void BeginArea(EngineContext& context, const AreaPlan& area) {
  CommandStep& step = context.step;
  // Must come before the two updates below: it adds the previous area's bytes while step.bytes
  // still holds them. After areas of 4096 and 1024 bytes, the third starts at 5120.
  step.bytesBefore = step.area == 0 ? 0 : step.bytesBefore + step.bytes;
  ++step.area;
  step.areas = std::max(step.areas, step.area);
  step.bytes = area.size * AreaUnitBytes(area);
  // A family that moves one area alone has not told the pass's size.
  step.passBytes = std::max(step.passBytes, step.bytesBefore + step.bytes);
  context.console.SetStep(step);
  context.console.SetStatusText(Text(area.statusText));
  context.console.AppendLog(FormatText(area.logText, {area.size}));
}

std::optional<LinkStatus> MoveBlocks(EngineContext& context, const AreaPlan& area, const FrameExits& exits,
                                     const BlockTransfer& transfer) {
  MismatchList mismatches(context, area.mismatchText, area.outcomeArea);
  // A zero block size would never advance; such an area moves nothing.
  for (std::uint32_t offset = 0; area.blockSize != 0 && offset < area.size; offset += area.blockSize) {
    // A stop ends the command without recording a failure or printing the closing line.
    if (StopRequestedBeforeBlock(context)) return LinkStatus::kOk;
    const LinkStatus status = transfer(offset, mismatches);
    if (status != LinkStatus::kOk) return TransferFailure(context, area, offset, status, exits);
    // The last block may reach past the area, so only the units inside count: with size 100 and
    // blocks of 64, the second adds 36 units.
    const std::uint64_t bytes = std::uint64_t{std::min(area.blockSize, area.size - offset)} * UnitBytes(area);
    context.outcome.bytesMoved += bytes;
    if (context.Pending() == OperatorCommand::kWrite) context.outcome.chipChanged = true;
    if (mismatches.LimitReached()) return TooManyErrorsEnding(context, exits);
    // Uses the offset of the block just moved, so four equal blocks show 0, 25, 50 and 75; EndArea
    // supplies the 100.
    context.console.SetProgress(static_cast<std::uint32_t>(std::uint64_t{100} * offset / area.size), 100);
  }
  if (!area.familyEndsArea) EndArea(context);
  return std::nullopt;
}

void EndArea(EngineContext& context) {
  context.console.AppendLog(Text<9152>());
  context.console.SetProgress(100, 100);
}

std::optional<LinkStatus> MoveArea(EngineContext& context, const AreaPlan& area, const FrameExits& exits,
                                   const BlockTransfer& transfer) {
  BeginArea(context, area);
  return MoveBlocks(context, area, exits, transfer);
}

LinkStatus TransferFailure(EngineContext& context, const AreaPlan& area, std::uint32_t offset,
                           LinkStatus status, const FrameExits& exits) {
  const std::uint32_t first = offset * area.addressScale;
  // Address of the block's last unit: offset 128, 64 units and scale 2 give 256 to 382.
  const std::uint32_t last = (offset + area.blockSize - 1) * area.addressScale;
  return FailedStep(context, FormatText(area.failureText, {first, last}), status, exits);
}

LinkStatus FailedStep(EngineContext& context, std::string_view line, LinkStatus status,
                      const FrameExits& exits) {
  if (exits.beforeFailureLine) {
    const LinkStatus before = exits.beforeFailureLine();
    // This failure replaces the block's own status and skips both the line and the link exit.
    if (before != LinkStatus::kOk) return RecordFailure(context, before);
  }
  context.console.AppendLog(line);
  if (exits.leaveAfterLinkFailure != nullptr && LinkBroken(status)) {
    static_cast<void>(exits.leaveAfterLinkFailure(context.link));
  }
  return RecordFailure(context, status);
}

}  // namespace korvane
