// Saving a Read's dump and a prepared image: the layout of each family in BIN
// and HEX, the overwrite question, and files left alone when a save fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/image_loading.h"
#include "engine/operation_frame.h"
#include "frame_fixture.h"
#include "image/image.h"

namespace korvane::test {
namespace {

// One data record without its bytes. A record at offset 5 under page 4 is kept as address 0x40005.
struct HexData {
  std::uint32_t address;  // with the extended page applied
  std::uint32_t count;
};

// Pages are listed as they occur, repeats included, so a test can check both which ones were
// written and their order. The list stays empty for a file that has no page record.
struct HexShape {
  std::vector<std::uint32_t> pages;  // the extended linear address records, in order
  std::vector<HexData> data;
  bool endRecord = false;
};

// Reads the record structure of a HEX text (the image module checks the digits).
HexShape ShapeOf(const std::string& text) {
  HexShape shape;
  // Data ahead of any page record belongs to page 0, which is how a file of at most 64 KB can do
  // without one.
  std::uint32_t page = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t end = text.find('\n', pos);
    std::string line = text.substr(pos, end - pos);
    if (line.ends_with('\r')) line.pop_back();
    // A last line without a newline gives npos. Adding 1 to that would wrap to 0 and read the text
    // from the start again without end.
    pos = end == std::string::npos ? text.size() : end + 1;
    // Eleven characters make the shortest record: the colon, two digits of count, four of address,
    // two of type and two of checksum. Shorter lines would break the fixed substr positions below.
    if (line.size() < 11 || line[0] != ':') continue;
    const auto count = static_cast<std::uint32_t>(std::stoul(line.substr(1, 2), nullptr, 16));
    const auto address = static_cast<std::uint32_t>(std::stoul(line.substr(3, 4), nullptr, 16));
    const auto type = std::stoul(line.substr(7, 2), nullptr, 16);
    // For example, :020000040001F9 sets page 1, and a data record at offset 0x2344 after it gets
    // the address 0x12344.
    if (type == 4) {
      page = static_cast<std::uint32_t>(std::stoul(line.substr(9, 4), nullptr, 16));
      shape.pages.push_back(page);
    } else if (type == 0) {
      shape.data.push_back({(page << 16) + address, count});
    } else if (type == 1) {
      shape.endRecord = true;
    }
  }
  return shape;
}

// The whole image starts as 0xFF, like an erased chip, so only the bytes a test sets count as
// written.
class DumpSavingTest : public FrameFixture {
 public:
  DumpSavingTest() {
    op.presets.fileName = TempPath("dump");
    std::fill(context.fileImage.begin(), context.fileImage.end(), 0xFF);
  }
  std::string SavedText() {
    const std::vector<std::uint8_t> bytes = ReadFile(op.presets.fileName);
    return {bytes.begin(), bytes.end()};
  }
};

// The code must end at its last byte that is not 0xFF, while the areas from 0x40000 up are saved
// at their set sizes. The reload then shows that nothing was lost by the cut.
TEST_F(DumpSavingTest, AUocGroupHexDumpStopsItsCodeAtTheLastWrittenByteAndReloadsAsAUocGroupImage) {
  op.presets.binFormat = false;
  op.presets.codeSize = 0x20000;
  op.presets.charSize = 9216;
  // The pattern also yields 0xFF inside the code, as at i = 73, where 511 is 0x1FF. Such a byte
  // must not end the code early.
  for (std::uint32_t i = 0; i <= 0x12344; ++i) context.fileImage[i] = static_cast<std::uint8_t>(i * 7);
  // Zero counts as written: only trailing 0xFF bytes may be cut.
  context.fileImage[0x12344] = 0x00;
  context.fileImage[0x40000 + 5] = 0x12;
  // The last byte of an area charSize long, so an area saved one byte short would fail the reload.
  context.fileImage[0x50000 + 9215] = 0xF3;
  context.fileImage[0x60FFF] = 0x26;
  const std::vector<std::uint8_t> before(context.fileImage.begin(), context.fileImage.end());

  EXPECT_EQ(SaveDump(context, kFamilyUoc3), FileError::kOk);
  EXPECT_EQ(op.Log(), "Write to file... Completed.\r\n");
  EXPECT_EQ(op.StatusText(), "File saving...");

  const HexShape shape = ShapeOf(SavedText());
  // Code up to 0x12344 reaches into page 1. Pages 2 and 3 are missing because the rest of the code
  // area is erased and was cut.
  EXPECT_EQ(shape.pages, (std::vector<std::uint32_t>{0, 1, 4, 5, 6}));
  std::uint32_t codeEnd = 0;
  std::uint32_t p26Records = 0;
  for (const HexData& d : shape.data) {
    if (d.address < 0x40000) codeEnd = std::max(codeEnd, d.address + d.count);
    if (d.address >= 0x60000) ++p26Records;
  }
  // The end is exclusive, one past the last written byte at 0x12344.
  EXPECT_EQ(codeEnd, 0x12345U);
  // Just one of these 0x1000 bytes differs from 0xFF, yet the area is not trimmed: 128 records of
  // 32 bytes cover it in full.
  EXPECT_EQ(p26Records, 128U);
  EXPECT_TRUE(shape.endRecord);

  std::vector<std::uint8_t> reloaded(kImageCapacity);
  // Goes in as the room in the buffer and comes back as the length of the image, which the
  // classification below uses.
  std::uint32_t length = kImageCapacity;
  std::uint32_t lowest = 0;
  std::uint32_t highest = 0;
  ASSERT_EQ(ReadHexImage(op.presets.fileName, reloaded.data(), length, &lowest, &highest), FileError::kOk);
  EXPECT_EQ(lowest, 0U);
  EXPECT_EQ(ClassifyImageLength(length), kImageClassUocGroup);
  // The buffer began as zeros, so the erased bytes left out of the file match only if the reader
  // fills the gaps with 0xFF.
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + 0x61000, reloaded.begin()));
}

