// UOC-III / UOC-V end to end: code, 16-bit char and P26 flash in programming
// mode against a simulated chip whose writes only clear bits, with the erase
// registers that set blocks back to all ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/command_dispatch.h"
#include "engine_fixture.h"
#include "image/image.h"
#include "sequence_test_support.h"

namespace korvane::test {
namespace {

using sim::SimMemory;

constexpr std::size_t kImageSize = 0x61000;
// Size in bytes. UseChip asserts that the simulated chip agrees, because the block counts below
// are built on it: 131072 bytes are 128 read blocks of 1024 bytes or 256 write blocks of 512
// bytes.
constexpr std::uint32_t kCodeSize = 131072;  // the table's UOC-III record
// Counted in 16-bit words, not bytes: 16384 words fill 32 read blocks of 512 words or 64 write
// blocks of 256 words.
constexpr std::uint32_t kCharSize = 16384;

constexpr std::uint8_t kUpload = 0x8E;
constexpr std::uint8_t kWriteOp = 2;
// The tests tell the two kinds of script apart by payload length alone, so the attempt and
// erase-step counts hold only while these lengths differ and match what the sequence sends.
constexpr std::size_t kEntryScriptBytes = 8;
constexpr std::size_t kRegisterScriptBytes = 9;
// A read selector is the write selector of the same area with bit 0x40 set, for example 0x93 for
// writing and 0xD3 for reading char memory.
constexpr std::uint8_t kCodeRead = 0xC0, kCharRead = 0xD3, kP26Read = 0xC2;
constexpr std::uint8_t kCodeWrite = 0x80, kCharWrite = 0x93, kP26Write = 0x82;
constexpr std::uint8_t kIdleState = 1;
constexpr std::uint8_t kProgrammingState = 10;  // the control state the chip entered programming mode in

// These accessors index the packet without checking its length, so test a trace entry with
// IsSpmPacket or IsAreaBlock first, as the callers here do.
std::uint8_t Selector(const sim::TraceEntry& e) { return e.packet[4]; }
// Little-endian, and the unit depends on the area: one step is 16 bytes of code or P26, or 8 char
// words. P26 blocks start at 0x4100, so 0x4140 means P26 offset 0x400.
std::uint32_t Address(const sim::TraceEntry& e) { return e.packet[2] | (e.packet[3] << 8); }
// The count has a different scale for each direction. A read carries 64 for 1024 bytes, while a
// write carries 2 for 512 bytes, so counts of reads and writes cannot be compared with each other.
std::uint32_t CountField(const sim::TraceEntry& e) { return e.packet[5] | (e.packet[6] << 8); }
// An area block, not one of the single-unit signature reads.
bool IsAreaBlock(const sim::TraceEntry& e) { return IsSpmPacket(e) && CountField(e) != 1; }
bool IsAreaWrite(const sim::TraceEntry& e) { return IsAreaBlock(e) && e.packet[1] == kWriteOp; }
// The 7-byte command does not say here which script it carries. The number of payload bytes sent
// up with it decides between programming mode entry and a register step.
bool IsUpload(const sim::TraceEntry& e, std::size_t bytes) {
  return e.packet.size() == 7 && e.packet[0] == kUpload && e.dataUp == bytes;
}

// The failure line the sequence writes for an area block.
std::string FailureLine(const sim::TraceEntry& e) {
  // The direction sets the length of the range, since a read block is twice a write block. A code
  // read at address 0x40 gives 0x00400-0x007FF, and a code write at 0x20 gives 0x00200-0x003FF.
  const bool write = e.packet[1] == kWriteOp;
  const std::uint32_t a = Address(e);
  char text[48];
  switch (Selector(e)) {
    case kCharRead:
    case kCharWrite:
      // Char ranges are in words: a read at address 0x40 starts at word 0x200 and ends at 0x3FF,
      // which is 1024 bytes just as for code.
      std::snprintf(text, sizeof text, "Fail! Error at 0x%04X-0x%04X!\r\n", a * 8,
                    a * 8 + (write ? 0xFF : 0x1FF));
      break;
    case kP26Read:
    case kP26Write:
      // The P26 base is taken off first, so the printed range counts from the start of that area
      // and fits three hex digits.
      std::snprintf(text, sizeof text, "Fail! Error at 0x%03X-0x%03X!\r\n", (a - 0x4100) * 16,
                    (a - 0x4100) * 16 + (write ? 0x1FF : 0x3FF));
      break;
    default:
      std::snprintf(text, sizeof text, "Fail! Error at 0x%05X-0x%05X!\r\n", a * 16,
                    a * 16 + (write ? 0x1FF : 0x3FF));
      break;
  }
  return text;
}

class Uoc3Test : public SequenceTest {
 protected:
  void SetUp() override { UseChip(); }

  // A fresh chip of the table's UOC-III record (with P26 memory), erased
  // apart from its identification words.
  void UseChip() {
    // Table-driven tests call this once per case, so it has to undo whatever the case before left
    // behind: a pulled plug, a changed identity, a pending fault.
    if (!programmer.Plugged()) programmer.Plug();
    programmer.Identity() = sim::SimIdentity{};
    programmer.SetFaults(sim::FaultPlan{});
    InsertChipOfFamily(ChipMode::kUoc3);
    ASSERT_EQ(Chip().MemorySize(SimMemory::kCode), kCodeSize);
    ASSERT_EQ(Chip().MemorySize(SimMemory::kChar), kCharSize);
    ASSERT_EQ(Chip().MemorySize(SimMemory::kP26), 4096u);
    // The link is closed and opened again after the chip is in place and the faults are cleared,
    // so the connection is made against the fresh state.
    CloseProgrammer(link);
    ASSERT_TRUE(Connect());
    op.presets = FakePresets{};
    op.presets.chipMode = ChipMode::kUoc3;
    op.presets.codeSize = kCodeSize;
    op.presets.charSize = kCharSize;
    op.presets.teletext = true;
    op.presets.area = MemoryArea::kAll;
    // With no repetitions an entry into programming mode gets a single attempt. The delay of 5 is
    // the figure the login timing test multiplies by its number of repeated attempts.
    op.presets.spm = SpmPresets{.loginRepeats = 0, .loginDelay = 5, .masterRate = 0};
    // Comes last so that the packets of connecting do not count in the trace, which the tests
    // search by position and by number.
    programmer.ClearTrace();
  }

