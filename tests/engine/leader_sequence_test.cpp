// UOC-Leader end to end: one memory of 0x8000 words against a simulated
// chip, the chip's own last eight words, and the initialization-sequence
// Autopatch.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/command_dispatch.h"
#include "engine_fixture.h"
#include "image/image.h"
#include "sequence_test_support.h"

namespace korvane::test {
namespace {

using sim::SimMemory;

// In bytes, two for each of the 0x8000 words. Files are addressed by byte and the simulated chip
// by word, which is why the tests keep converting by a factor of two.
constexpr std::size_t kImageSize = 0x10000;
constexpr std::uint32_t kOwnWordsAt = 0xFFF0;  // byte offset of word 0x7FF8

// Starts each test with a connected Leader chip and with autoset and autopatch off. A test then
// arranges chip contents, image file and scripted answers, runs a command, and checks the log, the
// chip and the packets sent.
class LeaderTest : public SequenceTest {
 protected:
  void SetUp() override { UseChip(); }

  // May be called again inside a test to start over. It plugs the programmer back in if an unplug
  // test removed it, inserts a chip, and closes the old link before connecting anew.
  void UseChip() {
    if (!programmer.Plugged()) programmer.Plug();
    InsertChipOfFamily(ChipMode::kLeader);
    CloseProgrammer(link);
    ASSERT_TRUE(Connect());
    op.presets.chipMode = ChipMode::kLeader;
    op.presets.autoset = false;
    op.presets.autopatch = false;
    // The area choice is not consulted; a narrow one shows that.
    op.presets.area = MemoryArea::kP26;
    // Cleared last, so the packets of connecting are not taken for those of the command under
    // test.
    programmer.ClearTrace();
  }

  // Every word below the chip's own eight written; those stay the chip's.
  std::vector<std::uint8_t> Pattern() {
    std::vector<std::uint8_t> image = ChipImage();
    // i * 13 alone repeats every 256 bytes. Adding the page number makes pages differ, so a block
    // moved to the wrong address is noticed: byte 0x000 is 0x00, but byte 0x100 is 0x01.
    for (std::uint32_t i = 0; i < kOwnWordsAt; ++i) image[i] = static_cast<std::uint8_t>(i * 13 + (i >> 8));
    return image;
  }

  // Judges by the packets sent since the trace was cleared, not by the chip's contents, so writing
  // data the chip already holds counts too. Entries may have no packet, hence the test for empty
  // before the first byte is read.
  bool ChipWasWritten() const override {
    const auto& trace = programmer.Trace();
    return std::any_of(trace.begin(), trace.end(),
                       [](const sim::TraceEntry& e) { return !e.packet.empty() && e.packet[0] == 0x84; });
  }

  // The chip's words 0x7FFC..0x7FFF, which no chip-table record describes.
  void GiveChipOwnWords() {
    // Stores 0x1111, 0x2222, 0x3333 and 0x4444, which lie at bytes 0xFFF8 to 0xFFFF of an image.
    // Distinct values reveal swapped words.
    for (std::uint32_t i = 0; i < 4; ++i) Chip().Set(SimMemory::kLeader, 0x7FFC + i, 0x1111 * (i + 1));
  }

