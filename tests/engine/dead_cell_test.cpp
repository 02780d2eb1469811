// A code byte that keeps its value when written (deadcell@ADDR), named by its
// address in the family's image, strikes in every family that keeps code:
// the Write's verify finds the byte, and the chip still holds its old value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_fixture.h"
#include "sequence_test_support.h"

namespace korvane::test {
namespace {

struct DeadCellRow {
  const char* name;
  ChipMode mode;
  std::size_t address;  // in the family's image
};

// UOC-Leader and UOC-Top Fighter keep their code in their one memory of
// words and double words: the byte is one part of a cell.
const DeadCellRow kRows[] = {
    {"Uoc", ChipMode::kUoc, 0x123},
    {"Leader", ChipMode::kLeader, 0x123},
    {"TopFighter", ChipMode::kTopFighter, 0x1236},
};

class DeadCell : public EngineFixture, public ::testing::WithParamInterface<DeadCellRow> {};

TEST_P(DeadCell, AWriteOfAChangedByteThereIsCaughtByItsVerify) {
  const DeadCellRow& row = GetParam();
  InsertChipOfFamily(row.mode);
  ASSERT_TRUE(Connect());
  op.presets.chipMode = row.mode;
  op.presets.binFormat = true;
  std::vector<std::uint8_t> image = ChipImage();
  const std::uint8_t old = image[row.address];
  image[row.address] = static_cast<std::uint8_t>(old ^ 0x5A);
  image[row.address + 1] = static_cast<std::uint8_t>(image[row.address + 1] ^ 0x0F);
  op.presets.fileName = TempPath("image.bin");
  WriteFile(op.presets.fileName, image);
  programmer.Faults().deadCodeCells = {row.address};

  EXPECT_EQ(Run(OperatorCommand::kWrite), LinkStatus::kOk);
  EXPECT_EQ(context.outcome.kind, OutcomeKind::kDifferences) << op.Log();
  EXPECT_EQ(context.outcome.mismatches[0], 1u) << op.Log();
  const std::vector<std::uint8_t> after = ChipImage();
  EXPECT_EQ(after[row.address], old);
  // The rest of the cell was written.
  EXPECT_EQ(after[row.address + 1], image[row.address + 1]);
}

INSTANTIATE_TEST_SUITE_P(Families, DeadCell, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvane::test
