#pragma once
// A programmer that answers every call of the link from the fuzz input: its
// device count, serial strings, handles, queue reports, read bytes, transfer
// counts and result codes. It never writes past what it is asked for, so any
// overrun ASan sees is the host's.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "core/clock.h"
#include "link/usb_port.h"

namespace korvane::fuzz {

// Stops the run the way a failed assertion would, without needing NDEBUG off.
inline void Check(bool ok) {
  if (!ok) __builtin_trap();
}

class FuzzPort final : public UsbPort {
 public:
  // After this many calls the device is gone: every later call fails, so no
  // input can keep a session busy, whatever the clock allows.
  static constexpr unsigned kMaxCalls = 2048;

  explicit FuzzPort(FuzzedDataProvider& input) : in_(input) {}

  // The stop flag is raised on the given call (0: never), as a worker being
  // cancelled in the middle of an exchange would see it.
  void RaiseStopAt(unsigned call, StopFlag* stop) {
    stopAt_ = call;
    stop_ = stop;
  }
  // A handle the caller put into the link by hand counts as open.
  void Adopt(UsbHandle handle) { open_ = handle; }
  bool AnyOpen() const { return open_ != kNoUsbHandle; }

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

 private:
  // Counts the call; false once the device is gone. A used-up input reads
  // as zeros: a device that answers soundly and says little.
  bool Present();
  // Mostly success, so that sessions get deep; the rarer bytes pick a fault.
  UsbResult Outcome();
  // The transfer count a port reports: mostly the one asked for.
  std::uint32_t Done(std::uint32_t asked);
  // Calls on a handle that is not open fail as a real port's would.
  bool IsOpen(UsbHandle handle) const { return handle != kNoUsbHandle && handle == open_; }

  FuzzedDataProvider& in_;
  unsigned calls_ = 0;
  unsigned stopAt_ = 0;
  StopFlag* stop_ = nullptr;
  UsbHandle open_ = kNoUsbHandle;
  bool counted_ = false;
  std::uint32_t devices_ = 0;
  std::uint8_t lastCommand_ = 0;  // the code of the last 7-byte packet the host sent
  std::uint32_t sent_ = 0;        // a sum of all bytes written, so none is skipped
};

}  // namespace korvane::fuzz