  // Runs the command with a stop requested as soon as the event is recorded.
  LinkStatus RunStoppedAt(OperatorCommand command, const std::string& event) {
    // The hook matches a part of the event text and fires while Run is still busy, so the flag
    // rises at a known point of the sequence without a second thread or a timer.
    op.SetEventHook([this, event](const std::string& e) {
      if (e.find(event) != std::string::npos) shared.stopRequest.store(true);
    });
    const LinkStatus status = Run(command);
    // Both the hook and the flag are reset before returning. A flag left raised would stop the
    // next command of the same test as well.
    op.SetEventHook(nullptr);
    shared.stopRequest.store(false);
    return status;
  }

  // Every cell written; the identification words stay the chip's own, so
  // the image still identifies as this chip.
  std::vector<std::uint8_t> Pattern(std::uint8_t salt = 0) {
    // Starting from the chip's current image fills in the identification words, so the moment of
    // the call matters: a word changed on the chip afterwards differs from the file, one changed
    // before does not.
    std::vector<std::uint8_t> image = ChipImage();
    // The i >> 10 term makes 1024-byte blocks differ from each other. Without it the bytes would
    // repeat every 256, and a block read from the wrong address would look right: with salt 0,
    // byte 0 is 0x00 and byte 1024 is 0x01.
    for (std::size_t i = 0; i < kCodeSize; ++i)
      image[i] = static_cast<std::uint8_t>(i * 7 + (i >> 10) + salt);
    for (std::uint32_t k = 0; k < kCharSize; ++k) {
      if (IsIdentification(k)) continue;
      // The low byte repeats every 256 words, but the high byte moves on every 8 words, so with
      // salt 0 the formulas give 0x0001 for word 0 and 0x2001 for word 256.
      image[kLow + k] = static_cast<std::uint8_t>(k * 5 + 1 + salt);
      image[kHigh + k] = static_cast<std::uint8_t>((k >> 3) ^ salt);
    }
    for (std::size_t i = 0; i < 4096; ++i) image[kP26 + i] = static_cast<std::uint8_t>(i * 11 + 3 + salt);
    return image;
  }

  // Judged by the write packets in the trace, not by cell contents, so a write that changes no bit
  // still counts. Erase steps do not count, because they travel as uploaded register scripts. The
  // answer covers the time since the trace was last cleared.
  bool ChipWasWritten() const override {
    const auto trace = programmer.Trace();
    return std::any_of(trace.begin(), trace.end(), IsAreaWrite);
  }

  // Block addresses of the area blocks, by selector.
  std::map<std::uint8_t, std::vector<std::uint32_t>> BlockAddresses() const {
    std::map<std::uint8_t, std::vector<std::uint32_t>> addresses;
    // Addresses are kept in the order sent, so comparing a list with Steps also catches blocks
    // that are repeated, missing or out of order.
    for (const sim::TraceEntry& e : programmer.Trace()) {
      if (IsAreaBlock(e)) addresses[Selector(e)].push_back(Address(e));
    }
    return addresses;
  }

