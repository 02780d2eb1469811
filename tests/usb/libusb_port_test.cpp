/*
 * Checks LibusbPort against the scripted bus: a test fills in devices, counts and opens them
 * through the port, then compares results, out parameters and the bus log. Log lines are compared
 * in order, so the sequence of requests is part of what is tested, and tests clear the log to look
 * at one call alone. Scripted timeouts move a virtual clock, which lets a test measure waits
 * without sitting through them. Indices come from a count, so CountDevices has to run before Open
 * or GetSerialString. The last tests share one port between threads and check that handles,
 * indices and error texts stay apart.
 */
#include "usb/libusb_port.h"

#include <gtest/gtest.h>
#include <libusb.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "fake_usb.h"

namespace korvane {
namespace {

using testing::FakeUsb;
using testing::OutStep;
using testing::ProgrammerDevice;

const std::vector<UsbId> kBothIds{{0x10C4, 0xEA61}, {0x10C4, 0xEA60}};

// Holds one bus, one clock and the port under test. A test scripts usb.devices first and then
// calls Make or OpenFirst.
class LibusbPortTest : public ::testing::Test {
 protected:
  void Make(OpenOptions options = {}, std::vector<UsbId> ids = {{0x10C4, 0xEA61}}) {
    // The new port is built before the assignment destroys the old one. Tests that refill
    // usb.devices in a loop therefore reset the port themselves beforehand.
    port = std::make_unique<LibusbPort>(usb.Backend(), std::move(ids), clock, options);
  }
  // Counts and opens device 0; the log then starts after the open.
  UsbHandle OpenFirst() {
    // A port the test made beforehand, with its own clock or options, is kept.
    if (port == nullptr) Make();
    std::uint32_t count = 0;
    EXPECT_EQ(port->CountDevices(count), UsbResult::kOk);
    UsbHandle handle = kNoUsbHandle;
    EXPECT_EQ(port->Open(0, handle), UsbResult::kOk);
    usb.log.clear();
    return handle;
  }
  // Looks only at the start of a line, so "in 81 4096 ..." counts and "start-in 81 4096" does not.
  std::size_t InTransfers() const {
    return static_cast<std::size_t>(std::count_if(
        usb.log.begin(), usb.log.end(), [](const std::string& s) { return s.rfind("in ", 0) == 0; }));
  }
  std::string Serial(std::uint32_t index, UsbResult expected = UsbResult::kOk) {
    // Zeroed first, so a call that fails without writing anything reads back as an empty string.
    SerialBuffer serial{};
    EXPECT_EQ(port->GetSerialString(index, serial), expected);
    return serial.data();
  }

