// What standard error adds after a command: a stop that left the chip half
// done, a file kept because no chip answered, a signal that came too late.
#include "cli/run_notes.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "cli/command_end.h"

namespace korvane::cli {
namespace {

// Keeps the options and presets a run was started with. A test changes them directly, and its next
// NotesFor call works with the new values.
class RunNotesTest : public ::testing::Test {
 protected:
  // A stopSignal of 0 stands for a run that no signal stopped.
  std::string NotesFor(const CommandOutcome& outcome, int stopSignal = 0) const {
    return AfterRunNotes(outcome, RunFacts{options, presets, stopSignal});
  }

  CliOptions options;
  RunPresets presets;
};

TEST_F(RunNotesTest, AStoppedCommandSaysWhetherItLeftTheChipHalfDone) {
  struct Case {
    OperatorCommand command;
    bool chipChanged;
    const char* note;  // empty: nothing is said
  };
  // A stopped write is described either way, but an erase that changed nothing and a read give no
  // note at all.
  const Case cases[] = {
      {OperatorCommand::kWrite, true, "the chip is partly written"},
      {OperatorCommand::kWrite, false, "the chip was not changed"},
      {OperatorCommand::kErase, true, "the chip is partly erased; erase it again before it is used"},
      {OperatorCommand::kErase, false, ""},
      {OperatorCommand::kRead, false, ""},
  };
  for (const Case& c : cases) {
    // Adds the command's number to a failure, since the cases share the same assertions.
    SCOPED_TRACE(static_cast<int>(c.command));
    CommandOutcome outcome;
    outcome.command = c.command;
    outcome.kind = OutcomeKind::kStopped;
    outcome.chipChanged = c.chipChanged;
    const std::string notes = NotesFor(outcome, SIGINT);
    if (*c.note == '\0') {
      EXPECT_EQ(notes, "");
    } else {
      EXPECT_NE(notes.find(c.note), std::string::npos) << notes;
    }
  }
}

TEST_F(RunNotesTest, AFileKeptForWantOfAChipIsNamed) {
  CommandOutcome outcome;
  outcome.command = OperatorCommand::kRead;
  outcome.kind = OutcomeKind::kNoMatch;
  outcome.noChip = true;
  presets.file = "d.bin";
  // A missing chip alone is not worth a note; it takes saveWithheld, set next, to produce one.
  EXPECT_EQ(NotesFor(outcome), "");
  outcome.saveWithheld = true;
  EXPECT_EQ(NotesFor(outcome),
            "korvane-cli: d.bin is not saved: no chip answered the signature check; an existing file is left "
            "as it was.\n");
  // For a write the name comes from options.dump. presets.file still holds d.bin here, so finding
  // image.bin shows which of the two was used.
  outcome.command = OperatorCommand::kWrite;
  options.dump = "image.bin";
  EXPECT_NE(NotesFor(outcome).find("image.bin is not saved"), std::string::npos);
}

TEST(LateSignal, IsToldOnlyWhenItCameAfterTheOutcome) {
  CommandEnd end;
  EXPECT_EQ(LateSignalNote(end), "");
  end.lateSignal = SIGTERM;
  EXPECT_EQ(LateSignalNote(end),
            "korvane-cli: SIGTERM came after the command had ended; it stopped nothing.\n");
  // The late signal does not change the exit code: a command that ended with 0 still returns 0.
  EXPECT_EQ(ExitCodeOf(end), 0);
}

}  // namespace
}  // namespace korvane::cli
