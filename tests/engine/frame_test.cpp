// The frame the family sequences share: moving an area block by block, the
// listing of differences with its limit, and the endings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/operation_frame.h"
#include "frame_fixture.h"

namespace korvane::test {
namespace {

// The code area of a UOC Verify, as its family states it.
AreaPlan CodeVerify(std::uint32_t size) {
  // With addressScale 1 the offsets appear in the log as plain byte addresses. The mismatch tests
  // read this area's count from outcome.mismatches[0], which goes with outcomeArea 0.
  return AreaPlan{.statusText = TextId{10332},
                  .logText = TextId{10333},
                  .failureText = TextId{10320},
                  .mismatchText = TextId{10321},
                  .size = size,
                  .blockSize = 512,
                  .addressScale = 1,
                  .outcomeArea = 0};
}

// Drives MoveArea with lambdas in place of chip transfers, so a test sees which blocks are asked
// for and chooses the status each one returns.
class FrameTest : public FrameFixture {
 protected:
  // A transfer that records the offsets asked for and fails at one of them.
  BlockTransfer Recording(std::vector<std::uint32_t>& offsets, std::uint32_t failAt = 0xFFFFFFFF,
                          LinkStatus failure = LinkStatus::kConnectionLost) {
    // offsets is held by reference and must outlive the returned function. The default failAt lies
    // beyond the areas used here, so without it each block succeeds.
    return [&offsets, failAt, failure](std::uint32_t offset, MismatchList&) {
      offsets.push_back(offset);
      return offset == failAt ? failure : LinkStatus::kOk;
    };
  }
};

TEST_F(FrameTest, MovesWholeBlocksWithProgressAndEndsTheAreaWithOk) {
  std::vector<std::uint32_t> offsets;
  // 1100 bytes: the last block still starts below the size and is whole.
  EXPECT_FALSE(MoveArea(context, CodeVerify(1100), FrameExits{}, Recording(offsets)).has_value());
  EXPECT_EQ(offsets, (std::vector<std::uint32_t>{0, 512, 1024}));
  EXPECT_EQ(op.Log(), "Code memory verifying (1100 bytes)... Ok.\r\n");
  EXPECT_EQ(op.StatusText(), "Code memory verifying...");
  // Progress is the block's offset as a whole percentage of the size: 512 * 100 / 1100 gives 46
  // and 1024 * 100 / 1100 gives 93. The final 100 comes from the end of the area, not from a
  // block.
  EXPECT_EQ(op.EventsStartingWith("SetProgress"),
            (std::vector<std::string>{"SetProgress(0/100)", "SetProgress(46/100)", "SetProgress(93/100)",
                                      "SetProgress(100/100)"}));
}

TEST_F(FrameTest, AFailedBlockLogsItsRangeAndLeavesProgrammingModeOnlyWhenTheLinkBroke) {
  struct Case {
    LinkStatus status;
    bool leaves;
  };
  // Static, so the lambda can count without a capture.
  static int leaves = 0;
  const FrameExits exits{.leaveAfterLinkFailure = [](ProgrammerLink&) {
    ++leaves;
    return LinkStatus::kOk;
  }};
  for (const Case c : {Case{LinkStatus::kSynchronization, true}, Case{LinkStatus::kConnectionLost, true},
                       Case{LinkStatus::kCommunication, true}, Case{LinkStatus::kBusFailure, false},
                       Case{LinkStatus::kChipNotFound, false}}) {
    SCOPED_TRACE(static_cast<int>(c.status));
    // The five cases share one fixture, so the log and the counter start afresh to keep an earlier
    // case out of the exact comparisons.
    op.ClearLog();
    leaves = 0;
    std::vector<std::uint32_t> offsets;
    const auto end = MoveArea(context, CodeVerify(0x10000), exits, Recording(offsets, 0x400, c.status));
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(*end, c.status);
    EXPECT_EQ(op.Log(), "Code memory verifying (65536 bytes)... Fail! Error at 0x00400-0x005FF!\r\n");
    // Blocks 0, 0x200 and 0x400 were asked for and none after the failure. The logged range ends
    // at 0x400 + 512 - 1 = 0x5FF.
    EXPECT_EQ(offsets.size(), 3U);
    EXPECT_EQ(leaves, c.leaves ? 1 : 0);
    EXPECT_EQ(context.outcome.kind, OutcomeKind::kFailed);
    EXPECT_EQ(context.outcome.status, c.status);
  }
}

TEST_F(FrameTest, AddressesInTextsFollowTheUnitWidth) {
  // A Top Fighter block of 256 double words at index 0x100 shows bytes 0x0400-0x07FC.
  const AreaPlan fighter{.statusText = TextId{10572},
                         .logText = TextId{10573},
                         .failureText = TextId{10570},
                         .mismatchText = TextId{10571},
                         .size = 20480,
                         .blockSize = 256,
                         .addressScale = 4};
  std::vector<std::uint32_t> offsets;
  // Offsets count double words, and the text multiplies them by addressScale: 0x100 * 4 = 0x400.
  // The end is the address of the last double word, 0x1FF * 4 = 0x7FC, not that of its last byte.
  const auto end = MoveArea(context, fighter, FrameExits{}, Recording(offsets, 0x100));
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(op.Log(), "Memory reading (20480 double words)... Fail! Error at 0x0400-0x07FC!\r\n");
}

TEST_F(FrameTest, AFailingWriteThatCannotLeaveControlStateReturnsThatStatusWithoutALine) {
  // This hook runs after the block has failed and before its line is logged. When the hook fails
  // too, its status replaces kBusFailure as the result and the line is left out.
  const FrameExits exits{.beforeFailureLine = [] { return LinkStatus::kConnectionLost; }};
  std::vector<std::uint32_t> offsets;
  const auto end = MoveArea(context, CodeVerify(1024), exits, Recording(offsets, 0, LinkStatus::kBusFailure));
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(*end, LinkStatus::kConnectionLost);
  EXPECT_EQ(op.Log(), "Code memory verifying (1024 bytes)... ");
}

TEST_F(FrameTest, AStopBeforeABlockEndsTheAreaSilently) {
  std::vector<std::uint32_t> offsets;
  const BlockTransfer stopAfterFirst = [&](std::uint32_t offset, MismatchList&) {
    offsets.push_back(offset);
    // The request is raised inside the first block, which still completes; it takes effect before
    // the second block is asked for.
    shared.stopRequest.store(true);
    return LinkStatus::kOk;
  };
  // A value other than zero is needed here, or the check that MoveArea resets the counter would
  // prove nothing.
  shared.watchdogCounter.store(5);
  const auto end = MoveArea(context, CodeVerify(4096), FrameExits{}, stopAfterFirst);
  // A stop returns a value, which ends the command, but that value is kOk because no link error
  // occurred. The outcome kind is what tells a stop from a success.
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(*end, LinkStatus::kOk);
  EXPECT_EQ(offsets, std::vector<std::uint32_t>{0});
  EXPECT_EQ(op.Log(), "Code memory verifying (4096 bytes)... ");
  EXPECT_EQ(shared.watchdogCounter.load(), 0U);
  EXPECT_EQ(context.outcome.kind, OutcomeKind::kStopped);
}

// Verifies a 1024-byte code area whose second block differs at the given offsets.
class MismatchTest : public FrameTest {
 protected:
  // Chip and image start out equal, and each listed offset is then set to 0x00 in the chip.
  // Offsets index the chip data directly and must be below 1024; those below 512 fall in the first
  // block. The result is empty when the area ran to its end, even if differences were listed.
  std::optional<LinkStatus> VerifyWithDifferences(const std::vector<std::uint32_t>& differing,
                                                  const FrameExits& exits = {}) {
    std::vector<std::uint8_t> chip(1024, 0x5A);
    const std::vector<std::uint8_t> image(1024, 0x5A);
    for (const std::uint32_t at : differing) chip[at] = 0x00;
    return MoveArea(context, CodeVerify(1024), exits, [&](std::uint32_t offset, MismatchList& list) {
      ListByteMismatches(list, offset, chip.data() + offset, image.data() + offset, 512);
      // Differences travel through the list, not through the status, so a block that differs still
      // counts as a successful transfer.
      return LinkStatus::kOk;
    });
  }
};

TEST_F(MismatchTest, FewDifferencesAreListedAndTheCommandGoesOn) {
  // Three differences stay below the limit of five, and 0x3FF is the very last byte compared.
  EXPECT_FALSE(VerifyWithDifferences({0x201, 0x202, 0x3FF}).has_value());
  EXPECT_EQ(op.Log(),
            "Code memory verifying (1024 bytes)... \r\n"
            "   Error at 0x00201: readen 0x00, must be 0x5A!\r\n"
            "   Error at 0x00202: readen 0x00, must be 0x5A!\r\n"
            "   Error at 0x003FF: readen 0x00, must be 0x5A!\r\n"
            "Ok.\r\n");
  EXPECT_EQ(CompletionEnding(context), LinkStatus::kOk);
  EXPECT_TRUE(op.Log().ends_with("Ok.\r\n\r\nOperation complete."));
  // CompletionEnding returns kOk and prints its usual text here as well, but the outcome stays
  // kDifferences instead of becoming kCompleted.
  EXPECT_EQ(context.outcome.kind, OutcomeKind::kDifferences);
  EXPECT_EQ(context.outcome.mismatches[0], 3U);
}

TEST_F(MismatchTest, TheFifthDifferenceEndsTheCommandAndLeavesTheStatusText) {
  static int leaves;
  // Set apart from the declaration because a static initializer runs once, while the test may be
  // repeated in one process.
  leaves = 0;
  const FrameExits exits{.leaveBeforeTooManyErrors = [](ProgrammerLink&) {
    ++leaves;
    return LinkStatus::kOk;
  }};
  // Seven bytes differ but five lines are expected: the fifth difference is still listed, then the
  // command ends and the other two are not shown.
  const auto end = VerifyWithDifferences({0x200, 0x201, 0x202, 0x203, 0x204, 0x205, 0x206}, exits);
  ASSERT_TRUE(end.has_value());
  // Reaching the limit is not a link failure, so the command ends with kOk and the outcome kind
  // carries the reason.
  EXPECT_EQ(*end, LinkStatus::kOk);
  EXPECT_EQ(op.Log(),
            "Code memory verifying (1024 bytes)... \r\n"
            "   Error at 0x00200: readen 0x00, must be 0x5A!\r\n"
            "   Error at 0x00201: readen 0x00, must be 0x5A!\r\n"
            "   Error at 0x00202: readen 0x00, must be 0x5A!\r\n"
            "   Error at 0x00203: readen 0x00, must be 0x5A!\r\n"
            "   Error at 0x00204: readen 0x00, must be 0x5A!\r\n"
            "---\r\nToo many errors, operation aborted!\r\n");
  EXPECT_EQ(op.StatusText(), "Code memory verifying...");
  EXPECT_EQ(leaves, 1);
  EXPECT_EQ(context.outcome.kind, OutcomeKind::kTooManyErrors);
}

TEST_F(MismatchTest, AFailureToLeaveProgrammingModeAtTheLimitIsReturned) {
  const FrameExits exits{
      .leaveBeforeTooManyErrors = [](ProgrammerLink&) { return LinkStatus::kCommunication; }};
  // Five differences reach the limit exactly, all in the first block. The hook runs before the
  // closing message, so its failure becomes the result and the message is not logged.
  const auto end = VerifyWithDifferences({0, 1, 2, 3, 4}, exits);
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(*end, LinkStatus::kCommunication);
  EXPECT_EQ(op.Log().find("Too many errors"), std::string::npos);
  EXPECT_EQ(context.outcome.kind, OutcomeKind::kFailed);
}

TEST_F(MismatchTest, EachAreaCountsItsOwnDifferences) {
  // Four is the most an area can list without ending the command. If the count carried over, the
  // second area would reach five at its first difference. The outcome does add up over both areas:
  // 4 + 4 = 8.
  ASSERT_FALSE(VerifyWithDifferences({0, 1, 2, 3}).has_value());
  ASSERT_FALSE(VerifyWithDifferences({0, 1, 2, 3}).has_value());
  EXPECT_EQ(op.Log().find("Too many errors"), std::string::npos);
  EXPECT_EQ(context.outcome.mismatches[0], 8U);
}

TEST_F(FrameTest, EndingsSayHowTheCommandEnded) {
  std::vector<std::uint8_t> buffer(16, 0);
  // The buffer is longer than the size passed, which shows that the fill with 0xFF stops at the
  // size: bytes 8 to 15 keep their zeros.
  OpenSequence(context, TextId{10281}, buffer, 8);
  EXPECT_EQ(buffer, (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0,
                                               0, 0, 0}));
  EXPECT_EQ(op.Log(), "UOC/UOC+ mode activated.\r\n---\r\n");
  EXPECT_EQ(AbortedEnding(context), LinkStatus::kOk);
  EXPECT_EQ(op.Log(), "UOC/UOC+ mode activated.\r\n---\r\n---\r\nOperation aborted!");
  EXPECT_EQ(op.StatusText(), "Operation aborted!");
  EXPECT_EQ(context.outcome.kind, OutcomeKind::kAborted);
  op.ClearLog();
  // The outcome still says kAborted from the ending above; after a validation and a normal
  // completion it must say kCompleted.
  BeginValidation(context);
  EXPECT_EQ(CompletionEnding(context), LinkStatus::kOk);
  EXPECT_EQ(op.Log(), "---\r\n\r\nValidate image...\r\n---\r\nOperation complete.");
  EXPECT_EQ(op.StatusText(), "Operation complete");
  EXPECT_EQ(context.outcome.kind, OutcomeKind::kCompleted);
}

}  // namespace
}  // namespace korvane::test
