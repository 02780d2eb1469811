// A Read that reads twice and a Write that reads back twice, in every
// family, against a simulated chip with a flaky code byte: one that reads
// right, then wrong, by turns, as a loose contact or a marginal cell does.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/mismatch_list.h"
#include "engine_fixture.h"
#include "sequence_test_support.h"

namespace korvane::test {
namespace {

using sim::SimMemory;

struct TwiceCase {
  const char* name;
  ChipMode mode;
  // The flaky code byte's address in the image; the bytes of its double
  // word read 0x11 0x22 0x33 0x44 with it set to 0x5A, so that it reads
  // 0x5A and 0x5B by turns.
  std::size_t flaky;
  // How its difference is shown: the address and the unit.
  std::uint32_t shownAddress;
  std::uint32_t rightUnit;
  std::uint32_t wrongUnit;
  // The line a Read lists it with, and the line of a Write's verify.
  const char* readLine;
  const char* verifyLine;
};

const TwiceCase kCases[] = {
    {"Uoc", ChipMode::kUoc, 0x1234, 0x1234, 0x5A, 0x5B,
     "   Code at 0x01234: read 0x5B the second time, 0x5A the first!\r\n",
     "   Error at 0x01234: readen 0x5B, must be 0x5A!\r\n"},
    // The high byte of the word at 0x246.
    {"Leader", ChipMode::kLeader, 0x0247, 0x0246, 0x5A33, 0x5B33,
     "   Word at 0x0246: read 0x5B33 the second time, 0x5A33 the first!\r\n",
     "   Error at 0x0246: readen 0x5B33, must be 0x5A33!\r\n"},
    {"Uoc3", ChipMode::kUoc3, 0x1234, 0x1234, 0x5A, 0x5B,
     "   Code at 0x01234: read 0x5B the second time, 0x5A the first!\r\n",
     "   Error at 0x01234: readen 0x5B, must be 0x5A!\r\n"},
    {"TopPainter", ChipMode::kTopPainter, 0x0ABC, 0x0ABC, 0x5A, 0x5B,
     "   Code at 0x00ABC: read 0x5B the second time, 0x5A the first!\r\n",
     "   Error at 0x0ABC: readen 0x5B, must be 0x5A!\r\n"},
    // Byte 2 of the double word at 0x1234.
    {"TopFighter", ChipMode::kTopFighter, 0x1236, 0x1234, 0x445A2211, 0x445B2211,
     "   Double word at 0x01234: read 0x445B2211 the second time, 0x445A2211 the first!\r\n",
     "   Error at 0x1234: readen 0x445B2211, must be 0x445A2211!\r\n"},
};

void PrintTo(const TwiceCase& c, std::ostream* os) { *os << c.name; }
std::string CaseName(const ::testing::TestParamInfo<TwiceCase>& info) { return info.param.name; }

constexpr char kSecondReading[] = "Second reading, to compare with the first:\r\n";
constexpr char kAgain[] = "\r\nValidate image again...\r\n---";
constexpr char kComplete[] = "\r\nOperation complete.";

class TwiceTest : public EngineFixture, public ::testing::WithParamInterface<TwiceCase> {
 protected:
  void SetUp() override {
    InsertChipOfFamily(GetParam().mode);
    CloseProgrammer(link);
    ASSERT_TRUE(Connect());
    op.presets.chipMode = GetParam().mode;
    op.presets.codeSize = static_cast<std::uint32_t>(Chip().MemorySize(SimMemory::kCode));
    op.presets.charSize = static_cast<std::uint32_t>(Chip().MemorySize(SimMemory::kChar));
    op.presets.teletext = Chip().MemorySize(SimMemory::kP26) != 0;
    op.presets.area = MemoryArea::kAll;
    op.presets.autoset = false;
    op.presets.autopatch = false;
    op.presets.binFormat = true;
    op.presets.spm = SpmPresets{.loginRepeats = 0, .loginDelay = 5, .masterRate = 0};
    image = ChipImage();
    const std::size_t first = GetParam().flaky & ~std::size_t{3};
    for (std::size_t b = 0; b < 4; ++b) image[first + b] = static_cast<std::uint8_t>(0x11 * (b + 1));
    image[GetParam().flaky] = 0x5A;
    LoadChipImage(image);
  }

  // Runs command with the checks asked for; the flaky byte's reads count
  // from this run on.
  LinkStatus RunChecked(OperatorCommand command, bool twice, bool flaky) {
    sim::FaultPlan plan;
    if (flaky) plan.flakyCodeCells = {GetParam().flaky};
    programmer.SetFaults(plan);
    context.checks.readTwice = twice;
    context.checks.verifyTwice = twice;
    return Run(command);
  }