// Trimming an all-0xFF code area would leave nothing. One byte is kept at address 0, so the file
// still starts there, and the next record is already at 0x40000.
TEST_F(DumpSavingTest, AnErasedCodeAreaStillGivesOneCodeByte) {
  op.presets.binFormat = false;
  op.presets.codeSize = 0x10000;
  op.presets.charSize = 4608;
  ASSERT_EQ(SaveDump(context, kFamilyUoc), FileError::kOk);
  const HexShape shape = ShapeOf(SavedText());
  ASSERT_FALSE(shape.data.empty());
  EXPECT_EQ(shape.data.front().address, 0U);
  EXPECT_EQ(shape.data.front().count, 1U);
  EXPECT_EQ(shape.data[1].address, 0x40000U);
}

// These images are all 0xFF here and are still written whole, unlike the code of the UOC group.
// 0x10000 bytes fit in 16-bit addresses and need no page record; 0x14000 bytes need pages 0 and 1.
TEST_F(DumpSavingTest, LeaderAndFighterHexDumpsCoverTheirWholeImage) {
  struct Case {
    FamilyMask mask;
    std::uint32_t size;
    std::vector<std::uint32_t> pages;
  };
  op.presets.binFormat = false;
  for (const Case& c : {Case{kFamilyLeader, 0x10000, {}}, Case{kFamilyTopFighter, 0x14000, {0, 1}}}) {
    SCOPED_TRACE(c.mask);
    // The mask in the name gives each case its own file, so no overwrite question comes up.
    op.presets.fileName = TempPath("dump" + std::to_string(c.mask) + ".hex");
    ASSERT_EQ(SaveDump(context, c.mask), FileError::kOk);
    const HexShape shape = ShapeOf(SavedText());
    EXPECT_EQ(shape.pages, c.pages);
    std::uint32_t bytes = 0;
    for (const HexData& d : shape.data) bytes += d.count;
    // The total shows missing bytes and the end address below shows a shifted image; neither check
    // would do alone.
    EXPECT_EQ(bytes, c.size);
    EXPECT_EQ(shape.data.back().address + shape.data.back().count, c.size);
  }
}

// A BIN file has no addresses, so nothing is trimmed: all but the first byte is 0xFF and the size
// is still the full one for the family.
TEST_F(DumpSavingTest, BinDumpsHaveTheirFamilysImageSize) {
  op.presets.binFormat = true;
  const std::vector<std::pair<FamilyMask, std::size_t>> cases = {
      {kFamilyUoc, 0x61000},        {kFamilyPainter1, 0x61000},   {kFamilyPainter2, 0x61000},
      {kFamilyUoc3, 0x61000},       {kFamilyTopPainter, 0x61000}, {kFamilyLeader, 0x10000},
      {kFamilyTopFighter, 0x14000},
  };
  context.fileImage[0] = 0x5A;
  for (const auto& [mask, size] : cases) {
    SCOPED_TRACE(mask);
    // Each save after the first replaces the one before.
    if (std::filesystem::exists(op.presets.fileName)) op.Script(Prompt::kOverwrite, Answer::kYes);
    op.ClearLog();
    ASSERT_EQ(SaveDump(context, mask), FileError::kOk);
    const std::vector<std::uint8_t> saved = ReadFile(op.presets.fileName);
    ASSERT_EQ(saved.size(), size);
    EXPECT_EQ(saved[0], 0x5A);
  }
}

