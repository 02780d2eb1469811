// UOC-Top Painter end to end: code, 12-bit char and P26 memory in
// programming mode against a simulated chip, and the chip's identification
// words in char memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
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

// Exercises the engine's commands on a chip with three areas, each with its own block size,
// address unit and log format. UseChip takes the chip's record from the database, optionally adds
// P26 memory and resets the presets; Pattern then builds a file that the chip's type accepts.
// Tests run a command and compare log, status, trace, memory and control state, using the selector
// byte of each block to tell the areas apart. The failure tests locate a packet in a clean run and
// repeat the command with a fault at that point. Case presets must follow UseChip, which
// overwrites them all.
constexpr std::size_t kImageSize = 0x61000;
constexpr std::uint32_t kCodeSize = 32768;  // the table's Top Painter record
constexpr std::uint32_t kCharSize = 9216;
constexpr std::uint8_t kSignatureReadOp = 3;
constexpr std::uint8_t kControlStateCode = 0x80;
constexpr std::uint8_t kUploadCode = 0x8E;

// Selectors of the area blocks (code is written with 0x88).
constexpr std::uint8_t kCodeRead = 0x0C;
constexpr std::uint8_t kCharRead = 0x14;
constexpr std::uint8_t kP26Read = 0x1C;
constexpr std::uint8_t kCharWrite = 0x90;
constexpr std::uint8_t kP26Write = 0x98;

// An SPM block of an area (not a signature read).
bool IsAreaBlock(const sim::TraceEntry& e) {
  // Signature reads use the same packet size and first byte, so the operation byte is what
  // separates them from area traffic.
  return e.packet.size() == 7 && e.packet[0] == kSpm && e.packet[1] != kSignatureReadOp;
}
// Operations from 7 up count as writes; the remaining ones that pass IsAreaBlock are reads.
bool IsAreaWrite(const sim::TraceEntry& e) { return IsAreaBlock(e) && e.packet[1] >= 7; }
std::uint8_t Selector(const sim::TraceEntry& e) { return e.packet[4]; }
// Low byte first, in the unit of the area: bytes for code and P26, 16-bit words for char memory.
std::uint32_t Address(const sim::TraceEntry& e) { return e.packet[2] | (e.packet[3] << 8); }

// The failure line of an area block.
std::string FailureLine(const sim::TraceEntry& e) {
  const std::uint32_t a = Address(e);
  char text[48];
  switch (Selector(e)) {
    case kCharRead:
    case kCharWrite:
      // A char block moves 512 words, so the last one reads 0x2200-0x23FF, which ends the 9216
      // words.
      std::snprintf(text, sizeof text, "Fail! Error at 0x%04X-0x%04X!\r\n", a, a + 0x1FF);
      break;
    case kP26Read:
    case kP26Write:
      // P26 addresses stay below 4096 and are logged with three digits, for example 0xC00-0xFFF
      // for the fourth block.
      std::snprintf(text, sizeof text, "Fail! Error at 0x%03X-0x%03X!\r\n", a, a + 0x3FF);
      break;
    default:
      // Code blocks land here, both the reads and the writes with selector 0x88.
      std::snprintf(text, sizeof text, "Fail! Error at 0x%04X-0x%04X!\r\n", a, a + 0x3FF);
      break;
  }
  return text;
}

class TopPainterTest : public SequenceTest {
 protected:
  void SetUp() override { UseChip(false); }

