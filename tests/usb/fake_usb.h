#pragma once
// Canned USB devices behind the backend interface: what the port asks of the
// bus is logged in order, and what the bus answers is scripted per device.
// Every call takes the bus's mutex, so threads may share it as they share
// libusb; a test that looks on while they run takes it too.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "usb/usb_backend.h"

namespace korvane::testing {

struct InStep {
  int rc = 0;
  std::vector<std::uint8_t> data;  // moved before rc, also on a timeout
};

struct OutStep {
  int rc = 0;
  std::size_t accept = 0;  // bytes taken before rc
};

struct FakeDevice {
  BackendDevice info;
  ConfigDescriptor config;
  std::string serial;
  int configRc = 0;
  int openRc = 0;
  int claimRc = 0;
  std::map<std::pair<std::uint8_t, std::uint16_t>, int> controlRc;  // (request, value) -> rc
  std::deque<InStep> in;    // empty: the device has nothing to say (timeout)
  std::deque<OutStep> out;  // empty: every write is taken whole
  std::vector<std::uint8_t> written;
  int connections = 0;  // currently open
  bool plugged = true;  // false: no longer enumerated (its connections stay as they were)
};

// A device as our programmer presents itself: one vendor-specific interface
// with bulk IN 0x81 and bulk OUT 0x01 of 64 bytes.
FakeDevice ProgrammerDevice(std::uint8_t bus, std::uint8_t address, std::string serial,
                            std::uint16_t productId = 0xEA61);
ConfigDescriptor VendorConfig(std::uint8_t in = 0x81, std::uint8_t out = 0x01);

struct FakeUsb {
  explicit FakeUsb(VirtualClock& clock) : clock(clock) {}
  std::unique_ptr<UsbBackend> Backend();
  FakeDevice& Device(std::size_t i) { return devices[i]; }

  VirtualClock& clock;
  int enumerateRc = 0;
  std::vector<FakeDevice> devices;
  std::vector<std::string> log;
  std::function<void()> beforeBulkIn;  // runs at the start of every IN transfer, unlocked
  std::mutex mutex;
};

}  // namespace korvane::testing
