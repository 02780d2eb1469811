#pragma once
// The frame every family sequence shares: the opening, the endings, the stop
// check and the ways a family leaves programming mode on an early exit. A
// family file states its areas, addresses and texts as data and calls these.
//
// Early exits return std::optional<LinkStatus>: empty means "go on", a value
// means the command is over and the sequence returns that value at once:
//   if (auto end = MoveArea(context, kCodeRead, exits, readBlock)) return *end;
//
// Every ending sets context.outcome.kind (and status); a non-zero status
// returned by a family's own mode step is recorded by the cycle.

#include <cstdint>
#include <functional>
#include <optional>

#include "core/status_codes.h"
#include "core/text_table.h"
#include "engine/area_transfer.h"  // IWYU pragma: export
#include "engine/dump_saving.h"    // IWYU pragma: export
#include "engine/engine_context.h"
#include "engine/mismatch_list.h"      // IWYU pragma: export
#include "engine/second_reading.h"     // IWYU pragma: export
#include "engine/write_preparation.h"  // IWYU pragma: export

namespace korvane {

using CommandEnd = std::optional<LinkStatus>;

// The commands of one family, for the dispatch of the opening. Write and
// Verify share one entry, since the frame prepares both alike. A family
// without an Erase leaves it empty: the command then takes the aborted
// ending without touching the chip.
struct FamilyCommands {
  std::function<LinkStatus()> read;
  std::function<LinkStatus()> blank;
  std::function<LinkStatus()> erase;
  std::function<LinkStatus()> writeOrVerify;
};

// Runs the entry of the pending command (after OpenSequence).
LinkStatus DispatchPending(EngineContext& context, const FamilyCommands& commands);

// OpenSequence, then DispatchPending: the whole opening of a family sequence.
LinkStatus OpenAndDispatch(EngineContext& context, TextId modeLine, std::vector<std::uint8_t>& buffer,
                           std::size_t fillBytes, const FamilyCommands& commands);

// What a family adds to the shared preparation of a Write and a Verify.
struct WriteVerifySteps {
  // Write: programming-mode entry, the areas, the end-of-write step; a value ends the command.
  std::function<CommandEnd()> write;
  // Verify: puts the chip where the comparison starts; a failure ends the command.
  std::function<LinkStatus()> prepareVerify;
  // The comparison, from the family's signature check to its ending.
  std::function<LinkStatus()> compare;
};

// PrepareWriteOrVerify; then a Write writes and goes on to "Validate image...",
// a Verify prepares the chip; both end with the comparison, so every Write
// ends with a full verify against the same image. With
// context.checks.verifyTwice a Write whose comparison found nothing runs it
// once more, and only the second one ends the command.
LinkStatus RunWriteOrVerify(EngineContext& context, const FamilyChecks& checks,
                            const WriteVerifySteps& steps);

// Progress 0, the family's mode line, the first fillBytes of buffer set to 0xFF.
void OpenSequence(EngineContext& context, TextId modeLine, std::vector<std::uint8_t>& buffer,
                  std::size_t fillBytes);

// "\r\n", "Operation complete" / "Operation complete."; kOk. The kind is
// kDifferences when an area listed mismatches, else kCompleted. The clean
// end of the first of a Write's two read-backs says nothing and is kCompleted.
LinkStatus CompletionEnding(EngineContext& context);
// "---\r\n", "Operation aborted!" twice (status text and log); kOk.
LinkStatus AbortedEnding(EngineContext& context);
// Leaves programming mode first when the family does so (its failure is
// returned), then "---\r\n" and "Too many errors, operation aborted!\r\n";
// the status text stays as it was.
LinkStatus TooManyErrorsEnding(EngineContext& context, const FrameExits& exits);
// Before each block or step: resets the watchdog; true when a stop was
// requested (the sequence then returns kOk without a text).
bool StopRequestedBeforeBlock(EngineContext& context);
// Write goes on to its verify: "---\r\n", "\r\n", "Validate image...\r\n---";
// what the areas moved so far was written.
void BeginValidation(EngineContext& context);
// The second read-back of a Write that checks twice, after the first one's
// "---\r\n": "\r\n", "Validate image again...\r\n---", a new pass.
void BeginSecondValidation(EngineContext& context);
// A Read whose two readings differed: "---\r\n", "The two readings differ
// at N addresses; nothing is saved."; kDifferences, kOk.
LinkStatus DifferingReadingsEnding(EngineContext& context);
// A command whose signature check found no chip answering, at the point it
// would save: "No chip answered: nothing is saved...", the aborted ending;
// kNoMatch, kOk.
LinkStatus NothingSavedEnding(EngineContext& context);
// After a Read has left programming mode: "---\r\n", SaveDump, completion
// ending; when its two readings differed, "---\r\n" and the line that says
// so instead (kDifferences), and nothing is saved; when no chip answered its
// signature check, "---\r\n" and NothingSavedEnding.
LinkStatus SaveReadAndComplete(EngineContext& context, FamilyMask mask);

// What the run of every family sequence holds: the context, its link, the
// two work buffers (FileImage as image_, ChipImage as words_) and the ways
// it leaves programming mode on an early exit, which the family sets.
class FamilyRun {
 protected:
  explicit FamilyRun(EngineContext& context)
      : context_(context),
        link_(context.link),
        image_(context.fileImage.data()),
        words_(context.chipImage.data()) {}

  EngineContext& context_;
  ProgrammerLink& link_;
  std::uint8_t* image_;
  std::uint8_t* words_;
  FrameExits exits_;
};

// How a family leaves programming mode (SetIdleState, LeaveTopPm).
using LeaveMode = LinkStatus (*)(ProgrammerLink& link);
// After the areas of a Blank: leave (its failure is returned; nullptr stays
// in programming mode), "---\r\n", progress 100, completion ending.
LinkStatus LeaveAndComplete(EngineContext& context, LeaveMode leave);
// After the areas of a verify comparison: "---\r\n", leave (its failure is
// returned), completion ending.
LinkStatus CompareEnding(EngineContext& context, LeaveMode leave);

}  // namespace korvane
