/*
 * Plays a USB bus from data that a test fills in. The backend lists and opens the scripted
 * devices; its connections write what they are asked into one shared log and answer from the
 * device's queues and return codes. Enumerate hands out a device's place in the vector as its ref,
 * and Open turns that ref into a connection. Both classes keep references into the FakeUsb, so it
 * must outlive them, and its device vector must not be resized while a connection exists.
 * Enumeration and descriptor reads leave no log line. Timeouts move the virtual clock instead of
 * sleeping.
 */
#include "fake_usb.h"

#include <libusb.h>

#include <algorithm>
#include <cstdio>

namespace korvane::testing {

namespace {

// Tests compare these strings literally: Hex(0x40, 2) gives "40" and Hex(2, 4) gives "0002". The
// width is a minimum, so a larger value is not cut.
std::string Hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

class FakeConnection final : public UsbConnection {
 public:
  // Made by the backend's Open, which holds the mutex already.
  FakeConnection(FakeUsb& usb, FakeDevice& device) : usb_(usb), device_(device) { ++device_.connections; }
  // Takes the mutex itself, so a connection must not be destroyed by a thread that already holds
  // it: std::mutex does not nest.
  ~FakeConnection() override {
    const std::lock_guard lock(usb_.mutex);
    --device_.connections;
    usb_.log.push_back("close");
  }
  // A copy would lower the connection count a second time without ever having raised it.
  FakeConnection(const FakeConnection&) = delete;
  FakeConnection& operator=(const FakeConnection&) = delete;

  int ClaimInterface(std::uint8_t number) override {
    const std::lock_guard lock(usb_.mutex);
    usb_.log.push_back("claim " + std::to_string(number));
    return device_.claimRc;
  }
  int ReleaseInterface(std::uint8_t number) override {
    const std::lock_guard lock(usb_.mutex);
    usb_.log.push_back("release " + std::to_string(number));
    return 0;
  }
  int ControlOut(std::uint8_t requestType, std::uint8_t request, std::uint16_t value, std::uint16_t index,
                 std::uint32_t /*timeoutMs*/) override {
    const std::lock_guard lock(usb_.mutex);
    usb_.log.push_back("control " + Hex(requestType, 2) + " " + Hex(request, 2) + " " + Hex(value, 4) + " " +
                       Hex(index, 4));
    // Keyed by request and value only; a pair that was not scripted succeeds with 0.
    const auto it = device_.controlRc.find({request, value});
    return it == device_.controlRc.end() ? 0 : it->second;
  }
  int ClearHalt(std::uint8_t endpoint) override {
    const std::lock_guard lock(usb_.mutex);
    usb_.log.push_back("clear-halt " + Hex(endpoint, 2));
    return 0;
  }
  int BulkIn(std::uint8_t endpoint, std::uint8_t* data, std::size_t length, std::size_t& transferred,
             std::uint32_t timeoutMs) override {
    {
      const std::lock_guard lock(usb_.mutex);
      usb_.log.push_back("in " + Hex(endpoint, 2) + " " + std::to_string(length) + " " +
                         std::to_string(timeoutMs) + "ms");
    }
    // Called between two locked sections, so the hook may call back into the port or this bus
    // without a deadlock.
    if (usb_.beforeBulkIn) usb_.beforeBulkIn();
    const std::lock_guard lock(usb_.mutex);
    // A read takes over the transfer StartIn began, whatever its outcome, so the next StartIn is
    // logged again.
    inStarted_ = false;
    transferred = 0;
    if (device_.in.empty()) {
      usb_.clock.Advance(timeoutMs);
      return LIBUSB_ERROR_TIMEOUT;
    }
    InStep step = std::move(device_.in.front());
    device_.in.pop_front();
    // The step is already off the queue, so bytes beyond length are not delivered later.
    transferred = std::min(step.data.size(), length);
    std::copy_n(step.data.begin(), transferred, data);
    if (step.rc == LIBUSB_ERROR_TIMEOUT) usb_.clock.Advance(timeoutMs);
    return step.rc;
  }
  int BulkOut(std::uint8_t endpoint, const std::uint8_t* data, std::size_t length, std::size_t& transferred,
              std::uint32_t timeoutMs) override {
    const std::lock_guard lock(usb_.mutex);
    usb_.log.push_back("out " + Hex(endpoint, 2) + " " + std::to_string(length));
    // Without a script the write is taken whole. With accept 3 and length 7, three bytes move and
    // the caller has to offer the other four again.
    OutStep step{0, length};
    if (!device_.out.empty()) {
      step = device_.out.front();
      device_.out.pop_front();
    }
    transferred = std::min(step.accept, length);
    device_.written.insert(device_.written.end(), data, data + transferred);
    if (step.rc == LIBUSB_ERROR_TIMEOUT) usb_.clock.Advance(timeoutMs);
    return step.rc;
  }
  int StringDescriptorAscii(std::uint8_t index, std::string& text) override {
    const std::lock_guard lock(usb_.mutex);
    usb_.log.push_back("string " + std::to_string(index));
    text = device_.serial;
    return 0;
  }
  // The fake's device answers only when a BulkIn asks, so a started transfer
  // is only logged: the order of starts, writes and discards is what a test
  // can check.
  int StartIn(std::uint8_t endpoint, std::size_t length) override {
    const std::lock_guard lock(usb_.mutex);
    if (inStarted_) return 0;
    inStarted_ = true;
    usb_.log.push_back("start-in " + Hex(endpoint, 2) + " " + std::to_string(length));
    return 0;
  }
  void DiscardIn() override {
    const std::lock_guard lock(usb_.mutex);
    if (!inStarted_) return;
    inStarted_ = false;
    usb_.log.push_back("discard-in");
  }

