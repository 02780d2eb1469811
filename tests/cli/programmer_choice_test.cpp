// What the user is told when no programmer can be used.
#include "cli/programmer_choice.h"

#include <gtest/gtest.h>

#include <string>

#include "core/clock.h"

namespace korvane::cli {
namespace {

// A bus whose only programmer the user may not open: it is not listed, and
// the port knows why.
class UnreadablePort final : public UsbPort {
 public:
  // Handed out by LastError. It starts empty, so one port serves both the case without a reason
  // and the case with one.
  std::string why;
  // Counting succeeds and finds one device, but its serial and its opening are both denied, so the
  // choice ends as kNone although the bus is not empty.
  UsbResult CountDevices(std::uint32_t& count) override {
    count = 1;
    return UsbResult::kOk;
  }
  UsbResult GetSerialString(std::uint32_t, SerialBuffer&) override { return UsbResult::kAccessDenied; }
  UsbResult Open(std::uint32_t, UsbHandle&) override { return UsbResult::kAccessDenied; }
  void SetTimeouts(std::uint32_t, std::uint32_t) override {}
  // The out parameters are set even on failure, so a caller that looks at them reads zero and not
  // an indeterminate value.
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
};

TEST(ChoiceMessage, NoProgrammerFoundSaysWhyWhenThePortKnows) {
  VirtualClock clock;
  UnreadablePort port;
  ProgrammerLink link(port, clock);
  const ProgrammerChoice none = ChooseProgrammer(link, {});
  ASSERT_EQ(none.status, ChoiceStatus::kNone);
  EXPECT_EQ(ChoiceMessage(none, {}, port), "korvane-cli: no programmer found.\n");

  // The choice is not made again: the reason is taken from the port when the message is built. The
  // escape byte comes out as a question mark, so the text cannot clear the user's screen; the
  // characters after it stay as they are.
  port.why = "No permission to open the USB programmer.\x1b[2J";
  EXPECT_EQ(ChoiceMessage(none, {}, port),
            "korvane-cli: no programmer found.\nNo permission to open the USB programmer.?[2J\n");
}

}  // namespace
}  // namespace korvane::cli
