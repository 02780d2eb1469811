// The link's own code over the libusb port and canned devices: what the link
// relies on from the port (queue checks, exact reads, purges) holds here too.
#include <gtest/gtest.h>
#include <libusb.h>

#include <vector>

#include "fake_usb.h"
#include "link/discovery.h"
#include "link/programmer_link.h"
#include "usb/libusb_port.h"

namespace korvane {
namespace {

using testing::FakeUsb;
using testing::ProgrammerDevice;

class LinkOverLibusb : public ::testing::Test {
 protected:
  // The device is only listed here. Building the port and link is left to MakeLink, so that a test
  // can first script replies, refuse the open or add a second device.
  void SetUp() override { usb.devices.push_back(ProgrammerDevice(1, 4, "korvane-00001234")); }
  void MakeLink() {
    port = std::make_unique<LibusbPort>(usb.Backend(), std::vector<UsbId>{{0x10C4, 0xEA61}}, clock);
    link = std::make_unique<ProgrammerLink>(*port, clock);
  }

  // Declaration order matters: the fake takes the clock when it is built, and the link is made
  // from *port, so it comes last and is destroyed before the port.
  VirtualClock clock;
  FakeUsb usb{clock};
  std::unique_ptr<LibusbPort> port;
  std::unique_ptr<ProgrammerLink> link;
};

TEST_F(LinkOverLibusb, OpensTheProgrammerAndLearnsItsIdentity) {
  // Info reply (version 3, 2400 bytes) and acknowledge, arriving in two pieces.
  usb.devices[0].in.push_back({LIBUSB_ERROR_TIMEOUT, {3, 0x60}});
  // The buffer size is split across the two pieces, low byte first: 0x60 + 0x09 * 256 = 2400. The
  // first piece comes with a timeout code, so bytes delivered alongside a timeout must be kept.
  usb.devices[0].in.push_back({0, {0x09, 0, 0, 0xB0}});
  MakeLink();
  ASSERT_NE(OpenProgrammer(*link), kNoUsbHandle);
  EXPECT_EQ(link->serial, "00001234");
  EXPECT_EQ(link->version, 3);
  EXPECT_EQ(link->bufferSize, 2400);
  EXPECT_EQ(usb.devices[0].written, (std::vector<std::uint8_t>{0x90, 0, 0, 0, 0, 0, 0}));
  CloseProgrammer(*link);
  EXPECT_EQ(usb.devices[0].connections, 0);
}

TEST_F(LinkOverLibusb, DownloadsABlockThatArrivesInPackets) {
  MakeLink();
  ASSERT_NE(OpenProgrammer(*link), kNoUsbHandle);  // silent: an old device, 512 bytes
  std::vector<std::uint8_t> first(64);
  std::vector<std::uint8_t> rest(37);
  for (std::size_t i = 0; i < first.size(); ++i) first[i] = static_cast<std::uint8_t>(i);
  for (std::size_t i = 0; i < 36; ++i) rest[i] = static_cast<std::uint8_t>(64 + i);
  rest[36] = 0xAF;
  usb.devices[0].in.push_back({0, first});
  // An empty timeout between the pieces must not end the read: 64 + 37 = 101 bytes arrive in all,
  // the block's 100 and the trailing 0xAF.
  usb.devices[0].in.push_back({LIBUSB_ERROR_TIMEOUT, {}});
  usb.devices[0].in.push_back({0, rest});
  std::vector<std::uint8_t> block(100);
  ASSERT_EQ(LinkDownloadBlock(*link, block.data(), block.size()), LinkStatus::kOk);
  for (std::size_t i = 0; i < block.size(); ++i) ASSERT_EQ(block[i], i) << i;
}

TEST_F(LinkOverLibusb, UnplugDuringAnExchangeIsAConnectionLoss) {
  MakeLink();
  ASSERT_NE(OpenProgrammer(*link), kNoUsbHandle);
  // Queued only after the open, so that the loss strikes the command and not the search.
  usb.devices[0].in.push_back({LIBUSB_ERROR_NO_DEVICE, {}});
  CommandPacket packet{0x91, 4, 0, 0, 0, 0, 0};
  EXPECT_EQ(LinkCommand(*link, packet), LinkStatus::kConnectionLost);
}

TEST_F(LinkOverLibusb, APermissionProblemIsExplainedAfterTheSearch) {
  usb.devices[0].openRc = LIBUSB_ERROR_ACCESS;
  MakeLink();
  EXPECT_EQ(OpenProgrammer(*link), kNoUsbHandle);
  EXPECT_NE(port->LastError().find("70-korvane.rules"), std::string::npos) << port->LastError();
}

TEST_F(LinkOverLibusb, AnInaccessibleFirstDeviceIsPassedOverWithoutAComplaintLeft) {
  usb.devices[0].openRc = LIBUSB_ERROR_ACCESS;
  usb.devices.push_back(ProgrammerDevice(1, 5, "KORVANE-00005678"));
  MakeLink();
  ASSERT_NE(OpenProgrammer(*link), kNoUsbHandle);
  EXPECT_EQ(link->serial, "00005678");
  // The first device's refusal must not linger as an error once the second one has opened.
  EXPECT_EQ(port->LastError(), "");
}

}  // namespace
}  // namespace korvane