  // The table's Top Painter chip; withP26 gives it P26 memory, which the
  // table's record does not have (so its images say "no P26").
  void UseChip(bool withP26) {
    if (!programmer.Plugged()) programmer.Plug();
    programmer.Identity() = sim::SimIdentity{};
    programmer.SetFaults(sim::FaultPlan{});
    ChipRecordReader reader(database);
    ChipRecord record;
    // Stops at the first Top Painter record and leaves it in `record`; other kinds of line are
    // passed over.
    for (ChipRecordReader::Line line; (line = reader.Next(record)) != ChipRecordReader::Line::kEnd;) {
      if (line == ChipRecordReader::Line::kRecord && record.family == kFamilyTopPainter) break;
    }
    // If the loop ran to the end, the record is of some other family and this stops the setup. The
    // next two checks tie the constants above to the table, since the block counts and log texts
    // below depend on them.
    ASSERT_EQ(record.family, kFamilyTopPainter);
    ASSERT_EQ(record.code, kCodeSize);
    ASSERT_EQ(record.charSize, kCharSize);
    // Changes the local copy only. The table still describes a type without P26, which is why a
    // Write of an image with P26 raises a question.
    if (withP26) record.p26 = 1;
    programmer.InsertChip(sim::MakeChip(record));
    // The link is reopened after the chip is inserted, so the new session sees this chip and not
    // the previous one.
    CloseProgrammer(link);
    ASSERT_TRUE(Connect());
    // A full reset, so presets such as writeDisabled or a smaller code size do not leak from one
    // case into the next.
    op.presets = FakePresets{};
    op.presets.chipMode = ChipMode::kTopPainter;
    op.presets.codeSize = kCodeSize;
    op.presets.charSize = kCharSize;
    // P26 blocks are sent only with teletext on, so the preset follows the chip's memory.
    op.presets.teletext = withP26;
    op.presets.area = MemoryArea::kAll;
    op.presets.spm = SpmPresets{.loginRepeats = 0, .loginDelay = 5, .masterRate = 0};
    programmer.ClearTrace();
  }

  // Every cell written apart from the identification words. High-part
  // bytes carry their value in the low four bits only, as a file may.
  std::vector<std::uint8_t> Pattern() {
    std::vector<std::uint8_t> image = ChipImage();
    // i * 7 repeats within every 1 KiB block; adding the block number i >> 10 makes the blocks
    // differ. Byte 0 is 0 and byte 0x400 is 1.
    for (std::size_t i = 0; i < kCodeSize; ++i) image[i] = static_cast<std::uint8_t>(i * 7 + (i >> 10));
    for (std::uint32_t k = 0; k < kCharSize; ++k) {
      // These words stay as the chip has them, otherwise the file would no longer name the chip's
      // type.
      if (IsIdentification(k)) continue;
      image[kLow + k] = static_cast<std::uint8_t>(k * 5 + 1);
      // Word 100 gets low byte 0xF5 (501 mod 256) and high part 6, which is the 12-bit value
      // 0x6F5.
      image[kHigh + k] = static_cast<std::uint8_t>((k >> 4) & 0x0F);
    }
    for (std::size_t i = 0; i < 4096; ++i) image[kP26 + i] = static_cast<std::uint8_t>(i * 11 + 3);
    return image;
  }

  // Looks at area writes in the trace, so a Write that only repeats the present contents still
  // counts.
  bool ChipWasWritten() const override {
    const auto trace = programmer.Trace();
    return std::any_of(trace.begin(), trace.end(), IsAreaWrite);
  }

  // The chip's char word k as the chip would hold what the image says.
  static std::uint32_t WrittenChar(const std::vector<std::uint8_t>& image, std::uint32_t k) {
    // Char cells hold twelve bits, and the upper four come out as ones whatever the image says:
    // high 0x51 and low 0x23 give 0xF123. Comparing with the plain image word would fail wherever
    // its upper bits are not all set.
    return 0xF000U | (std::uint32_t{image[kHigh + k]} & 0x0F) << 8 | image[kLow + k];
  }
};

