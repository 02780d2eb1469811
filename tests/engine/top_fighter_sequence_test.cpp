// UOC-Top Fighter end to end: one memory of 20480 double words in
// programming mode against a simulated chip, and the chip's identification
// in its last two double words.
#include <gtest/gtest.h>

#include <algorithm>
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

// Runs Read, Blank, Write, Verify and Erase through the engine and judges them by the returned
// status, the log text, the packet trace, the chip's contents, the saved file and the final
// control state. UseChip connects a fresh chip and clears the trace, Pattern supplies an image
// that keeps the chip's own last eight bytes, and small predicates pick blocks out of the trace.
// Case presets, faults and scripted answers go in after UseChip, which resets part of that state,
// and before the run. The failure tests record a clean run, choose a packet in it and repeat the
// command with a fault there.
constexpr std::size_t kImageSize = 0x14000;
// The byte offset is 20478 * 4 = 81912 = 0x13FF8, which leaves eight bytes up to kImageSize.
constexpr std::size_t kIdentificationAt = 0x13FF8;  // double words 20478 and 20479
constexpr std::uint8_t kReadOp = 3;
constexpr std::uint8_t kWriteOp = 4;
constexpr std::uint8_t kControlStateCode = 0x80;
constexpr std::uint8_t kUploadCode = 0x8E;

// The size test comes first so that shorter packets are rejected before their bytes are indexed.
bool IsSpm(const sim::TraceEntry& e, std::uint8_t operation) {
  return e.packet.size() == 7 && e.packet[0] == kSpm && e.packet[1] == operation;
}

// A block of the memory, not one of the signature reads (which move 2 units).
bool IsMemoryBlock(const sim::TraceEntry& e) {
  // Bytes 5 and 6 hold the unit count, low byte first: 0 and 1 make 256 double words, or 1024
  // bytes, so 80 blocks cover the memory. Written blocks need no such test, since signature access
  // here is by reads.
  return (IsSpm(e, kReadOp) && e.packet[5] == 0 && e.packet[6] == 1) || IsSpm(e, kWriteOp);
}

// The address counts double words, low byte first, so callers multiply by 4 to get the byte
// offsets seen in the log. The last block has bytes 0x00 and 0x4F, giving 0x4F00, which is byte
// 0x13C00.
std::uint32_t SpmAddress(const sim::TraceEntry& e) { return e.packet[2] | (e.packet[3] << 8); }

class TopFighterTest : public SequenceTest {
 protected:
  void SetUp() override { UseChip(); }

  // Brings programmer, chip and link back to a known state, so loops call it once per case.
  // Presets it does not name, such as writeDisabled, keep their value from the case before. Its
  // ASSERT ends only this function, not a test body that calls it.
  void UseChip() {
    // An unplug test leaves the programmer detached, and Connect further down needs it present.
    if (!programmer.Plugged()) programmer.Plug();
    programmer.Identity() = sim::SimIdentity{};
    programmer.SetFaults(sim::FaultPlan{});
    InsertChipOfFamily(ChipMode::kTopFighter);
    // The old link is closed before connecting anew, so the session starts with the chip just
    // inserted and with the faults already cleared.
    CloseProgrammer(link);
    ASSERT_TRUE(Connect());
    op.presets.chipMode = ChipMode::kTopFighter;
    op.presets.autoset = false;
    // None of these is consulted; narrow ones show that.
    op.presets.area = MemoryArea::kP26;
    op.presets.codeSize = 0x8000;
    op.presets.charSize = 0;
    op.presets.spm = SpmPresets{.loginRepeats = 0, .loginDelay = 5, .masterRate = 0};
    // Clearing comes last, so that the packets of Connect do not appear in the trace a test
    // examines.
    programmer.ClearTrace();
  }

  // Every double word below the identification written; that stays the chip's.
  std::vector<std::uint8_t> Pattern() {
    // Starting from the chip's image gives the last eight bytes the right identification, so a
    // Write of the unchanged pattern raises no question.
    std::vector<std::uint8_t> image = ChipImage();
    // i * 7 repeats every 256 bytes, so i >> 9 is added to tell the blocks apart: byte 0 is 0,
    // byte 0x400 is 2, byte 0x800 is 4. A block stored at another block's address therefore shows
    // up in a comparison.
    for (std::size_t i = 0; i < kIdentificationAt; ++i)
      image[i] = static_cast<std::uint8_t>(i * 7 + (i >> 9));
    return image;
  }

