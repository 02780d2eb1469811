// What the user is told when no programmer can be used.
#include "cli/choice_message.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <string>

#include "core/clock.h"
#include "core/text_table.h"
#include "sim/sim.h"

namespace korvane::cli {
namespace {

// A bus whose only programmer the user may not open: it is not listed, and
// the port knows why.
class UnreadablePort final : public UsbPort {
 public:
  std::string why;
  std::string advice;
  UsbResult CountDevices(std::uint32_t& count) override {
    count = 1;
    return UsbResult::kOk;
  }
  UsbResult GetSerialString(std::uint32_t, SerialBuffer&) override { return UsbResult::kAccessDenied; }
  UsbResult Open(std::uint32_t, UsbHandle&) override { return UsbResult::kAccessDenied; }
  void SetTimeouts(std::uint32_t, std::uint32_t) override {}
  UsbResult Read(UsbHandle, std::uint8_t*, std::uint32_t, std::uint32_t& done) override {
    done = 0;
    return UsbResult::kFailed;
  }
  UsbResult Write(UsbHandle, const std::uint8_t*, std::uint32_t, std::uint32_t& done) override {
    done = 0;
    return UsbResult::kFailed;
  }
  UsbResult Purge(UsbHandle) override { return UsbResult::kFailed; }
  UsbResult CheckRxQueue(UsbHandle, std::uint32_t& queued, std::uint32_t& status) override {
    queued = status = 0;
    return UsbResult::kFailed;
  }
  void Close(UsbHandle) override {}
  std::string LastError() const override { return why; }
  std::string NothingFoundAdvice() const override { return advice; }
};

TEST(ChoiceMessage, NoProgrammerFoundSaysWhyWhenThePortKnows) {
  VirtualClock clock;
  UnreadablePort port;
  port.advice = "Install the rule.\n";
  ProgrammerLink link(port, clock);
  const ProgrammerChoice none = ChooseProgrammer(link, {});
  ASSERT_EQ(none.status, ChoiceStatus::kNone);
  EXPECT_EQ(ChoiceMessage(none, {}, port),
            "korvane-cli: no programmer found.\n" + FormatText<22403>(std::string("Install the rule.\n")));

  // The port's own explanation carries its advice: it is not given twice.
  port.why = "No permission to open the USB programmer.\x1b[2J";
  EXPECT_EQ(ChoiceMessage(none, {}, port),
            "korvane-cli: no programmer found.\nNo permission to open the USB programmer.?[2J\n" +
                FormatText<22403>(std::string()));
}

// A programmer that is there but cannot be taken: the user reads the cause,
// not an empty reason.
TEST(ChoiceMessage, AProgrammerThatCannotBeOpenedSaysWhy) {
  const struct {
    std::uint16_t bufferSize;
    const char* says;
  } cases[] = {
      {511,
       "korvane-cli: can't open programmer 00000001. It reports a buffer of 511 bytes; a programmer's "
       "buffer is 512 to 2400 bytes.\n"},
      {2401,
       "korvane-cli: can't open programmer 00000001. It reports a buffer of 2401 bytes; a programmer's "
       "buffer is 512 to 2400 bytes.\n"},
  };
  const std::filesystem::path locks =
      std::filesystem::temp_directory_path() / ("korvane-choice-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(locks);
  std::filesystem::permissions(locks, std::filesystem::perms::owner_all);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bufferSize);
    VirtualClock clock;
    sim::SimPort port(clock);
    sim::SimIdentity identity;
    identity.bufferSize = c.bufferSize;
    port.AddProgrammer(identity);
    ProgrammerLink link(port, clock);
    const ProgrammerChoice choice = ChooseProgrammer(link, {}, locks);
    ASSERT_EQ(choice.status, ChoiceStatus::kOpenFailed);
    EXPECT_EQ(ChoiceMessage(choice, {}, port), c.says);
  }
  std::filesystem::remove_all(locks);
}

}  // namespace
}  // namespace korvane::cli
