#pragma once
// The eight transport operations the link needs from a bulk-transfer USB
// programmer, plus close. The libusb adapter (src/usb) and the simulated
// programmer (src/sim) both implement it; the link cannot tell them apart.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvane {

using UsbHandle = std::intptr_t;
inline constexpr UsbHandle kNoUsbHandle = -1;

// 0 is success, as every call site relies on; the other values only help a
// port explain itself through LastError().
enum class UsbResult : std::uint8_t {
  kOk = 0,
  kFailed = 1,
  kNoDevice = 2,
  kAccessDenied = 3,
  kTimeout = 4,
};

// Receive-queue status as the check call reports it.
inline constexpr std::uint32_t kRxQueueOverrun = 1;
inline constexpr std::uint32_t kRxQueueReady = 2;

inline constexpr std::size_t kSerialBufferSize = 257;
// The seven characters every serial string of our programmers begins with,
// unless the port was told another (a programmer made for another brand).
inline constexpr std::string_view kDefaultModelPrefix = "KORVANE";
inline constexpr std::size_t kModelPrefixLength = 7;
using SerialBuffer = std::array<char, kSerialBufferSize>;

// Where a listed device sits on the bus, for a front-end that checks its
// device node.
struct DevicePlace {
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  unsigned bus = 0;
  unsigned address = 0;
};

class UsbPort {
 public:
  virtual ~UsbPort() = default;

  virtual UsbResult CountDevices(std::uint32_t& count) = 0;
  // Fills a zero-terminated 8-bit serial string (the buffer is zeroed first by the caller).
  virtual UsbResult GetSerialString(std::uint32_t index, SerialBuffer& serial) = 0;
  virtual UsbResult Open(std::uint32_t index, UsbHandle& handle) = 0;
  virtual void SetTimeouts(std::uint32_t readMs, std::uint32_t writeMs) = 0;
  virtual UsbResult Read(UsbHandle handle, std::uint8_t* buffer, std::uint32_t count,
                         std::uint32_t& done) = 0;
  virtual UsbResult Write(UsbHandle handle, const std::uint8_t* buffer, std::uint32_t count,
                          std::uint32_t& done) = 0;
  // Discards stale bytes in both directions.
  virtual UsbResult Purge(UsbHandle handle) = 0;
  virtual UsbResult CheckRxQueue(UsbHandle handle, std::uint32_t& queued, std::uint32_t& status) = 0;
  virtual void Close(UsbHandle handle) = 0;

  // True only when the port knows without asking the device that its own
  // receive queue holds nothing and saw no overrun since the last purge. A
  // port that cannot tell, or is told to trust nothing, says false, and the
  // link purges before every exchange.
  virtual bool RxQueueIdle(UsbHandle /*handle*/) { return false; }

  // Wakes any call blocked in Read or Write so that a stopping worker joins
  // quickly; later calls may fail until the port is opened again.
  virtual void CancelPendingIo() {}
  // A sentence for the operator about the last failure worth explaining
  // (for example a device present but not accessible), or empty.
  virtual std::string LastError() const { return {}; }
  // What to set up for a programmer to be found at all (for USB: the udev
  // rule, when it is missing), or empty; a paragraph for the operator.
  virtual std::string NothingFoundAdvice() const { return {}; }
  // The model prefix that tells our programmers from other devices with the
  // same ids; upper case.
  virtual std::string_view ModelPrefix() const { return kDefaultModelPrefix; }
  // The place of device index of the last count; false for a port without
  // one (the simulated programmer) or an index it does not list.
  virtual bool PlaceOf(std::uint32_t index, DevicePlace& place) const {
    static_cast<void>(index);
    static_cast<void>(place);
    return false;
  }
};

}  // namespace korvane
