#pragma once
// Where the time of a run goes: a clock that tallies every sleep and poll
// the engine and the link ask for, and a port that tallies the time spent
// inside each port call (the simulator spends its modelled device time in
// the write that completes a packet). Both pass everything on unchanged.

#include <chrono>
#include <cstdint>
#include <map>

#include "core/clock.h"
#include "link/usb_port.h"

namespace korvane::bench {

struct WaitTally {
  std::uint64_t calls = 0;
  std::uint64_t realUs = 0;  // time the calls actually took
};

class ProbeClock final : public Clock {
 public:
  explicit ProbeClock(Clock& inner) : inner_(inner) {}

  std::uint64_t NowMs() const override { return inner_.NowMs(); }
  bool SleepMs(std::uint32_t ms, const StopFlag* stop = nullptr) override;
  void Pause() override;

  // Sleeps by the length asked for.
  const std::map<std::uint32_t, WaitTally>& Sleeps() const { return sleeps_; }
  const WaitTally& Pauses() const { return pauses_; }
  void Reset();

 private:
  Clock& inner_;
  std::map<std::uint32_t, WaitTally> sleeps_;
  WaitTally pauses_;
};

class ProbePort final : public UsbPort {
 public:
  explicit ProbePort(UsbPort& inner) : inner_(inner) {}

  UsbResult CountDevices(std::uint32_t& count) override { return inner_.CountDevices(count); }
  UsbResult GetSerialString(std::uint32_t index, SerialBuffer& serial) override {
    return inner_.GetSerialString(index, serial);
  }
  UsbResult Open(std::uint32_t index, UsbHandle& handle) override { return inner_.Open(index, handle); }
  void SetTimeouts(std::uint32_t readMs, std::uint32_t writeMs) override {
    inner_.SetTimeouts(readMs, writeMs);
  }
  UsbResult Read(UsbHandle handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& done) override;
  UsbResult Write(UsbHandle handle, const std::uint8_t* buffer, std::uint32_t count,
                  std::uint32_t& done) override;
  UsbResult Purge(UsbHandle handle) override;
  UsbResult CheckRxQueue(UsbHandle handle, std::uint32_t& queued, std::uint32_t& status) override;
  bool RxQueueIdle(UsbHandle handle) override { return inner_.RxQueueIdle(handle); }
  void Close(UsbHandle handle) override { inner_.Close(handle); }
  void CancelPendingIo() override { inner_.CancelPendingIo(); }
  std::string LastError() const override { return inner_.LastError(); }

  const WaitTally& Writes() const { return writes_; }
  // Reads, purges and queue checks together: the host's side of the port.
  const WaitTally& Others() const { return others_; }
  void Reset();

 private:
  UsbPort& inner_;
  WaitTally writes_;
  WaitTally others_;
};

}  // namespace korvane::bench