// Covers both file formats and both memory layouts in two cases. The log must have a P26 line
// exactly when the chip has that memory.
TEST_F(TopPainterTest, ReadSavesTheChipAsBinAndAsHex) {
  struct Case {
    const char* name;
    bool bin;
    bool withP26;
  };
  const Case cases[] = {{"BIN, no P26", true, false}, {"HEX, with P26", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseChip(c.withP26);
    LoadChipImage(Pattern());
    // A high part is kept as the chip delivers it, upper bits and all.
    Chip().Set(SimMemory::kChar, 100, 0x5123);
    // Taken from the chip after word 100 was changed; the pattern itself no longer matches that
    // word.
    const std::vector<std::uint8_t> expected = ChipImage();
    // Confirms that the image helper keeps the upper bits, since otherwise the file comparison
    // could not show whether Read drops them.
    ASSERT_EQ(expected[kHigh + 100], 0x51);
    const std::filesystem::path path = TempPath(c.bin ? "dump.bin" : "dump.hex");
    op.presets.fileName = path;
    op.presets.binFormat = c.bin;
    ASSERT_EQ(Run(OperatorCommand::kRead), LinkStatus::kOk);
    std::string tail =
        "UOC-Top Painter mode activated.\r\n---\r\nCode memory reading (32768 bytes)... Ok.\r\n"
        "Char memory reading (9216 words)... Ok.\r\n";
    if (c.withP26) tail += "P26 memory reading (4096 bytes)... Ok.\r\n";
    tail += "---\r\nWrite to file... Completed.\r\n\r\nOperation complete.";
    EXPECT_TRUE(EndsWith(op.Log(), tail)) << op.Log();
    std::vector<std::uint8_t> saved = ReadFile(path);
    if (!c.bin) {
      std::vector<std::uint8_t> parsed(kImageCapacity);
      // Holds the buffer's capacity on the way in and the parsed length on the way out.
      std::uint32_t length = kImageCapacity;
      const std::string text(saved.begin(), saved.end());
      ASSERT_EQ(ParseHexImage(text, parsed.data(), length), FileError::kOk);
      ASSERT_EQ(length, kImageSize) << "reloads as a UOC-group image";
      parsed.resize(kImageSize);
      saved = parsed;
    }
    EXPECT_EQ(saved, expected);
    EXPECT_EQ(programmer.ControlState(), 1) << "Read leaves programming mode";
  }
}

// Blank serves as the probe, because it touches the same areas without changing them. The trace
// must contain precisely the blocks that area, teletext and code size ask for.
TEST_F(TopPainterTest, AreaChoiceTeletextAndCodePresetPickTheBlocks) {
  struct Case {
    const char* name;
    MemoryArea area;
    bool teletext;
    std::uint32_t codeSize;
    std::uint32_t codeBlocks, charBlocks, p26Blocks;
  };
  // The counts follow from the block sizes: 65536 / 1024 = 64 and 49152 / 1024 = 48 for code, 9216
  // / 512 = 18 for char, 4096 / 1024 = 4 for P26. The code size comes from the preset, not from
  // the 32768 of the table.
  const Case cases[] = {
      {"all, 64 KiB code", MemoryArea::kAll, true, 65536, 64, 18, 4},
      {"all without teletext", MemoryArea::kAll, false, 49152, 48, 18, 0},
      {"char only", MemoryArea::kChar, true, 65536, 0, 18, 0},
      {"P26 only", MemoryArea::kP26, true, 65536, 0, 0, 4},
      {"P26 only without teletext", MemoryArea::kP26, false, 65536, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseChip(true);
    // These follow UseChip, which would reset them.
    op.presets.area = c.area;
    op.presets.teletext = c.teletext;
    op.presets.codeSize = c.codeSize;
    ASSERT_EQ(Run(OperatorCommand::kBlank), LinkStatus::kOk);
    EXPECT_TRUE(EndsWith(op.Log(), "---\r\n\r\nOperation complete.")) << op.Log();
    std::map<std::uint8_t, std::vector<std::uint32_t>> addresses;
    for (const sim::TraceEntry& e : programmer.Trace()) {
      if (IsAreaBlock(e)) addresses[Selector(e)].push_back(Address(e));
    }
    // Builds the full address list, for example 0, 0x200, 0x400 and so on for char. Comparing
    // whole lists catches a skipped, repeated or reordered block, which a count would not.
    const auto steps = [](std::uint32_t blocks, std::uint32_t step) {
      std::vector<std::uint32_t> v;
      for (std::uint32_t b = 0; b < blocks; ++b) v.push_back(b * step);
      return v;
    };
    EXPECT_EQ(addresses[kCodeRead], steps(c.codeBlocks, 0x400));
    EXPECT_EQ(addresses[kCharRead], steps(c.charBlocks, 0x200));
    EXPECT_EQ(addresses[kP26Read], steps(c.p26Blocks, 0x400));
    // The three lookups above create an empty entry for any selector that was not used, so the map
    // has at least three keys by now. A fourth can come only from a block with an unexpected
    // selector, so this check must stay last.
    EXPECT_EQ(addresses.size(), 3u) << "no other selector";
  }
}

TEST_F(TopPainterTest, BlankCountsTwelveBitsSkipsTheIdentificationAndStopsAtFiveErrors) {
  // Only the low four bits of a high part count; the identification words hold the signature.
  for (std::uint32_t k = 0; k < kCharSize; k += 3) {
    // The low twelve bits are all ones, so the word is blank whatever its top digit is: word 3
    // becomes 0x3FFF. A step of 3 takes k % 16 through all sixteen digits.
    if (!IsIdentification(k)) Chip().Set(SimMemory::kChar, k, (k % 16) << 12 | 0x0FFF);
  }
  ASSERT_EQ(Run(OperatorCommand::kBlank), LinkStatus::kOk);
  EXPECT_TRUE(
      EndsWith(op.Log(),
               "UOC-Top Painter mode activated.\r\n---\r\nCode memory checking (32768 bytes)... Ok.\r\n"
               "Char memory checking (9216 words)... Ok.\r\n---\r\n\r\nOperation complete."))
      << op.Log();
  EXPECT_EQ(programmer.ControlState(), 1) << "Blank leaves programming mode";

  Chip().Set(SimMemory::kCode, 0x10, 0x00);
  // The top digit does not count, so the log shows 0x123 against 0xFFF. Word 100 is listed as
  // 0x0064, a word address and not a byte offset.
  Chip().Set(SimMemory::kChar, 100, 0xF123);
  ASSERT_EQ(Run(OperatorCommand::kBlank), LinkStatus::kOk);
  EXPECT_NE(
      op.Log().find(
          "(32768 bytes)... \r\n   Error at 0x0010: readen 0x00, must be 0xFF!\r\nOk.\r\n"
          "Char memory checking (9216 words)... \r\n   Error at 0x0064: readen 0x123, must be 0xFFF!\r\n"
          "Ok.\r\n---\r\n\r\nOperation complete."),
      std::string::npos)
      << op.Log();

  LoadChipImage(Pattern());
  ASSERT_EQ(Run(OperatorCommand::kBlank), LinkStatus::kOk);
  ExpectStoppedAtFiveErrors(op);
  // The first code bytes of the pattern already use up the five errors, so checking ends before
  // char memory is announced.
  EXPECT_EQ(op.Log().find("Char memory"), std::string::npos) << op.Log();
  EXPECT_EQ(programmer.ControlState(), 10) << "the mismatch limit ends in programming mode";
}

// Writes a file whose GPF3 differs, checks the chip cell by cell, looks at the control states
// around the blocks and then verifies the same file on its own.
TEST_F(TopPainterTest, WriteThenVerifyRoundTripsTheFileAndKeepsTheChipsWords) {
  struct Case {
    const char* name;
    bool withP26;
  };
  for (const Case& c : {Case{"no P26", false}, Case{"with P26", true}}) {
    SCOPED_TRACE(c.name);
    UseChip(c.withP26);
    // Kept from before the Write as the reference for the identification words.
    const std::vector<std::uint8_t> chipOwn = ChipImage();
    std::vector<std::uint8_t> file = Pattern();
    // GPF3 of another chip: identification does not look at it, the Write keeps the chip's.
    file[kLow + 3071] ^= 0x5A;
    UseBinFile(file);
    // The table says this type has no P26 memory.
    if (c.withP26) op.Script(Prompt::kSizeMismatch, Answer::kYes);
    ASSERT_EQ(Run(OperatorCommand::kWrite), LinkStatus::kOk);
    std::string log = op.Log();
    std::string areas =
        "Code memory writing (32768 bytes)... Ok.\r\nChar memory writing (9216 words)... Ok.\r\n";
    if (c.withP26) areas += "P26 memory writing (4096 bytes)... Ok.\r\n";
    areas += "---\r\n\r\nValidate image...\r\n---\r\nCode memory verifying (32768 bytes)... Ok.\r\n";
    EXPECT_NE(log.find(areas), std::string::npos) << log;
    EXPECT_TRUE(EndsWith(log, "Ok.\r\n---\r\n\r\nOperation complete.")) << log;
    EXPECT_EQ(log.find("Error at"), std::string::npos) << log;
    EXPECT_TRUE(op.ScriptDone());

    // ASSERT stops at the first wrong cell and prints its index, which avoids thousands of
    // messages when a whole area is wrong.
    for (std::uint32_t i = 0; i < kCodeSize; ++i) ASSERT_EQ(Chip().Get(SimMemory::kCode, i), file[i]) << i;
    for (std::uint32_t k = 0; k < kCharSize; ++k) {
      // Identification words are expected from the chip's earlier image, all others from the file.
      // Both pass through WrittenChar, as a written cell has its upper bits set.
      const std::uint32_t expected = IsIdentification(k) ? WrittenChar(chipOwn, k) : WrittenChar(file, k);
      ASSERT_EQ(Chip().Get(SimMemory::kChar, k), expected) << k;
    }
    // The condition includes withP26, so the loop does not run at all for a chip without that
    // memory.
    for (std::uint32_t i = 0; c.withP26 && i < 4096; ++i)
      ASSERT_EQ(Chip().Get(SimMemory::kP26, i), file[kP26 + i]);

    // Control state 2 from before the first written block to 3 after the last.
    int before = -1;
    int after = -1;
    bool writing = false;
    for (const sim::TraceEntry& e : programmer.Trace()) {
      const bool state = e.packet.size() == 7 && e.packet[0] == kControlStateCode;
      if (IsAreaWrite(e)) writing = true;
      // Overwritten until the first area write, so it ends as the last state set before the
      // blocks.
      if (state && !writing) before = e.packet[1];
      // The test for a negative value keeps the first state after the blocks; the states set later
      // for the validation are ignored.
      if (state && writing && after < 0) after = e.packet[1];
    }
    EXPECT_EQ(before, 2);
    EXPECT_EQ(after, 3);

    // The file itself verifies clean: its high parts differ only in the upper
    // bits and its other GPF3 is the chip's own word.
    programmer.ClearTrace();
    ASSERT_EQ(Run(OperatorCommand::kVerify), LinkStatus::kOk);
    EXPECT_EQ(op.Log().find("Error at"), std::string::npos) << op.Log();
    EXPECT_FALSE(ChipWasWritten());
    EXPECT_EQ(programmer.ControlState(), 1) << "Verify leaves programming mode";
  }
}

// One bit is changed in each of two areas' reports: the log must show the code byte with two hex
// digits and the char word with three, each in its own unit.
TEST_F(TopPainterTest, VerifyListsTwelveBitDifferences) {
  const std::vector<std::uint8_t> file = Pattern();
  UseBinFile(file);
  LoadChipImage(file);
  // 0x0800 is the highest of the twelve bits that count. Word 7 of the file is 0x024, so the log
  // reads 0x824 against 0x024.
  Chip().Set(SimMemory::kChar, 7, WrittenChar(file, 7) ^ 0x0800);
  // The last code byte, which also pins the end of the checked range. The file has 0x18 there and
  // the chip gets 0xE7.
  Chip().Set(SimMemory::kCode, 0x7FFF, file[0x7FFF] ^ 0xFF);
  ASSERT_EQ(Run(OperatorCommand::kVerify), LinkStatus::kOk);
  char code[80];
  // The expected text runs up to the closing "Ok.", so a further mismatch listed after it in the
  // same area would break the match.
  std::snprintf(code, sizeof code, "\r\n   Error at 0x7FFF: readen 0x%02X, must be 0x%02X!\r\nOk.\r\n",
                file[0x7FFF] ^ 0xFF, file[0x7FFF]);
  char chars[80];
  std::snprintf(chars, sizeof chars, "\r\n   Error at 0x0007: readen 0x%03X, must be 0x%03X!\r\nOk.\r\n",
                (WrittenChar(file, 7) ^ 0x0800) & 0xFFF, WrittenChar(file, 7) & 0xFFF);
  const std::string log = op.Log();
  EXPECT_NE(log.find(code), std::string::npos) << code << log;
  EXPECT_NE(log.find(chars), std::string::npos) << chars << log;
  EXPECT_TRUE(EndsWith(log, "Ok.\r\n---\r\n\r\nOperation complete.")) << log;
}

// Each case provokes one question and refuses it, by No, timeout or Cancel. The features case
// flips 0x40 in a high part, which is bit 14 of the word: outside the twelve bits that are
// compared as data, yet enough to make the engine ask.
TEST_F(TopPainterTest, WriteDeclinedAtAnyPromptLeavesTheChipUntouched) {
  const WriteDecline declines[] = {
      {"file of another family", [](std::vector<std::uint8_t>& file) { file.assign(0x14000, 0x5A); },
       Prompt::kBadSignature, Answer::kNo},
      {"code preset smaller than the file's",
       [this](std::vector<std::uint8_t>&) { op.presets.codeSize = 16384; }, Prompt::kSizeMismatch,
       Answer::kTimeout},
      {"features differ", [](std::vector<std::uint8_t>& file) { file[kHigh + 2559] ^= 0x40; },
       Prompt::kSizeMismatch, Answer::kNo},
      {"dump file cancelled", [this](std::vector<std::uint8_t>&) { op.presets.writeDisabled = true; },
       Prompt::kDumpFile, Answer::kCancel},
  };
  for (const WriteDecline& d : declines) {
    SCOPED_TRACE(d.name);
    UseChip(false);
    std::vector<std::uint8_t> file = Pattern();
    // Called after UseChip, because two of the cases change presets that UseChip would put back.
    d.setUp(file);
    op.Script(d.prompt, d.answer);
    ExpectWriteDeclined(file);
  }
}

// The loaded file has another GPF3 and no upper bits in its identification words. The dump must
// take these words from the chip, and the chip must not be written.
TEST_F(TopPainterTest, WritingDisabledSavesTheImageWithTheChipsIdentification) {
  const std::vector<std::uint8_t> chipOwn = ChipImage();
  std::vector<std::uint8_t> file = Pattern();
  file[kLow + 3071] ^= 0x5A;
  // Clearing the upper bits makes the file's identification differ from the chip's without
  // altering the twelve data bits.
  for (const std::uint32_t k : kIdentification) file[kHigh + k] &= 0x0F;
  UseBinFile(file);
  op.presets.writeDisabled = true;
  const std::filesystem::path saved = TempPath("saved.bin");
  // The upper bits of the file's GPF0 and GPF1 differ from the chip's.
  op.Script(Prompt::kSizeMismatch, Answer::kYes);
  op.Script(Prompt::kDumpFile, Answer::kWrite, saved);
  ASSERT_EQ(Run(OperatorCommand::kWrite), LinkStatus::kOk);
  EXPECT_TRUE(EndsWith(
      op.Log(), "Save a memory dump? Yes. \r\nWrite to file... Completed.\r\n---\r\n\r\nOperation complete."))
      << op.Log();
  EXPECT_TRUE(op.ScriptDone());
  std::vector<std::uint8_t> expected = file;
  for (const std::uint32_t k : kIdentification) {
    expected[kLow + k] = chipOwn[kLow + k];
    // The low byte and low four bits come from the chip, while the upper four bits are saved as
    // ones: a high part of 0x51 would be saved as 0xF1.
    expected[kHigh + k] = chipOwn[kHigh + k] | 0xF0;
  }
  EXPECT_EQ(ReadFile(saved), expected);
  EXPECT_FALSE(ChipWasWritten());
  EXPECT_EQ(ChipImage(), chipOwn);
}

TEST_F(TopPainterTest, EraseTouchesNothing) {
  ExpectEraseTouchesNothing("UOC-Top Painter mode activated.\r\n---\r\n---\r\nOperation aborted!");
}

// Four refusals against four repetitions must still complete, while 1000 outlast the three
// allowed. Blank is enough here, as entry comes before any area is touched.
TEST_F(TopPainterTest, ProgrammingModeEntryRepeatsAsThePresetsSay) {
  struct Case {
    const char* name;
    std::uint32_t refused;
    std::uint8_t repeats;
    LinkStatus status;
  };
  // The signature check ahead of the blocks enters too: it takes the first refusals.
  const Case cases[] = {
      {"enters at the last repetition", 4, 4, LinkStatus::kOk},
      {"never confirmed", 1000, 3, LinkStatus::kNoProgrammingMode},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseChip(false);
    op.presets.spm.loginRepeats = c.repeats;
    // Set after UseChip, since that call clears the faults and its Connect has to succeed.
    programmer.Faults().refusePmEntries = c.refused;
    const LinkStatus status = Run(OperatorCommand::kBlank);
    EXPECT_EQ(status, c.status);
    const std::string log = op.Log();
    EXPECT_EQ(log.find("Fail!"), std::string::npos) << "an entry failure has no text of its own: " << log;
    // The area line is logged only once programming mode is entered, so its presence must agree
    // with the status.
    EXPECT_EQ(log.find("memory checking") != std::string::npos, status == LinkStatus::kOk) << log;
    EXPECT_EQ(EndsWith(log, "Operation complete."), status == LinkStatus::kOk) << log;
  }
}

// Statuses 1, 2 and 3 of a failed block leave programming mode, others do not.
TEST_F(TopPainterTest, AFailedBlockLeavesProgrammingModeOnlyOnLinkFailures) {
  struct Case {
    const char* name;
    OperatorCommand command;
    BlockFault fault;
    LinkStatus status;
    std::uint8_t stateAfter;  // 1: programming mode left
    const char* line;
  };
  // A write refused as too large stays in control state 2, because nothing sets another state
  // after the failed block; a refused read stays in 10. The link failures end in state 1 for both
  // commands.
  const Case cases[] = {
      {"Read, wrong acknowledge", OperatorCommand::kRead, BlockFault::kWrongAck, LinkStatus::kSynchronization,
       1, "Code memory reading (32768 bytes)... Fail! Error at 0x0000-0x03FF!\r\n"},
      {"Read, block too large", OperatorCommand::kRead, BlockFault::kSmallBuffer,
       LinkStatus::kInvalidParameters, 10,
       "Code memory reading (32768 bytes)... Fail! Error at 0x0000-0x03FF!\r\n"},
      {"Write, wrong acknowledge", OperatorCommand::kWrite, BlockFault::kWrongAck,
       LinkStatus::kSynchronization, 1,
       "Code memory writing (32768 bytes)... Fail! Error at 0x0000-0x03FF!\r\n"},
      {"Write, block too large", OperatorCommand::kWrite, BlockFault::kSmallBuffer,
       LinkStatus::kInvalidParameters, 2,
       "Code memory writing (32768 bytes)... Fail! Error at 0x0000-0x03FF!\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Used for the clean run and for the faulty one, so both start from the same chip and files
    // and the packet index found in the first fits the second.
    const auto arrange = [&] {
      UseChip(false);
      UseBinFile(Pattern());
      if (c.command == OperatorCommand::kRead) UseFreshDump();
    };
    EXPECT_EQ(RunAgainWithFault(c.command, arrange,
                                [&](const std::vector<sim::TraceEntry>& clean) {
                                  // The first area block is chosen, passing over the signature
                                  // reads, which explains the range 0x0000-0x03FF in the expected
                                  // lines.
                                  InjectBlockFault(c.fault, FirstPacket(clean, IsAreaBlock));
                                }),
              c.status);
    EXPECT_TRUE(EndsWith(op.Log(), c.line)) << op.Log();
    EXPECT_EQ(programmer.ControlState(), c.stateAfter);
  }
}

// A mode step around the blocks that fails is returned without a text of its own.
TEST_F(TopPainterTest, AFailingModeStepAroundTheBlocksEndsWithoutAText) {
  using Trace = std::vector<sim::TraceEntry>;
  // Returns a predicate that holds its own copy of the state, so it can be handed to the searches
  // below.
  const auto isState = [](std::uint8_t state) {
    return [state](const sim::TraceEntry& e) {
      return e.packet.size() == 7 && e.packet[0] == kControlStateCode && e.packet[1] == state;
    };
  };
  const auto isUpload = [](const sim::TraceEntry& e) {
    return e.packet.size() == 7 && e.packet[0] == kUploadCode;
  };
  // The first packet that matches after the last area block that matches blockMatch.
  const auto after = [](const Trace& t, const std::function<bool(const sim::TraceEntry&)>& blockMatch,
                        const std::function<bool(const sim::TraceEntry&)>& match) {
    // Searching backwards finds the last matching block, and base() of that reverse iterator is
    // the element after it, so the forward search starts just behind the block. With no such block
    // it would start at the beginning of the trace.
    const auto block = std::find_if(t.rbegin(), t.rend(), blockMatch);
    const auto found = std::find_if(block.base(), t.end(), match);
    EXPECT_NE(found, t.end());
    return static_cast<std::int64_t>(found - t.begin());
  };
  struct Case {
    const char* name;
    OperatorCommand command;
    std::function<std::int64_t(const Trace&)> at;  // the packet to unplug at, in a clean run
    const char* logEnd;
  };
  const Case cases[] = {
      {"Read, leaving programming mode", OperatorCommand::kRead,
       [&](const Trace& t) { return after(t, IsAreaBlock, isUpload); },
       "Char memory reading (9216 words)... Ok.\r\n"},
      {"Write, control state 2", OperatorCommand::kWrite,
       [&](const Trace& t) {
         // From the first area write the search goes backwards to the nearest state 2. base()
         // points one past the match, so a match at index 12 gives 13 and the final - 1 restores
         // 12.
         const auto first = std::find_if(t.begin(), t.end(), IsAreaWrite);
         return static_cast<std::int64_t>(
                    std::find_if(std::make_reverse_iterator(first), t.rend(), isState(2)).base() -
                    t.begin()) -
                1;
       },
       "TDA11115H1/N1/1.\r\n\r\n"},
      {"Write, control state 3", OperatorCommand::kWrite,
       [&](const Trace& t) { return after(t, IsAreaWrite, isState(3)); },
       "Char memory writing (9216 words)... Ok.\r\n"},
      {"Write, leaving programming mode", OperatorCommand::kWrite,
       [&](const Trace& t) { return after(t, IsAreaWrite, isUpload); },
       "Char memory writing (9216 words)... Ok.\r\n"},
      {"Verify, leaving programming mode", OperatorCommand::kVerify,
       [&](const Trace& t) { return after(t, IsAreaBlock, isUpload); },
       "Char memory verifying (9216 words)... Ok.\r\n---\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto arrange = [&] {
      UseChip(false);
      const std::vector<std::uint8_t> pattern = Pattern();
      UseBinFile(pattern);
      // Verify needs a chip that matches the file, otherwise mismatch lines would appear ahead of
      // the expected "Ok.".
      if (c.command == OperatorCommand::kVerify) LoadChipImage(pattern);
      if (c.command == OperatorCommand::kRead) UseFreshDump();
    };
    const auto unplug = [&](const std::vector<sim::TraceEntry>& clean) {
      programmer.Faults().unplugAtCommand = c.at(clean);
    };
    EXPECT_EQ(RunAgainWithFault(c.command, arrange, unplug, "Operation complete."),
              LinkStatus::kConnectionLost);
    EXPECT_TRUE(EndsWith(op.Log(), c.logEnd)) << op.Log();
    EXPECT_FALSE(std::filesystem::exists(TempPath("dump.bin")));
  }
}

// Unplugging at every block command of Read, Write and Verify: the log ends
// with that block's failure line (none for the signature reads), the fatal
// lines follow, and no file is half-written.
class TopPainterUnplugged : public TopPainterTest, public ::testing::WithParamInterface<OperatorCommand> {};

// A clean run lists the chip block packets; the command is then repeated once for each of them,
// with the programmer pulled at that packet.
TEST_P(TopPainterUnplugged, FailsWithTheBlockRangeAndLeavesNoFileHalfWritten) {
  const OperatorCommand command = GetParam();
  // A Write would ask about the P26 memory the table does not give this type.
  const bool withP26 = command != OperatorCommand::kWrite;
  const auto arrange = [&] {
    UseChip(withP26);
    return UseTransferFiles(command, Pattern());
  };
  arrange();
  // Every chip block command, in order.
  const std::vector<sim::TraceEntry> blocks = CleanRunPackets(command, IsSpmPacket);
  const auto areaBlocks = std::count_if(blocks.begin(), blocks.end(), IsAreaBlock);
  // Code has 32 blocks, char 18 and P26 4. Write sends 50 blocks and reads 50 back for validation,
  // while Read and Verify on the chip with P26 make 54.
  ASSERT_EQ(areaBlocks, command == OperatorCommand::kWrite ? 2 * (32 + 18) : 32 + 18 + 4);

  for (std::size_t k = 0; k < blocks.size(); ++k) {
    // Written blocks get their failure line as well as read ones. Signature reads pass an empty
    // string, as they have no range to report.
    ExpectUnpluggedAtBlock(command, k, arrange,
                           IsAreaBlock(blocks[k]) ? FailureLine(blocks[k]) : std::string());
  }
}

// The commands run as separate tests, so each reports its own result.
INSTANTIATE_TEST_SUITE_P(Commands, TopPainterUnplugged,
                         ::testing::Values(OperatorCommand::kRead, OperatorCommand::kWrite,
                                           OperatorCommand::kVerify),
                         TransferCommandName);

}  // namespace
}  // namespace korvane::test
