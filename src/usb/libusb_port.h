#pragma once
// UsbPort for the real programmer: the eight transport operations the link
// needs, over a UsbBackend (libusb in the programs, canned devices in tests).

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "link/usb_port.h"
#include "usb/descriptor_walk.h"
#include "usb/open_sequence.h"
#include "usb/rx_queue.h"
#include "usb/usb_backend.h"
#include "usb/usb_ids.h"

namespace korvane {

inline constexpr std::uint32_t kDefaultUsbTimeoutMs = 1000;
// How long the receive-queue check waits on the IN endpoint when the queue is
// empty: long enough not to spin, short enough that a check never stalls an
// exchange waiting for bytes the device will not send.
inline constexpr std::uint32_t kRxPollMs = 5;
// Longer reads and writes wait in slices of this, so a cancel is seen soon.
inline constexpr std::uint32_t kIoSliceMs = 50;
// The most one IN transfer asks for; a whole number of packets.
inline constexpr std::size_t kInTransferMax = 4096;

class LibusbPort final : public UsbPort {
 public:
  // clock bounds the read and write timeouts; the programs pass a steady clock.
  LibusbPort(std::unique_ptr<UsbBackend> backend, std::vector<UsbId> ids, Clock& clock,
             OpenOptions options = {});
  ~LibusbPort() override;
  LibusbPort(const LibusbPort&) = delete;
  LibusbPort& operator=(const LibusbPort&) = delete;

  UsbResult CountDevices(std::uint32_t& count) override;
  UsbResult GetSerialString(std::uint32_t index, SerialBuffer& serial) override;
  UsbResult Open(std::uint32_t index, UsbHandle& handle) override;
  void SetTimeouts(std::uint32_t readMs, std::uint32_t writeMs) override;
  UsbResult Read(UsbHandle handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& done) override;
  UsbResult Write(UsbHandle handle, const std::uint8_t* buffer, std::uint32_t count,
                  std::uint32_t& done) override;
  UsbResult Purge(UsbHandle handle) override;
  UsbResult CheckRxQueue(UsbHandle handle, std::uint32_t& queued, std::uint32_t& status) override;
  void Close(UsbHandle handle) override;
  void CancelPendingIo() override;
  std::string LastError() const override;
  std::string_view ModelPrefix() const override { return prefix_; }
  // Upper case, as the device walk compares it.
  void SetModelPrefix(std::string prefix) { prefix_ = std::move(prefix); }

 private:
  struct OpenDevice {
    BackendDevice device;
    BulkInterface iface;
    std::unique_ptr<UsbConnection> connection;
    RxQueue queue;
  };

  OpenDevice* Find(UsbHandle handle);
  OpenDevice* FindOpen(const BackendDevice& device);
  // One IN transfer into the queue, waiting at most timeoutMs.
  UsbResult FillQueue(OpenDevice& open, std::uint32_t timeoutMs);
  UsbResult Explain(int code, const BackendDevice& device);
  void SetLastError(std::string text);

  std::unique_ptr<UsbBackend> backend_;
  std::vector<UsbId> ids_;
  Clock& clock_;
  OpenOptions options_;
  std::vector<BackendDevice> devices_;  // the listed devices of the last count, in port order
  std::map<UsbHandle, OpenDevice> open_;
  UsbHandle nextHandle_ = 1;  // never 0: the link treats 0 as no handle
  std::uint32_t readTimeoutMs_ = kDefaultUsbTimeoutMs;
  std::uint32_t writeTimeoutMs_ = kDefaultUsbTimeoutMs;
  std::atomic<bool> cancelled_{false};
  mutable std::mutex errorMutex_;
  std::string lastError_;
  std::string prefix_{kDefaultModelPrefix};
};

// The real programmer over the system's libusb, matching the given ids and
// the model prefix.
std::unique_ptr<UsbPort> MakeLibusbPort(std::vector<UsbId> ids,
                                        std::string_view prefix = kDefaultModelPrefix);

}  // namespace korvane