  void ExpectListed(const std::string& log, const char* line) {
    EXPECT_EQ(context.outcome.kind, OutcomeKind::kDifferences) << log;
    EXPECT_EQ(context.outcome.mismatches, (std::array<std::uint32_t, kOutcomeAreas>{1, 0, 0})) << log;
    ASSERT_EQ(context.outcome.listed.size(), 1u) << log;
    const ListedMismatch& listed = context.outcome.listed.front();
    EXPECT_EQ(listed.area, 0u);
    EXPECT_EQ(listed.address, GetParam().shownAddress);
    EXPECT_EQ(listed.read, GetParam().wrongUnit);
    EXPECT_EQ(listed.expected, GetParam().rightUnit);
    EXPECT_EQ(Count(log, line), 1u) << log;
  }

  std::vector<std::uint8_t> image;
};

TEST_P(TwiceTest, ReadingTwiceCatchesTheFlakyByteAndSavesNothing) {
  const std::filesystem::path dump = TempPath("dump.bin");
  const std::vector<std::uint8_t> old = {'o', 'l', 'd'};
  WriteFile(dump, old);
  op.presets.fileName = dump;
  // No overwrite question is scripted: the readings are compared before it.
  ASSERT_EQ(RunChecked(OperatorCommand::kRead, true, true), LinkStatus::kOk);
  const std::string log = op.Log();
  ExpectListed(log, GetParam().readLine);
  EXPECT_TRUE(Contains(log, kSecondReading)) << log;
  EXPECT_TRUE(Contains(log, std::string("Comparing the two readings... \r\n") + GetParam().readLine)) << log;
  EXPECT_TRUE(EndsWith(log, std::string(GetParam().readLine) +
                                "---\r\nThe two readings differ at 1 address; nothing is saved."))
      << log;
  EXPECT_FALSE(Contains(log, "Write to file")) << log;
  EXPECT_EQ(op.StatusText(), "The two readings differ: nothing saved");
  EXPECT_TRUE(context.outcome.filesWritten.empty());
  EXPECT_EQ(ReadFile(dump), old);

  // One reading of the same byte passes: the fault is in the reading.
  op.Script(Prompt::kOverwrite, Answer::kYes);
  ASSERT_EQ(RunChecked(OperatorCommand::kRead, false, true), LinkStatus::kOk);
  EXPECT_EQ(context.outcome.kind, OutcomeKind::kCompleted) << op.Log();
  EXPECT_TRUE(op.ScriptDone());
  EXPECT_EQ(ReadFile(dump), ChipImage());
}

// The log lists as many differences as a Verify would; the outcome counts
// them all, and they do not end the Read early.
TEST_P(TwiceTest, EveryDifferenceIsCountedPastTheLinesListed) {
  op.presets.fileName = TempPath("dump.bin");
  sim::FaultPlan plan;
  // One byte in each of eight double words: eight units in every family.
  for (std::size_t k = 0; k < 8; ++k) plan.flakyCodeCells.push_back(0x100 + 4 * k);
  programmer.SetFaults(plan);
  context.checks.readTwice = true;
  ASSERT_EQ(Run(OperatorCommand::kRead), LinkStatus::kOk);
  const std::string log = op.Log();
  EXPECT_EQ(context.outcome.kind, OutcomeKind::kDifferences) << log;
  EXPECT_EQ(context.outcome.mismatches, (std::array<std::uint32_t, kOutcomeAreas>{8, 0, 0})) << log;
  EXPECT_EQ(context.outcome.listed.size(), kMismatchLimit);
  EXPECT_EQ(Count(log, " the second time, "), kMismatchLimit) << log;
  EXPECT_TRUE(EndsWith(log, "---\r\nThe two readings differ at 8 addresses; nothing is saved.")) << log;
  EXPECT_FALSE(std::filesystem::exists(op.presets.fileName));
}

TEST_P(TwiceTest, AgreeingReadingsSaveWhatOneReadingSaves) {
  op.presets.fileName = TempPath("once.bin");
  ASSERT_EQ(RunChecked(OperatorCommand::kRead, false, false), LinkStatus::kOk);
  const std::string once = op.Log();
  EXPECT_FALSE(context.outcome.readTwice);
  op.presets.fileName = TempPath("twice.bin");
  ASSERT_EQ(RunChecked(OperatorCommand::kRead, true, false), LinkStatus::kOk);
  const std::string twice = op.Log();
  EXPECT_EQ(context.outcome.kind, OutcomeKind::kCompleted) << twice;
  EXPECT_EQ(context.outcome.mismatches, (std::array<std::uint32_t, kOutcomeAreas>{}));
  EXPECT_TRUE(context.outcome.readTwice) << "the verdict tells the bytes of one reading";
  EXPECT_EQ(ReadFile(TempPath("twice.bin")), ReadFile(TempPath("once.bin")));
  EXPECT_EQ(ReadFile(TempPath("twice.bin")), ChipImage());

  // The same log, with the areas read once more and compared before the save.
  const std::size_t save = once.find("---\r\nWrite to file");
  ASSERT_NE(save, std::string::npos) << once;
  const std::size_t firstArea = once.rfind("---\r\n", once.find(" reading (")) + 5;
  const std::string areas = once.substr(firstArea, save - firstArea);
  EXPECT_EQ(twice, once.substr(0, save) + kSecondReading + areas + "Comparing the two readings... Ok.\r\n" +
                       once.substr(save));
}

TEST_P(TwiceTest, WritingWithTwoReadBacksCatchesTheFlakyByte) {
  op.presets.fileName = TempPath("image.bin");
  WriteFile(op.presets.fileName, image);
  // One read-back passes.
  ASSERT_EQ(RunChecked(OperatorCommand::kWrite, false, true), LinkStatus::kOk);
  EXPECT_EQ(context.outcome.kind, OutcomeKind::kCompleted) << op.Log();
  ASSERT_EQ(RunChecked(OperatorCommand::kWrite, true, true), LinkStatus::kOk);
  const std::string log = op.Log();
  ExpectListed(log, GetParam().verifyLine);
  const std::size_t again = log.find(kAgain);
  ASSERT_NE(again, std::string::npos) << log;
  EXPECT_GT(log.find(GetParam().verifyLine), again) << "the second read-back lists it";
  EXPECT_TRUE(EndsWith(log, kComplete)) << log;
}

TEST_P(TwiceTest, WritingWithTwoReadBacksThatAgreePasses) {
  op.presets.fileName = TempPath("image.bin");
  WriteFile(op.presets.fileName, image);
  ASSERT_EQ(RunChecked(OperatorCommand::kWrite, false, false), LinkStatus::kOk);
  const std::string once = op.Log();
  const std::uint64_t onceMoved = context.outcome.bytesMoved;
  ASSERT_EQ(RunChecked(OperatorCommand::kWrite, true, false), LinkStatus::kOk);
  const std::string twice = op.Log();
  EXPECT_EQ(context.outcome.kind, OutcomeKind::kCompleted) << twice;
  // The same log, with the verify run once more before the end.
  const std::string validate = "Validate image...\r\n---";
  const std::size_t verify = once.find(validate) + validate.size();
  ASSERT_TRUE(EndsWith(once, kComplete)) << once;
  const std::string readBack = once.substr(verify, once.size() - std::string(kComplete).size() - verify);
  EXPECT_EQ(twice, once.substr(0, verify) + readBack + kAgain + readBack + kComplete);
  const std::uint64_t verified = onceMoved - context.outcome.bytesWritten;
  EXPECT_EQ(context.outcome.bytesMoved, onceMoved + verified) << "both read-backs are counted";
}

// A first read-back that already differs ends the Write: there is no
// second one to pass it.
TEST_P(TwiceTest, AWriteWhoseFirstReadBackDiffersEndsThere) {
  op.presets.fileName = TempPath("image.bin");
  WriteFile(op.presets.fileName, image);
  // The byte changes in the chip once the writing is over.
  op.SetEventHook([this](const std::string& event) {
    if (event.find("Validate image...") == std::string::npos) return;
    std::vector<std::uint8_t> changed = Chip().SaveImage();
    changed[GetParam().flaky] ^= 0x01;
    Chip().LoadImage(changed);
  });
  ASSERT_EQ(RunChecked(OperatorCommand::kWrite, true, false), LinkStatus::kOk);
  op.SetEventHook(nullptr);
  const std::string log = op.Log();
  ExpectListed(log, GetParam().verifyLine);
  EXPECT_FALSE(Contains(log, kAgain)) << log;
  EXPECT_EQ(Count(log, "Operation complete."), 1u) << log;
  EXPECT_FALSE(context.anotherReadBack) << "the next command completes as it always did";
}

INSTANTIATE_TEST_SUITE_P(Families, TwiceTest, ::testing::ValuesIn(kCases), CaseName);

}  // namespace
}  // namespace korvane::test