  // Another variant: GPF1's bits 8-12 carry the low boot-register bits.
  void MakeChipAnotherVariant() {
    const std::uint32_t gpf1 = Chip().Get(SimMemory::kLeader, 0x7FF9);
    // The mask clears bits 8-12 and 0x05 takes their place, with the other bits kept. A value of
    // 0x23FF would become 0x25FF.
    Chip().Set(SimMemory::kLeader, 0x7FF9, (gpf1 & 0xE0FF) | 0x0500);
  }
};

TEST_F(LeaderTest, ReadSavesTheChipAsBinAndAsHex) {
  std::vector<std::uint8_t> pattern = Pattern();
  // Two known bytes pin down the byte order: the low byte comes first in the file, so the chip's
  // word 0 must read 0x1234.
  pattern[0] = 0x34;
  pattern[1] = 0x12;
  LoadChipImage(pattern);
  ASSERT_EQ(Chip().Get(SimMemory::kLeader, 0), 0x1234u);
  for (const bool bin : {true, false}) {
    SCOPED_TRACE(bin ? "BIN" : "HEX");
    const std::filesystem::path path = TempPath(bin ? "dump.bin" : "dump.hex");
    op.presets.fileName = path;
    op.presets.binFormat = bin;
    ASSERT_EQ(Run(OperatorCommand::kRead), LinkStatus::kOk);
    EXPECT_TRUE(EndsWith(op.Log(),
                         "UOC-Leader mode activated.\r\n---\r\nMemory reading (32768 words)... Ok.\r\n---\r\n"
                         "Write to file... Completed.\r\n\r\nOperation complete."))
        << op.Log();
    std::vector<std::uint8_t> saved = ReadFile(path);
    if (!bin) {
      const std::string text(saved.begin(), saved.end());
      // This text starts an extended linear address record. The 0x10000 bytes fit the 16-bit
      // addresses of plain data records, so none is needed.
      EXPECT_EQ(text.find(":02000004"), std::string::npos) << "a Leader HEX file has no address records";
      std::vector<std::uint8_t> parsed(kImageCapacity);
      // length goes in as the capacity of the buffer and comes back as the number of bytes parsed.
      std::uint32_t length = kImageCapacity;
      ASSERT_EQ(ParseHexImage(text, parsed.data(), length), FileError::kOk);
      ASSERT_EQ(length, kImageSize);
      parsed.resize(kImageSize);
      saved = parsed;
    }
    EXPECT_EQ(saved, pattern);
  }
}

TEST_F(LeaderTest, BlankLeavesOutTheChipsOwnWordsAndStopsAtFiveErrors) {
  // The chip's own words are not blank, so an Ok below proves they are left out: 0x8000 - 8 =
  // 32760 words are checked.
  GiveChipOwnWords();
  ASSERT_EQ(Run(OperatorCommand::kBlank), LinkStatus::kOk);
  EXPECT_TRUE(EndsWith(op.Log(), "Memory checking (32760 words)... Ok.\r\n---\r\n\r\nOperation complete."))
      << op.Log();

  // Word 0x7FF7 is the last one checked.
  Chip().Set(SimMemory::kLeader, 0x7FF7, 0x0102);
  ASSERT_EQ(Run(OperatorCommand::kBlank), LinkStatus::kOk);
  // The address is the word index doubled, 0x7FF7 * 2 = 0xFFEE. A single difference is listed and
  // the area still ends with Ok.
  EXPECT_NE(op.Log().find("words)... \r\n   Error at 0xFFEE: readen 0x0102, must be 0xFFFF!\r\nOk.\r\n"),
            std::string::npos)
      << op.Log();

  LoadChipImage(Pattern());
  ASSERT_EQ(Run(OperatorCommand::kBlank), LinkStatus::kOk);
  ExpectStoppedAtFiveErrors(op);
  EXPECT_NE(op.Log().find("   Error at 0x0002: "), std::string::npos) << "addresses are byte offsets";
  EXPECT_EQ(programmer.ControlState(), 1);
}

TEST_F(LeaderTest, WriteThenVerifyRoundTripsTheFile) {
  // Pattern includes the chip's own last words, so the file can match the whole chip and neither
  // verify has anything to list.
  const std::vector<std::uint8_t> pattern = Pattern();
  UseBinFile(pattern);
  ASSERT_EQ(Run(OperatorCommand::kWrite), LinkStatus::kOk);
  std::string log = op.Log();
  EXPECT_NE(log.find("\r\nMemory writing (32768 words)... Ok.\r\n---\r\n\r\nValidate image...\r\n---\r\n"
                     "Memory verifying (32768 words)... Ok.\r\n---\r\n\r\nOperation complete."),
            std::string::npos)
      << log;
  EXPECT_EQ(ChipImage(), pattern);
  ASSERT_EQ(Run(OperatorCommand::kVerify), LinkStatus::kOk);
  EXPECT_EQ(op.Log().find("Error at"), std::string::npos) << op.Log();
  EXPECT_TRUE(op.ScriptDone());
}

TEST_F(LeaderTest, WriteKeepsTheChipsLastEightWordsAndAPlainVerifyListsThem) {
  GiveChipOwnWords();
  const std::vector<std::uint8_t> chipOwn = ChipImage();
  std::vector<std::uint8_t> file = Pattern();
  // Changes just the last four words. The four before them, where LeaderImage puts the signature,
  // keep the chip's values, so the file still looks like one for this chip.
  for (std::uint32_t i = kOwnWordsAt + 8; i < kImageSize; ++i) file[i] = 0xA5;
  UseBinFile(file);
  ASSERT_EQ(Run(OperatorCommand::kWrite), LinkStatus::kOk);
  // The file and the chip disagree in the last four words, yet the verify inside Write lists
  // nothing. The separate Verify further down does list them.
  EXPECT_EQ(op.Log().find("Error at"), std::string::npos) << op.Log();
  const std::vector<std::uint8_t> written = ChipImage();
  EXPECT_TRUE(std::equal(written.begin(), written.begin() + kOwnWordsAt, file.begin()));
  EXPECT_TRUE(std::equal(written.begin() + kOwnWordsAt, written.end(), chipOwn.begin() + kOwnWordsAt));

  ASSERT_EQ(Run(OperatorCommand::kVerify), LinkStatus::kOk);
  const std::string log = op.Log();
  // The lines run from 0xFFF8, read as 0x1111, to 0xFFFE, read as 0x4444. Four differences are one
  // short of the limit, so the command still completes.
  for (const std::uint32_t i : {0u, 1u, 2u, 3u}) {
    char line[64];
    std::snprintf(line, sizeof line, "   Error at 0x%04X: readen 0x%04X, must be 0xA5A5!\r\n",
                  kOwnWordsAt + 8 + 2 * i, 0x1111 * (i + 1));
    EXPECT_NE(log.find(line), std::string::npos) << line << log;
  }
  EXPECT_EQ(Count(log, "   Error at"), 4u);
  EXPECT_TRUE(EndsWith(log, "Ok.\r\n---\r\n\r\nOperation complete.")) << log;
}

TEST_F(LeaderTest, AutopatchRewritesTheInitializationSequence) {
  constexpr std::array<std::uint8_t, 12> kSequence = {0xE4, 0xF5, 0x10, 0x85, 0xA2, 0x33,
                                                      0x12, 0x00, 0x50, 0x7F, 0x01, 0x12};
  std::vector<std::uint8_t> file = Pattern();
  // The odd offset shows that the sequence is found without regard to word boundaries.
  std::copy(kSequence.begin(), kSequence.end(), file.begin() + 0x0123);
  UseBinFile(file);
  // Must come after Pattern, which has copied the chip's own words into the file. Changed earlier,
  // GPF1 would be the same on both sides and there would be no difference to ask about.
  MakeChipAnotherVariant();
  op.presets.autopatch = true;
  op.Script(Prompt::kSizeMismatch, Answer::kYes);
  ASSERT_EQ(Run(OperatorCommand::kWrite), LinkStatus::kOk);
  const std::string log = op.Log();
  EXPECT_NE(log.find("\r\nChip features and file features are different!\r\nContinue? Yes. \r\n\r\n"
                     "Initialization sequence found at 0x00123 (12 bytes). Dump was patched.\r\n"),
            std::string::npos)
      << log;
  // The chip now differs from the file on disk at the patched bytes, so an empty list means that
  // the validation compares with the patched image.
  EXPECT_EQ(log.find("Error at"), std::string::npos) << log;
  EXPECT_TRUE(op.ScriptDone());
  const std::vector<std::uint8_t> chip = ChipImage();
  // Bytes 3 to 5 of the sequence change from 85 A2 33 to 75 33 03, starting at 0x0123 + 3 =
  // 0x0126. Byte 6, at 0x0129, keeps its value, so the patch does not shift what follows.
  EXPECT_EQ(chip[0x0126], 0x75);
  EXPECT_EQ(chip[0x0127], 0x33);
  EXPECT_EQ(chip[0x0128], 0x03) << "the boot value of the file's chip type";
  EXPECT_EQ(chip[0x0129], 0x12);
}

TEST_F(LeaderTest, AutopatchWithoutASequenceAsksInWriteAndOnlyWarnsInVerify) {
  UseBinFile(Pattern());
  MakeChipAnotherVariant();
  op.presets.autopatch = true;
  // Scripted in the order the prompts are expected: the differing features come first, and the
  // question about patching follows only if that one is accepted.
  op.Script(Prompt::kSizeMismatch, Answer::kYes);
  op.Script(Prompt::kUnpatchable, Answer::kNo);
  // A refusal by the operator is an ordinary ending, so the command returns kOk and the log tells
  // that it was aborted.
  ASSERT_EQ(Run(OperatorCommand::kWrite), LinkStatus::kOk);
  EXPECT_NE(op.Log().find("Dump can't be patched! Continue? No. \r\n\r\n---\r\nOperation aborted!"),
            std::string::npos)
      << op.Log();
  EXPECT_FALSE(ChipWasWritten());

  // No answer is scripted for this run, as Verify prints the warning without a question and goes
  // on.
  ASSERT_EQ(Run(OperatorCommand::kVerify), LinkStatus::kOk);
  EXPECT_NE(op.Log().find("Dump can't be patched! \r\n\r\n"), std::string::npos) << op.Log();
  EXPECT_TRUE(op.ScriptDone());
}

TEST_F(LeaderTest, WriteDeclinedAtAnyPromptLeavesTheChipUntouched) {
  // Each row changes the file, the chip or the presets so that one prompt appears. The row that
  // sets writeDisabled has to stay last, because UseChip does not reset that preset and a later
  // row would inherit it.
  const WriteDecline declines[] = {
      {"file of another family", [](std::vector<std::uint8_t>& file) { file.assign(0x61000, 0xFF); },
       Prompt::kBadSignature, Answer::kNo},
      {"features differ", [this](std::vector<std::uint8_t>&) { MakeChipAnotherVariant(); },
       Prompt::kSizeMismatch, Answer::kTimeout},
      {"dump file cancelled", [this](std::vector<std::uint8_t>&) { op.presets.writeDisabled = true; },
       Prompt::kDumpFile, Answer::kCancel},
  };
  for (const WriteDecline& d : declines) {
    SCOPED_TRACE(d.name);
    UseChip();
    // Made before setUp runs, so a change that setUp makes to the chip is missing from the file
    // and the two differ.
    std::vector<std::uint8_t> file = Pattern();
    d.setUp(file);
    op.Script(d.prompt, d.answer);
    ExpectWriteDeclined(file);
  }
}

TEST_F(LeaderTest, WritingDisabledSavesTheImageWithTheChipsOwnWords) {
  GiveChipOwnWords();
  const std::vector<std::uint8_t> chipOwn = ChipImage();
  std::vector<std::uint8_t> file = Pattern();
  // Zeros here clash with the chip's 0x1111 to 0x4444, so the saved file shows whose words were
  // kept.
  std::fill(file.begin() + kOwnWordsAt + 8, file.end(), 0x00);
  UseBinFile(file);
  op.presets.writeDisabled = true;
  const std::filesystem::path saved = TempPath("saved.bin");
  op.Script(Prompt::kDumpFile, Answer::kWrite, saved);
  ASSERT_EQ(Run(OperatorCommand::kWrite), LinkStatus::kOk);
  EXPECT_TRUE(EndsWith(op.Log(),
                       "Save a memory dump? Yes. \r\nWrite to file... Completed.\r\n---\r\n\r\n"
                       "Operation complete."))
      << op.Log();
  // The dump is the image a Write would have left in the chip: the file's data up to 0xFFF0 and
  // the chip's sixteen bytes after that.
  std::vector<std::uint8_t> expected = file;
  std::copy(chipOwn.begin() + kOwnWordsAt, chipOwn.end(), expected.begin() + kOwnWordsAt);
  EXPECT_EQ(ReadFile(saved), expected);
  EXPECT_FALSE(ChipWasWritten());
  EXPECT_EQ(ChipImage(), chipOwn);
}

TEST_F(LeaderTest, EraseTouchesNothing) {
  // The abort follows the mode banner directly, with no memory line between them.
  ExpectEraseTouchesNothing("UOC-Leader mode activated.\r\n---\r\n---\r\nOperation aborted!");
}

// Unplugging at every chip block of Read, Write and Verify: the log ends with
// that block's failure line (none for the signature reads before the
// blocks), the fatal lines follow, and no file is half-written.
class LeaderUnplugged : public LeaderTest, public ::testing::WithParamInterface<OperatorCommand> {};

TEST_P(LeaderUnplugged, FailsWithTheBlockRangeAndLeavesNoFileHalfWritten) {
  const OperatorCommand command = GetParam();
  // Rebuilds the chip, the link and the files. Each attempt needs this, since an unplug leaves the
  // programmer out and an interrupted Write leaves part of its data in the chip.
  const auto arrange = [&] {
    UseChip();
    return UseTransferFiles(command, Pattern());
  };
  arrange();
  std::vector<std::uint32_t> wordCounts;  // of each block command, in order
  // An undisturbed run comes first, to learn which block commands the operation sends and in what
  // order; the loop below then unplugs at each of them.
  for (const sim::TraceEntry& e : CleanRunPackets(command, [](const sim::TraceEntry& e) {
         return e.packet.size() == 7 && (e.packet[0] == 0x82 || e.packet[0] == 0x84);
       })) {
    // The word count is stored low byte first in bytes 5 and 6, so 0x00, 0x01 means 256.
    wordCounts.push_back(e.packet[5] | (e.packet[6] << 8));
  }
  const auto wholeBlocks = static_cast<std::size_t>(std::count(wordCounts.begin(), wordCounts.end(), 256u));
  // 0x8000 words make 128 blocks of 256. Write passes over them twice, once to write and once to
  // verify, which gives 256.
  ASSERT_EQ(wholeBlocks, command == OperatorCommand::kWrite ? 256u : 128u);

  std::size_t wholeBefore = 0;  // blocks of 256 words before block k
  for (std::size_t k = 0; k < wordCounts.size(); ++k) {
    std::string line;
    // Shorter transfers keep an empty line, as no range is logged for them, but they still count
    // in k, which numbers the block commands of the run.
    if (wordCounts[k] == 256) {
      // A Write's verify reads the 128 blocks again after writing them.
      const std::uint32_t w = 256 * static_cast<std::uint32_t>(wholeBefore++ % 128);
      char text[48];
      // w counts words and the text shows byte addresses. Block 1 has w = 256 and gives
      // 0x0200-0x03FE, where the end is the address of the last word, 255 * 2 = 0x1FE past the
      // start.
      std::snprintf(text, sizeof text, "Fail! Error at 0x%04X-0x%04X!\r\n", 2 * w, 2 * w + 0x1FE);
      line = text;
    }
    ExpectUnpluggedAtBlock(command, k, arrange, line);
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, LeaderUnplugged,
                         ::testing::Values(OperatorCommand::kRead, OperatorCommand::kWrite,
                                           OperatorCommand::kVerify),
                         TransferCommandName);

}  // namespace
}  // namespace korvane::test
