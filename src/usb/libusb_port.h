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

// Several threads may share one port, each with its own handle (one thread
// per programmer of a gang run): transfers on different handles run side by
// side, and only the list of devices and of open handles is shared. A handle
// is used by one thread at a time. The device indices a thread passes are
// those of its own last CountDevices, and LastError() is the calling
// thread's, so that one thread's search never shifts or clears another's.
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
  bool RxQueueIdle(UsbHandle handle) override;
  void Close(UsbHandle handle) override;
  // Port-wide: every handle's transfers fail until the next successful Open.
  void CancelPendingIo() override;
  std::string LastError() const override;
  bool PlaceOf(std::uint32_t index, DevicePlace& place) const override;
  std::string NothingFoundAdvice() const override;
  std::string_view ModelPrefix() const override { return prefix_; }
  // Upper case, as the device walk compares it. Set before any thread uses the port.
  void SetModelPrefix(std::string prefix) { prefix_ = std::move(prefix); }
  // For a programmer whose firmware is not known to behave (one that may
  // send bytes nobody asked for): the link then purges before every
  // exchange. Set before any thread uses the port.
  void SetPurgeAlways(bool always) { purgeAlways_ = always; }

 private:
  struct OpenDevice {
    BackendDevice device;
    BulkInterface iface;
    std::unique_ptr<UsbConnection> connection;
    RxQueue queue;        // the owning thread's alone
    bool usable = false;  // false while its open or close sequence runs; guarded by catalogMutex_
  };

  // The handle's device when it is open; the transfer holds it, so a close
  // elsewhere never frees it mid-way.
  std::shared_ptr<OpenDevice> Find(UsbHandle handle);
  // With catalogMutex_ held: the device at index of the calling thread's last
  // count, as the latest enumeration names it; false when it is gone since.
  bool Resolve(std::uint32_t index, BackendDevice& device) const;
  // With catalogMutex_ held: the open, opening or closing entry of the device.
  std::shared_ptr<OpenDevice> FindOpen(const BackendDevice& device) const;
  // How much one IN transfer may bring without overrunning the queue.
  static std::size_t InTransferRoom(const OpenDevice& open);
  // One IN transfer into the queue, waiting at most timeoutMs.
  UsbResult FillQueue(OpenDevice& open, std::uint32_t timeoutMs);
  UsbResult Explain(int code, const BackendDevice& device);
  void SetLastError(std::string text);

  const std::uint64_t id_;  // tells this port's per-thread state from another port's
  std::unique_ptr<UsbBackend> backend_;
  std::vector<UsbId> ids_;
  Clock& clock_;
  OpenOptions options_;
  // Guards the backend (its device refs change with every enumeration),
  // current_, open_ and nextHandle_; never held across a bulk transfer.
  mutable std::mutex catalogMutex_;
  std::vector<BackendDevice> current_;  // the listed devices of the latest count, in port order
  std::map<UsbHandle, std::shared_ptr<OpenDevice>> open_;
  UsbHandle nextHandle_ = 1;  // never 0: the link treats 0 as no handle
  std::atomic<std::uint32_t> readTimeoutMs_{kDefaultUsbTimeoutMs};
  std::atomic<std::uint32_t> writeTimeoutMs_{kDefaultUsbTimeoutMs};
  std::atomic<bool> cancelled_{false};
  std::string prefix_{kDefaultModelPrefix};
  bool purgeAlways_ = false;
};

// The real programmer over the system's libusb, matching the given ids and
// the model prefix.
std::unique_ptr<UsbPort> MakeLibusbPort(std::vector<UsbId> ids, std::string_view prefix = kDefaultModelPrefix,
                                        bool purgeAlways = false);

}  // namespace korvane
