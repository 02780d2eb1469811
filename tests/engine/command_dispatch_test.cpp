// One command run to its end through the dispatch: its header, the Autoset
// scan in front of chip access and what stops a command before the chip is
// touched.
#include <gtest/gtest.h>

#include <string>

#include "engine/command_dispatch.h"
#include "engine_fixture.h"

namespace korvane::test {
namespace {

// A chip type with no sequence behind it: the command ends after its header,
// which keeps these tests off the family sequences.
constexpr auto kNoSequence = static_cast<ChipMode>(9);

// One command with the status text and the exact log it must leave when no family sequence follows
// its header.
struct HeaderRow {
  OperatorCommand command;
  const char* status;
  const char* log;
};

const HeaderRow kHeaderRows[] = {
    {OperatorCommand::kRead, "Read chip", "READ CHIP\r\n\r\n"},
    {OperatorCommand::kBlank, "Check chip blank", "CHECK CHIP BLANK\r\n\r\n"},
    {OperatorCommand::kErase, "Erase chip", "ERASE CHIP\r\n\r\n"},
    {OperatorCommand::kWrite, "Write chip", "WRITE CHIP\r\n\r\n"},
    {OperatorCommand::kVerify, "Verify chip", "VERIFY CHIP\r\n\r\n"},
};

// Joins the engine fixture with a table row, so each row runs as a test of its own on a fresh
// fixture.
class CommandHeaders : public EngineFixture, public ::testing::WithParamInterface<HeaderRow> {};

// The chip type has no sequence, so the run returns kOk, as the link did not fail, while its
// outcome is kAborted. The log must equal the header exactly, which also shows that the old text
// was cleared before the header was written.
TEST_P(CommandHeaders, ClearTheLogThenWriteTheHeader) {
  const HeaderRow& row = GetParam();
  InsertChip("OM8363H/N3/4");
  ASSERT_TRUE(Connect());
  op.presets.chipMode = kNoSequence;
  op.AppendLog("left from the last command");
  // Events from the setup would shift the indexes checked below, where the command's first event
  // must be at 0.
  op.ClearEvents();
  const std::vector<std::uint8_t> before = ChipImage();

  EXPECT_EQ(Run(row.command), LinkStatus::kOk);
  EXPECT_EQ(op.Log(), row.log);
  EXPECT_EQ(op.StatusText(), row.status);
  const std::vector<std::string> events = op.Events();
  // Stops the test here if there are fewer than three events, as the indexing below would run past
  // the end.
  ASSERT_GE(events.size(), 3U);
  EXPECT_EQ(events[0], "EnableCommandControls(false)");
  EXPECT_EQ(events[1], "RefreshIndicators");
  EXPECT_EQ(events[2], "ClearLog");
  EXPECT_EQ(context.outcome.command, row.command);
  EXPECT_EQ(context.outcome.kind, OutcomeKind::kAborted);
  EXPECT_EQ(ChipImage(), before);
}

INSTANTIATE_TEST_SUITE_P(ChipCommands, CommandHeaders, ::testing::ValuesIn(kHeaderRows));

using DispatchTest = EngineFixture;

// Both a missing file and Autoset being on are set up here, yet the command returns kOk, and the
// empty trace shows that not even the signature scan ran.
TEST_F(DispatchTest, FileInfoNeverTouchesTheChipAndNeverFails) {
  InsertChip("OM8363H/N3/4");
  ASSERT_TRUE(Connect());
  op.presets.autoset = true;
  op.presets.fileName = TempPath("missing.hex");
  // Cleared after Connect, so that the trace holds the command's own traffic and nothing from
  // connecting.
  programmer.ClearTrace();

  EXPECT_EQ(Run(OperatorCommand::kFileInfo), LinkStatus::kOk);
  EXPECT_TRUE(op.Log().starts_with("FILE INFO\r\n\r\n")) << op.Log();
  EXPECT_TRUE(programmer.Trace().empty());
  EXPECT_EQ(context.outcome.command, OperatorCommand::kFileInfo);
}

TEST_F(DispatchTest, CommandCodesOutsideTheSevenEndAtOnce) {
  InsertChip("OM8363H/N3/4");
  ASSERT_TRUE(Connect());
  programmer.ClearTrace();
  // Tries a code on either side of the valid range: kNone, and 8, just past kFileInfo, which is 7.
  // The log stays empty because such a code ends before a header is written.
  for (const auto command : {OperatorCommand::kNone, static_cast<OperatorCommand>(8)}) {
    EXPECT_EQ(RunCommand(context, command), LinkStatus::kOk);
    EXPECT_EQ(context.outcome.kind, OutcomeKind::kAborted);
    EXPECT_EQ(op.Log(), "");
  }
  EXPECT_TRUE(programmer.Trace().empty());
}

using AutosetTest = EngineFixture;

// The scan's result replaces the presets before the command goes on, and the outcome carries the
// detected chip type, not the one chosen beforehand.
TEST_F(AutosetTest, OneFamilySetsThePresetsAndGoesOn) {
  InsertChip("SAA5645/M1");
  ASSERT_TRUE(Connect());
  op.presets.autoset = true;
  // These presets do not fit the chip, so the values checked later must come from the scan: the
  // code size goes from 0x8000 (32768) to 131072.
  op.presets.chipMode = ChipMode::kUoc;
  op.presets.codeSize = 0x8000;

  Run(OperatorCommand::kBlank);
  // Just the start of the log is compared, as the blank check itself writes on after the scan.
  EXPECT_TRUE(op.Log().starts_with("CHECK CHIP BLANK\r\n\r\nSignature reading... SAA5645/M1. Ok.\r\n\r\n"))
      << op.Log();
  const FakePresets presets = op.Presets();
  EXPECT_EQ(presets.chipMode, ChipMode::kPainter2);
  EXPECT_EQ(presets.codeSize, 131072U);
  EXPECT_EQ(presets.charSize, 12288U);
  EXPECT_EQ(context.outcome.chipMode, ChipMode::kPainter2);
}

// Two answering families leave no single chip type to set, so the command ends after the prompt
// with kOk and an aborted outcome. Chip image, chip type and code size must all be as they were.
TEST_F(AutosetTest, TwoFamiliesCancelTheCommandAndWriteNothing) {
  InsertChip("OM8363H/N3/4");
  programmer.InsertSecondChip(sim::MakeChipByName(database, "OM8370PS/N3/A"));
  ASSERT_TRUE(Connect());
  op.presets.autoset = true;
  op.presets.fileName = TempPath("never-read.hex");
  // The scripted answer closes the prompt; ScriptDone below then proves that the prompt was really
  // shown.
  op.Script(Prompt::kManyChips, Answer::kOk);
  const std::vector<std::uint8_t> before = ChipImage();
  const FakePresets presetsBefore = op.Presets();

  EXPECT_EQ(Run(OperatorCommand::kWrite), LinkStatus::kOk);
  const std::string log = op.Log();
  EXPECT_TRUE(log.starts_with("WRITE CHIP\r\n\r\nSignature reading... ")) << log;
  EXPECT_TRUE(log.ends_with(
      ". More one chip connected! Can't set parameters automatically, operation is canceled!\r\n"
      "Disable 'Autoset' option and try again!\r\n"))
      << log;
  // The two names are searched for separately, so the test does not depend on the order in which
  // the scan lists them.
  EXPECT_NE(log.find("OM8363H/N3/4"), std::string::npos);
  EXPECT_NE(log.find("OM8370PS/N3/A"), std::string::npos);
  EXPECT_EQ(op.StatusText(), "Operation aborted!");
  EXPECT_TRUE(op.ScriptDone());
  EXPECT_EQ(context.outcome.kind, OutcomeKind::kAborted);
  EXPECT_EQ(ChipImage(), before);
  EXPECT_EQ(op.Presets().chipMode, presetsBefore.chipMode);
  EXPECT_EQ(op.Presets().codeSize, presetsBefore.codeSize);
}

// The first chip's data where the second keeps its signature must not hide
// the second from the scan: a Read then took the first chip's family and
// saved a dump with the second's words in it.
TEST_F(AutosetTest, ASecondChipIsSeenWhateverTheFirstHoldsAndNothingIsRead) {
  // The chips go in the other way round than in the test above, and the reference is used to place
  // data in the first one before the programmer is connected.
  sim::SimChip& leader = InsertChip("OM8370PS/N3/A");
  for (const std::size_t word : {0x9FE, 0x9FF, 0xBFE, 0xBFF})
    leader.Set(sim::SimMemory::kLeader, word, 0x5A5A);
  programmer.InsertSecondChip(sim::MakeChipByName(database, "OM8363H/N3/4"));
  ASSERT_TRUE(Connect());
  op.presets.autoset = true;
  op.presets.fileName = TempPath("never-saved.bin");
  op.Script(Prompt::kManyChips, Answer::kOk);

  EXPECT_EQ(Run(OperatorCommand::kRead), LinkStatus::kOk);
  EXPECT_TRUE(op.Log().ends_with(
      ". More one chip connected! Can't set parameters automatically, operation is canceled!\r\n"
      "Disable 'Autoset' option and try again!\r\n"))
      << op.Log();
  EXPECT_EQ(context.outcome.kind, OutcomeKind::kAborted);
  // The cancelled Read must not leave even an empty file under the chosen name.
  EXPECT_FALSE(std::filesystem::exists(op.presets.fileName));
}

// An empty socket shows the same status text as two chips do, but its outcome is kNoMatch instead
// of kAborted, and that is what tells the two cancellations apart.
TEST_F(AutosetTest, NoFamilyCancelsTheCommand) {
  // Connecting still succeeds, because the programmer answers whether or not a chip is in it.
  programmer.RemoveChip();
  ASSERT_TRUE(Connect());
  op.presets.autoset = true;
  op.Script(Prompt::kNoChip, Answer::kOk);

  EXPECT_EQ(Run(OperatorCommand::kRead), LinkStatus::kOk);
  EXPECT_EQ(
      op.Log(),
      "READ CHIP\r\n\r\nSignature reading... No match found. Can't set parameters automatically, operation "
      "is canceled!\r\nDisable 'Autoset' option and try again!\r\n");
  EXPECT_EQ(op.StatusText(), "Operation aborted!");
  EXPECT_TRUE(op.ScriptDone());
  EXPECT_EQ(context.outcome.kind, OutcomeKind::kNoMatch);
}

// While a prompt is open the worker waits for the user and cannot reset the counter, so the hold
// must be up for that time and down again afterwards.
TEST_F(AutosetTest, PromptHoldsTheWatchdogAndResetsItWhenClosed) {
  programmer.RemoveChip();
  ASSERT_TRUE(Connect());
  op.presets.autoset = true;
  shared.watchdogCounter = 5;
  std::uint32_t holdWhileOpen = 0;
  op.Script({Prompt::kNoChip, Answer::kOk, {}, [&](const StopFlag&) {
               holdWhileOpen = shared.watchdogHold.load();
               // Raises the counter while the prompt is open. A reset made before the prompt
               // opened would leave 4 here, so the final 0 needs one made after this point.
               shared.watchdogCounter = 4;
             }});

  Run(OperatorCommand::kRead);
  EXPECT_EQ(holdWhileOpen, 1U);
  EXPECT_EQ(shared.watchdogHold.load(), 0U);
  EXPECT_EQ(shared.watchdogCounter.load(), 0U);
}

// The link is lost during the scan, so the error is returned to the caller and the log stops in
// the middle of the scan line. The fatal-error text is not part of the command's own log.
TEST_F(AutosetTest, FailedScanIsTheCommandsFailure) {
  InsertChip("OM8363H/N3/4");
  ASSERT_TRUE(Connect());
  op.presets.autoset = true;
  programmer.Faults().unplugAtCommand = 1;

  const LinkStatus status = Run(OperatorCommand::kVerify);
  EXPECT_NE(status, LinkStatus::kOk);
  EXPECT_EQ(context.outcome.kind, OutcomeKind::kFailed);
  EXPECT_EQ(op.Log(), "VERIFY CHIP\r\n\r\nSignature reading... ");
}

// With no sequence behind the chip type, a scan would be the one source of traffic, so an empty
// trace means that no scan took place.
TEST_F(AutosetTest, OffReadsNoSignature) {
  InsertChip("OM8363H/N3/4");
  ASSERT_TRUE(Connect());
  op.presets.chipMode = kNoSequence;
  programmer.ClearTrace();

  Run(OperatorCommand::kRead);
  EXPECT_TRUE(programmer.Trace().empty());
  EXPECT_TRUE(op.EventsStartingWith("ApplyAutoset").empty());
}

// Calls the report directly, with no command run before it: the status supplies the words between
// the fixed start and the request to reconnect.
TEST_F(AutosetTest, FatalErrorNamesTheStatus) {
  ReportFatalError(context, LinkStatus::kCommunication);
  EXPECT_EQ(op.Log(), "\r\nFatal error! USB communication error! Trying reconnect!\r\n");
}

// A stop is not a link failure: the command returns kOk and gives kStopped as its outcome, and
// even the Autoset scan is skipped.
TEST_F(AutosetTest, StopRequestedBeforeTheCommandTouchesNothing) {
  InsertChip("OM8363H/N3/4");
  ASSERT_TRUE(Connect());
  op.presets.autoset = true;
  shared.stopRequest = true;
  programmer.ClearTrace();

  EXPECT_EQ(Run(OperatorCommand::kErase), LinkStatus::kOk);
  EXPECT_EQ(context.outcome.kind, OutcomeKind::kStopped);
  EXPECT_TRUE(programmer.Trace().empty());
  shared.stopRequest = false;
}

// Without Autoset the family sequence runs on past its signature warning as
// it always has; the outcome still says no chip answered.
using NoChipTest = EngineFixture;

TEST_F(NoChipTest, ASignatureWarningWithoutAutosetIsNoMatch) {
  programmer.RemoveChip();
  ASSERT_TRUE(Connect());
  op.presets.chipMode = ChipMode::kUoc;
  op.presets.fileName = TempPath("empty.bin");

  // Both commands run on the same context, so the log and the outcome are checked after each of
  // them.
  for (const OperatorCommand command : {OperatorCommand::kBlank, OperatorCommand::kRead}) {
    EXPECT_EQ(Run(command), LinkStatus::kOk);
    EXPECT_NE(op.Log().find("Invalid chip signature"), std::string::npos) << op.Log();
    EXPECT_TRUE(context.outcome.noChip);
    EXPECT_EQ(context.outcome.kind, OutcomeKind::kNoMatch);
  }
}

// The same empty socket as above, but now the link fails as well. The outcome keeps noChip set
// from the warning, while its kind is kFailed, since a lost link outranks the missing chip.
TEST_F(NoChipTest, ALinkFailureAfterTheWarningKeepsItsKind) {
  programmer.RemoveChip();
  ASSERT_TRUE(Connect());
  op.presets.chipMode = ChipMode::kUoc;
  // The third block comes late enough for the signature warning to be given first, as noChip below
  // confirms.
  programmer.Faults().unplugAtBlock = 3;

  EXPECT_NE(Run(OperatorCommand::kBlank), LinkStatus::kOk);
  EXPECT_TRUE(context.outcome.noChip);
  EXPECT_EQ(context.outcome.kind, OutcomeKind::kFailed);
}

}  // namespace
}  // namespace korvane::test
