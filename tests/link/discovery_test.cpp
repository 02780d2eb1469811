// Finding and opening the programmer, its identity, and the texts that show it.
#include <gtest/gtest.h>

#include "recording_console.h"
#include "scripted_port.h"

namespace korvane {
namespace {

using test::Reply;
using test::ScriptedLink;
using test::SeenCommand;

// Only the handle is cleared here. The link keeps version 1 and kMaxBufferSize from ScriptedLink,
// so a test that later reads version 0 and 512 bytes has seen OpenProgrammer write them.
struct ClosedLink : ScriptedLink {
  ClosedLink() { link.handle = kNoUsbHandle; }
};

// One attached device per case. The field shown is the expected link.serial: the part after the
// prefix and its hyphen, in upper case, or empty for a device that is turned down.
struct SerialCase {
  const char* name;
  std::string serial;
  bool fillWholeBuffer;
  bool accepted;
  std::string shown;
};

class SerialStrings : public ::testing::TestWithParam<SerialCase> {};

// The serial is judged before the device is opened, so a rejected device must leave openAttempts
// empty as well as the link closed.
TEST_P(SerialStrings, PrefixDecidesAndTheNumberIsShown) {
  const SerialCase& c = GetParam();
  ClosedLink t;
  t.port.devices = {{c.serial, true, c.fillWholeBuffer}};
  const UsbHandle handle = OpenProgrammer(t.link);
  EXPECT_EQ(handle != kNoUsbHandle, c.accepted);
  EXPECT_EQ(t.link.IsOpen(), c.accepted);
  EXPECT_EQ(t.link.serial, c.shown);
  if (!c.accepted) {
    EXPECT_TRUE(t.port.openAttempts.empty());
  }
}

// The prefix matches in either case and needs just its seven letters: "KORVANE" alone is accepted
// with an empty number. The long cases show the limit: 23 bytes are kept, and taking off the 8 of
// "KORVANE-" leaves 15 characters, 0 to 9 and A to E.
INSTANTIATE_TEST_SUITE_P(
    Cases, SerialStrings,
    ::testing::Values(SerialCase{"LowerCasePrefix", "korvane-12345678", false, true, "12345678"},
                      SerialCase{"NumberIsUpperCased", "KORVANE-ab12", false, true, "AB12"},
                      SerialCase{"OtherPrefix", "KORVANF-12345678", false, false, ""},
                      SerialCase{"DigitForLetter", "K0RVANE-12345678", false, false, ""},
                      SerialCase{"PrefixOnly", "KORVANE", false, true, ""},
                      SerialCase{"TooShort", "KORV", false, false, ""},
                      SerialCase{"LongSerialCutAt23Bytes", "KORVANE-0123456789ABCDEFGHIJ", false, true,
                                 "0123456789ABCDE"},
                      // A device that leaves no terminator in the whole buffer.
                      SerialCase{"Unterminated", "KORVANE-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ", true, true,
                                 "0123456789ABCDE"}),
    [](const auto& info) { return std::string(info.param.name); });

struct InfoCase {
  const char* name;
  std::uint16_t reported;
  bool accepted;
};

class ReportedBufferSizes : public ::testing::TestWithParam<InfoCase> {};

// Two good serials are attached, so a rejected size shows whether the search goes on. It must not:
// device 0 is opened and closed again, and device 1 is never tried.
TEST_P(ReportedBufferSizes, OutsideTheRangeRejectsAndEndsTheSearch) {
  const InfoCase& c = GetParam();
  ClosedLink t;
  t.port.devices = {{"KORVANE-1"}, {"KORVANE-2"}};
  t.port.bufferSize = c.reported;
  // Differs from the version 1 the link starts with, so the check below can't pass on a leftover
  // value.
  t.port.version = 3;
  const UsbHandle handle = OpenProgrammer(t.link);
  if (c.accepted) {
    EXPECT_EQ(handle, 100);
    EXPECT_EQ(t.link.bufferSize, c.reported);
    EXPECT_EQ(t.link.version, 3);
    EXPECT_EQ(t.port.readTimeoutMs, kLinkDeadlineMs);
  } else {
    EXPECT_EQ(handle, kNoUsbHandle);
    EXPECT_FALSE(t.link.IsOpen());
    // The port hands out 100 plus the device index, so 100 is device 0, closed exactly once.
    EXPECT_EQ(t.port.closed, (std::vector<UsbHandle>{100}));
    EXPECT_EQ(t.port.openAttempts, (std::vector<std::uint32_t>{0}));
    // A rejected device leaves no trace: size, version and serial are all back at their defaults,
    // although its serial had already matched.
    EXPECT_EQ(t.link.bufferSize, kDefaultBufferSize);
    EXPECT_EQ(t.link.version, 0);
    EXPECT_EQ(t.link.serial, "");
  }
}

// Both ends of the range are accepted, 512 and 2400, and the values one step outside are refused.
// Zero is refused too; it does not stand for an old device.
INSTANTIATE_TEST_SUITE_P(Cases, ReportedBufferSizes,
                         ::testing::Values(InfoCase{"Below", 511, false}, InfoCase{"Smallest", 512, true},
                                           InfoCase{"Largest", 2400, true}, InfoCase{"Above", 2401, false},
                                           InfoCase{"Zero", 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// No answer to 0x90 is not a failure to open. The link stays open with version 0 and 512 bytes,
// and the silence may cost one deadline at most.
TEST(OpenProgrammer, SilentInfoCommandMeansAnOldDevice) {
  ClosedLink t;
  t.port.respond = [](const SeenCommand& c) {
    return c.packet[0] == 0x90 ? Reply::Silence() : Reply::Bytes({0});
  };
  ASSERT_NE(OpenProgrammer(t.link), kNoUsbHandle);
  EXPECT_EQ(t.link.version, 0);
  EXPECT_EQ(t.link.bufferSize, 512);
  // One receive deadline, not two.
  EXPECT_LE(t.clock.NowMs(), kLinkDeadlineMs + 5);
  test::RecordingConsole console;
  ShowProgrammerStatus(t.link, console, true);
  EXPECT_EQ(console.statusBar,
            "UOC programmer online. SN: 00000001. Version: old device. Buffer size: 512 bytes.");
  // With the last argument true, the status text also goes to the log, on a new line of its own.
  EXPECT_EQ(console.log, "\r\n" + console.statusBar);
}

TEST(OpenProgrammer, WrongInfoAcknowledgeAlsoMeansAnOldDevice) {
  ClosedLink t;
  // The payload is plausible, version 7 and 0x0960 = 2400 bytes, but 0x90 must be acknowledged
  // with 0xB0. The 0xB1 makes the whole answer void, so neither value may reach the link.
  t.port.respond = [](const SeenCommand&) { return Reply::Bytes({7, 0x60, 0x09, 0, 0, 0xB1}); };
  ASSERT_NE(OpenProgrammer(t.link), kNoUsbHandle);
  EXPECT_EQ(t.link.version, 0);
  EXPECT_EQ(t.link.bufferSize, 512);
}

// A device that will not open is passed over and the search continues, unlike one that opens and
// then reports a bad buffer size. The handle 102 is index 2, since "OTHER-0000" still takes up
// index 0.
TEST(OpenProgrammer, SecondMatchingDeviceOpensWhenTheFirstWillNot) {
  ClosedLink t;
  t.port.devices = {{"OTHER-0000"}, {"KORVANE-A", false}, {"KORVANE-B"}};
  EXPECT_EQ(OpenProgrammer(t.link), 102);
  EXPECT_EQ(t.port.openAttempts, (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(t.link.serial, "B");
}

// The wanted number is compared without regard to case, and the programmer at index 0 is skipped
// without being opened.
TEST(OpenProgrammer, WantedSerialPicksThatProgrammer) {
  ClosedLink t;
  t.port.devices = {{"KORVANE-A"}, {"KORVANE-B"}};
  EXPECT_EQ(OpenProgrammer(t.link, "b"), 101);
  EXPECT_EQ(t.port.openAttempts, (std::vector<std::uint32_t>{1}));
}

// Listing ours must not open anything: another process may be using one.
TEST(AttachedProgrammers, ListsOursBySerialWithoutOpeningAny) {
  ClosedLink t;
  // The last device refuses to open, yet it must be listed, because the listing relies on serial
  // strings alone.
  t.port.devices = {{"korvane-00000007"}, {"OTHER-0000"}, {"KORVANE-B", false}};
  const std::vector<AttachedProgrammer> found = AttachedProgrammers(t.port);
  ASSERT_EQ(found.size(), 2U);
  EXPECT_EQ(found[0].index, 0U);
  EXPECT_EQ(found[0].serial, "00000007");
  // The index is the port's own numbering, not the position in the result, so the skipped device
  // leaves a gap: 0, then 2.
  EXPECT_EQ(found[1].index, 2U);
  EXPECT_EQ(found[1].serial, "B");
  EXPECT_TRUE(t.port.openAttempts.empty());
  EXPECT_TRUE(SameSerial("00a1", "00A1"));
  EXPECT_FALSE(SameSerial("00A1", "00A2"));
}

// An empty device list leaves the previous identity in place, and so does a failed count. Once
// devices are counted and none matches, version and buffer size fall back to 0 and 512.
TEST(OpenProgrammer, NoDeviceKeepsTheIdentityAnythingElseResetsIt) {
  ClosedLink t;
  t.link.version = 4;
  t.link.bufferSize = 1024;
  t.port.devices = {};
  EXPECT_EQ(OpenProgrammer(t.link), kNoUsbHandle);
  EXPECT_EQ(t.link.version, 4);
  t.port.devices = {{"KORVANE-A"}};
  // The port still writes a count of 1 here, so the call has to go by the returned result and not
  // by the number.
  t.port.countFails = true;
  EXPECT_EQ(OpenProgrammer(t.link), kNoUsbHandle);
  EXPECT_EQ(t.link.bufferSize, 1024);
  t.port.countFails = false;
  t.port.devices = {{"OTHER"}};
  EXPECT_EQ(OpenProgrammer(t.link), kNoUsbHandle);
  EXPECT_EQ(t.link.version, 0);
  EXPECT_EQ(t.link.bufferSize, 512);
}

// The second open releases the first handle before the link takes a new one. Both are 100 because
// the number depends on the index alone, and the single entry in closed shows the new one is still
// held.
TEST(OpenProgrammer, ReopeningClosesTheHandleItHeld) {
  ClosedLink t;
  ASSERT_EQ(OpenProgrammer(t.link), 100);
  ASSERT_EQ(OpenProgrammer(t.link), 100);
  EXPECT_EQ(t.port.closed, (std::vector<UsbHandle>{100}));
}

// Closing twice is allowed: the second call finds no handle and must not reach the port. For a
// closed link the status bar changes but nothing is logged, even when logging is asked for.
TEST(CloseProgrammer, ClosesOnceAndMarksTheLinkClosed) {
  ClosedLink t;
  ASSERT_NE(OpenProgrammer(t.link), kNoUsbHandle);
  CloseProgrammer(t.link);
  CloseProgrammer(t.link);
  EXPECT_EQ(t.port.closed, (std::vector<UsbHandle>{100}));
  EXPECT_FALSE(t.link.IsOpen());
  test::RecordingConsole console;
  ShowProgrammerStatus(t.link, console, true);
  EXPECT_EQ(console.statusBar, "UOC programmer offline.");
  EXPECT_EQ(console.log, "");
}

// With the last argument false, the log stays empty and only the status bar is set.
TEST(ShowProgrammerStatus, NamesVersionAndStoredBufferSize) {
  ClosedLink t;
  t.port.version = 12;
  t.port.bufferSize = 2048;
  ASSERT_NE(OpenProgrammer(t.link), kNoUsbHandle);
  test::RecordingConsole console;
  ShowProgrammerStatus(t.link, console, false);
  EXPECT_EQ(console.statusBar, "UOC programmer online. SN: 00000001. Version: 12. Buffer size: 2048 bytes.");
  EXPECT_EQ(console.log, "");
}

// Each match is opened, asked and closed in turn. Index 2 will not open, so it is left out of the
// result without ending the search, and there is no handle 102 to close.
TEST(ListProgrammers, AsksEveryMatchingProgrammerAndLeavesTheLinkClosed) {
  ClosedLink t;
  t.port.devices = {{"KORVANE-A"}, {"NOPE"}, {"KORVANE-B", false}, {"KORVANE-C"}};
  const auto found = ListProgrammers(t.link);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].serial, "A");
  EXPECT_EQ(found[1].serial, "C");
  EXPECT_EQ(found[1].bufferSize, 2400);
  EXPECT_EQ(t.port.closed, (std::vector<UsbHandle>{100, 103}));
  EXPECT_FALSE(t.link.IsOpen());
}

// Codes past the last one with a text, here 8, 255 and 100000, share the "Unknown error!" text.
TEST(LinkStatusMessage, EveryCodeHasItsText) {
  const std::vector<std::pair<unsigned, std::string_view>> cases{
      {0, "Operation complete."},      {1, "USB synchronization failed!"},  {2, "USB connection lost!"},
      {3, "USB communication error!"}, {4, "Invalid input parameters!"},    {5, "I2C communication error!"},
      {6, "Chip not found!"},          {7, "No confirmation of PM entry!"}, {8, "Unknown error!"},
      {255, "Unknown error!"},         {100000, "Unknown error!"}};
  for (const auto& [code, text] : cases) EXPECT_EQ(Text(LinkStatusMessage(code)), text) << code;
  // Pins the number of the message as well as its wording.
  EXPECT_EQ(static_cast<unsigned>(LinkStatusMessage(LinkStatus::kNoProgrammingMode)), 10157u);
}

}  // namespace
}  // namespace korvane
