#pragma once
// Moving one memory area block by block: texts, stop check, watchdog,
// progress, the failure line of a block and "Ok." at the end.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "core/status_codes.h"
#include "core/text_table.h"
#include "engine/engine_context.h"
#include "engine/mismatch_list.h"

namespace korvane {

// How a family leaves programming mode when a command ends early.
struct FrameExits {
  // Before the too-many-errors lines (UOC group and Leader: SetIdleState); a
  // failure is returned without those lines. nullptr: nothing to leave.
  LinkStatus (*leaveBeforeTooManyErrors)(ProgrammerLink& link) = nullptr;
  // After a block's failure line when the status is 1, 2 or 3 (SetIdleState,
  // LeaveTopPm); its result is ignored. nullptr: nothing to leave.
  LinkStatus (*leaveAfterLinkFailure)(ProgrammerLink& link) = nullptr;
  // Runs first when a block fails (a Write leaving control state 2); a
  // non-zero result is returned without the failure line.
  std::function<LinkStatus()> beforeFailureLine = nullptr;
};

// One area of one command, as data.
struct AreaPlan {
  TextId statusText{};             // "Code memory reading..."
  TextId logText{};                // "Code memory reading (%u bytes)... ", filled with size
  TextId failureText{};            // "Fail! Error at 0x%05X-0x%05X!\r\n", first and last address of the block
  TextId mismatchText{};           // "   Error at ...: readen ..., must be ...!\r\n"; a zero id when none
  std::uint32_t size = 0;          // in units (bytes, words, double words), as logged
  std::uint32_t blockSize = 0;     // units per block; the last block is always whole
  std::uint32_t addressScale = 1;  // shown address per unit (Leader words 2, Fighter double words 4)
  std::size_t outcomeArea = 0;     // 0 code, 1 char, 2 P26
  // The family closes the area itself with EndArea, after a step of its own
  // that must come before "Ok." (UOC-Top Fighter leaves programming mode first).
  bool familyEndsArea = false;
};

// Moves one block starting at unit offset; may list differences in mismatches.
using BlockTransfer = std::function<LinkStatus(std::uint32_t offset, MismatchList& mismatches)>;

// Bytes of one unit as it crosses the link: a byte of code or P26, a
// two-byte char or UOC-Leader word, or (as the address scale says) a UOC-Top
// Fighter double word.
std::uint32_t AreaUnitBytes(const AreaPlan& area);

// The console's step, the status text and the log line with the area's size.
void BeginArea(EngineContext& context, const AreaPlan& area);

// Every block from offset 0 while below area.size: stop check, transfer,
// failure ending, progress 100 x offset / size; then "Ok.\r\n" and progress
// 100. Ends the command (value) on a stop (kOk), a failed block (its status,
// after the failure line), or the mismatch limit (the too-many-errors ending).
std::optional<LinkStatus> MoveBlocks(EngineContext& context, const AreaPlan& area, const FrameExits& exits,
                                     const BlockTransfer& transfer);

// "Ok.\r\n" and progress 100: the end of an area.
void EndArea(EngineContext& context);

// BeginArea, then MoveBlocks.
std::optional<LinkStatus> MoveArea(EngineContext& context, const AreaPlan& area, const FrameExits& exits,
                                   const BlockTransfer& transfer);

// The failure line of the block at offset (first and last address), the
// exits, and the status, as MoveBlocks does it.
LinkStatus TransferFailure(EngineContext& context, const AreaPlan& area, std::uint32_t offset,
                           LinkStatus status, const FrameExits& exits);
// The same with a line of the family's own (UOC-III erase: "Error at block").
LinkStatus FailedStep(EngineContext& context, std::string_view line, LinkStatus status,
                      const FrameExits& exits);

}  // namespace korvane