  // Compares every cell, identification words included, and puts each char word together from its
  // two image planes. The first mismatch ends the helper and prints the cell's index.
  void ExpectChipHolds(const std::vector<std::uint8_t>& image) {
    for (std::uint32_t i = 0; i < kCodeSize; ++i) ASSERT_EQ(Chip().Get(SimMemory::kCode, i), image[i]) << i;
    for (std::uint32_t k = 0; k < kCharSize; ++k)
      ASSERT_EQ(Chip().Get(SimMemory::kChar, k), std::uint32_t{image[kHigh + k]} << 8 | image[kLow + k]) << k;
    for (std::uint32_t i = 0; i < 4096; ++i) ASSERT_EQ(Chip().Get(SimMemory::kP26, i), image[kP26 + i]) << i;
  }
};

// Builds the expected block addresses: Steps(0x4100, 4, 0x40) gives 0x4100, 0x4140, 0x4180 and
// 0x41C0. Zero blocks give an empty list.
std::vector<std::uint32_t> Steps(std::uint32_t first, std::uint32_t blocks, std::uint32_t step) {
  std::vector<std::uint32_t> v;
  for (std::uint32_t b = 0; b < blocks; ++b) v.push_back(first + b * step);
  return v;
}

TEST_F(Uoc3Test, ReadSavesTheChipAsBinAndAsHex) {
  for (const bool bin : {true, false}) {
    SCOPED_TRACE(bin ? "BIN" : "HEX");
    UseChip();
    LoadChipImage(Pattern());
    // A char word travels low byte first and lands in the two planes.
    Chip().Set(SimMemory::kChar, 100, 0x1234);
    // Taken after word 100 is changed, so the dump has to carry that word too. The two checks
    // below first make sure that the image itself splits 0x1234 into 0x34 in the low plane and
    // 0x12 in the high one.
    const std::vector<std::uint8_t> expected = ChipImage();
    ASSERT_EQ(expected[kLow + 100], 0x34);
    ASSERT_EQ(expected[kHigh + 100], 0x12);
    const std::filesystem::path path = TempPath(bin ? "dump.bin" : "dump.hex");
    op.presets.fileName = path;
    op.presets.binFormat = bin;
    ASSERT_EQ(Run(OperatorCommand::kRead), LinkStatus::kOk);
    EXPECT_TRUE(
        EndsWith(op.Log(),
                 "UOC-III/UOC-V mode activated.\r\n---\r\nCode memory reading (131072 bytes)... Ok.\r\n"
                 "Char memory reading (16384 words)... Ok.\r\nP26 memory reading (4096 bytes)... Ok.\r\n"
                 "---\r\nWrite to file... Completed.\r\n\r\nOperation complete."))
        << op.Log();
    std::vector<std::uint8_t> saved = ReadFile(path);
    if (!bin) {
      std::vector<std::uint8_t> parsed(kImageCapacity);
      // Goes in as the room in the buffer and comes back as the length found in the text, which is
      // why it is checked before the buffer is cut to size.
      std::uint32_t length = kImageCapacity;
      const std::string text(saved.begin(), saved.end());
      ASSERT_EQ(ParseHexImage(text, parsed.data(), length), FileError::kOk);
      ASSERT_EQ(length, kImageSize) << "reloads as a UOC-group image";
      parsed.resize(kImageSize);
      saved = parsed;
    }
    EXPECT_EQ(saved, expected);
    EXPECT_EQ(programmer.ControlState(), kIdleState) << "Read leaves programming mode";
  }
}

TEST_F(Uoc3Test, AreaChoiceTeletextAndCodePresetPickTheBlocks) {
  struct Case {
    const char* name;
    OperatorCommand command;
    MemoryArea area;
    bool teletext;
    std::uint32_t codeSize;
    std::vector<std::uint32_t> code, chars, p26;
  };
  // Expected blocks follow the presets, not the chip: a 256 KiB preset reads 256 blocks up to 255
  // * 0x40 = 0x3FC0 although this chip has 128 KiB of code. A size that is no multiple of 1024
  // rounds up, so 1500 bytes take two blocks. Area value 5 selects code and P26 but not char, and
  // P26 without teletext reads nothing and still completes.
  const Case cases[] = {
      {"Read all, 128 KiB", OperatorCommand::kRead, MemoryArea::kAll, true, 131072, Steps(0, 128, 0x40),
       Steps(0, 32, 0x40), Steps(0x4100, 4, 0x40)},
      {"Blank 256 KiB ends at 0x3FC0",
       OperatorCommand::kBlank,
       MemoryArea::kCode,
       true,
       262144,
       Steps(0, 256, 0x40),
       {},
       {}},
      {"char only", OperatorCommand::kBlank, MemoryArea::kChar, true, 131072, {}, Steps(0, 32, 0x40), {}},
      {"P26 without teletext", OperatorCommand::kRead, MemoryArea::kP26, false, 131072, {}, {}, {}},
      {"code and P26, a partial last block",
       OperatorCommand::kBlank,
       MemoryArea{5},
       true,
       1500,
       Steps(0, 2, 0x40),
       {},
       Steps(0x4100, 4, 0x40)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseChip();
    op.presets.area = c.area;
    op.presets.teletext = c.teletext;
    op.presets.codeSize = c.codeSize;
    op.presets.fileName = TempPath("dump.bin");
    op.presets.binFormat = true;
    // The cases share one file name, so the dump of an earlier Read is removed and each case
    // starts without it.
    std::filesystem::remove(op.presets.fileName);
    ASSERT_EQ(Run(c.command), LinkStatus::kOk);
    EXPECT_TRUE(EndsWith(op.Log(), "\r\nOperation complete.")) << op.Log();
    auto addresses = BlockAddresses();
    EXPECT_EQ(addresses[kCodeRead], c.code);
    EXPECT_EQ(addresses[kCharRead], c.chars);
    EXPECT_EQ(addresses[kP26Read], c.p26);
    // The three lookups above create an empty entry for a selector that was not used, so the map
    // holds exactly three entries unless some other selector appeared, a write selector for
    // instance.
    EXPECT_EQ(addresses.size(), 3u) << "no other selector";
    for (const sim::TraceEntry& e : programmer.Trace()) {
      if (IsAreaBlock(e)) {
        // The last block is not shortened either: a 1500-byte preset still fetches two full
        // blocks, 2048 bytes.
        EXPECT_EQ(CountField(e), 64u);
      }
    }
  }
}

TEST_F(Uoc3Test, BlankSkipsTheIdentificationAndCountsEachAreaOnItsOwn) {
  ASSERT_EQ(Run(OperatorCommand::kBlank), LinkStatus::kOk);
  EXPECT_TRUE(
      EndsWith(op.Log(),
               "UOC-III/UOC-V mode activated.\r\n---\r\nCode memory checking (131072 bytes)... Ok.\r\n"
               "Char memory checking (16384 words)... Ok.\r\nP26 memory checking (4096 bytes)... Ok.\r\n"
               "---\r\n\r\nOperation complete."))
      << "the identification words do not count: " << op.Log();
  EXPECT_EQ(programmer.ControlState(), kIdleState) << "Blank leaves programming mode";

  // Four differences in each area: listed, and none of the areas stops.
  for (const std::uint32_t i : {0x10u, 0x401u, 0x8000u, 0x1FFFFu}) Chip().Set(SimMemory::kCode, i, 0x00);
  // Word 2557 lies close to the identification words and must still be reported, as 0x09FD. The
  // value 0x7FFF differs from an erased word in the high byte only, so a check of the low byte
  // alone would miss it.
  for (const std::uint32_t k : {0u, 511u, 2557u, 16383u}) Chip().Set(SimMemory::kChar, k, 0x7FFF);
  for (const std::uint32_t i : {1u, 2u, 3u, 4095u}) Chip().Set(SimMemory::kP26, i, 0xFE);
  // Twelve differences in all, yet no abort: the limit is counted afresh for each area, and four
  // in one area stay below it.
  ASSERT_EQ(Run(OperatorCommand::kBlank), LinkStatus::kOk);
  std::string log = op.Log();
  EXPECT_TRUE(
      Contains(log,
               "Code memory checking (131072 bytes)... \r\n"
               "   Error at 0x00010: readen 0x00, must be 0xFF!\r\n"
               "   Error at 0x00401: readen 0x00, must be 0xFF!\r\n"
               "   Error at 0x08000: readen 0x00, must be 0xFF!\r\n"
               "   Error at 0x1FFFF: readen 0x00, must be 0xFF!\r\nOk.\r\n"
               "Char memory checking (16384 words)... \r\n"
               "   Error at 0x0000: readen 0x7FFF, must be 0xFFFF!\r\n"
               "   Error at 0x01FF: readen 0x7FFF, must be 0xFFFF!\r\n"
               "   Error at 0x09FD: readen 0x7FFF, must be 0xFFFF!\r\n"
               "   Error at 0x3FFF: readen 0x7FFF, must be 0xFFFF!\r\nOk.\r\n"
               "P26 memory checking (4096 bytes)... \r\n"
               "   Error at 0x001: readen 0xFE, must be 0xFF!\r\n"
               "   Error at 0x002: readen 0xFE, must be 0xFF!\r\n"
               "   Error at 0x003: readen 0xFE, must be 0xFF!\r\n"
               "   Error at 0xFFF: readen 0xFE, must be 0xFF!\r\nOk.\r\n---\r\n\r\nOperation complete."))
      << log;

  // A written chip: the fifth difference ends the command, still in programming mode.
  LoadChipImage(Pattern());
  // The first five pattern bytes are 0x00, 0x07, 0x0E, 0x15 and 0x1C, none of them 0xFF, so the
  // limit is reached at the very start of code memory. The status is still kOk, since a mismatch
  // is not a link failure.
  ASSERT_EQ(Run(OperatorCommand::kBlank), LinkStatus::kOk);
  log = op.Log();
  EXPECT_EQ(Count(log, "   Error at 0x"), 5u) << log;
  EXPECT_TRUE(EndsWith(log, "must be 0xFF!\r\n---\r\nToo many errors, operation aborted!\r\n")) << log;
  EXPECT_FALSE(Contains(log, "Char memory")) << log;
  EXPECT_NE(op.StatusText(), "Operation aborted!");
  EXPECT_EQ(programmer.ControlState(), kProgrammingState)
      << "the mismatch limit does not leave programming mode";
}

TEST_F(Uoc3Test, EraseRunsTheRegisterStepsOfTheChosenAreas) {
  struct Case {
    const char* name;
    MemoryArea area;
    bool teletext;
    std::uint32_t codeSize;
    std::size_t steps;
    const char* lines;
    std::uint32_t codeErased;  // bytes from 0 set back to 0xFF; the rest keeps its value
    bool charErased, p26Erased;
  };
  // Code is erased in steps of 32 KiB and the division rounds down: 131072 gives 4 steps, 65536
  // gives 2, and 20000 gives none although the area's line still says Ok. This is the opposite of
  // reading, which rounds up. Char takes one step and P26 three, so everything together takes 4 +
  // 1 + 3 = 8.
  const Case cases[] = {
      {"all, 128 KiB", MemoryArea::kAll, true, 131072, 4 + 1 + 3,
       "Code memory erasing... Ok.\r\nChar memory erasing... Ok.\r\nP26 memory erasing... Ok.\r\n", kCodeSize,
       true, true},
      {"64 KiB code preset", MemoryArea::kCode, true, 65536, 2, "Code memory erasing... Ok.\r\n", 65536,
       false, false},
      {"code below one block", MemoryArea::kCode, true, 20000, 0, "Code memory erasing... Ok.\r\n", 0, false,
       false},
      {"char only", MemoryArea::kChar, true, 131072, 1, "Char memory erasing... Ok.\r\n", 0, true, false},
      {"P26 without teletext", MemoryArea::kP26, false, 131072, 0, "---\r\n\r\nOperation complete.", 0, false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseChip();
    const std::vector<std::uint8_t> written = Pattern();
    LoadChipImage(written);
    op.presets.area = c.area;
    op.presets.teletext = c.teletext;
    op.presets.codeSize = c.codeSize;
    ASSERT_EQ(Run(OperatorCommand::kErase), LinkStatus::kOk);
    const std::string log = op.Log();
    EXPECT_TRUE(Contains(log, std::string("UOC-III/UOC-V mode activated.\r\n---\r\n") + c.lines)) << log;
    // With P26 chosen but no teletext there is no area line at all, so the log has no Ok before
    // the closing rule. The cases without steps are therefore let off this check.
    EXPECT_TRUE(EndsWith(log, "Ok.\r\n---\r\n\r\nOperation complete.") || c.steps == 0) << log;
    EXPECT_EQ(programmer.ControlState(), kIdleState);

    // One register script a step, each followed by the 400 ms the chip needs.
    std::vector<std::uint64_t> times;
    for (const sim::TraceEntry& e : programmer.Trace()) {
      if (IsUpload(e, kRegisterScriptBytes)) times.push_back(e.timeMs);
    }
    EXPECT_EQ(times.size(), c.steps);
    // The gap is measured between all neighbouring steps, so the wait is also required where one
    // area ends and the next begins.
    for (std::size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i] - times[i - 1], 400u) << i;
    EXPECT_FALSE(ChipWasWritten()) << "Erase does not check or write the chip";
    for (const std::string& e : op.EventsStartingWith("SetProgress(")) {
      // The 20000-byte case has zero code steps, and a progress bar drawn from that count would
      // show a total of 0.
      EXPECT_FALSE(EndsWith(e, "/0)")) << "a bar of no steps: " << e;
    }

    // Samples cells instead of reading all of them. The odd strides make the samples fall at
    // changing offsets inside the blocks. For the 64 KiB preset, byte 65152 must be 0xFF, while
    // the next sample, 65661, must keep its pattern value.
    for (std::uint32_t i = 0; i < kCodeSize; i += 509)
      ASSERT_EQ(Chip().Get(SimMemory::kCode, i), i < c.codeErased ? 0xFFu : written[i]) << i;
    for (std::uint32_t k = 0; k < kCharSize; k += 97) {
      // The chip's own words are left out because they do not follow the erased-or-kept rule
      // tested here; a later test depends on their surviving an erase.
      if (IsIdentification(k)) continue;
      const std::uint32_t before = std::uint32_t{written[kHigh + k]} << 8 | written[kLow + k];
      ASSERT_EQ(Chip().Get(SimMemory::kChar, k), c.charErased ? 0xFFFFu : before) << k;
    }
    for (std::uint32_t i = 0; i < 4096; i += 61)
      ASSERT_EQ(Chip().Get(SimMemory::kP26, i), c.p26Erased ? 0xFFu : written[kP26 + i]) << i;
  }
}

TEST_F(Uoc3Test, EraseThenBlankPassesAndAFailedStepNamesItsBlock) {
  LoadChipImage(Pattern());
  ASSERT_EQ(Run(OperatorCommand::kErase), LinkStatus::kOk);
  ASSERT_EQ(Run(OperatorCommand::kBlank), LinkStatus::kOk);
  EXPECT_FALSE(Contains(op.Log(), "Error at")) << op.Log();

  // The third code step gets a wrong acknowledge: its block is named, the
  // link failure leaves programming mode.
  const std::vector<sim::TraceEntry> clean = [&] {
    programmer.ClearTrace();
    EXPECT_EQ(Run(OperatorCommand::kErase), LinkStatus::kOk);
    return programmer.Trace();
  }();
  std::size_t seen = 0;
  std::int64_t third = -1;
  // Stops at the third register script and keeps its index in the whole trace, not its number
  // among the scripts. The value stays -1 if there are fewer than three, which the ASSERT below
  // catches.
  for (std::size_t i = 0; i < clean.size() && third < 0; ++i) {
    if (IsUpload(clean[i], kRegisterScriptBytes) && ++seen == 3) third = static_cast<std::int64_t>(i);
  }
  ASSERT_GE(third, 0);
  // The index fits the next run because the same Erase with the same presets sends the same
  // commands in the same order. Changing a preset between the two runs would move the fault to
  // another command.
  programmer.Faults().wrongAckAtCommand = third;
  EXPECT_EQ(Run(OperatorCommand::kErase), LinkStatus::kSynchronization);
  // Blocks are numbered from zero, so the third step is reported as block 02.
  EXPECT_TRUE(EndsWith(op.Log(), "Code memory erasing...    Error at block 02!\r\n")) << op.Log();
  EXPECT_EQ(programmer.ControlState(), kIdleState);
}

TEST_F(Uoc3Test, WriteThenVerifyRoundTripsTheFile) {
  const std::vector<std::uint8_t> file = Pattern();
  // The chip's GPF2 (which the features check does not compare) is erased:
  // this family writes the identification words as the file has them.
  Chip().Set(SimMemory::kChar, 3070, 0xFFFF);
  UseBinFile(file);
  ASSERT_EQ(Run(OperatorCommand::kWrite), LinkStatus::kOk);
  const std::string log = op.Log();
  EXPECT_TRUE(
      Contains(log,
               "\r\nCode memory writing (131072 bytes)... Ok.\r\nChar memory writing (16384 words)... Ok.\r\n"
               "P26 memory writing (4096 bytes)... Ok.\r\n---\r\n\r\nValidate image...\r\n---\r\n"
               "Code memory verifying (131072 bytes)... Ok.\r\nChar memory verifying (16384 words)... Ok.\r\n"
               "P26 memory verifying (4096 bytes)... Ok.\r\n---\r\n\r\nOperation complete."))
      << log;
  EXPECT_FALSE(Contains(log, "Error at")) << log;
  EXPECT_TRUE(op.ScriptDone());
  // Includes word 3070, which was erased on the chip after the file was built. It passes only if
  // the identification words are written from the file.
  ExpectChipHolds(file);

  auto writes = std::map<std::uint8_t, std::vector<std::uint32_t>>{};
  for (const sim::TraceEntry& e : programmer.Trace()) {
    if (!IsAreaWrite(e)) continue;
    writes[Selector(e)].push_back(Address(e));
    EXPECT_EQ(CountField(e), 2u);
  }
  // The number of writes covers each area exactly: 256 * 512 bytes of code, 64 * 256 char words
  // and 8 * 512 bytes of P26. An address step of 0x20 equals 512 bytes, so the blocks neither
  // overlap nor leave gaps.
  EXPECT_EQ(writes[kCodeWrite], Steps(0, 256, 0x20));
  EXPECT_EQ(writes[kCharWrite], Steps(0, 64, 0x20));
  EXPECT_EQ(writes[kP26Write], Steps(0x4100, 8, 0x20));
  EXPECT_EQ(programmer.ControlState(), kIdleState);

  // Drops the write packets of the first command, so that the ChipWasWritten check below speaks
  // for Verify alone.
  programmer.ClearTrace();
  ASSERT_EQ(Run(OperatorCommand::kVerify), LinkStatus::kOk);
  EXPECT_TRUE(
      EndsWith(op.Log(), "P26 memory verifying (4096 bytes)... Ok.\r\n---\r\n\r\nOperation complete."))
      << op.Log();
  EXPECT_FALSE(Contains(op.Log(), "Error at")) << op.Log();
  EXPECT_FALSE(ChipWasWritten());
  EXPECT_EQ(programmer.ControlState(), kIdleState) << "Verify leaves programming mode";
}

TEST_F(Uoc3Test, APartialLastCharBlockIsWrittenFromTheImageNotFromStaleWords) {
  const std::vector<std::uint8_t> file = Pattern();
  UseBinFile(file);
  op.presets.charSize = 16000;  // the last 256-word block reaches to 16127
  // The preset of 16000 words is smaller than the file's char memory, which raises the size
  // question; answering yes lets the write go on.
  op.Script(Prompt::kSizeMismatch, Answer::kYes);
  // Zeros the buffer that holds the chip's image, so words taken from there instead of from the
  // file would be programmed as 0x0000 and show up in the loop below.
  std::fill(context.chipImage.begin(), context.chipImage.end(), std::uint8_t{0});
  ASSERT_EQ(Run(OperatorCommand::kWrite), LinkStatus::kOk);
  EXPECT_TRUE(EndsWith(op.Log(), "Ok.\r\n---\r\n\r\nOperation complete.")) << op.Log();
  // 16000 words need 63 write blocks of 256, which end at 63 * 256 = 16128. Words 16000 to 16127
  // lie past the preset but must match the file, and from 16128 on the chip must still be erased.
  for (std::uint32_t k = 15990; k < kCharSize; ++k) {
    const std::uint32_t expected = k < 16128 ? std::uint32_t{file[kHigh + k]} << 8 | file[kLow + k] : 0xFFFF;
    ASSERT_EQ(Chip().Get(SimMemory::kChar, k), expected) << k;
  }
}

TEST_F(Uoc3Test, VerifyListsWordAndByteDifferences) {
  const std::vector<std::uint8_t> file = Pattern();
  UseBinFile(file);
  LoadChipImage(file);
  Chip().Set(SimMemory::kCode, 0x1FFFF, file[0x1FFFF] ^ 0xFF);
  // Either byte of a word makes one difference, shown as whole words.
  Chip().Set(SimMemory::kChar, 7, (std::uint32_t{file[kHigh + 7]} ^ 0x80) << 8 | file[kLow + 7]);
  // Word 7 differs only in its high byte and word 8 only in its low byte, so a comparison that
  // looked at one plane would miss one of them.
  Chip().Set(SimMemory::kChar, 8, std::uint32_t{file[kHigh + 8]} << 8 | (file[kLow + 8] ^ 0x01));
  ASSERT_EQ(Run(OperatorCommand::kVerify), LinkStatus::kOk);
  const auto word = [&](std::uint32_t k) { return std::uint32_t{file[kHigh + k]} << 8 | file[kLow + k]; };
  char expected[256];
  // The expected text is built from the file's values, and the spelling "readen" is what the
  // program prints, so it has to stay.
  std::snprintf(expected, sizeof expected,
                "(131072 bytes)... \r\n   Error at 0x1FFFF: readen 0x%02X, must be 0x%02X!\r\nOk.\r\n"
                "Char memory verifying (16384 words)... \r\n"
                "   Error at 0x0007: readen 0x%04X, must be 0x%04X!\r\n"
                "   Error at 0x0008: readen 0x%04X, must be 0x%04X!\r\nOk.\r\n",
                file[0x1FFFF] ^ 0xFF, file[0x1FFFF], word(7) ^ 0x8000, word(7), word(8) ^ 0x01, word(8));
  EXPECT_TRUE(Contains(op.Log(), expected)) << expected << op.Log();
  EXPECT_TRUE(EndsWith(op.Log(), "Ok.\r\n---\r\n\r\nOperation complete.")) << op.Log();
}

TEST_F(Uoc3Test, WriteOverAWrittenChipFailsItsVerifyUntilErased) {
  const std::vector<std::uint8_t> old = Pattern(0x33);
  LoadChipImage(old);
  const std::vector<std::uint8_t> file = Pattern();
  UseBinFile(file);
  // Both patterns carry this chip's identification words, so no question comes up. The command
  // returns kOk although its verify gives up; the failure is visible in the log only.
  ASSERT_EQ(Run(OperatorCommand::kWrite), LinkStatus::kOk);
  std::string log = op.Log();
  EXPECT_TRUE(
      Contains(log, "Validate image...\r\n---\r\nCode memory verifying (131072 bytes)... \r\n   Error at 0x"))
      << log;
  EXPECT_TRUE(EndsWith(log, "\r\n---\r\nToo many errors, operation aborted!\r\n")) << log;
  // The flash kept the bits the old contents had cleared.
  for (std::uint32_t i = 0; i < kCodeSize; i += 4093)
    ASSERT_EQ(Chip().Get(SimMemory::kCode, i), std::uint32_t{old[i]} & file[i]) << i;

  ASSERT_EQ(Run(OperatorCommand::kErase), LinkStatus::kOk);
  // The identification words survive the erase, so the Write asks nothing.
  ASSERT_EQ(Run(OperatorCommand::kWrite), LinkStatus::kOk);
  log = op.Log();
  EXPECT_FALSE(Contains(log, "Chip features and file features are different!")) << log;
  EXPECT_TRUE(EndsWith(log, "Ok.\r\n---\r\n\r\nOperation complete.")) << log;
  EXPECT_FALSE(Contains(log, "Error at")) << log;
  EXPECT_TRUE(op.ScriptDone());
  ExpectChipHolds(file);
}

TEST_F(Uoc3Test, WriteDeclinedAtAnyPromptLeavesTheChipUntouched) {
  struct Decline {
    const char* name;
    std::function<void(std::vector<std::uint8_t>& file)> setUp;
    Prompt prompt;
    Answer answer;
    const char* said;
  };
  // Each entry changes one thing, the file, a preset or the chip, so that exactly the named prompt
  // comes up. A timeout must count as a refusal just like No, and the last entry is cancelled at
  // the dump question instead.
  const Decline declines[] = {
      {"file of another family", [](std::vector<std::uint8_t>& file) { file.assign(0x10000, 0x5A); },
       Prompt::kBadSignature, Answer::kNo, "File type does not match the type of chip!\r\n"},
      {"code preset smaller than the file's",
       [this](std::vector<std::uint8_t>&) { op.presets.codeSize = 65536; }, Prompt::kSizeMismatch,
       Answer::kTimeout, "Code memory in chip less than code memory in file!\r\nContinue? No. "},
      {"char preset smaller than the file's",
       [this](std::vector<std::uint8_t>&) { op.presets.charSize = 8192; }, Prompt::kSizeMismatch, Answer::kNo,
       "Char memory in chip less than char memory in file!\r\nContinue? No. "},
      {"teletext off for a file with P26",
       [this](std::vector<std::uint8_t>&) { op.presets.teletext = false; }, Prompt::kSizeMismatch,
       Answer::kNo, "P26 memory not present in chip!\r\nContinue? No. "},
      {"identification differs",
       [this](std::vector<std::uint8_t>&) { Chip().Set(SimMemory::kChar, 2559, 0x7FFE); },
       Prompt::kSizeMismatch, Answer::kNo,
       "Chip features and file features are different!\r\nContinue? No. "},
      {"dump file cancelled", [this](std::vector<std::uint8_t>&) { op.presets.writeDisabled = true; },
       Prompt::kDumpFile, Answer::kCancel, "Save a memory dump? No. \r\n"},
  };
  for (const Decline& d : declines) {
    SCOPED_TRACE(d.name);
    UseChip();
    // The chip starts with a pattern unlike the file's, so a stray write would change cells: byte
    // 1 holds 0x18 and the file has 0x07, which would leave 0x00.
    LoadChipImage(Pattern(0x11));
    std::vector<std::uint8_t> file = Pattern();
    // Runs after the file has been built from the chip. The identification case depends on this
    // order: its change reaches the chip but not the file, and so the two differ.
    d.setUp(file);
    op.Script(d.prompt, d.answer);
    ExpectWriteDeclined(file);
    EXPECT_TRUE(Contains(op.Log(), d.said)) << op.Log();
  }
}

TEST_F(Uoc3Test, WritingDisabledSavesTheFileAsItIsAndNeverWritesTheChip) {
  const std::vector<std::uint8_t> file = Pattern();
  // Saved as the file has it: this family does not put the chip's words in.
  Chip().Set(SimMemory::kChar, 3070, 0xFFFF);
  UseBinFile(file);
  op.presets.writeDisabled = true;
  // Taken after word 3070 is erased, so the final comparison would also notice if that word were
  // put back.
  const std::vector<std::uint8_t> before = ChipImage();
  const std::filesystem::path saved = TempPath("saved.bin");
  op.Script(Prompt::kDumpFile, Answer::kWrite, saved);
  ASSERT_EQ(Run(OperatorCommand::kWrite), LinkStatus::kOk);
  EXPECT_TRUE(EndsWith(
      op.Log(), "Save a memory dump? Yes. \r\nWrite to file... Completed.\r\n---\r\n\r\nOperation complete."))
      << op.Log();
  EXPECT_TRUE(op.ScriptDone());
  EXPECT_EQ(ReadFile(saved), file);
  EXPECT_FALSE(ChipWasWritten());
  EXPECT_EQ(ChipImage(), before);
  std::size_t entries = 0;
  for (const sim::TraceEntry& e : programmer.Trace()) entries += IsUpload(e, kEntryScriptBytes) ? 1 : 0;
  EXPECT_EQ(entries, 1u) << "only the signature read enters programming mode";
}

TEST_F(Uoc3Test, ProgrammingModeEntryRepeatsAsThePresetsSayAndIsLeftAtTheEnd) {
  // The refusals are used up across both entries, while each entry has 1 + repeats attempts of its
  // own. With 4 refusals and 2 repetitions the check fails all 3 attempts, then the blocks' entry
  // is refused once more and gets in on its second, 3 + 2 in all. The command still succeeds, so a
  // failed entry in the check alone does not end it.
  struct Case {
    const char* name;
    std::uint32_t refused;
    std::uint8_t repeats;
    LinkStatus status;
    std::size_t attempts;  // entry scripts sent in all
  };
  // The signature check enters (and leaves) first, then the blocks' entry.
  const Case cases[] = {
      {"enters at once", 0, 0, LinkStatus::kOk, 2},
      {"the check takes the last repetition", 4, 4, LinkStatus::kOk, 5 + 1},
      {"the blocks' entry takes the second", 4, 2, LinkStatus::kOk, 3 + 2},
      {"never confirmed", 1000, 3, LinkStatus::kNoProgrammingMode, 4 + 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseChip();
    op.presets.spm.loginRepeats = c.repeats;
    programmer.Faults().refusePmEntries = c.refused;
    const std::uint64_t start = clock.NowMs();
    EXPECT_EQ(Run(OperatorCommand::kBlank), c.status);
    const std::string log = op.Log();
    EXPECT_FALSE(Contains(log, "Fail!")) << "an entry failure has no text of its own: " << log;
    EXPECT_EQ(Contains(log, "memory checking"), c.status == LinkStatus::kOk) << log;
    EXPECT_EQ(EndsWith(log, "Operation complete."), c.status == LinkStatus::kOk) << log;
    std::size_t entries = 0;
    for (const sim::TraceEntry& e : programmer.Trace()) entries += IsUpload(e, kEntryScriptBytes) ? 1 : 0;
    EXPECT_EQ(entries, c.attempts);
    // The first attempt of each of the two entries has no delay before it, so n attempts contain n
    // - 2 waits: 8 attempts take at least 30 ms. No case has fewer than 2 attempts, so the
    // unsigned subtraction cannot wrap.
    EXPECT_GE(clock.NowMs() - start, std::uint64_t{5} * (c.attempts - 2))
        << "the login delay between attempts";
    if (c.status == LinkStatus::kOk) {
      EXPECT_EQ(programmer.ControlState(), kIdleState);
    }
  }
}

// A stop request is honoured before the next block or erase step: no more
// text, no more chip access, and programming mode is not left.
TEST_F(Uoc3Test, AStopRequestEndsBeforeTheNextBlockOrEraseStep) {
  struct Case {
    const char* name;
    OperatorCommand command;
    const char* event;  // the stop is requested when this event is recorded
    const char* tail;
    std::size_t charBlocks, eraseSteps;
  };
  // In the Read case the char heading is already in the log when the stop arrives, but no char
  // block may follow. In the Erase case progress counts from zero, so 1/4 belongs to the second of
  // four code steps and exactly two scripts have gone out.
  const Case cases[] = {
      {"Read, as the char area begins", OperatorCommand::kRead, "SetStatusText(Char memory reading...)",
       "Code memory reading (131072 bytes)... Ok.\r\nChar memory reading (16384 words)... ", 0, 0},
      {"Erase, during the wait after the second code step", OperatorCommand::kErase, "SetProgress(1/4)",
       "Code memory erasing... ", 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseChip();
    UseFreshDump();
    EXPECT_EQ(RunStoppedAt(c.command, c.event), LinkStatus::kOk);
    EXPECT_TRUE(EndsWith(op.Log(), c.tail)) << op.Log();
    std::size_t charBlocks = 0;
    std::size_t eraseSteps = 0;
    for (const sim::TraceEntry& e : programmer.Trace()) {
      // The && binds before the conditional, so this adds one only when both tests hold.
      // IsAreaBlock has to come first, as it vets the packet before its selector byte is read.
      charBlocks += IsAreaBlock(e) && Selector(e) == kCharRead ? 1 : 0;
      eraseSteps += IsUpload(e, kRegisterScriptBytes) ? 1 : 0;
    }
    EXPECT_EQ(charBlocks, c.charBlocks);
    EXPECT_EQ(eraseSteps, c.eraseSteps);
    EXPECT_EQ(programmer.ControlState(), kProgrammingState);
    EXPECT_FALSE(std::filesystem::exists(op.presets.fileName)) << "a stopped Read saves nothing";
  }
}

// The terminal program lets the exchange in flight finish: its link does not
// watch the stop. The stopped command then leaves programming mode as a
// failed one does, without a failure line.
TEST_F(Uoc3Test, AStopOverALinkThatStillTalksLeavesTheProgrammerIdle) {
  struct Case {
    const char* name;
    OperatorCommand command;
    const char* event;
  };
  const Case cases[] = {
      {"Read, as the char area begins", OperatorCommand::kRead, "SetStatusText(Char memory reading...)"},
      {"Write, as the char area begins", OperatorCommand::kWrite, "SetStatusText(Char memory writing...)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseChip();
    if (c.command == OperatorCommand::kRead) {
      UseFreshDump();
    } else {
      Chip().Set(SimMemory::kChar, 3070, 0xFFFF);  // as in the round trip: no question on the way
      UseBinFile(Pattern());
    }
    // Without the flag the link no longer refuses traffic during a stop, so the command can still
    // send what it takes to leave programming mode. The test before keeps the flag and ends in the
    // programming state.
    link.SetStopFlag(nullptr);
    EXPECT_EQ(RunStoppedAt(c.command, c.event), LinkStatus::kOk);
    // Put back at once, so that the next case starts with the link watching the stop request
    // again.
    link.SetStopFlag(&shared.stopRequest);
    // The status is kOk for a stopped command as well as a finished one, so the outcome kind is
    // what tells them apart.
    EXPECT_EQ(context.outcome.kind, OutcomeKind::kStopped);
    // By the time the char area begins, Write has already programmed the code area, so the chip
    // counts as changed even though the command was stopped.
    EXPECT_EQ(context.outcome.chipChanged, c.command == OperatorCommand::kWrite);
    EXPECT_EQ(op.Log().find("Fail!"), std::string::npos) << op.Log();
    EXPECT_EQ(programmer.ControlState(), kIdleState);
  }
}

// Once the command has taken its ending the stop finds nothing to stop: the
// outcome stays what the work came to. A stop during a Write's dump save
// (writing disabled) lets the save finish; one after an Erase's last step
// changes nothing either.
TEST_F(Uoc3Test, AStopAfterTheWorkEndedLeavesTheOutcomeAsItWas) {
  struct Case {
    const char* name;
    OperatorCommand command;
    const char* event;
  };
  const Case cases[] = {
      {"Erase, at its completion", OperatorCommand::kErase, "SetStatusText(Operation complete)"},
      {"Write saving its dump instead", OperatorCommand::kWrite, "SetStatusText(File saving...)"},
      {"Read, at its completion", OperatorCommand::kRead, "SetStatusText(Operation complete)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseChip();
    UseFreshDump();
    const std::filesystem::path dump = TempPath("late-stop.bin");
    std::filesystem::remove(dump);
    if (c.command == OperatorCommand::kWrite) {
      UseBinFile(ChipImage());
      op.presets.writeDisabled = true;
      op.Script(Prompt::kDumpFile, Answer::kWrite, dump);
    }
    EXPECT_EQ(RunStoppedAt(c.command, c.event), LinkStatus::kOk);
    op.presets.writeDisabled = false;
    EXPECT_TRUE(EndsWith(op.Log(), "Operation complete.")) << op.Log();
    EXPECT_EQ(context.outcome.kind, OutcomeKind::kCompleted);
    if (c.command == OperatorCommand::kWrite) {
      EXPECT_EQ(ReadFile(dump).size(), 0x61000U);
    }
    if (c.command == OperatorCommand::kRead) {
      EXPECT_TRUE(std::filesystem::exists(op.presets.fileName));
    }
  }
}

// Statuses 1, 2 and 3 of a failed block leave programming mode, others do not.
TEST_F(Uoc3Test, AFailedBlockNamesItsRangeAndLeavesProgrammingModeOnlyOnLinkFailures) {
  struct Case {
    const char* name;
    OperatorCommand command;
    BlockFault fault;
    LinkStatus status;
    std::uint8_t stateAfter;
    const char* line;
  };
  // A buffer below one read block fails every block.
  const Case cases[] = {
      {"Read, wrong acknowledge", OperatorCommand::kRead, BlockFault::kWrongAck, LinkStatus::kSynchronization,
       kIdleState, "Code memory reading (131072 bytes)... Fail! Error at 0x00000-0x003FF!\r\n"},
      {"Read, block too large", OperatorCommand::kRead, BlockFault::kSmallBuffer,
       LinkStatus::kInvalidParameters, kProgrammingState,
       "Code memory reading (131072 bytes)... Fail! Error at 0x00000-0x003FF!\r\n"},
      {"Write, wrong acknowledge", OperatorCommand::kWrite, BlockFault::kWrongAck,
       LinkStatus::kSynchronization, kIdleState,
       "Code memory writing (131072 bytes)... Fail! Error at 0x00000-0x001FF!\r\n"},
      {"Verify, block too large", OperatorCommand::kVerify, BlockFault::kSmallBuffer,
       LinkStatus::kInvalidParameters, kProgrammingState,
       "Code memory verifying (131072 bytes)... Fail! Error at 0x00000-0x003FF!\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto arrange = [&] {
      UseChip();
      UseBinFile(Pattern());
      if (c.command == OperatorCommand::kRead) UseFreshDump();
    };
    EXPECT_EQ(RunAgainWithFault(c.command, arrange,
                                [&](const std::vector<sim::TraceEntry>& clean) {
                                  // Aims at the first area block of the clean run and passes over
                                  // the single-unit signature reads before it. That is why each
                                  // expected range starts at 0x00000, ending at 0x001FF for a
                                  // write and at 0x003FF for a read.
                                  InjectBlockFault(c.fault, FirstPacket(clean, IsAreaBlock));
                                }),
              c.status);
    EXPECT_TRUE(EndsWith(op.Log(), c.line)) << op.Log();
    EXPECT_EQ(programmer.ControlState(), c.stateAfter);
  }
}

// Unplugging at block command k of Read, Write and Verify: the log ends with
// that block's failure line (none for the signature reads), the fatal lines
// follow, and no file is half-written.
class Uoc3Unplugged : public Uoc3Test, public ::testing::WithParamInterface<OperatorCommand> {};

TEST_P(Uoc3Unplugged, FailsWithTheBlockRangeAndLeavesNoFileHalfWritten) {
  const OperatorCommand command = GetParam();
  const auto arrange = [&] {
    UseChip();
    return UseTransferFiles(command, Pattern());
  };
  arrange();
  // Signature reads stay in this list because k counts all block commands, not just the area
  // blocks.
  const std::vector<sim::TraceEntry> blocks = CleanRunPackets(command, IsSpmPacket);
  const auto areaBlocks = std::count_if(blocks.begin(), blocks.end(), IsAreaBlock);
  // Write checks its own result, so it has the 328 write blocks plus the 164 read blocks of its
  // verify, 492 in all. Read and Verify have just the 164.
  ASSERT_EQ(areaBlocks, (command == OperatorCommand::kWrite ? 256 + 64 + 8 : 0) + 128 + 32 + 4);

  // Every signature read and char or P26 block, and a spread of the code blocks.
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    const bool code =
        IsAreaBlock(blocks[k]) && (Selector(blocks[k]) == kCodeRead || Selector(blocks[k]) == kCodeWrite);
    // An edge is a block whose neighbour has another selector, or the last block of all. These are
    // where one area hands over to the next, so they are tried even when they are code blocks.
    const bool edge = k + 1 == blocks.size() || (k > 0 && Selector(blocks[k - 1]) != Selector(blocks[k])) ||
                      (k + 1 < blocks.size() && Selector(blocks[k + 1]) != Selector(blocks[k]));
    // Each k means a full run of the command, so code blocks away from an edge are thinned to
    // every thirteenth.
    if (code && !edge && k % 13 != 0) continue;
    // An unplug during a signature read has no range to name, so an empty line is expected there.
    ExpectUnpluggedAtBlock(command, k, arrange,
                           IsAreaBlock(blocks[k]) ? FailureLine(blocks[k]) : std::string());
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, Uoc3Unplugged,
                         ::testing::Values(OperatorCommand::kRead, OperatorCommand::kWrite,
                                           OperatorCommand::kVerify),
                         TransferCommandName);

}  // namespace
}  // namespace korvane::test