// A refusal comes back as kInvalidFormat, not kOk, and leaves both the old bytes and the list of
// written files alone. Only the accepted save adds its path to that list.
TEST_F(DumpSavingTest, TheOperatorDecidesWhetherAnExistingFileIsReplaced) {
  op.presets.binFormat = true;
  const std::vector<std::uint8_t> old = {'o', 'l', 'd'};
  WriteFile(op.presets.fileName, old);

  op.Script(Prompt::kOverwrite, Answer::kNo);
  EXPECT_EQ(SaveDump(context, kFamilyLeader), FileError::kInvalidFormat);
  EXPECT_EQ(op.Log(), "Write to file... File exist, overwrite? No. Aborted.\r\n");
  EXPECT_EQ(ReadFile(op.presets.fileName), old);
  EXPECT_TRUE(context.outcome.filesWritten.empty());

  op.ClearLog();
  op.Script(Prompt::kOverwrite, Answer::kYes);
  EXPECT_EQ(SaveDump(context, kFamilyLeader), FileError::kOk);
  EXPECT_EQ(op.Log(), "Write to file... File exist, overwrite? Yes. Completed.\r\n");
  EXPECT_EQ(ReadFile(op.presets.fileName).size(), 0x10000U);
  EXPECT_EQ(context.outcome.filesWritten, std::vector<std::filesystem::path>{op.presets.fileName});
}

// The log ends the Read as completed either way; the outcome tells a script
// that no dump was kept, and why.
TEST_F(DumpSavingTest, AReadWhoseSaveFailsStillCompletesButItsOutcomeSaysNoDumpWasKept) {
  op.presets.binFormat = false;
  // The folder does not exist, so creating the file fails, and with no file there the overwrite
  // question is not asked.
  op.presets.fileName = TempPath("missing-folder") / "dump.hex";
  EXPECT_EQ(SaveReadAndComplete(context, kFamilyUoc), LinkStatus::kOk);
  EXPECT_EQ(op.Log(), "---\r\nWrite to file... Can't create file!\r\n\r\nOperation complete.");
  EXPECT_EQ(context.outcome.kind, OutcomeKind::kFileFailed);
  EXPECT_EQ(context.outcome.fileError, FileError::kCannotCreate);
}

// SaveDump returns an error for a refusal as well, but the outcome keeps the two apart: kAborted
// for the operator's No, kFileFailed for a file that could not be created.
TEST_F(DumpSavingTest, AReadWhoseOverwriteIsDeclinedCompletesButItsOutcomeIsAborted) {
  op.presets.binFormat = true;
  const std::vector<std::uint8_t> old = {'o', 'l', 'd'};
  WriteFile(op.presets.fileName, old);
  op.Script(Prompt::kOverwrite, Answer::kNo);
  EXPECT_EQ(SaveReadAndComplete(context, kFamilyLeader), LinkStatus::kOk);
  EXPECT_EQ(op.Log(),
            "---\r\nWrite to file... File exist, overwrite? No. Aborted.\r\n\r\nOperation complete.");
  EXPECT_EQ(context.outcome.kind, OutcomeKind::kAborted);
  EXPECT_EQ(ReadFile(op.presets.fileName), old);
}

TEST_F(DumpSavingTest, SavingAnImageAsBinWritesItsFirstBytesToTheDumpFile) {
  context.dumpFileName = TempPath("image.bin");
  // The last byte of the 0x14000 asked for, so a save cut short would show.
  context.fileImage[0x13FFF] = 0x64;
  EXPECT_EQ(SaveImageAsBin(context, 0x14000), FileError::kOk);
  const std::vector<std::uint8_t> saved = ReadFile(context.dumpFileName);
  ASSERT_EQ(saved.size(), 0x14000U);
  EXPECT_EQ(saved.back(), 0x64);

  op.ClearLog();
  // An unanswered question counts as No. The second save asks for a smaller size, so the unchanged
  // 0x14000 shows that the file was not touched.
  op.Script(Prompt::kOverwrite, Answer::kTimeout);
  EXPECT_EQ(SaveImageAsBin(context, 0x10000), FileError::kInvalidFormat);
  EXPECT_EQ(op.Log(), "Write to file... File exist, overwrite? No. Aborted.\r\n");
  EXPECT_EQ(ReadFile(context.dumpFileName).size(), 0x14000U);
}

}  // namespace
}  // namespace korvane::test
