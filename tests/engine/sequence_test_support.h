#pragma once
// What the family-sequence tests share: pieces of the log, the files a
// transfer command takes or makes, the faults a block is run into, and the
// endings of a declined Write, a mismatch limit and an unplugged programmer.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/status_codes.h"
#include "engine/command_dispatch.h"
#include "engine/command_outcome.h"
#include "engine/engine_context.h"
#include "engine_fixture.h"
#include "fake_operator.h"
#include "sim/sim.h"

namespace korvane::test {

inline std::size_t Count(const std::string& text, const std::string& piece) {
  std::size_t n = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

inline bool Contains(const std::string& text, const std::string& piece) {
  return text.find(piece) != std::string::npos;
}

inline bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Where the char words' low and high bytes and P26 memory stand in a
// UOC-group image, which UOC-III and UOC-Top Painter files keep too.
inline constexpr std::size_t kLow = 0x40000;
inline constexpr std::size_t kHigh = 0x50000;
inline constexpr std::size_t kP26 = 0x60000;
// The char words that identify a chip of these families: its signature.
inline constexpr std::array<std::uint32_t, 4> kIdentification = {0x9FE, 0x9FF, 0xBFE, 0xBFF};

inline bool IsIdentification(std::uint32_t k) {
  return std::find(kIdentification.begin(), kIdentification.end(), k) != kIdentification.end();
}

// The programmer command that moves an SPM block of the two-wire families.
inline constexpr std::uint8_t kSpm = 0x96;

inline bool IsSpmPacket(const sim::TraceEntry& e) { return e.packet.size() == 7 && e.packet[0] == kSpm; }

// Names the rows of a test parameterised over Read, Write and Verify.
inline std::string TransferCommandName(const ::testing::TestParamInfo<OperatorCommand>& info) {
  switch (info.param) {
    case OperatorCommand::kRead:
      return "Read";
    case OperatorCommand::kWrite:
      return "Write";
    case OperatorCommand::kVerify:
      return "Verify";
    default:
      return "Other";
  }
}

// After a command that lost its programmer: it failed, its log ends with
// failureLine as the only failure line (none at all when failureLine is
// empty: a step outside the block loops has no line of its own), and the
// fatal-error lines the cycle adds follow it.
inline void ExpectUnpluggedEnding(EngineContext& context, const FakeOperator& op, LinkStatus status,
                                  const std::string& failureLine) {
  EXPECT_NE(status, LinkStatus::kOk);
  const std::string log = op.Log();
  EXPECT_EQ(Count(log, "Fail! Error at"), failureLine.empty() ? 0u : 1u) << log;
  if (!failureLine.empty()) {
    EXPECT_TRUE(EndsWith(log, failureLine)) << log;
  }
  ReportFatalError(context, status);
  const std::string fatal = op.Log().substr(log.size());
  EXPECT_EQ(fatal.rfind("\r\nFatal error! ", 0), 0u) << fatal;
  EXPECT_TRUE(EndsWith(fatal, " Trying reconnect!\r\n")) << fatal;
}

// A Write the operator declines: what makes it ask (setUp changes the file,
// the presets or the chip), the prompt and the answer given.
struct WriteDecline {
  const char* name;
  std::function<void(std::vector<std::uint8_t>& file)> setUp;
  Prompt prompt;
  Answer answer;
};

// A family fixture says how its chip's written blocks look in the trace.
class SequenceTest : public EngineFixture {
 protected:
  enum class BlockFault : std::uint8_t {
    kWrongAck,     // the programmer acknowledges the block with a wrong code
    kShortRead,    // the block's answer comes short
    kSmallBuffer,  // the programmer's buffer is below one block
  };

  // A block of the last run wrote chip memory.
  virtual bool ChipWasWritten() const = 0;

  // The BIN file image is the command's file.
  void UseBinFile(const std::vector<std::uint8_t>& image);
  // A Read's dump goes to a file that is not there yet.
  void UseFreshDump();
  // The files of a Read, Write or Verify that must leave its file as it
  // found it: a Read overwrites an older dump, a Write and a Verify take
  // image as their file, and a Read or Verify finds image in the chip.
  // Returns the file's bytes; the trace starts empty.
  std::vector<std::uint8_t> UseTransferFiles(OperatorCommand command, const std::vector<std::uint8_t>& image);
  // The packets that match of a clean run of a Read, Write or Verify (a
  // Read is let overwrite its older dump), in order.
  std::vector<sim::TraceEntry> CleanRunPackets(OperatorCommand command,
                                               const std::function<bool(const sim::TraceEntry&)>& match);
  // Unplugs the programmer at block command k of command on the files
  // arrange makes (it returns the file's bytes): the command fails with
  // failureLine as ExpectUnpluggedEnding says, and the file stays as it was.
  void ExpectUnpluggedAtBlock(OperatorCommand command, std::size_t k,
                              const std::function<std::vector<std::uint8_t>()>& arrange,
                              const std::string& failureLine);
  // The next run's block command at packet index at fails with fault (a
  // small buffer fails every block: the programmer is reopened to learn it).
  void InjectBlockFault(BlockFault fault, std::int64_t at);

  // Runs command on a fresh arrangement to learn its packets, then on
  // another with the fault plant sets from that clean trace. The clean run
  // must succeed, its log ending with cleanEnding where one is given;
  // returns the faulty run's status.
  LinkStatus RunAgainWithFault(OperatorCommand command, const std::function<void()>& arrange,
                               const std::function<void(const std::vector<sim::TraceEntry>& clean)>& plant,
                               const std::string& cleanEnding = {});

  // A Write of file that the operator declines at a scripted prompt: it
  // aborts, asks all it was scripted to, and leaves the chip as it was.
  void ExpectWriteDeclined(const std::vector<std::uint8_t>& file);
  // Erase is not a command of this family: the log ends as complete, but
  // nothing reaches the programmer and the chip stays as it was.
  void ExpectEraseTouchesNothing(const std::string& ending);
};

// The index of the first packet in trace that match takes.
std::int64_t FirstPacket(const std::vector<sim::TraceEntry>& trace,
                         const std::function<bool(const sim::TraceEntry&)>& match);

// A Blank that met five mismatches lists them and stops; that is not an
// abort by the operator.
void ExpectStoppedAtFiveErrors(const FakeOperator& op);

}  // namespace korvane::test
