#pragma once
// The timing model applied the way a real bulk device behaves: a write
// returns once its bytes are out, and the answer shows in the receive queue
// only when the device has carried the command out and sent it back. The
// simulator's own model charges all of that inside the write instead, so a
// host that polls the queue coarsely looks as fast as one that polls finely;
// over this port the polling shows. The simulator under it runs with its
// timing model off; this port charges the same costs (frame latency each way,
// bytes at the bulk rate, programming time of an uploaded block).

#include <chrono>
#include <cstdint>

#include "link/usb_port.h"
#include "sim/sim.h"

namespace korvane::bench {

class LateReplyPort final : public UsbPort {
 public:
  LateReplyPort(UsbPort& inner, const sim::TimingModel& timing) : inner_(inner), timing_(timing) {}

  UsbResult CountDevices(std::uint32_t& count) override { return inner_.CountDevices(count); }
  UsbResult GetSerialString(std::uint32_t index, SerialBuffer& serial) override {
    return inner_.GetSerialString(index, serial);
  }
  UsbResult Open(std::uint32_t index, UsbHandle& handle) override { return inner_.Open(index, handle); }
  void SetTimeouts(std::uint32_t readMs, std::uint32_t writeMs) override {
    inner_.SetTimeouts(readMs, writeMs);
  }
  UsbResult Read(UsbHandle handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& done) override {
    return inner_.Read(handle, buffer, count, done);
  }
  UsbResult Write(UsbHandle handle, const std::uint8_t* buffer, std::uint32_t count,
                  std::uint32_t& done) override;
  UsbResult Purge(UsbHandle handle) override { return inner_.Purge(handle); }
  UsbResult CheckRxQueue(UsbHandle handle, std::uint32_t& queued, std::uint32_t& status) override;
  bool RxQueueIdle(UsbHandle handle) override { return inner_.RxQueueIdle(handle); }
  void Close(UsbHandle handle) override { inner_.Close(handle); }
  void CancelPendingIo() override { inner_.CancelPendingIo(); }
  std::string LastError() const override { return inner_.LastError(); }

  // Off: everything passes straight through (while the programmer is opened).
  void SetEnabled(bool enabled) { enabled_ = enabled; }

 private:
  using Steady = std::chrono::steady_clock;

  // Follows the command stream: returns the programming time, in
  // microseconds, that the bytes just written make the device spend.
  double Parse(const std::uint8_t* bytes, std::uint32_t count, bool& packetDone);

  UsbPort& inner_;
  sim::TimingModel timing_;
  bool enabled_ = false;
  // The device's own time line: when it is done with what it was given.
  // Costs are added to it, never slept piece by piece, so sleeping late
  // once does not make every later exchange late too.
  Steady::time_point busyUntil_{};
  Steady::time_point replyVisible_{};
  std::uint8_t packet_[7] = {};
  std::uint32_t packetFill_ = 0;
  std::uint32_t uploadLeft_ = 0;
  std::uint32_t lastUpload_ = 0;
  bool lastWasUpload_ = false;
};

}  // namespace korvane::bench