  // Answers from the packets sent, not from the memory, so writing identical data counts too. A
  // test that has already run a Write must clear the trace before asking about a later command.
  bool ChipWasWritten() const override {
    const auto trace = programmer.Trace();
    return std::any_of(trace.begin(), trace.end(),
                       [](const sim::TraceEntry& e) { return IsSpm(e, kWriteOp); });
  }

  // Another chip's identification word in a file: GPF3, which identification
  // does not look at, so the file still names the chip's type.
  static void ChangeIdentification(std::vector<std::uint8_t>& image) { image[kIdentificationAt] ^= 0x01; }
};

// Each case loads the chip, reads it to a file and compares the file with the loaded image. HEX
// output is parsed back first, so both formats end in the same byte comparison.
TEST_F(TopFighterTest, ReadSavesTheChipAsBinAndAsHex) {
  struct Case {
    const char* name;
    bool blank;
    bool bin;
  };
  const Case cases[] = {{"blank chip, BIN", true, true},
                        {"written chip, BIN", false, true},
                        {"written chip, HEX", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseChip();
    // Taken before the chip is loaded, to show later that the blank case still delivers the words
    // the chip came with.
    const std::vector<std::uint8_t> identification = ChipImage();
    const std::vector<std::uint8_t> expected = c.blank ? ChipImage() : Pattern();
    LoadChipImage(expected);
    const std::filesystem::path path = TempPath(c.bin ? "dump.bin" : "dump.hex");
    // Both BIN cases use the same name, so the earlier file is removed and cannot pass for this
    // run's output.
    std::filesystem::remove(path);
    op.presets.fileName = path;
    op.presets.binFormat = c.bin;
    ASSERT_EQ(Run(OperatorCommand::kRead), LinkStatus::kOk);
    EXPECT_TRUE(
        EndsWith(op.Log(),
                 "UOC-Top Fighter mode activated.\r\n---\r\nMemory reading (20480 double words)... Ok.\r\n"
                 "---\r\nWrite to file... Completed.\r\n\r\nOperation complete."))
        << op.Log();
    std::vector<std::uint8_t> saved = ReadFile(path);
    if (!c.bin) {
      const std::string text(saved.begin(), saved.end());
      // rfind with position 0 tests for a prefix. The record has two data bytes, type 04 and upper
      // address 0000; an image of 0x14000 bytes extends past the 64 KiB that one such page can
      // address.
      EXPECT_EQ(text.rfind(":020000040000", 0), 0u) << "extended linear address records from page 0";
      std::vector<std::uint8_t> parsed(kImageCapacity);
      // Goes in as the capacity of the buffer and comes back as the length of the image found,
      // which is why it is compared with kImageSize afterwards.
      std::uint32_t length = kImageCapacity;
      ASSERT_EQ(ParseHexImage(text, parsed.data(), length), FileError::kOk);
      ASSERT_EQ(length, kImageSize);
      parsed.resize(kImageSize);
      saved = parsed;
    }
    EXPECT_EQ(saved, expected);
    // Equality with expected would also hold if the chip had lost its identification, so the blank
    // case checks the parts separately: 0xFF below 0x13FF8, and the chip's own words, not
    // themselves blank, above it.
    if (c.blank) {
      ASSERT_EQ(saved.size(), kImageSize);
      EXPECT_TRUE(std::all_of(saved.begin(), saved.begin() + kIdentificationAt,
                              [](std::uint8_t b) { return b == 0xFF; }));
      EXPECT_TRUE(std::equal(saved.begin() + kIdentificationAt, saved.end(),
                             identification.begin() + kIdentificationAt));
      EXPECT_FALSE(std::all_of(saved.begin() + kIdentificationAt, saved.end(),
                               [](std::uint8_t b) { return b == 0xFF; }));
    }
    // Read leaves programming mode.
    EXPECT_EQ(programmer.ControlState(), 1);
  }
}

// Three runs on one chip: fresh, with one changed double word, and fully written. All return kOk,
// because mismatches are reported in the log and not through the status.
TEST_F(TopFighterTest, BlankSkipsTheIdentificationAndStopsAtFiveErrors) {
  // A fresh chip: only double words 20478 and 20479 are not blank.
  ASSERT_EQ(Run(OperatorCommand::kBlank), LinkStatus::kOk);
  EXPECT_TRUE(
      EndsWith(op.Log(),
               "UOC-Top Fighter mode activated.\r\n---\r\nMemory checking (20480 double words)... Ok.\r\n"
               "---\r\n\r\nOperation complete."))
      << op.Log();
  EXPECT_EQ(op.StatusText(), "Operation complete");

  // Double word 20477 is the last one checked, shown little-endian at its byte address.
  Chip().Set(SimMemory::kFighter, 20477, 0x12345678);
  ASSERT_EQ(Run(OperatorCommand::kBlank), LinkStatus::kOk);
  EXPECT_NE(
      op.Log().find("double words)... \r\n   Error at 0x13FF4: readen 0x12345678, must be 0xFFFFFFFF!\r\n"
                    "Ok.\r\n---\r\n\r\nOperation complete."),
      std::string::npos)
      << op.Log();

  LoadChipImage(Pattern());
  ASSERT_EQ(Run(OperatorCommand::kBlank), LinkStatus::kOk);
  ExpectStoppedAtFiveErrors(op);
  // The second double word of the pattern is at byte 4; an index printed in its place would read
  // 0x0001.
  EXPECT_NE(op.Log().find("   Error at 0x0004: "), std::string::npos) << "addresses are byte offsets";
  // Blank ends in programming mode, also at the mismatch limit.
  EXPECT_EQ(programmer.ControlState(), 10);
}

// Compares chip and file after a Write, then reduces the trace to the order of control states and
// written blocks, and finally runs Verify alone to show that it sends no writes.
TEST_F(TopFighterTest, WriteThenVerifyRoundTripsTheFileUnderControlStateTwo) {
  const std::vector<std::uint8_t> pattern = Pattern();
  UseBinFile(pattern);
  ASSERT_EQ(Run(OperatorCommand::kWrite), LinkStatus::kOk);
  EXPECT_TRUE(EndsWith(op.Log(),
                       "TDA11106H1/N1/3.\r\n\r\nMemory writing (20480 double words)... "
                       "Ok.\r\n---\r\n\r\nValidate image...\r\n---\r\n"
                       "Memory verifying (20480 double words)... Ok.\r\n---\r\n\r\nOperation complete."))
      << op.Log();
  EXPECT_EQ(ChipImage(), pattern);
  EXPECT_TRUE(op.ScriptDone());

  // Control state 2 from before the first written block until 3 after the last.
  const std::vector<sim::TraceEntry> trace = programmer.Trace();
  // Example: setting state 2, writing 80 blocks and setting state 3 leaves 2, -1, 3 in this list.
  std::vector<int> states;  // control states set, with -1 for each written block
  for (const sim::TraceEntry& e : trace) {
    if (IsSpm(e, kWriteOp)) {
      // Neighbouring blocks collapse into one -1, so the number of -1 entries is the number of
      // separate runs of writes. A control state set between two blocks would split the run.
      if (states.empty() || states.back() != -1) states.push_back(-1);
    } else if (e.packet.size() == 7 && e.packet[0] == kControlStateCode) {
      states.push_back(e.packet[1]);
    }
  }
  const auto written = std::find(states.begin(), states.end(), -1);
  ASSERT_NE(written, states.end());
  // These guards make the look one entry back and one entry ahead valid; without them a missing
  // state would mean reading outside the vector.
  ASSERT_NE(written, states.begin());
  EXPECT_EQ(*(written - 1), 2);
  ASSERT_NE(written + 1, states.end());
  EXPECT_EQ(*(written + 1), 3);
  EXPECT_EQ(std::count(states.begin(), states.end(), -1), 1) << "the blocks go out in one run";

  // The Write's blocks are still in the trace, and ChipWasWritten would count them against the
  // Verify.
  programmer.ClearTrace();
  ASSERT_EQ(Run(OperatorCommand::kVerify), LinkStatus::kOk);
  EXPECT_EQ(op.Log().find("Error at"), std::string::npos) << op.Log();
  EXPECT_FALSE(ChipWasWritten());
  // Verify ends in programming mode.
  EXPECT_EQ(programmer.ControlState(), 10);
}

// The file differs from the chip in one identification bit. Write must ask, keep the chip's words
// and verify against them, while a later Verify compares with the file as it stands and so finds
// that bit.
TEST_F(TopFighterTest, WriteKeepsTheChipsIdentificationAndAPlainVerifyListsIt) {
  // Copied before the Write, since afterwards the chip could no longer show what it held
  // originally.
  const std::vector<std::uint8_t> chipOwn = ChipImage();
  std::vector<std::uint8_t> file = Pattern();
  ChangeIdentification(file);
  UseBinFile(file);
  op.Script(Prompt::kSizeMismatch, Answer::kYes);
  ASSERT_EQ(Run(OperatorCommand::kWrite), LinkStatus::kOk);
  std::string log = op.Log();
  EXPECT_NE(
      log.find("/3.\r\n\r\nChip features and file features are different!\r\nContinue? Yes. \r\n\r\n\r\n"
               "Memory writing"),
      std::string::npos)
      << log;
  EXPECT_EQ(log.find("Error at"), std::string::npos)
      << "the Write verified against the chip's words: " << log;
  EXPECT_TRUE(op.ScriptDone());
  // The merged image is the file up to 0x13FF8 and the chip's own eight bytes from there on.
  std::vector<std::uint8_t> expected = file;
  std::copy(chipOwn.begin() + kIdentificationAt, chipOwn.end(), expected.begin() + kIdentificationAt);
  EXPECT_EQ(ChipImage(), expected);

  // The file itself still carries the other identification: a Verify compares it too.
  ASSERT_EQ(Run(OperatorCommand::kVerify), LinkStatus::kOk);
  log = op.Log();
  char line[96];
  // ChangeIdentification flips bit 0 of the byte at 0x13FF8, the lowest byte of double word 20478,
  // so the file's value is the chip's value with 0x01 flipped.
  std::snprintf(line, sizeof line, "\r\n   Error at 0x13FF8: readen 0x%08X, must be 0x%08X!\r\n",
                static_cast<unsigned>(Chip().Get(SimMemory::kFighter, 20478)),
                static_cast<unsigned>(Chip().Get(SimMemory::kFighter, 20478) ^ 0x01));
  EXPECT_NE(log.find(line), std::string::npos) << line << log;
  // Double word 20479 was copied from the chip by Pattern and left alone, so exactly one mismatch
  // is due.
  EXPECT_EQ(Count(log, "   Error at"), 1u) << log;
  EXPECT_TRUE(EndsWith(log, "!\r\nOk.\r\n---\r\n\r\nOperation complete.")) << log;
}

// Each case makes one question appear and answers it with a refusal; No, a timeout and Cancel must
// all end the Write the same way.
TEST_F(TopFighterTest, WriteDeclinedAtAnyPromptLeavesTheChipUntouched) {
  const WriteDecline declines[] = {
      {"file of another family", [](std::vector<std::uint8_t>& file) { file.assign(0x61000, 0x5A); },
       Prompt::kBadSignature, Answer::kNo},
      {"identification differs", [](std::vector<std::uint8_t>& file) { ChangeIdentification(file); },
       Prompt::kSizeMismatch, Answer::kTimeout},
      {"dump file cancelled", [this](std::vector<std::uint8_t>&) { op.presets.writeDisabled = true; },
       Prompt::kDumpFile, Answer::kCancel},
  };
  for (const WriteDecline& d : declines) {
    SCOPED_TRACE(d.name);
    UseChip();
    // UseChip leaves this preset alone, so it is cleared here, ahead of setUp, which turns it on
    // in the dump case.
    op.presets.writeDisabled = false;
    std::vector<std::uint8_t> file = Pattern();
    d.setUp(file);
    op.Script(d.prompt, d.answer);
    ExpectWriteDeclined(file);
    EXPECT_EQ(op.StatusText(), "Operation aborted!");
  }
}

// With writing disabled the merged image goes to a file instead of the chip. The saved file must
// hold the chip's identification although the loaded one carried another, and the chip must stay
// as it was.
TEST_F(TopFighterTest, WritingDisabledSavesTheImageWithTheChipsIdentification) {
  const std::vector<std::uint8_t> chipOwn = ChipImage();
  std::vector<std::uint8_t> file = Pattern();
  ChangeIdentification(file);
  UseBinFile(file);
  op.presets.writeDisabled = true;
  const std::filesystem::path saved = TempPath("saved.bin");
  // Two answers are needed: the first accepts the differing identification, the second names the
  // dump file.
  op.Script(Prompt::kSizeMismatch, Answer::kYes);
  op.Script(Prompt::kDumpFile, Answer::kWrite, saved);
  ASSERT_EQ(Run(OperatorCommand::kWrite), LinkStatus::kOk);
  EXPECT_TRUE(EndsWith(
      op.Log(), "Save a memory dump? Yes. \r\nWrite to file... Completed.\r\n---\r\n\r\nOperation complete."))
      << op.Log();
  EXPECT_TRUE(op.ScriptDone());
  std::vector<std::uint8_t> expected = file;
  std::copy(chipOwn.begin() + kIdentificationAt, chipOwn.end(), expected.begin() + kIdentificationAt);
  EXPECT_EQ(ReadFile(saved), expected);
  EXPECT_FALSE(ChipWasWritten());
  EXPECT_EQ(ChipImage(), chipOwn);
}

// Accepting the wrong file type covers the differing features too: the log reports them as
// continued, although just one answer was scripted.
TEST_F(TopFighterTest, AFileOfAnotherFamilyOnceAcceptedAsksNothingMore) {
  // A UOC-group image: its first 80 KiB are written, its signature is not the chip's.
  std::vector<std::uint8_t> file(0x61000, 0xFF);
  for (std::size_t i = 0; i < kImageSize; ++i) file[i] = static_cast<std::uint8_t>(i * 3);
  UseBinFile(file);
  op.Script(Prompt::kBadSignature, Answer::kYes);
  ASSERT_EQ(Run(OperatorCommand::kWrite), LinkStatus::kOk);
  const std::string log = op.Log();
  EXPECT_NE(log.find("File type does not match the type of chip!\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\r\nChip features and file features are different!\r\nContinue? Yes. \r\n\r\n"),
            std::string::npos)
      << log;
  EXPECT_TRUE(op.ScriptDone()) << "no second question";
  EXPECT_TRUE(EndsWith(log, "Ok.\r\n---\r\n\r\nOperation complete.")) << log;
  const std::vector<std::uint8_t> chip = ChipImage();
  // The comparison stops at 0x13FF8, leaving the identification double words out.
  EXPECT_TRUE(std::equal(chip.begin(), chip.begin() + kIdentificationAt, file.begin()));
}

TEST_F(TopFighterTest, EraseTouchesNothing) {
  ExpectEraseTouchesNothing("UOC-Top Fighter mode activated.\r\n---\r\n---\r\nOperation aborted!");
}

// Three refusals against three repetitions must still let Read finish, while 1000 refusals outlast
// the two allowed.
TEST_F(TopFighterTest, ProgrammingModeEntryRepeatsAsThePresetsSay) {
  struct Case {
    const char* name;
    std::uint32_t refused;
    std::uint8_t repeats;
    LinkStatus status;
  };
  // The signature check ahead of the blocks enters too: it takes the first refusals.
  const Case cases[] = {
      {"enters at the last repetition", 3, 3, LinkStatus::kOk},
      {"never confirmed", 1000, 2, LinkStatus::kNoProgrammingMode},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseChip();
    op.presets.spm.loginRepeats = c.repeats;
    UseFreshDump();
    op.presets.binFormat = true;
    const std::filesystem::path path = op.presets.fileName;
    // Set after UseChip, which clears all faults and has to connect without being refused.
    programmer.Faults().refusePmEntries = c.refused;
    const LinkStatus status = Run(OperatorCommand::kRead);
    EXPECT_EQ(status, c.status);
    const std::string log = op.Log();
    EXPECT_EQ(log.find("Fail!"), std::string::npos) << "an entry failure has no text of its own: " << log;
    // A dump may exist only after success, so a failed entry must not even create the file.
    EXPECT_EQ(std::filesystem::exists(path), status == LinkStatus::kOk);
    if (status == LinkStatus::kOk) {
      EXPECT_EQ(ReadFile(path), ChipImage());
    }
  }
}

// A failed block: statuses 1, 2 and 3 leave programming mode, others do not;
// a failed written block first leaves control state 2.
TEST_F(TopFighterTest, AFailedBlockLeavesProgrammingModeOnlyOnLinkFailures) {
  struct Case {
    const char* name;
    OperatorCommand command;
    BlockFault fault;
    LinkStatus status;
    std::uint8_t stateAfter;  // 1: programming mode left
  };
  const Case cases[] = {
      {"Read, wrong acknowledge", OperatorCommand::kRead, BlockFault::kWrongAck, LinkStatus::kSynchronization,
       1},
      {"Read, short answer", OperatorCommand::kRead, BlockFault::kShortRead, LinkStatus::kCommunication, 1},
      {"Read, block too large", OperatorCommand::kRead, BlockFault::kSmallBuffer,
       LinkStatus::kInvalidParameters, 10},
      {"Write, wrong acknowledge", OperatorCommand::kWrite, BlockFault::kWrongAck,
       LinkStatus::kSynchronization, 1},
      {"Write, block too large", OperatorCommand::kWrite, BlockFault::kSmallBuffer,
       LinkStatus::kInvalidParameters, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The command runs twice, clean and then with the fault, so chip, link and files must be set
    // up afresh for both.
    const auto arrange = [&] {
      UseChip();
      UseBinFile(Pattern());
      if (c.command == OperatorCommand::kRead) UseFreshDump();
    };
    EXPECT_EQ(RunAgainWithFault(c.command, arrange,
                                [&](const std::vector<sim::TraceEntry>& clean) {
                                  // IsMemoryBlock passes over the signature reads, so the fault
                                  // lands on the first real block and not on the check ahead of
                                  // it.
                                  InjectBlockFault(c.fault, FirstPacket(clean, IsMemoryBlock));
                                }),
              c.status);
    const std::string log = op.Log();
    // The range names the first and last double word of the block: 255 * 4 = 0x3FC, not the last
    // byte 0x3FF.
    EXPECT_TRUE(EndsWith(log, "double words)... Fail! Error at 0x0000-0x03FC!\r\n")) << log;
    EXPECT_EQ(programmer.ControlState(), c.stateAfter);
  }
}

// A mode step around the blocks that fails is returned without a text of
// its own; Read and Write say "Ok." only after leaving programming mode.
TEST_F(TopFighterTest, AFailingModeStepAroundTheBlocksEndsWithoutAText) {
  struct Case {
    const char* name;
    OperatorCommand command;
    // The packet to unplug at, found in the trace of a clean run.
    std::function<std::int64_t(const std::vector<sim::TraceEntry>&)> at;
    const char* logEnd;
  };
  const auto isState = [](const sim::TraceEntry& e, std::uint8_t state) {
    return e.packet.size() == 7 && e.packet[0] == kControlStateCode && e.packet[1] == state;
  };
  // The first packet from `from` on that matches.
  const auto find = [](const std::vector<sim::TraceEntry>& t, std::size_t from,
                       const std::function<bool(const sim::TraceEntry&)>& match) {
    for (std::size_t i = from; i < t.size(); ++i) {
      if (match(t[i])) return static_cast<std::int64_t>(i);
    }
    // Reports the missing packet itself, so that a changed sequence is not mistaken for a wrong
    // status later.
    ADD_FAILURE() << "no such packet";
    return std::int64_t{-1};
  };
  const auto lastBlock = [](const std::vector<sim::TraceEntry>& t) {
    // The distance from a reverse iterator to rend is the forward index plus one: a last block at
    // index 6 gives 7 - 1 = 6. With no block at all the result wraps to the largest size_t, and
    // find then reports the failure.
    return static_cast<std::size_t>(t.rend() - std::find_if(t.rbegin(), t.rend(), IsMemoryBlock)) - 1;
  };
  const auto firstWrite = [](const std::vector<sim::TraceEntry>& t) {
    const auto write = [](const sim::TraceEntry& e) { return IsSpm(e, kWriteOp); };
    return static_cast<std::size_t>(std::find_if(t.begin(), t.end(), write) - t.begin());
  };
  const Case cases[] = {
      {"Read, leaving programming mode", OperatorCommand::kRead,
       [&](const std::vector<sim::TraceEntry>& t) {
         return find(t, lastBlock(t), [](const sim::TraceEntry& e) { return e.packet[0] == kUploadCode; });
       },
       "Memory reading (20480 double words)... "},
      {"Write, control state 2", OperatorCommand::kWrite,
       [&](const std::vector<sim::TraceEntry>& t) {
         std::int64_t at = -1;
         for (std::size_t i = 0; i < firstWrite(t); ++i) {
           // Later matches overwrite earlier ones, leaving the state 2 step nearest the first
           // written block.
           if (isState(t[i], 2)) at = static_cast<std::int64_t>(i);
         }
         return at;
       },
       "Memory writing (20480 double words)... "},
      {"Write, control state 3", OperatorCommand::kWrite,
       [&](const std::vector<sim::TraceEntry>& t) {
         // The search begins at the first written block, so a state 3 set earlier is not taken.
         return find(t, firstWrite(t), [&](const sim::TraceEntry& e) { return isState(e, 3); });
       },
       "Memory writing (20480 double words)... "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto arrange = [&] {
      UseChip();
      UseBinFile(Pattern());
      if (c.command == OperatorCommand::kRead) UseFreshDump();
    };
    const auto unplug = [&](const std::vector<sim::TraceEntry>& clean) {
      programmer.Faults().unplugAtCommand = c.at(clean);
    };
    EXPECT_EQ(RunAgainWithFault(c.command, arrange, unplug), LinkStatus::kConnectionLost);
    EXPECT_TRUE(EndsWith(op.Log(), c.logEnd)) << op.Log();
    // The log stops before the line about writing the file, so no dump may have appeared.
    EXPECT_FALSE(std::filesystem::exists(TempPath("dump.bin")));
  }
}

// Unplugging at every block command of Read, Write and Verify: the log ends
// with that block's failure line (none for the signature reads ahead of the
// blocks), the fatal lines follow, and no file is half-written.
class TopFighterUnplugged : public TopFighterTest, public ::testing::WithParamInterface<OperatorCommand> {};

// Records one clean run, then repeats the command once per chip block packet and pulls the
// programmer at that packet. The index k counts signature reads as well as memory blocks.
TEST_P(TopFighterUnplugged, FailsWithTheBlockRangeAndLeavesNoFileHalfWritten) {
  const OperatorCommand command = GetParam();
  const auto arrange = [&] {
    UseChip();
    return UseTransferFiles(command, Pattern());
  };
  arrange();
  // Every chip block command, in order.
  const std::vector<sim::TraceEntry> blocks = CleanRunPackets(command, IsSpmPacket);
  const auto memoryBlocks = std::count_if(blocks.begin(), blocks.end(), IsMemoryBlock);
  // 81920 bytes in blocks of 1024 make 80; Write doubles that because it reads the memory back to
  // validate it. The exact count keeps the loop from passing on a shortened trace.
  ASSERT_EQ(memoryBlocks, command == OperatorCommand::kWrite ? 160 : 80);

  for (std::size_t k = 0; k < blocks.size(); ++k) {
    std::string line;
    // A failed written block leaves control state 2 first; with the
    // programmer gone that step fails, and its status ends the command
    // before the block's line.
    if (IsMemoryBlock(blocks[k]) && !IsSpm(blocks[k], kWriteOp)) {
      // Double word 0x4F00, the last block, becomes 0x13C00 and the line reads 0x13C00-0x13FFC;
      // %04X is a minimum width, so the fifth digit is kept.
      const std::uint32_t at = 4 * SpmAddress(blocks[k]);
      char text[48];
      std::snprintf(text, sizeof text, "Fail! Error at 0x%04X-0x%04X!\r\n", at, at + 0x3FC);
      line = text;
    }
    ExpectUnpluggedAtBlock(command, k, arrange, line);
  }
}

// Each command becomes a test of its own, so a failure in one does not hide the results of the
// others.
INSTANTIATE_TEST_SUITE_P(Commands, TopFighterUnplugged,
                         ::testing::Values(OperatorCommand::kRead, OperatorCommand::kWrite,
                                           OperatorCommand::kVerify),
                         TransferCommandName);

}  // namespace
}  // namespace korvane::test
