#pragma once
// A programmer stand-in for the framing tests: it splits what the host writes
// into command packets, answers each through a replaceable responder, and
// records every call. Faults are set per test.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "link/link.h"

namespace korvane::test {

// One command as the programmer saw it, with the data that came after it.
struct SeenCommand {
  CommandPacket packet{};
  std::vector<std::uint8_t> data;  // the upload bytes of 0x8E
  std::uint64_t timeMs = 0;
};

// What the programmer sends back, piece by piece: each piece becomes visible
// to a queue check only after the previous one was read.
struct Reply {
  std::vector<std::vector<std::uint8_t>> pieces;
  bool overrun = false;  // the queue reports an overrun in place of the reply

  static Reply Silence() { return {}; }
  static Reply Bytes(std::vector<std::uint8_t> bytes) { return {{std::move(bytes)}, false}; }
};

class ScriptedPort final : public UsbPort {
 public:
  explicit ScriptedPort(VirtualClock& clock) : clock_(clock) {}

  struct Device {
    std::string serial;  // copied into the serial buffer
    bool opens = true;
    bool fillWholeBuffer = false;  // no terminator: the serial repeats to the buffer's end
  };
  std::vector<Device> devices{{"KORVANE-00000001"}};
  bool countFails = false;

  // How a well-behaved programmer answers; tests replace respond or wrap Normal.
  std::function<Reply(const SeenCommand&)> respond = [this](const SeenCommand& c) { return Normal(c); };
  Reply Normal(const SeenCommand& command);

  // State of the well-behaved programmer.
  std::uint8_t version = 1;
  std::uint16_t bufferSize = 2400;
  ScriptStatus scriptStatus{0, 0, 0};
  std::vector<std::uint8_t> scriptData{0x80, 0x67};
  std::vector<std::uint8_t> stored;                                                     // the last upload
  std::map<std::pair<std::uint16_t, std::uint8_t>, std::vector<std::uint8_t>> spmData;  // (address, selector)
  std::uint8_t downloadFill = 0x5A;   // download bytes for chip reads not in spmData
  std::vector<std::uint8_t> pending;  // what the next 0x8F returns

  // Faults: call numbers count from 0 over the whole test.
  int failWriteCall = -1;
  int shortWriteCall = -1;
  std::uint32_t shortWriteBy = 1;  // the bytes the short write leaves out
  int failReadCall = -1;
  int shortReadCall = -1;
  int failPurgeCall = -1;
  bool failCheck = false;
  bool overclaimQueue = false;  // the check claims more bytes than are queued
  std::uint32_t writeLatencyMs = 0;
  std::uint32_t readLatencyMs = 0;
  std::uint32_t answerDelayMs = 0;  // the answer to a command shows in the queue this much later
  // The port vouches for an empty receive queue when nothing is queued, so
  // the link may skip its purges; off, it purges before every exchange.
  bool vouchesForIdleQueue = false;

  // Records.
  std::vector<SeenCommand> commands;
  std::vector<std::uint32_t> writeSizes;
  std::size_t bytesTaken = 0;  // by every write, as the device got them
  std::vector<std::uint32_t> readSizes;
  int purges = 0;
  int checks = 0;
  int openedIndex = -1;
  std::vector<std::uint32_t> openAttempts;
  std::vector<UsbHandle> closed;
  WatchdogCounter* watchdog = nullptr;  // bumped on every command, to see the link reset it

  std::vector<std::uint8_t> CommandCodes() const;
  std::size_t CountOf(std::uint8_t code) const;

  UsbResult CountDevices(std::uint32_t& count) override;
  UsbResult GetSerialString(std::uint32_t index, SerialBuffer& serial) override;
  UsbResult Open(std::uint32_t index, UsbHandle& handle) override;
  void SetTimeouts(std::uint32_t readMs, std::uint32_t writeMs) override;
  UsbResult Read(UsbHandle handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& done) override;
  UsbResult Write(UsbHandle handle, const std::uint8_t* buffer, std::uint32_t count,
                  std::uint32_t& done) override;
  UsbResult Purge(UsbHandle handle) override;
  UsbResult CheckRxQueue(UsbHandle handle, std::uint32_t& queued, std::uint32_t& status) override;
  bool RxQueueIdle(UsbHandle /*handle*/) override { return vouchesForIdleQueue && rx_.empty() && !overrun_; }
  void Close(UsbHandle handle) override;

  std::uint32_t readTimeoutMs = 0;

 private:
  void Parse();

  VirtualClock& clock_;
  std::vector<std::uint8_t> incoming_;
  std::deque<std::vector<std::uint8_t>> rx_;
  bool overrun_ = false;
  std::uint64_t visibleAtMs_ = 0;
  int writeCalls_ = 0;
  int readCalls_ = 0;
  int purgeCalls_ = 0;
};

// An open link on a ScriptedPort with a virtual clock.
struct ScriptedLink {
  ScriptedLink() {
    link.handle = 7;
    link.version = 1;
    link.bufferSize = kMaxBufferSize;
  }
  VirtualClock clock;
  ScriptedPort port{clock};
  ProgrammerLink link{port, clock};
};

}  // namespace korvane::test
