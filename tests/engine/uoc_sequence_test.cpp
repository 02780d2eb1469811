// UOC / UOC+, Painter-I and Painter-II end to end: the command runs through
// the dispatch against a simulated chip, and each test looks at what the
// operator sees, the file written and the chip's memory afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "chipdb/chipdb.h"
#include "engine/command_dispatch.h"
#include "engine_fixture.h"
#include "image/image.h"
#include "sequence_test_support.h"

namespace korvane::test {
namespace {

using sim::SimMemory;

// Drives the real command dispatch against a simulated chip and compares the operator log, the
// saved file and the chip cells with values computed here. A test goes through UseChip, which
// connects a chip of one family and sets matching presets, then builds a file or chip content from
// Pattern, scripts the prompt answers it expects and calls Run. The fixtures share codeSize,
// charSize and hasP26, so UseChip has to come before Pattern. The last part replays transfer
// commands with the programmer unplugged at chosen blocks. The image size is 0x40000 code bytes,
// two char planes of 0x10000 and 0x1000 P26 bytes.
constexpr std::size_t kImageSize = 0x61000;

struct FamilyCase {
  const char* name;
  ChipMode mode;
  // Includes the "---" rule after the mode text, so a test appends the area lines directly.
  const char* modeLine;
};

const FamilyCase kFamilyCases[] = {
    {"Uoc", ChipMode::kUoc, "UOC/UOC+ mode activated.\r\n---\r\n"},
    {"Painter1", ChipMode::kPainter1, "Painter-I mode activated.\r\n---\r\n"},
    {"Painter2", ChipMode::kPainter2, "Painter-II mode activated.\r\n---\r\n"},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FamilyCase; without it a failing case is printed as raw bytes.
void PrintTo(const FamilyCase& c, std::ostream* os) { *os << c.name; }

// Common base that holds the geometry of the inserted chip and knows how chip packets look, so
// derived fixtures differ mainly in which family they insert.
class UocGroupTest : public SequenceTest {
 protected:
  // Can be called again within a test to start over with another chip. The presets are taken from
  // the chip's own memory sizes, so a test provokes a mismatch by changing a preset or the chip
  // after this call.
  void UseChip(ChipMode mode) {
    InsertChipOfFamily(mode);
    CloseProgrammer(link);
    // A failed assertion returns from this helper only. GoogleTest skips the test body when that
    // happens in SetUp, but a test that calls UseChip itself runs on.
    ASSERT_TRUE(Connect());
    codeSize = static_cast<std::uint32_t>(Chip().MemorySize(SimMemory::kCode));
    charSize = static_cast<std::uint32_t>(Chip().MemorySize(SimMemory::kChar));
    hasP26 = Chip().MemorySize(SimMemory::kP26) != 0;
    op.presets.chipMode = mode;
    op.presets.codeSize = codeSize;
    op.presets.charSize = charSize;
    op.presets.teletext = hasP26;
    op.presets.autoset = false;
    op.presets.autopatch = false;
    op.presets.area = MemoryArea::kAll;
    // Connecting produces packets too; clearing here leaves the trace to what the test does next.
    programmer.ClearTrace();
  }

  // The chip's image with every cell written, its signature chars kept.
  std::vector<std::uint8_t> Pattern() {
    // Starting from the chip's image gives the file the chip's current signature. A test that
    // wants the two to differ therefore changes the chip after building the file.
    std::vector<std::uint8_t> image = ChipImage();
    // i * 7 alone repeats every 256 bytes, which would make all 512-byte blocks equal and hide a
    // swapped block. The i >> 9 term shifts each block by one: byte 0 is 0x00, byte 0x200 is 0x01.
    for (std::uint32_t i = 0; i < codeSize; ++i) image[i] = static_cast<std::uint8_t>(i * 7 + (i >> 9));
    for (std::uint32_t k = 0; k < charSize; ++k) {
      if (IsIdentification(k)) continue;
      image[kLow + k] = static_cast<std::uint8_t>(k * 3 + 1);
      // A char word counts 12 bits, so the upper four are set to ones as in an erased cell. For k
      // = 0x10 the planes get 0x31 and 0xF1, which is the word 0xF131.
      image[kHigh + k] = static_cast<std::uint8_t>(0xF0 | ((k >> 4) & 0x0F));
    }
    if (hasP26) {
      for (std::uint32_t i = 0; i < 4096; ++i) image[kP26 + i] = static_cast<std::uint8_t>(i * 5 + 2);
    }
    return image;
  }

  // Judges by the first packet byte, 0x83 or 0x84, so it reports a write command that was sent
  // even if the cells ended up unchanged.
  bool ChipWasWritten() const override {
    const auto& trace = programmer.Trace();
    return std::any_of(trace.begin(), trace.end(), [](const sim::TraceEntry& e) {
      return !e.packet.empty() && (e.packet[0] == 0x83 || e.packet[0] == 0x84);
    });
  }

  // Byte 3 of a block packet is bits 16 to 23 of the little-endian address. P26 starts at 0xC00000
  // and is 4096 bytes long, so that byte is 0xC0 for the whole area.
  bool P26WasAddressed() const {
    const auto& trace = programmer.Trace();
    return std::any_of(trace.begin(), trace.end(), [](const sim::TraceEntry& e) {
      return e.packet.size() >= 5 && e.packet[0] >= 0x81 && e.packet[0] <= 0x84 && e.packet[3] == 0xC0;
    });
  }

  // Another variant of the chip: the low nibble of GPF1 picks another boot value.
  void MakeChipAnotherVariant() {
    // Only the low nibble is cleared; the other bits of the word are written back as they were, so
    // the family part of the signature is not disturbed here.
    const std::uint32_t gpf1 = Chip().Get(SimMemory::kChar, 0x9FF);
    Chip().Set(SimMemory::kChar, 0x9FF, gpf1 & 0xFFF0);
  }

  // Set by UseChip and zero before it. codeSize counts bytes, while charSize counts words, each of
  // which takes one byte in the low plane and one in the high plane.
  std::uint32_t codeSize = 0;
  std::uint32_t charSize = 0;
  bool hasP26 = false;
};

// Runs each of its tests once per family; SetUp has the chip connected and erased before the body
// starts.
class UocFamilies : public UocGroupTest, public ::testing::WithParamInterface<FamilyCase> {
 protected:
  void SetUp() override { UseChip(GetParam().mode); }
};

std::string CaseName(const ::testing::TestParamInfo<FamilyCase>& info) { return info.param.name; }

// Reads the same chip twice, once per file format, and expects the same bytes from both.
TEST_P(UocFamilies, ReadSavesTheChipAsBinAndAsHex) {
  const std::vector<std::uint8_t> pattern = Pattern();
  LoadChipImage(pattern);
  for (const bool bin : {true, false}) {
    SCOPED_TRACE(bin ? "BIN" : "HEX");
    const std::filesystem::path path = TempPath(bin ? "dump.bin" : "dump.hex");
    op.presets.fileName = path;
    op.presets.binFormat = bin;
    ASSERT_EQ(Run(OperatorCommand::kRead), LinkStatus::kOk);
    // The expected text is compared with the end of the log, so lines printed before the mode line
    // do not matter.
    std::string expected = GetParam().modeLine;
    expected += "Code memory reading (" + std::to_string(codeSize) + " bytes)... Ok.\r\n";
    expected += "Char memory reading (" + std::to_string(charSize) + " words)... Ok.\r\n";
    if (hasP26) expected += "P26 memory reading (4096 bytes)... Ok.\r\n";
    expected += "---\r\nWrite to file... Completed.\r\n\r\nOperation complete.";
    EXPECT_TRUE(EndsWith(op.Log(), expected)) << op.Log();

    std::vector<std::uint8_t> saved = ReadFile(path);
    if (!bin) {
      std::vector<std::uint8_t> parsed(kImageCapacity);
      // Goes in as the capacity of the buffer and is checked afterwards as the length of the
      // parsed image.
      std::uint32_t length = kImageCapacity;
      const std::string text(saved.begin(), saved.end());
      ASSERT_EQ(ParseHexImage(text, parsed.data(), length), FileError::kOk);
      EXPECT_EQ(length, kImageSize);
      parsed.resize(kImageSize);
      saved = parsed;
    }
    EXPECT_EQ(saved, pattern);
  }
}

// Blank reports kOk in both halves: finding written cells is a result shown in the log, not a link
// failure, so the status alone cannot tell the two apart.
TEST_P(UocFamilies, BlankPassesAnErasedChipAndStopsAtFiveErrorsOnAWrittenOne) {
  ASSERT_EQ(Run(OperatorCommand::kBlank), LinkStatus::kOk);
  std::string passed = "Code memory checking (" + std::to_string(codeSize) + " bytes)... Ok.\r\n" +
                       "Char memory checking (" + std::to_string(charSize) + " words)... Ok.\r\n";
  if (hasP26) passed += "P26 memory checking (4096 bytes)... Ok.\r\n";
  passed += "---\r\n\r\nOperation complete.";
  EXPECT_NE(op.Log().find(GetParam().modeLine + passed), std::string::npos) << op.Log();

  LoadChipImage(Pattern());
  ASSERT_EQ(Run(OperatorCommand::kBlank), LinkStatus::kOk);
  ExpectStoppedAtFiveErrors(op);
  // The pattern's first code byte is 0x00, so the very first cell already differs from the erased
  // 0xFF.
  EXPECT_NE(op.Log().find("bytes)... \r\n   Error at 0x00000: readen 0x00, must be 0xFF!\r\n"),
            std::string::npos)
      << op.Log();
  EXPECT_EQ(programmer.ControlState(), 1) << "the chip is left idle";
}

TEST_P(UocFamilies, WriteThenVerifyRoundTripsTheFile) {
  const std::vector<std::uint8_t> pattern = Pattern();
  UseBinFile(pattern);
  ASSERT_EQ(Run(OperatorCommand::kWrite), LinkStatus::kOk);
  std::string log = op.Log();
  EXPECT_NE(log.find("Validate image...\r\n---"), std::string::npos) << log;
  EXPECT_EQ(log.find("Error at"), std::string::npos) << log;
  EXPECT_TRUE(EndsWith(log, "\r\nOperation complete.")) << log;
  // Compares the whole image, so signature chars and cells outside the written areas have to match
  // as well.
  EXPECT_EQ(ChipImage(), pattern);

  ASSERT_EQ(Run(OperatorCommand::kVerify), LinkStatus::kOk);
  log = op.Log();
  EXPECT_EQ(log.find("Error at"), std::string::npos) << log;
  EXPECT_NE(log.find("Code memory verifying (" + std::to_string(codeSize) + " bytes)... Ok.\r\n"),
            std::string::npos);
  EXPECT_TRUE(op.ScriptDone());
}

// Each row changes the file, the presets or the chip so that a certain prompt appears, then
// refuses it. A timeout and a cancel count as refusals just like a No.
TEST_P(UocFamilies, WriteDeclinedAtAnyPromptLeavesTheChipUntouched) {
  struct Decline {
    const char* name;
    bool uocOnly;
    std::function<void(std::vector<std::uint8_t>& file)> setUp;
    std::vector<std::pair<Prompt, Answer>> answers;
  };
  // UseChip resets the sizes, teletext and autopatch between rows but does not itself reset
  // writeDisabled, so the row that sets it stands last.
  const Decline declines[] = {
      {"file of another family",
       false,
       [](std::vector<std::uint8_t>& file) { file.assign(0x10000, 0xFF); },
       {{Prompt::kBadSignature, Answer::kNo}}},
      {"code preset smaller",
       false,
       [this](std::vector<std::uint8_t>&) { op.presets.codeSize /= 2; },
       {{Prompt::kSizeMismatch, Answer::kNo}}},
      {"teletext differs",
       false,
       [this](std::vector<std::uint8_t>&) { op.presets.teletext = !op.presets.teletext; },
       {{Prompt::kSizeMismatch, Answer::kTimeout}}},
      {"features differ",
       true,
       [this](std::vector<std::uint8_t>&) { MakeChipAnotherVariant(); },
       {{Prompt::kSizeMismatch, Answer::kNo}}},
      {"no boot table to patch",
       true,
       [this](std::vector<std::uint8_t>&) {
         MakeChipAnotherVariant();
         // Two prompts follow in this order: the differing features have to be accepted first, or
         // the question about the unpatchable dump is not reached.
         op.presets.autopatch = true;
       },
       {{Prompt::kSizeMismatch, Answer::kYes}, {Prompt::kUnpatchable, Answer::kNo}}},
      {"dump file cancelled",
       false,
       [this](std::vector<std::uint8_t>&) { op.presets.writeDisabled = true; },
       {{Prompt::kDumpFile, Answer::kCancel}}},
  };
  for (const Decline& d : declines) {
    if (d.uocOnly && GetParam().mode != ChipMode::kUoc) continue;
    SCOPED_TRACE(d.name);
    UseChip(GetParam().mode);
    std::vector<std::uint8_t> file = Pattern();
    // Runs after Pattern has copied the chip's signature into the file, so a row that alters the
    // chip makes the two differ.
    d.setUp(file);
    for (const auto& [prompt, answer] : d.answers) op.Script(prompt, answer);
    ExpectWriteDeclined(file);
    EXPECT_EQ(op.StatusText(), "Operation aborted!");
  }
}

// With writing disabled the command ends in a dump file instead of the chip, which is checked
// three ways: the saved bytes, the packets sent and the cells.
TEST_P(UocFamilies, WritingDisabledSavesThePreparedImageAndNeverTouchesTheChip) {
  const std::vector<std::uint8_t> pattern = Pattern();
  UseBinFile(pattern);
  op.presets.writeDisabled = true;
  const std::filesystem::path saved = TempPath("saved.bin");
  op.Script(Prompt::kDumpFile, Answer::kWrite, saved);
  const std::vector<std::uint8_t> before = ChipImage();
  ASSERT_EQ(Run(OperatorCommand::kWrite), LinkStatus::kOk);
  const std::string log = op.Log();
  EXPECT_NE(
      log.find("Save a memory dump? Yes. \r\nWrite to file... Completed.\r\n---\r\n\r\nOperation complete."),
      std::string::npos)
      << log;
  EXPECT_EQ(ReadFile(saved), pattern);
  EXPECT_FALSE(ChipWasWritten());
  EXPECT_EQ(ChipImage(), before);
}

TEST_P(UocFamilies, EraseTouchesNothing) {
  LoadChipImage(Pattern());
  // Leaves only the packets of the erase command itself for the check that follows.
  programmer.ClearTrace();
  ExpectEraseTouchesNothing(std::string(GetParam().modeLine) + "---\r\nOperation aborted!");
}

INSTANTIATE_TEST_SUITE_P(Families, UocFamilies, ::testing::ValuesIn(kFamilyCases), CaseName);

// Fixture for behaviour tied to one chip, such as patching the boot table, so its tests are not
// repeated per family.
class UocChip : public UocGroupTest {
 protected:
  void SetUp() override { UseChip(ChipMode::kUoc); }

  // A file for this chip carrying the boot table at offset.
  std::vector<std::uint8_t> FileWithBootTable(std::uint32_t offset) {
    std::vector<std::uint8_t> file = Pattern();
    // The copy does not check bounds, so offset has to leave room for the whole table inside the
    // image.
    std::copy(kBootTable.begin(), kBootTable.end(), file.begin() + offset);
    return file;
  }
};

// File and chip differ in variant here, which is what makes the patch necessary. The file is built
// first and so keeps the old signature.
TEST_F(UocChip, AutopatchWritesTheImageBootValueIntoTheBootTableAndKeepsTheChipSignature) {
  const std::vector<std::uint8_t> file = FileWithBootTable(0x1000);
  UseBinFile(file);
  MakeChipAnotherVariant();
  // Taken after the variant change, so the later comparison proves that the chip's own words
  // survived and were not replaced by the file's.
  const std::uint32_t chipGpf0 = Chip().Get(SimMemory::kChar, 0x9FE);
  const std::uint32_t chipGpf1 = Chip().Get(SimMemory::kChar, 0x9FF);
  op.presets.autopatch = true;
  op.Script(Prompt::kSizeMismatch, Answer::kYes);
  ASSERT_EQ(Run(OperatorCommand::kWrite), LinkStatus::kOk);
  const std::string log = op.Log();
  EXPECT_NE(log.find("\r\nChip features and file features are different!\r\nContinue? Yes. \r\n\r\n"
                     "Boot table found at 0x01000 (31 bytes). Dump was patched.\r\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("Error at"), std::string::npos) << log;
  EXPECT_TRUE(op.ScriptDone());
  // The boot value of the file's chip type, OM8363H/N3/4.
  for (std::uint32_t i = 0; i < kBootTable.size(); ++i)
    EXPECT_EQ(Chip().Get(SimMemory::kCode, 0x1000 + i), 0x17u);
  // The patch has to stop at the end of the table. With 31 table bytes the next address is 0x101F,
  // where the pattern holds 0xE1 and not the boot value 0x17.
  EXPECT_EQ(Chip().Get(SimMemory::kCode, 0x1000 + kBootTable.size()), file[0x1000 + kBootTable.size()]);
  EXPECT_EQ(Chip().Get(SimMemory::kChar, 0x9FE), chipGpf0);
  EXPECT_EQ(Chip().Get(SimMemory::kChar, 0x9FF), chipGpf1);
}

// Both commands meet the same mismatch because a write keeps the chip's signature, so the features
// still differ when Verify runs.
TEST_F(UocChip, AutopatchThatFindsNoTableAsksInWriteAndOnlyWarnsInVerify) {
  UseBinFile(Pattern());
  MakeChipAnotherVariant();
  op.presets.autopatch = true;
  op.Script(Prompt::kSizeMismatch, Answer::kYes);
  op.Script(Prompt::kUnpatchable, Answer::kYes);
  ASSERT_EQ(Run(OperatorCommand::kWrite), LinkStatus::kOk);
  EXPECT_NE(op.Log().find("Dump can't be patched! Continue? Yes. \r\n\r\n"), std::string::npos) << op.Log();
  EXPECT_EQ(op.Log().find("Error at"), std::string::npos);

  ASSERT_EQ(Run(OperatorCommand::kVerify), LinkStatus::kOk);
  // The line ends right after the warning, without "Continue?", which shows that Verify did not
  // ask. The text Write printed would not match this string.
  EXPECT_NE(op.Log().find("Dump can't be patched! \r\n\r\n"), std::string::npos) << op.Log();
  EXPECT_EQ(op.Log().find("Error at"), std::string::npos) << op.Log();
  EXPECT_TRUE(op.ScriptDone());
}

// UseChip has switched autopatch off, so accepting the feature difference is the only answer
// needed.
TEST_F(UocChip, WithAutopatchOffTheTableIsWrittenAsTheFileHasIt) {
  const std::vector<std::uint8_t> file = FileWithBootTable(0x200);
  UseBinFile(file);
  MakeChipAnotherVariant();
  op.Script(Prompt::kSizeMismatch, Answer::kYes);
  ASSERT_EQ(Run(OperatorCommand::kWrite), LinkStatus::kOk);
  EXPECT_EQ(op.Log().find("Dump was patched"), std::string::npos);
  EXPECT_EQ(op.Log().find("Error at"), std::string::npos) << op.Log();
  for (std::uint32_t i = 0; i < kBootTable.size(); ++i)
    EXPECT_EQ(Chip().Get(SimMemory::kCode, 0x200 + i), kBootTable[i]);
}

TEST_F(UocChip, PainterFilesAreNeverPatched) {
  // Replaces the UOC chip that SetUp inserted; the presets are set anew for Painter-I.
  UseChip(ChipMode::kPainter1);
  std::vector<std::uint8_t> file = Pattern();
  std::copy(kBootTable.begin(), kBootTable.end(), file.begin() + 0x100);
  UseBinFile(file);
  MakeChipAnotherVariant();
  op.presets.autopatch = true;
  // No answer is scripted: although the variant differs, autopatch is on and a table is present,
  // neither the feature question nor the patch may appear.
  ASSERT_EQ(Run(OperatorCommand::kWrite), LinkStatus::kOk);
  EXPECT_EQ(op.Log().find("Chip features and file features are different!"), std::string::npos);
  EXPECT_EQ(op.Log().find("Dump was patched"), std::string::npos);
  EXPECT_TRUE(op.ScriptDone());
  EXPECT_EQ(Chip().Get(SimMemory::kCode, 0x100), kBootTable[0]);
}

TEST_F(UocChip, CharWordsCountTwelveBitsAndBlankSkipsTheFourSignatureChars) {
  // Blank: every char around the signature chars is programmed to 0x000.
  for (const std::uint32_t k : {0x9FDu, 0x9FEu, 0x9FFu, 0xA00u, 0xBFEu, 0xBFFu, 0xC00u}) {
    // The low 12 bits are zero and the upper four are ones, so the log has to show 0x000 and not
    // 0xF000.
    Chip().Set(SimMemory::kChar, k, 0xF000);
  }
  ASSERT_EQ(Run(OperatorCommand::kBlank), LinkStatus::kOk);
  std::string log = op.Log();
  EXPECT_NE(log.find("words)... \r\n   Error at 0x09FD: readen 0x000, must be 0xFFF!\r\n"
                     "   Error at 0x0A00: readen 0x000, must be 0xFFF!\r\n"
                     "   Error at 0x0C00: readen 0x000, must be 0xFFF!\r\nOk.\r\n"),
            std::string::npos)
      << log;
  // Seven chars were programmed and the four signature chars are skipped. Three errors stay below
  // the limit of five, so the check runs through to its Ok.
  EXPECT_EQ(Count(log, "   Error at"), 3u);
  EXPECT_TRUE(EndsWith(log, "Ok.\r\n---\r\n\r\nOperation complete.")) << log;

  // Verify: the file's upper four bits of a char word do not count; its 12 bits do.
  UseChip(ChipMode::kUoc);
  std::vector<std::uint8_t> file = Pattern();
  LoadChipImage(file);
  // Clears the upper four bits in the file while the chip still has them set. These 256 words must
  // not be reported, since their 12 bits agree.
  for (std::uint32_t k = 0; k < 0x100; ++k) file[kHigh + k] &= 0x0F;
  // The one real difference: the chip word 0xF123 against the file word 0x0456, reported as 0x123
  // and 0x456.
  Chip().Set(SimMemory::kChar, 0x10, 0xF123);
  file[kLow + 0x10] = 0x56;
  file[kHigh + 0x10] = 0x04;
  UseBinFile(file);
  ASSERT_EQ(Run(OperatorCommand::kVerify), LinkStatus::kOk);
  log = op.Log();
  EXPECT_NE(log.find("words)... \r\n   Error at 0x0010: readen 0x123, must be 0x456!\r\nOk.\r\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(Count(log, "   Error at"), 1u);
}

// The chip does have P26, filled with the pattern, so a read that ignored the teletext preset
// would show up in the log, the trace and the file.
TEST_F(UocChip, P26TakesPartOnlyWithTeletextAndAMismatchShowsTheImageByte) {
  const std::vector<std::uint8_t> pattern = Pattern();
  LoadChipImage(pattern);
  op.presets.teletext = false;
  op.presets.binFormat = true;
  op.presets.fileName = TempPath("dump.bin");
  ASSERT_EQ(Run(OperatorCommand::kRead), LinkStatus::kOk);
  ASSERT_EQ(Run(OperatorCommand::kBlank), LinkStatus::kOk);
  // Looks at the history because two commands have run and neither may mention P26.
  EXPECT_EQ(op.History().find("P26"), std::string::npos);
  EXPECT_FALSE(P26WasAddressed());
  const std::vector<std::uint8_t> saved = ReadFile(TempPath("dump.bin"));
  ASSERT_EQ(saved.size(), kImageSize);
  // The area that was not read stays at the erased value, and the file keeps its full length.
  EXPECT_TRUE(std::all_of(saved.begin() + kP26, saved.end(), [](std::uint8_t b) { return b == 0xFF; }));
  EXPECT_TRUE(std::equal(saved.begin(), saved.begin() + kP26, pattern.begin()));

  op.presets.teletext = true;
  std::vector<std::uint8_t> file = pattern;
  file[kP26 + 0x123] = 0x5A;
  UseBinFile(file);
  ASSERT_EQ(Run(OperatorCommand::kVerify), LinkStatus::kOk);
  char line[80];
  // The value read comes from the chip's pattern: 0x123 * 5 + 2 gives 0xB1 in its low byte,
  // against 0x5A in the file.
  std::snprintf(line, sizeof line, "   Error at 0x123: readen 0x%02X, must be 0x5A!\r\n",
                pattern[kP26 + 0x123]);
  EXPECT_NE(op.Log().find(line), std::string::npos) << op.Log();
}

// The chip holds a pattern in all areas, so any code or P26 byte that leaked into the file would
// differ from 0xFF.
TEST_F(UocChip, CharOnlyReadLeavesCodeAndP26Erased) {
  LoadChipImage(Pattern());
  op.presets.area = MemoryArea::kChar;
  op.presets.binFormat = true;
  op.presets.fileName = TempPath("dump.bin");
  ASSERT_EQ(Run(OperatorCommand::kRead), LinkStatus::kOk);
  EXPECT_NE(op.Log().find("---\r\nChar memory reading (9216 words)... Ok.\r\n---\r\n"), std::string::npos)
      << op.Log();
  const std::vector<std::uint8_t> saved = ReadFile(TempPath("dump.bin"));
  ASSERT_EQ(saved.size(), kImageSize);
  const std::vector<std::uint8_t> expected = [&] {
    std::vector<std::uint8_t> e(kImageSize, 0xFF);
    const std::vector<std::uint8_t> chip = ChipImage();
    // kLow up to kP26 spans both char planes; everything around them stays 0xFF.
    std::copy(chip.begin() + kLow, chip.begin() + kP26, e.begin() + kLow);
    return e;
  }();
  EXPECT_EQ(saved, expected);
}

// 4096 bytes in blocks of 512 make eight steps of 12.5 percent, cut to whole numbers: one block
// gives 12, three give 37.
TEST_F(UocChip, P26OnlyReadMovesEightBlocksWithTheirProgress) {
  op.presets.area = MemoryArea::kP26;
  op.presets.binFormat = true;
  op.presets.fileName = TempPath("dump.bin");
  // Drops the progress events of earlier work, so the list starts with this command.
  op.ClearEvents();
  ASSERT_EQ(Run(OperatorCommand::kRead), LinkStatus::kOk);
  std::vector<std::string> progress = op.EventsStartingWith("SetProgress(");
  // The opening's 0, then one step after each block; the saving follows the area's 100.
  const auto areaDone = std::find(progress.begin(), progress.end(), "SetProgress(100/100)");
  // Has to stop the test here, because the erase below steps one past this position, which is not
  // allowed at the end of the vector.
  ASSERT_NE(areaDone, progress.end());
  progress.erase(areaDone + 1, progress.end());
  const std::vector<std::string> expected = {
      "SetProgress(0/100)",  "SetProgress(0/100)",  "SetProgress(12/100)", "SetProgress(25/100)",
      "SetProgress(37/100)", "SetProgress(50/100)", "SetProgress(62/100)", "SetProgress(75/100)",
      "SetProgress(87/100)", "SetProgress(100/100)"};
  EXPECT_EQ(progress, expected);
}

TEST_F(UocChip, SizePresetsBeyondTheImageLayoutAreCutToIt) {
  // Larger sizes would run the code into the char planes and the char words
  // past the end of the word buffer.
  op.presets.codeSize = 0x100000;
  // Both limits come from the layout: code is cut to 0x40000 bytes and chars to 0x10000 words, so
  // neither runs into the area after it.
  op.presets.charSize = 0x20000;
  op.presets.binFormat = true;
  op.presets.fileName = TempPath("dump.bin");
  ASSERT_EQ(Run(OperatorCommand::kRead), LinkStatus::kOk);
  EXPECT_NE(op.Log().find(
                "Code memory reading (262144 bytes)... Ok.\r\nChar memory reading (65536 words)... Ok.\r\n"),
            std::string::npos)
      << op.Log();
  EXPECT_EQ(ReadFile(TempPath("dump.bin")), ChipImage());
}

// Unplugging the programmer at every k-th chip block of a command: the log
// ends with exactly that block's failure line (none for a signature read),
// the fatal lines follow, and no file is left half-written.
class UocUnplugged : public UocGroupTest, public ::testing::WithParamInterface<OperatorCommand> {};

// The failure line a block command would get, from its packet; empty for a signature read.
std::string FailureLineOf(const sim::TraceEntry& e) {
  // Address and count are little-endian in bytes 1 to 4 and 5 to 6, so the entry must hold at
  // least seven bytes; the caller's filter passes exactly seven.
  const std::uint32_t address = e.packet[1] | (e.packet[2] << 8) | (e.packet[3] << 16) | (e.packet[4] << 24);
  const std::uint32_t count = e.packet[5] | (e.packet[6] << 8);
  char line[64];
  // The areas are tested from the highest base down, so each branch needs just its lower bound. An
  // address of 0xC00200 gives 0x200-0x3FF.
  if (address >= 0xC00000) {
    std::snprintf(line, sizeof line, "Fail! Error at 0x%03X-0x%03X!\r\n", address - 0xC00000,
                  address - 0xC00000 + 0x1FF);
  } else if (address >= 0x800000) {
    // Data blocks of the char area move 256 words; any other count there is a signature read,
    // which has no failure line of its own.
    if (count != 256) return {};
    std::snprintf(line, sizeof line, "Fail! Error at 0x%04X-0x%04X!\r\n", address - 0x800000,
                  address - 0x800000 + 0xFF);
  } else {
    // Code is addressed from 0x7C0000, so 0x7C0200 is reported as 0x00200-0x003FF.
    std::snprintf(line, sizeof line, "Fail! Error at 0x%05X-0x%05X!\r\n", address - 0x7C0000,
                  address - 0x7C0000 + 0x1FF);
  }
  return line;
}

// A clean run records the block packets first; then the command is repeated once per chosen block
// and cut off there. This relies on every repeat sending the same blocks in the same order.
TEST_P(UocUnplugged, FailsWithTheBlockRangeAndLeavesNoFileHalfWritten) {
  const OperatorCommand command = GetParam();
  // A fresh chip for every run: Read and Verify find the pattern, Write an erased chip.
  const auto arrange = [&] {
    // The run before this one may have ended with the programmer unplugged, and UseChip needs it
    // to connect.
    if (!programmer.Plugged()) programmer.Plug();
    UseChip(ChipMode::kUoc);
    return UseTransferFiles(command, Pattern());
  };
  arrange();
  const std::vector<sim::TraceEntry> blocks = CleanRunPackets(command, [](const sim::TraceEntry& e) {
    return e.packet.size() == 7 && e.packet[0] >= 0x81 && e.packet[0] <= 0x84;
  });
  // Guards against a filter that matches too little, which would leave the loop below with hardly
  // anything to check.
  ASSERT_GT(blocks.size(), 200u);

  // Every block of the small areas; a spread of the code area.
  std::vector<std::size_t> rows;
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    const bool code = blocks[k].packet[3] < 0x80;
    // Keeps all blocks outside the code area, every 23rd by position, the very last one, and the
    // last code block before another area begins, where the change of area could go wrong.
    if (!code || k % 23 == 0 || k + 1 == blocks.size() ||
        (k + 1 < blocks.size() && blocks[k + 1].packet[3] >= 0x80)) {
      rows.push_back(k);
    }
  }
  for (const std::size_t k : rows) ExpectUnpluggedAtBlock(command, k, arrange, FailureLineOf(blocks[k]));
}

INSTANTIATE_TEST_SUITE_P(Commands, UocUnplugged,
                         ::testing::Values(OperatorCommand::kRead, OperatorCommand::kWrite,
                                           OperatorCommand::kVerify),
                         TransferCommandName);

}  // namespace
}  // namespace korvane::test
