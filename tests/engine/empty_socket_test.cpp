// A command whose signature check finds no chip answering saves nothing: the
// operator agreed to replace a file with a chip's contents, and an empty
// socket, or a chip that would not let itself be read, gives none. Every
// family, for the Read's dump and for the image a Write saves instead of
// writing; a chip that answers saves as before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_fixture.h"
#include "sequence_test_support.h"

namespace korvane::test {
namespace {

struct FamilyRow {
  const char* name;
  ChipMode mode;
  // The two-wire families find no chip to put in programming mode: their
  // Read fails before any area, as an unplugged chip does.
  bool readFindsNoChip;
};

const FamilyRow kFamilyRows[] = {
    {"Uoc", ChipMode::kUoc, false},
    {"Painter1", ChipMode::kPainter1, false},
    {"Painter2", ChipMode::kPainter2, false},
    {"Leader", ChipMode::kLeader, false},
    {"Uoc3", ChipMode::kUoc3, true},
    {"TopPainter", ChipMode::kTopPainter, true},
    {"TopFighter", ChipMode::kTopFighter, true},
};

constexpr const char* kWithheld =
    "No chip answered: nothing is saved, an existing file is left as it was.\r\n---\r\nOperation aborted!";

class EmptySocket : public EngineFixture, public ::testing::WithParamInterface<FamilyRow> {
 protected:
  void SetUp() override {
    InsertChipOfFamily(GetParam().mode);
    ASSERT_TRUE(Connect());
    op.presets.chipMode = GetParam().mode;
    op.presets.binFormat = true;
    // A file of the chip's own family, so that a Write's preparation
    // reaches the chip without a family question.
    image = TempPath("image.bin");
    WriteFile(image, ChipImage());
    kept = TempPath("kept.bin");
    WriteFile(kept, old);
  }

  // A Read offers the existing file for replacing; a Write with writing
  // disabled would save there instead of writing, had it a chip.
  LinkStatus RunAgainstKeptFile(OperatorCommand command) {
    if (command == OperatorCommand::kRead) {
      op.presets.fileName = kept;
      op.Script(Prompt::kOverwrite, Answer::kYes);
    } else {
      op.presets.fileName = image;
      op.presets.writeDisabled = true;
    }
    return Run(command);
  }

  std::filesystem::path image;
  std::filesystem::path kept;
  const std::vector<std::uint8_t> old = {'k', 'e', 'e', 'p'};
};

TEST_P(EmptySocket, AReadLeavesAnExistingFileAsItWas) {
  programmer.Faults().emptySocket = true;
  const LinkStatus status = RunAgainstKeptFile(OperatorCommand::kRead);
  EXPECT_EQ(ReadFile(kept), old);
  EXPECT_TRUE(context.outcome.filesWritten.empty());
  if (GetParam().readFindsNoChip) {
    EXPECT_EQ(status, LinkStatus::kChipNotFound);
    return;
  }
  EXPECT_EQ(status, LinkStatus::kOk);
  EXPECT_TRUE(EndsWith(op.Log(), std::string("---\r\n") + kWithheld)) << op.Log();
  EXPECT_EQ(context.outcome.kind, OutcomeKind::kNoMatch);
  EXPECT_TRUE(context.outcome.saveWithheld);
}

TEST_P(EmptySocket, AWriteThatSavesInsteadOfWritingLeavesAnExistingFileAsItWas) {
  programmer.Faults().emptySocket = true;
  EXPECT_EQ(RunAgainstKeptFile(OperatorCommand::kWrite), LinkStatus::kOk);
  const std::string log = op.Log();
  EXPECT_EQ(Count(log, "Invalid chip signature: this chip may be bad! Check for connection!"), 1u) << log;
  EXPECT_TRUE(EndsWith(log, kWithheld)) << log;
  // Nothing is offered to be saved: no question about the dump file, nor
  // about features no chip was read for.
  EXPECT_FALSE(Contains(log, "Save a memory dump?")) << log;
  EXPECT_TRUE(op.EventsStartingWith("Prompt").empty());
  EXPECT_EQ(ReadFile(kept), old);
  EXPECT_EQ(context.outcome.kind, OutcomeKind::kNoMatch);
  EXPECT_TRUE(context.outcome.saveWithheld);
}

TEST_P(EmptySocket, AChipThatAnswersIsReadOverTheFileAsBefore) {
  EXPECT_EQ(RunAgainstKeptFile(OperatorCommand::kRead), LinkStatus::kOk);
  EXPECT_TRUE(EndsWith(op.Log(), "Completed.\r\n\r\nOperation complete.")) << op.Log();
  EXPECT_EQ(ReadFile(kept), ChipImage());
  EXPECT_FALSE(context.outcome.saveWithheld);
}

INSTANTIATE_TEST_SUITE_P(Families, EmptySocket, ::testing::ValuesIn(kFamilyRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Programming mode refused for the signature check but granted for the
// areas: what was read came from a chip that never showed its words, and a
// dump of it is not trusted either.
using RefusedCheck = EngineFixture;

TEST_F(RefusedCheck, AReadWhoseSignatureCheckWasRefusedSavesNothing) {
  InsertChipOfFamily(ChipMode::kUoc3);
  ASSERT_TRUE(Connect());
  op.presets.chipMode = ChipMode::kUoc3;
  op.presets.binFormat = true;
  const std::filesystem::path kept = TempPath("kept.bin");
  const std::vector<std::uint8_t> old = {'k', 'e', 'e', 'p'};
  WriteFile(kept, old);
  op.presets.fileName = kept;
  op.Script(Prompt::kOverwrite, Answer::kYes);
  programmer.Faults().refusePmEntries = 10;

  EXPECT_EQ(Run(OperatorCommand::kRead), LinkStatus::kOk);
  EXPECT_TRUE(Contains(op.Log(), "Code memory reading")) << op.Log();
  EXPECT_TRUE(EndsWith(op.Log(), kWithheld)) << op.Log();
  EXPECT_EQ(ReadFile(kept), old);
  EXPECT_EQ(context.outcome.kind, OutcomeKind::kNoMatch);
}

}  // namespace
}  // namespace korvane::test