 private:
  FakeUsb& usb_;
  FakeDevice& device_;
  bool inStarted_ = false;
};

class FakeBackend final : public UsbBackend {
 public:
  explicit FakeBackend(FakeUsb& usb) : usb_(usb) {}

  int Enumerate(std::vector<BackendDevice>& devices) override {
    const std::lock_guard lock(usb_.mutex);
    devices.clear();
    if (usb_.enumerateRc < 0) return usb_.enumerateRc;
    for (std::size_t i = 0; i < usb_.devices.size(); ++i) {
      if (!usb_.devices[i].plugged) continue;
      BackendDevice d = usb_.devices[i].info;
      // The place in the vector, not in the list: with device 0 unplugged, the first entry listed
      // has ref 1. Refs therefore survive an unplug.
      d.ref = i;
      devices.push_back(d);
    }
    return 0;
  }
  int GetConfigDescriptor(std::size_t ref, ConfigDescriptor& config) override {
    const std::lock_guard lock(usb_.mutex);
    const FakeDevice& d = usb_.devices.at(ref);
    if (d.configRc < 0) return d.configRc;
    config = d.config;
    return 0;
  }
  int Open(std::size_t ref, std::unique_ptr<UsbConnection>& connection) override {
    const std::lock_guard lock(usb_.mutex);
    FakeDevice& d = usb_.devices.at(ref);
    // Logged before openRc is looked at, so a refused open shows up too.
    usb_.log.push_back("open " + std::to_string(d.info.bus) + ":" + std::to_string(d.info.address));
    if (d.openRc < 0) return d.openRc;
    connection = std::make_unique<FakeConnection>(usb_, d);
    return 0;
  }

 private:
  FakeUsb& usb_;
};

}  // namespace

ConfigDescriptor VendorConfig(std::uint8_t in, std::uint8_t out) {
  return {
      {{0, 0, kUsbClassVendorSpecific, {{in, kUsbTransferTypeBulk, 64}, {out, kUsbTransferTypeBulk, 64}}}}};
}

FakeDevice ProgrammerDevice(std::uint8_t bus, std::uint8_t address, std::string serial,
                            std::uint16_t productId) {
  FakeDevice d;
  // The leading 0 is a ref that Enumerate overwrites in its copy; the closing 3 is the serial's
  // string index, seen in the log as "string 3".
  d.info = {0, 0x10C4, productId, bus, address, 3};
  d.config = VendorConfig();
  d.serial = std::move(serial);
  return d;
}

std::unique_ptr<UsbBackend> FakeUsb::Backend() { return std::make_unique<FakeBackend>(*this); }

}  // namespace korvane::testing
