/*
 * Arranges files, chip and faults for the family tests, runs commands on the simulated programmer
 * and checks what they leave behind. The arranging helpers set the presets and write the file; the
 * running helpers then call Run and judge the log, the packet trace, the file and the chip. They
 * share the fixture's op, programmer and context, so the order counts: presets, files and prompt
 * answers must be in place before Run, and the trace must be read or copied before another run.
 * Prompt answers are scripted by the caller, except where CleanRunPackets answers the overwrite
 * question itself.
 */
#include "sequence_test_support.h"

#include <algorithm>
#include <filesystem>

#include "link/discovery.h"

namespace korvane::test {

void SequenceTest::UseBinFile(const std::vector<std::uint8_t>& image) {
  op.presets.fileName = TempPath("image.bin");
  op.presets.binFormat = true;
  WriteFile(op.presets.fileName, image);
}

void SequenceTest::UseFreshDump() {
  op.presets.fileName = TempPath("dump.bin");
  // Removing a file that does not exist is no error, so a first use in an empty folder works too.
  std::filesystem::remove(op.presets.fileName);
}

std::vector<std::uint8_t> SequenceTest::UseTransferFiles(OperatorCommand command,
                                                         const std::vector<std::uint8_t>& image) {
  // A Write gets no image in the chip here: the chip keeps whatever the test put there before.
  if (command != OperatorCommand::kWrite) LoadChipImage(image);
  std::vector<std::uint8_t> file = image;
  if (command == OperatorCommand::kRead) {
    op.presets.fileName = TempPath("dump.bin");
    op.presets.binFormat = true;
    // Three bytes that no dump of a whole chip could equal, so a Read that touches the file shows
    // up in a later comparison.
    file = {'o', 'l', 'd'};
    WriteFile(op.presets.fileName, file);
  } else {
    UseBinFile(image);
  }
  programmer.ClearTrace();
  return file;
}

std::vector<sim::TraceEntry> SequenceTest::CleanRunPackets(
    OperatorCommand command, const std::function<bool(const sim::TraceEntry&)>& match) {
  // UseTransferFiles leaves an older dump in place, so a Read asks before it overwrites it.
  if (command == OperatorCommand::kRead) op.Script(Prompt::kOverwrite, Answer::kYes);
  std::vector<sim::TraceEntry> packets;
  const LinkStatus status = Run(command);
  EXPECT_EQ(status, LinkStatus::kOk) << op.Log();
  // After a failed run the list is empty, and the failure is already recorded; a caller that loops
  // over the packets then does nothing.
  if (status != LinkStatus::kOk) return packets;
  for (const sim::TraceEntry& e : programmer.Trace()) {
    if (match(e)) packets.push_back(e);
  }
  return packets;
}

void SequenceTest::ExpectUnpluggedAtBlock(OperatorCommand command, std::size_t k,
                                          const std::function<std::vector<std::uint8_t>()>& arrange,
                                          const std::string& failureLine) {
  SCOPED_TRACE("block command " + std::to_string(k));
  const std::vector<std::uint8_t> fileBefore = arrange();
  // A whole new plan drops the faults of an earlier pass, so a caller that steps k through the
  // blocks meets one fault at a time.
  programmer.Faults() = sim::FaultPlan{};
  programmer.Faults().unplugAtBlock = static_cast<std::int64_t>(k);
  const LinkStatus status = Run(command);
  EXPECT_EQ(status, LinkStatus::kConnectionLost);
  EXPECT_FALSE(Contains(op.Log(), "Operation complete.")) << op.Log();
  ExpectUnpluggedEnding(context, op, status, failureLine);
  // For a Read these bytes are the older dump, so this also proves that a partial reading was not
  // saved.
  EXPECT_EQ(ReadFile(op.presets.fileName), fileBefore);
}

void SequenceTest::InjectBlockFault(BlockFault fault, std::int64_t at) {
  // Faults() restarts the packet count, so it is asked only where a packet
  // index is given: the small buffer keeps the faults a case left.
  switch (fault) {
    case BlockFault::kWrongAck:
      programmer.Faults().wrongAckAtCommand = at;
      break;
    case BlockFault::kShortRead:
      programmer.Faults().shortReadAtCommand = at;
      break;
    case BlockFault::kSmallBuffer:
      // The buffer size is learnt when the programmer opens.
      programmer.Identity().bufferSize = 1000;
      CloseProgrammer(link);
      // A failed ASSERT leaves just this helper; the calling test goes on unless it checks for the
      // failure.
      ASSERT_TRUE(Connect());
      break;
  }
}

LinkStatus SequenceTest::RunAgainWithFault(
    OperatorCommand command, const std::function<void()>& arrange,
    const std::function<void(const std::vector<sim::TraceEntry>& clean)>& plant,
    const std::string& cleanEnding) {
  arrange();
  const LinkStatus clean = Run(command);
  // An empty cleanEnding matches any log, since every string ends with the empty string; then the
  // status alone decides.
  if (clean != LinkStatus::kOk || !EndsWith(op.Log(), cleanEnding)) {
    ADD_FAILURE() << "the clean run failed: " << op.Log();
    return clean;
  }
  // Taken by value before the second arrange, which may clear the programmer's trace.
  const std::vector<sim::TraceEntry> trace = programmer.Trace();
  arrange();
  plant(trace);
  return Run(command);
}

void SequenceTest::ExpectWriteDeclined(const std::vector<std::uint8_t>& file) {
  UseBinFile(file);
  const std::vector<std::uint8_t> before = ChipImage();
  // Declining is no link failure: the command returns kOk, and the abort shows in the log.
  ASSERT_EQ(Run(OperatorCommand::kWrite), LinkStatus::kOk);
  EXPECT_TRUE(EndsWith(op.Log(), "---\r\nOperation aborted!")) << op.Log();
  EXPECT_TRUE(op.ScriptDone());
  EXPECT_FALSE(ChipWasWritten());
  EXPECT_EQ(ChipImage(), before);
}

void SequenceTest::ExpectEraseTouchesNothing(const std::string& ending) {
  const std::vector<std::uint8_t> before = ChipImage();
  ASSERT_EQ(Run(OperatorCommand::kErase), LinkStatus::kOk);
  EXPECT_TRUE(EndsWith(op.Log(), ending)) << op.Log();
  EXPECT_TRUE(programmer.Trace().empty());
  EXPECT_EQ(ChipImage(), before);
}

std::int64_t FirstPacket(const std::vector<sim::TraceEntry>& trace,
                         const std::function<bool(const sim::TraceEntry&)>& match) {
  const auto found = std::find_if(trace.begin(), trace.end(), match);
  if (found == trace.end()) ADD_FAILURE() << "no such packet";
  // Without a match this is trace.size(), one past the last packet. ADD_FAILURE does not stop the
  // test, so the caller still gets that index.
  return found - trace.begin();
}

void ExpectStoppedAtFiveErrors(const FakeOperator& op) {
  const std::string log = op.Log();
  EXPECT_EQ(Count(log, "   Error at 0x"), 5u) << log;
  EXPECT_TRUE(EndsWith(log, "\r\n---\r\nToo many errors, operation aborted!\r\n")) << log;
  EXPECT_NE(op.StatusText(), "Operation aborted!");
}

}  // namespace korvane::test