  // The order of these members matters: they are destroyed in reverse, so the port and the
  // connections it holds go before the bus, and the bus before the clock it refers to.
  VirtualClock clock;
  FakeUsb usb{clock};
  std::unique_ptr<LibusbPort> port;
};

// --- discovery --------------------------------------------------------------

TEST_F(LibusbPortTest, ListsOnlyListedIdsInBusOrder) {
  // Pushed out of order on purpose. Sorted by bus and then address the expected list is 1:4, 1:9,
  // 2:1, that is A, X, B; the device at 1:2 drops out because of its vendor id.
  usb.devices.push_back(ProgrammerDevice(2, 1, "KORVANE-B"));
  usb.devices.push_back(ProgrammerDevice(1, 9, "KORVANE-X", 0xEA60));
  usb.devices.push_back(ProgrammerDevice(1, 4, "KORVANE-A"));
  usb.devices.push_back(ProgrammerDevice(1, 2, "MOUSE"));
  usb.devices.back().info.vendorId = 0x046D;
  Make({}, kBothIds);
  std::uint32_t count = 0;
  ASSERT_EQ(port->CountDevices(count), UsbResult::kOk);
  ASSERT_EQ(count, 3U);
  EXPECT_EQ(Serial(0), "KORVANE-A");
  EXPECT_EQ(Serial(1), "KORVANE-X");
  EXPECT_EQ(Serial(2), "KORVANE-B");
  // Index 3 equals the count, so it is the first one past the end.
  EXPECT_EQ(Serial(3, UsbResult::kNoDevice), "");
  // Reading a serial string must not leave the device open.
  for (const auto& d : usb.devices) EXPECT_EQ(d.connections, 0);

  Make();  // default id only
  ASSERT_EQ(port->CountDevices(count), UsbResult::kOk);
  // X has the other product id and is no longer listed, which leaves A and B.
  EXPECT_EQ(count, 2U);
}

TEST_F(LibusbPortTest, SerialStringEdgeCases) {
  // Longer than the buffer, so the port has to cut it to kSerialBufferSize - 1 characters and
  // still leave room for the closing zero.
  usb.devices.push_back(ProgrammerDevice(1, 1, std::string(300, 'S')));
  usb.devices.push_back(ProgrammerDevice(1, 2, "KORVANE-NOSERIAL"));
  usb.devices.back().info.serialIndex = 0;
  Make();
  std::uint32_t count = 0;
  ASSERT_EQ(port->CountDevices(count), UsbResult::kOk);
  EXPECT_EQ(Serial(0), std::string(kSerialBufferSize - 1, 'S'));
  usb.log.clear();
  EXPECT_EQ(Serial(1, UsbResult::kFailed), "");
  EXPECT_TRUE(usb.log.empty());  // no descriptor to ask for, so no open either

  // The serial of a device we hold open comes over the open connection.
  UsbHandle handle = kNoUsbHandle;
  ASSERT_EQ(port->Open(0, handle), UsbResult::kOk);
  usb.log.clear();
  EXPECT_EQ(Serial(0).size(), kSerialBufferSize - 1);
  // The string request alone: no second open, and no close that could disturb the handle in use.
  EXPECT_EQ(usb.log, std::vector<std::string>{"string 3"});
}

TEST_F(LibusbPortTest, EnumerationFailureCountsNothing) {
  usb.devices.push_back(ProgrammerDevice(1, 1, "KORVANE-A"));
  usb.enumerateRc = LIBUSB_ERROR_NO_MEM;
  Make();
  // Starts at 7 so that the 0 checked below must have been written by the failing call.
  std::uint32_t count = 7;
  EXPECT_EQ(port->CountDevices(count), UsbResult::kFailed);
  EXPECT_EQ(count, 0U);
  // The operator learns that libusb itself failed, in libusb's words.
  EXPECT_NE(port->LastError().find("libusb"), std::string::npos) << port->LastError();
  EXPECT_NE(port->LastError().find("Insufficient memory"), std::string::npos) << port->LastError();
  UsbHandle handle = kNoUsbHandle;
  // A failed count leaves no valid index, not even 0.
  EXPECT_EQ(port->Open(0, handle), UsbResult::kNoDevice);
}

// --- open and close ---------------------------------------------------------

TEST_F(LibusbPortTest, OpenAndCloseSendTheVendorRequestsInOrder) {
  // With the reset, Open first sends the reset request and clears the halt on both endpoints;
  // without it, it goes from the claim straight to the enable (value 0002) and the purge (value
  // 0001).
  const struct {
    bool resetFirst;
    std::vector<std::string> open;
  } cases[] = {
      {true,
       {"open 1:4", "claim 1", "control 40 00 FFFF 0000", "clear-halt 82", "clear-halt 02",
        "control 40 02 0002 0000", "control 40 02 0001 0000"}},
      {false, {"open 1:4", "claim 1", "control 40 02 0002 0000", "control 40 02 0001 0000"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.resetFirst);
    port.reset();  // before the devices its connections point at
    usb.devices.clear();
    usb.devices.push_back(ProgrammerDevice(1, 4, "KORVANE-A"));
    // Endpoints and interface number come from the descriptors, not from habit.
    usb.devices[0].config = testing::VendorConfig(0x82, 0x02);
    // Differs from the default 0 so that "claim 1" and "release 1" prove the number was read from
    // the descriptor.
    usb.devices[0].config.interfaces[0].number = 1;
    Make({c.resetFirst});
    std::uint32_t count = 0;
    ASSERT_EQ(port->CountDevices(count), UsbResult::kOk);
    usb.log.clear();
    UsbHandle handle = kNoUsbHandle;
    ASSERT_EQ(port->Open(0, handle), UsbResult::kOk);
    EXPECT_NE(handle, kNoUsbHandle);
    EXPECT_NE(handle, 0);  // the link takes 0 for "no handle"
    EXPECT_EQ(usb.log, c.open);
    usb.log.clear();
    port->Close(handle);
    // The closing request goes out while the interface is still claimed; the release and the close
    // of the connection follow it.
    EXPECT_EQ(usb.log, (std::vector<std::string>{"control 40 02 0004 0000", "release 1", "close"}));
    EXPECT_EQ(usb.devices[0].connections, 0);
  }
}

// Each case makes one vendor request of Open fail and checks how far Open goes on. Whatever was
// claimed by then has to be given back before the error is returned.
TEST_F(LibusbPortTest, OpenFailuresLeaveNothingClaimedOrOpen) {
  const struct {
    const char* name;
    int rc;
    std::uint16_t value;
    std::uint8_t request;
    UsbResult result;
  } cases[] = {
      {"reset stalled is harmless", LIBUSB_ERROR_PIPE, kResetValue, kRequestReset, UsbResult::kOk},
      {"device gone during reset", LIBUSB_ERROR_NO_DEVICE, kResetValue, kRequestReset, UsbResult::kNoDevice},
      {"enable refused", LIBUSB_ERROR_PIPE, kControlEnable, kRequestControl, UsbResult::kFailed},
      {"purge timed out", LIBUSB_ERROR_TIMEOUT, kControlPurge, kRequestControl, UsbResult::kTimeout},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    port.reset();  // before the devices its connections point at
    usb.devices.clear();
    usb.devices.push_back(ProgrammerDevice(1, 4, "KORVANE-A"));
    // The fake looks return codes up by request and value, so just this one step fails and the
    // other requests succeed.
    usb.devices[0].controlRc[{c.request, c.value}] = c.rc;
    usb.log.clear();
    Make();
    std::uint32_t count = 0;
    ASSERT_EQ(port->CountDevices(count), UsbResult::kOk);
    UsbHandle handle = kNoUsbHandle;
    EXPECT_EQ(port->Open(0, handle), c.result);
    if (c.result == UsbResult::kOk) {
      EXPECT_NE(handle, kNoUsbHandle);
      // The device stays open here; the reset at the top of the next round closes it.
      continue;
    }
    EXPECT_EQ(handle, kNoUsbHandle);
    EXPECT_EQ(usb.devices[0].connections, 0);
    ASSERT_GE(usb.log.size(), 2U);
    // The last line is the connection's "close", so the release must stand right before it.
    EXPECT_EQ(usb.log[usb.log.size() - 2], "release 0");
    // Once the device is gone, Open must stop at the reset: the enable request may not appear at
    // all.
    if (c.rc == LIBUSB_ERROR_NO_DEVICE) {
      EXPECT_EQ(std::count(usb.log.begin(), usb.log.end(), "control 40 02 0002 0000"), 0);
    }
  }
}

TEST_F(LibusbPortTest, DeviceWithoutBulkInterfaceIsNotOpened) {
  usb.devices.push_back(ProgrammerDevice(1, 4, "KORVANE-A"));
  // The bulk endpoints are still there, but the interface is no longer vendor-specific. The port
  // has to refuse it from the descriptors alone, which the empty log shows: an open would have
  // left a line.
  usb.devices[0].config.interfaces[0].interfaceClass = 0x02;
  Make();
  std::uint32_t count = 0;
  ASSERT_EQ(port->CountDevices(count), UsbResult::kOk);
  usb.log.clear();
  UsbHandle handle = kNoUsbHandle;
  EXPECT_EQ(port->Open(0, handle), UsbResult::kFailed);
  EXPECT_TRUE(usb.log.empty());
}

TEST_F(LibusbPortTest, SecondOpenOfTheSameDeviceFailsWithoutTouchingIt) {
  usb.devices.push_back(ProgrammerDevice(1, 4, "KORVANE-A"));
  usb.devices.push_back(ProgrammerDevice(1, 5, "KORVANE-B"));
  const UsbHandle first = OpenFirst();
  UsbHandle again = kNoUsbHandle;
  // The first handle is still open, so the port must refuse from its own records; the empty log
  // shows that the bus was not asked.
  EXPECT_EQ(port->Open(0, again), UsbResult::kFailed);
  EXPECT_EQ(again, kNoUsbHandle);
  EXPECT_TRUE(usb.log.empty());
  UsbHandle other = kNoUsbHandle;
  // Holding one device does not block another, and the two handles must differ.
  ASSERT_EQ(port->Open(1, other), UsbResult::kOk);
  EXPECT_NE(other, first);
}

// --- why a device cannot be used ----------------------------------------------

TEST_F(LibusbPortTest, ExplainsPermissionAndBusyButNotOtherFailures) {
  // Says which call meets the error. kSerial and kOpen both script openRc, because reading the
  // serial of a device that is not open opens it first; kClaim scripts claimRc.
  enum Stage { kSerial, kOpen, kClaim };
  const struct {
    const char* name;
    Stage stage;
    int rc;
    UsbResult result;
    std::vector<std::string> mentions;  // empty: no explanation
  } cases[] = {
      {"serial without permission",
       kSerial,
       LIBUSB_ERROR_ACCESS,
       UsbResult::kAccessDenied,
       {"10C4:EA61", "bus 3, device 7", "udev rule", "plugdev"}},
      {"open without permission",
       kOpen,
       LIBUSB_ERROR_ACCESS,
       UsbResult::kAccessDenied,
       {"10C4:EA61", "udev"}},
      {"claimed by another program",
       kClaim,
       LIBUSB_ERROR_BUSY,
       UsbResult::kFailed,
       {"10C4:EA61", "another program"}},
      {"plain I/O failure", kOpen, LIBUSB_ERROR_IO, UsbResult::kFailed, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    port.reset();  // before the devices its connections point at
    usb.devices.clear();
    usb.devices.push_back(ProgrammerDevice(3, 7, "KORVANE-A"));
    (c.stage == kClaim ? usb.devices[0].claimRc : usb.devices[0].openRc) = c.rc;
    Make();
    std::uint32_t count = 0;
    ASSERT_EQ(port->CountDevices(count), UsbResult::kOk);
    ASSERT_EQ(count, 1U);  // the device is seen even though it cannot be used
    if (c.stage == kSerial) {
      Serial(0, c.result);
    } else {
      UsbHandle handle = kNoUsbHandle;
      EXPECT_EQ(port->Open(0, handle), c.result);
    }
    const std::string message = port->LastError();
    // A case without mentions requires an empty text: the port offers advice only where it has
    // some, and a plain I/O error gets none.
    EXPECT_EQ(message.empty(), c.mentions.empty()) << message;
    for (const std::string& m : c.mentions)
      EXPECT_NE(message.find(m), std::string::npos) << m << " in " << message;
    // A fresh search starts without the old complaint.
    ASSERT_EQ(port->CountDevices(count), UsbResult::kOk);
    EXPECT_EQ(port->LastError(), "");
  }
}

// --- receive queue, reads and writes ---------------------------------------------

TEST_F(LibusbPortTest, QueueCheckPollsBrieflyAndOnlyWhenEmpty) {
  usb.devices.push_back(ProgrammerDevice(1, 4, "KORVANE-A"));
  const UsbHandle h = OpenFirst();
  // Both start at 9, so the zeros below must have been written by the call.
  std::uint32_t queued = 9;
  std::uint32_t status = 9;
  ASSERT_EQ(port->CheckRxQueue(h, queued, status), UsbResult::kOk);
  EXPECT_EQ(queued, 0U);
  EXPECT_EQ(status, 0U);
  // An empty queue costs exactly one transfer, with the short poll timeout.
  EXPECT_EQ(usb.log, std::vector<std::string>{"in 81 4096 " + std::to_string(kRxPollMs) + "ms"});

  usb.devices[0].in.push_back({0, {0xB0}});
  ASSERT_EQ(port->CheckRxQueue(h, queued, status), UsbResult::kOk);
  EXPECT_EQ(queued, 1U);
  EXPECT_EQ(status, kRxQueueReady);
  usb.log.clear();
  // Bytes already queued answer the next check and the read without the bus.
  ASSERT_EQ(port->CheckRxQueue(h, queued, status), UsbResult::kOk);
  EXPECT_EQ(queued, 1U);
  std::uint8_t byte = 0;
  std::uint32_t done = 0;
  ASSERT_EQ(port->Read(h, &byte, 1, done), UsbResult::kOk);
  EXPECT_EQ(done, 1U);
  EXPECT_EQ(byte, 0xB0);
  EXPECT_TRUE(usb.log.empty());
}

TEST_F(LibusbPortTest, BytesOfATimedOutTransferAreKept) {
  usb.devices.push_back(ProgrammerDevice(1, 4, "KORVANE-A"));
  const UsbHandle h = OpenFirst();
  // libusb can report a timeout after part of the data has moved. The three bytes must be queued
  // and the check must return kOk, or a slow reply would lose its beginning.
  usb.devices[0].in.push_back({LIBUSB_ERROR_TIMEOUT, {1, 2, 3}});
  std::uint32_t queued = 0;
  std::uint32_t status = 0;
  ASSERT_EQ(port->CheckRxQueue(h, queued, status), UsbResult::kOk);
  EXPECT_EQ(queued, 3U);
  EXPECT_EQ(status, kRxQueueReady);
}

TEST_F(LibusbPortTest, OverflowReportsOverrunUntilPurge) {
  usb.devices.push_back(ProgrammerDevice(1, 4, "KORVANE-A"));
  const UsbHandle h = OpenFirst();
  // The transfer reports more data than it could hold, so the byte stream has a gap from here on.
  usb.devices[0].in.push_back({LIBUSB_ERROR_OVERFLOW, {1, 2}});
  std::uint32_t queued = 0;
  std::uint32_t status = 0;
  ASSERT_EQ(port->CheckRxQueue(h, queued, status), UsbResult::kOk);
  EXPECT_EQ(status, kRxQueueOverrun);
  // No further overflow is scripted, so this second overrun is state the port keeps itself.
  ASSERT_EQ(port->CheckRxQueue(h, queued, status), UsbResult::kOk);
  EXPECT_EQ(status, kRxQueueOverrun);
  usb.log.clear();
  ASSERT_EQ(port->Purge(h), UsbResult::kOk);
  EXPECT_EQ(usb.log, std::vector<std::string>{"control 40 02 0001 0000"});
  ASSERT_EQ(port->CheckRxQueue(h, queued, status), UsbResult::kOk);
  // The purge clears the overrun and also drops the two bytes that came with it.
  EXPECT_EQ(queued, 0U);
  EXPECT_EQ(status, 0U);
}

// What lets the link leave out a purge: a local look at the queue, never the bus.
TEST_F(LibusbPortTest, TheQueueIsIdleOnlyWhenEmptyWithoutAnOverrun) {
  usb.devices.push_back(ProgrammerDevice(1, 4, "KORVANE-A"));
  const UsbHandle h = OpenFirst();
  EXPECT_TRUE(port->RxQueueIdle(h));
  // A handle the port did not give out is never idle, which is the answer that keeps a caller
  // purging.
  EXPECT_FALSE(port->RxQueueIdle(h + 1));
  // Two bytes, so that one single-byte read leaves the queue half emptied.
  usb.devices[0].in.push_back({0, {0xB1, 0x42}});
  std::uint32_t queued = 0;
  std::uint32_t status = 0;
  ASSERT_EQ(port->CheckRxQueue(h, queued, status), UsbResult::kOk);
  usb.log.clear();
  EXPECT_FALSE(port->RxQueueIdle(h));
  std::uint8_t byte = 0;
  std::uint32_t done = 0;
  ASSERT_EQ(port->Read(h, &byte, 1, done), UsbResult::kOk);
  EXPECT_FALSE(port->RxQueueIdle(h)) << "one byte is still queued";
  ASSERT_EQ(port->Read(h, &byte, 1, done), UsbResult::kOk);
  EXPECT_TRUE(port->RxQueueIdle(h));
  // No bytes come with this overflow, so the queue is empty and only the overrun mark can make it
  // count as not idle.
  usb.devices[0].in.push_back({LIBUSB_ERROR_OVERFLOW, {}});
  ASSERT_EQ(port->CheckRxQueue(h, queued, status), UsbResult::kOk);
  usb.log.clear();
  EXPECT_FALSE(port->RxQueueIdle(h)) << "an overrun holds until the purge";
  EXPECT_TRUE(usb.log.empty());
  ASSERT_EQ(port->Purge(h), UsbResult::kOk);
  EXPECT_TRUE(port->RxQueueIdle(h));
  // Told to trust nothing, the port never vouches for its queue.
  port->SetPurgeAlways(true);
  EXPECT_FALSE(port->RxQueueIdle(h));
}

TEST_F(LibusbPortTest, ReadAssemblesPiecesAndKeepsTheRest) {
  usb.devices.push_back(ProgrammerDevice(1, 4, "KORVANE-A"));
  const UsbHandle h = OpenFirst();
  auto& in = usb.devices[0].in;
  // Five bytes are asked for: 1 and 2 come first, the timeout brings nothing, and the last piece
  // gives 3, 4 and 5. Byte 6 must stay queued, which the check at the end counts.
  in.push_back({0, {1, 2}});
  in.push_back({LIBUSB_ERROR_TIMEOUT, {}});
  in.push_back({0, {3, 4, 5, 6}});
  std::vector<std::uint8_t> got(5);
  std::uint32_t done = 0;
  ASSERT_EQ(port->Read(h, got.data(), 5, done), UsbResult::kOk);
  EXPECT_EQ(done, 5U);
  EXPECT_EQ(got, (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
  std::uint32_t queued = 0;
  std::uint32_t status = 0;
  ASSERT_EQ(port->CheckRxQueue(h, queued, status), UsbResult::kOk);
  EXPECT_EQ(queued, 1U);
}

TEST_F(LibusbPortTest, ReadTimesOutAfterTheReadTimeoutInShortWaits) {
  usb.devices.push_back(ProgrammerDevice(1, 4, "KORVANE-A"));
  const UsbHandle h = OpenFirst();
  // The read limit comes first, the write limit second.
  port->SetTimeouts(200, 1000);
  usb.devices[0].in.push_back({0, {9}});
  const std::uint64_t start = clock.NowMs();
  std::vector<std::uint8_t> got(4);
  std::uint32_t done = 0;
  // One byte arrives and then nothing more. The call times out, yet it must still hand over that
  // byte and report done as 1.
  EXPECT_EQ(port->Read(h, got.data(), 4, done), UsbResult::kTimeout);
  EXPECT_EQ(done, 1U);
  EXPECT_EQ(got[0], 9);
  EXPECT_GE(clock.NowMs() - start, 200U);
  // The limit is only noticed between waits, so the read may run over it, but by less than one
  // slice.
  EXPECT_LT(clock.NowMs() - start, 200U + kIoSliceMs);
  for (const std::string& entry : usb.log) {
    const std::size_t ms = entry.rfind(' ');
    // The part after the last space looks like "20ms"; stoul reads the digits and stops at the
    // letters. Short slices are what lets a cancel take effect soon.
    EXPECT_LE(std::stoul(entry.substr(ms + 1)), kIoSliceMs) << entry;
  }
}

TEST_F(LibusbPortTest, WriteMovesEverythingAndNeverWaitsOnTheInEndpoint) {
  usb.devices.push_back(ProgrammerDevice(1, 4, "KORVANE-A"));
  const UsbHandle h = OpenFirst();
  const std::vector<std::uint8_t> packet{0x90, 0, 0, 0, 0, 0, 0};
  usb.devices[0].out.push_back({LIBUSB_ERROR_TIMEOUT, 3});  // a slow device takes part of it
  std::uint32_t done = 0;
  // The first transfer takes 3 of the 7 bytes and the second offers the remaining 4; the bytes
  // written show that none was sent twice.
  ASSERT_EQ(port->Write(h, packet.data(), 7, done), UsbResult::kOk);
  EXPECT_EQ(done, 7U);
  EXPECT_EQ(usb.devices[0].written, packet);
  // The answer's transfer is put in flight first and never waited on here.
  EXPECT_EQ(usb.log, (std::vector<std::string>{"start-in 81 4096", "out 01 7", "out 01 4"}));
  EXPECT_EQ(InTransfers(), 0U);
}

// The transfer started before a command is the one the next read takes;
// a purge or a close gives it up before its request, so no byte from before
// them can come back after.
TEST_F(LibusbPortTest, TheTransferStartedBeforeAWriteIsTakenByTheReadOrGivenUpFirst) {
  usb.devices.push_back(ProgrammerDevice(1, 4, "KORVANE-A"));
  const UsbHandle h = OpenFirst();
  const std::vector<std::uint8_t> packet{0x90, 0, 0, 0, 0, 0, 0};
  std::uint32_t done = 0;
  ASSERT_EQ(port->Write(h, packet.data(), 7, done), UsbResult::kOk);
  // Adds no second "start-in" line, as the transfer from the first Write is still in flight.
  ASSERT_EQ(port->Write(h, packet.data(), 7, done), UsbResult::kOk);
  usb.devices[0].in.push_back({0, {0xB0}});
  std::uint32_t queued = 0;
  std::uint32_t status = 0;
  ASSERT_EQ(port->CheckRxQueue(h, queued, status), UsbResult::kOk);
  EXPECT_EQ(queued, 1U);
  EXPECT_EQ(usb.log, (std::vector<std::string>{"start-in 81 4096", "out 01 7", "out 01 7",
                                               "in 81 4096 " + std::to_string(kRxPollMs) + "ms"}));

  usb.log.clear();
  ASSERT_EQ(port->Write(h, packet.data(), 7, done), UsbResult::kOk);
  ASSERT_EQ(port->Purge(h), UsbResult::kOk);
  // The purge gave up the transfer in flight, so this Write has to start a new one, which Close
  // then discards ahead of its own request.
  ASSERT_EQ(port->Write(h, packet.data(), 7, done), UsbResult::kOk);
  port->Close(h);
  EXPECT_EQ(usb.log,
            (std::vector<std::string>{"start-in 81 4096", "out 01 7", "discard-in", "control 40 02 0001 0000",
                                      "start-in 81 4096", "out 01 7", "discard-in", "control 40 02 0004 0000",
                                      "release 0", "close"}));
}

TEST_F(LibusbPortTest, WriteFailures) {
  // An empty out script takes any write whole, so the timeout cases queue 100 refusals to outlast
  // the 300 ms write limit.
  const struct {
    const char* name;
    std::vector<OutStep> steps;
    UsbResult result;
    std::uint32_t done;
  } cases[] = {
      {"stalled device", std::vector<OutStep>(100, {LIBUSB_ERROR_TIMEOUT, 0}), UsbResult::kTimeout, 0},
      // A whole block in one transfer still tells how much of it went out.
      {"block timed out part way",
       [] {
         std::vector<OutStep> steps(100, {LIBUSB_ERROR_TIMEOUT, 0});
         // The first transfer moves 320 of the 512 bytes and the others none, so done must say 320
         // even though the call times out.
         steps[0] = {LIBUSB_ERROR_TIMEOUT, 320};
         return steps;
       }(),
       UsbResult::kTimeout, 320},
      {"unplugged mid-way",
       {{LIBUSB_ERROR_TIMEOUT, 2}, {LIBUSB_ERROR_NO_DEVICE, 0}},
       UsbResult::kNoDevice,
       2},
      {"endpoint stalled", {{LIBUSB_ERROR_PIPE, 0}}, UsbResult::kFailed, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    port.reset();  // before the devices its connections point at
    usb.devices.clear();
    usb.devices.push_back(ProgrammerDevice(1, 4, "KORVANE-A"));
    const UsbHandle h = OpenFirst();
    port->SetTimeouts(1000, 300);
    usb.devices[0].out.assign(c.steps.begin(), c.steps.end());
    const std::uint64_t start = clock.NowMs();
    const std::vector<std::uint8_t> data(512, 0x55);
    // Starts at 99, so a case that moves nothing must still write its 0.
    std::uint32_t done = 99;
    // After the unplug and the stall the script is empty, and a further try would succeed. Getting
    // the error back shows that the write stops there; a timeout, in contrast, is tried again
    // until the limit.
    EXPECT_EQ(port->Write(h, data.data(), 512, done), c.result);
    EXPECT_EQ(done, c.done);
    if (c.result == UsbResult::kTimeout) {
      EXPECT_GE(clock.NowMs() - start, 300U);
    }
  }
}

TEST_F(LibusbPortTest, ZeroTimeoutsStillTryOnceAndNeverWaitForever) {
  usb.devices.push_back(ProgrammerDevice(1, 4, "KORVANE-A"));
  const UsbHandle h = OpenFirst();
  port->SetTimeouts(0, 0);
  const std::vector<std::uint8_t> data{1, 2, 3};
  std::uint32_t done = 0;
  EXPECT_EQ(port->Write(h, data.data(), 3, done), UsbResult::kOk);
  EXPECT_EQ(done, 3U);
  usb.devices[0].in.push_back({0, {7}});
  std::uint8_t byte = 0;
  EXPECT_EQ(port->Read(h, &byte, 1, done), UsbResult::kOk);
  EXPECT_EQ(byte, 7);
  // Nothing is scripted any more, so the single try comes back empty and the read ends with a
  // timeout.
  EXPECT_EQ(port->Read(h, &byte, 1, done), UsbResult::kTimeout);
  // libusb takes a timeout of 0 as "wait forever".
  for (const std::string& entry : usb.log) {
    // Only IN lines carry their timeout in the log, so only they can be checked for it.
    if (entry.rfind("in ", 0) == 0) {
      EXPECT_NE(entry.substr(entry.rfind(' ')), " 0ms") << entry;
    }
  }
}

// A closed handle must be refused by every call that moves or discards data, even though its
// device is still plugged in and could be opened again.
TEST_F(LibusbPortTest, UnknownHandleFailsEveryTransfer) {
  usb.devices.push_back(ProgrammerDevice(1, 4, "KORVANE-A"));
  const UsbHandle h = OpenFirst();
  port->Close(h);
  std::uint8_t byte = 0;
  std::uint32_t done = 0;
  std::uint32_t queued = 0;
  std::uint32_t status = 0;
  EXPECT_EQ(port->Read(h, &byte, 1, done), UsbResult::kFailed);
  EXPECT_EQ(port->Write(h, &byte, 1, done), UsbResult::kFailed);
  EXPECT_EQ(port->Purge(h), UsbResult::kFailed);
  EXPECT_EQ(port->CheckRxQueue(h, queued, status), UsbResult::kFailed);
  port->Close(h);  // twice is harmless
}

// --- stopping -------------------------------------------------------------------

TEST_F(LibusbPortTest, CancelEndsABlockedReadWithinOneWaitAndHoldsUntilReopen) {
  usb.devices.push_back(ProgrammerDevice(1, 4, "KORVANE-A"));
  const UsbHandle h = OpenFirst();
  int transfers = 0;
  // The hook runs at the start of each IN transfer without the bus's mutex, so it can cancel from
  // inside the running read. The first wait passes normally and the cancel arrives with the
  // second.
  usb.beforeBulkIn = [&] {
    if (++transfers == 2) port->CancelPendingIo();
  };
  const std::uint64_t start = clock.NowMs();
  std::vector<std::uint8_t> got(4);
  std::uint32_t done = 0;
  EXPECT_EQ(port->Read(h, got.data(), 4, done), UsbResult::kFailed);
  // Two waits at most, each with one millisecond of leeway.
  EXPECT_LE(clock.NowMs() - start, 2U * (kIoSliceMs + 1));
  usb.beforeBulkIn = nullptr;

  std::uint32_t queued = 0;
  std::uint32_t status = 0;
  // The cancel is not used up by the read it ended: later checks and writes on the handle fail as
  // well, while Close still has to release the device.
  EXPECT_EQ(port->CheckRxQueue(h, queued, status), UsbResult::kFailed);
  EXPECT_EQ(port->Write(h, got.data(), 1, done), UsbResult::kFailed);
  port->Close(h);
  EXPECT_EQ(usb.devices[0].connections, 0);

  std::uint32_t count = 0;
  ASSERT_EQ(port->CountDevices(count), UsbResult::kOk);
  UsbHandle again = kNoUsbHandle;
  ASSERT_EQ(port->Open(0, again), UsbResult::kOk);
  // Counting and opening again lifts the cancel, so the new handle polls normally.
  EXPECT_EQ(port->CheckRxQueue(again, queued, status), UsbResult::kOk);
}

TEST_F(LibusbPortTest, CancelFromAnotherThreadWakesARead) {
  usb.devices.push_back(ProgrammerDevice(1, 4, "KORVANE-A"));
  // On the virtual clock the fake's timeouts would use up the ten-minute limit almost at once. The
  // port measures against real time here, while the fake still advances its own clock.
  SteadyClock steady;
  port = std::make_unique<LibusbPort>(usb.Backend(), std::vector<UsbId>{{0x10C4, 0xEA61}}, steady);
  const UsbHandle h = OpenFirst();
  // Long enough that only the cancel can end the read while the test runs.
  port->SetTimeouts(600000, 1000);
  std::atomic<bool> reading{false};
  // Tells the other thread that the read has begun. The short sleep stands in for the wait of a
  // real transfer, as the fake returns immediately and the read would otherwise spin.
  usb.beforeBulkIn = [&] {
    reading.store(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  std::thread stopper([&] {
    while (!reading.load()) std::this_thread::yield();
    // Sent only after the first transfer has started, so it meets a read that is running rather
    // than one yet to begin.
    port->CancelPendingIo();
  });
  std::uint8_t byte = 0;
  std::uint32_t done = 0;
  EXPECT_EQ(port->Read(h, &byte, 1, done), UsbResult::kFailed);
  stopper.join();
}

// --- several threads, one port ------------------------------------------------------

// The index of the device whose serial string is serial, as this thread counts.
std::uint32_t IndexOf(LibusbPort& port, const std::string& serial) {
  std::uint32_t count = 0;
  EXPECT_EQ(port.CountDevices(count), UsbResult::kOk);
  for (std::uint32_t i = 0; i < count; ++i) {
    SerialBuffer text{};
    // A device whose serial cannot be read is passed over and the search goes on.
    if (port.GetSerialString(i, text) == UsbResult::kOk && serial == text.data()) return i;
  }
  ADD_FAILURE() << serial << " not found";
  // One past the last index, so an Open that follows fails instead of taking some other device.
  return count;
}

// Four workers each talk to their own device over one port while a fifth thread lists, opens and
// closes. Each reply carries its device's mark and its round, so a mixed-up handle or a lost or
// repeated byte shows at once.
TEST_F(LibusbPortTest, HandlesOfSeveralThreadsStayApartWhileOthersSearchOpenAndClose) {
  constexpr int kWorkers = 4;
  // Must stay at 256 or below, as the round number travels in one byte.
  constexpr int kRounds = 200;
  // One device more than there are workers: the last is the spare. Addresses rise with w, so in
  // bus order index i is always "KORVANE-i". All are added before the threads start, since
  // connections refer into this vector.
  for (int w = 0; w <= kWorkers; ++w) {
    usb.devices.push_back(
        ProgrammerDevice(1, static_cast<std::uint8_t>(2 + w), "KORVANE-" + std::to_string(w)));
  }
  // Each device answers every request with its own mark and the round.
  for (int w = 0; w < kWorkers; ++w) {
    for (int k = 0; k < kRounds; ++k) {
      // Worker 2 in round 5 gets A2 05. The fake gives a step out only when a transfer asks for
      // it, so the purge at the start of a round does not eat the reply.
      usb.devices[static_cast<std::size_t>(w)].in.push_back(
          {0, {static_cast<std::uint8_t>(0xA0 + w), static_cast<std::uint8_t>(k)}});
    }
  }
  Make();
  std::atomic<int> running{kWorkers};
  std::vector<std::thread> threads;
  for (int w = 0; w < kWorkers; ++w) {
    threads.emplace_back([&, w] {
      const std::string serial = "KORVANE-" + std::to_string(w);
      UsbHandle h = kNoUsbHandle;
      EXPECT_EQ(port->Open(IndexOf(*port, serial), h), UsbResult::kOk) << serial;
      for (int k = 0; k < kRounds; ++k) {
        if (k == kRounds / 2) {
          // Closed and found again while the others keep going.
          port->Close(h);
          EXPECT_EQ(port->Open(IndexOf(*port, serial), h), UsbResult::kOk) << serial;
        }
        const std::array<std::uint8_t, 2> request{static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(k)};
        std::array<std::uint8_t, 2> reply{};
        std::uint32_t done = 0;
        std::uint32_t queued = 0;
        std::uint32_t status = 0;
        ASSERT_EQ(port->Purge(h), UsbResult::kOk);
        ASSERT_EQ(port->Write(h, request.data(), 2, done), UsbResult::kOk);
        // Fetches the reply into the port's queue; the Read after it takes both bytes from there.
        ASSERT_EQ(port->CheckRxQueue(h, queued, status), UsbResult::kOk);
        ASSERT_EQ(port->Read(h, reply.data(), 2, done), UsbResult::kOk);
        ASSERT_EQ(reply[0], 0xA0 + w) << serial << " got another device's reply in round " << k;
        ASSERT_EQ(reply[1], k) << serial;
      }
      port->Close(h);
      // Counted down only after the close; the listing thread ends when this reaches 0.
      running.fetch_sub(1);
    });
  }
  // Meanwhile a list that reads the serials of the busy devices, and a
  // device of its own opened and closed over and over.
  threads.emplace_back([&] {
    while (running.load() > 0) {
      std::uint32_t count = 0;
      ASSERT_EQ(port->CountDevices(count), UsbResult::kOk);
      // Devices the workers hold open are still enumerated, so the count must stay at five
      // throughout.
      ASSERT_EQ(count, static_cast<std::uint32_t>(kWorkers + 1));
      for (std::uint32_t i = 0; i < count; ++i) {
        SerialBuffer text{};
        // Has to succeed for busy devices as well as for those closed at that moment.
        ASSERT_EQ(port->GetSerialString(i, text), UsbResult::kOk);
        EXPECT_EQ(std::string(text.data()), "KORVANE-" + std::to_string(i));
      }
      UsbHandle spare = kNoUsbHandle;
      // Index 4 is the spare, which no worker opens, so this must succeed in every pass.
      ASSERT_EQ(port->Open(kWorkers, spare), UsbResult::kOk);
      port->Close(spare);
    }
  });
  for (std::thread& t : threads) t.join();
  for (int w = 0; w < kWorkers; ++w) {
    std::vector<std::uint8_t> expected;
    for (int k = 0; k < kRounds; ++k)
      expected.insert(expected.end(), {static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(k)});
    // The bytes sit with the device and survive the close halfway. For worker 1 they read 1 0 1 1
    // 1 2 and so on: each request once and in order.
    EXPECT_EQ(usb.devices[static_cast<std::size_t>(w)].written, expected) << w;
  }
  for (const auto& d : usb.devices) EXPECT_EQ(d.connections, 0);
}

// A count and the last error belong to the thread that made them. The second thread is joined at
// once, so the steps run in a fixed order and nothing here depends on timing.
TEST_F(LibusbPortTest, AnotherThreadsCountNeitherShiftsTheIndicesNorClearsTheComplaint) {
  usb.devices.push_back(ProgrammerDevice(1, 2, "KORVANE-A"));
  usb.devices.push_back(ProgrammerDevice(1, 3, "KORVANE-B"));
  usb.devices.push_back(ProgrammerDevice(1, 4, "KORVANE-C"));
  usb.devices.push_back(ProgrammerDevice(1, 5, "KORVANE-D"));
  // Only D refuses to open, which gives this thread a complaint to keep.
  usb.devices[3].openRc = LIBUSB_ERROR_ACCESS;
  Make();
  std::uint32_t count = 0;
  ASSERT_EQ(port->CountDevices(count), UsbResult::kOk);
  ASSERT_EQ(count, 4U);
  UsbHandle denied = kNoUsbHandle;
  ASSERT_EQ(port->Open(3, denied), UsbResult::kAccessDenied);
  const std::string complaint = port->LastError();
  ASSERT_NE(complaint.find("udev"), std::string::npos) << complaint;

  // A is pulled out; another thread counts again and takes the first it sees.
  usb.devices[0].plugged = false;
  UsbHandle other = kNoUsbHandle;
  std::thread([&] {
    std::uint32_t seen = 0;
    ASSERT_EQ(port->CountDevices(seen), UsbResult::kOk);
    EXPECT_EQ(seen, 3U);
    // Empty although the first thread's complaint still stands.
    EXPECT_EQ(port->LastError(), "");
    // With A gone, index 0 means B on this thread.
    EXPECT_EQ(port->Open(0, other), UsbResult::kOk);
  }).join();
  EXPECT_EQ(usb.devices[1].connections, 1);  // B

  // This thread's indices still name what it counted.
  EXPECT_EQ(port->LastError(), complaint);
  // In the other thread's numbering index 2 would be D; here it must still be C.
  EXPECT_EQ(Serial(2), "KORVANE-C");
  UsbHandle h = kNoUsbHandle;
  ASSERT_EQ(port->Open(2, h), UsbResult::kOk);
  EXPECT_EQ(usb.devices[2].connections, 1);
  UsbHandle gone = kNoUsbHandle;
  // A keeps its place in this thread's list after the unplug, so index 0 reports a missing device
  // instead of sliding on to B.
  EXPECT_EQ(port->Open(0, gone), UsbResult::kNoDevice);
  EXPECT_EQ(port->Open(1, gone), UsbResult::kFailed);  // B, open on the other thread's handle
  port->Close(h);
  // Handles are not tied to a thread: this one was opened by the other.
  port->Close(other);
}

}  // namespace
}  // namespace korvane
