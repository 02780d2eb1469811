#pragma once
// One simulated programmer: its firmware (packet parsing, the buffer, every
// command with its reply and acknowledge, the bus-script interpreter, SPM
// transfers, control state), the chips in its socket, its fault plan and
// its exchange trace. SimPort serialises every call into it.

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

#include "core/clock.h"
#include "sim/chip_model.h"
#include "sim/sim.h"

namespace korvane::sim {

class Firmware final : public SimProgrammer, private BusContext {
 public:
  Firmware(SimIdentity identity, const Clock& clock, std::mutex& portMutex);

  // SimProgrammer
  SimIdentity& Identity() override { return identity_; }
  void InsertChip(std::unique_ptr<SimChip> chip) override;
  void InsertSecondChip(std::unique_ptr<SimChip> chip) override;
  std::unique_ptr<SimChip> RemoveChip() override;
  SimChip* Chip() override { return chip_.get(); }
  FaultPlan& Faults() override;
  void SetFaults(const FaultPlan& plan) override;
  void Unplug() override;
  void Plug() override;
  bool Plugged() const override { return plugged_.load(std::memory_order_acquire); }
  std::uint8_t ControlState() const override { return controlState_.load(std::memory_order_acquire); }
  void KeepTrace(bool on) override;
  std::vector<TraceEntry> Trace() const override;
  void ClearTrace() override;
  std::uint8_t MasterRate() const override { return masterRate_.load(std::memory_order_acquire); }
  std::vector<ProtocolViolation> Violations() const override;

  // The USB side, called by SimPort with its lock held.
  // Takes the bytes the host writes; returns how many were taken. vanished
  // is set when the device went away on the way.
  std::size_t Feed(const std::uint8_t* data, std::size_t count, bool& vanished);
  std::size_t Queued() const { return rx_.size(); }
  bool Overrun() const { return overrun_; }
  // Moves up to count queued bytes out; a planned short read moves one fewer.
  std::size_t TakeReply(std::uint8_t* out, std::size_t count);
  void Purge();
  // The host looked for an answer (a queue check or a read): whatever packet
  // or block it left unfinished, it has given up writing.
  void HostWaits();
  // A fresh open: nothing half-received, nothing queued.
  void ResetLink();
  // A host opened the device: what an earlier host left owing is forgiven.
  void Opened();
  // Whole milliseconds of device time the timing model charges for what was
  // fed since the last call. The fraction of a millisecond left over stays
  // with this programmer for its next exchange: each programmer's time is its
  // own, however many of them a port drives at once.
  std::uint32_t TakeCostMs(const TimingModel& timing);
  // Changes whenever the device is unplugged, so old handles die.
  std::uint64_t Generation() const { return generation_; }

 private:
  struct Pending {
    std::int64_t index = -1;
    std::size_t trace = 0;
  };

  // BusContext (ControlState serves both bases)
  bool AllowPmEntry() override;
  std::uint32_t DeadBits(SimMemory memory, std::size_t index) const override;
  std::uint32_t AsRead(SimMemory memory, std::size_t index, std::uint32_t value) override;

  void OnPacket();
  void OnUploadDone();
  void Execute(const Pending& pending);
  void Answer(const Pending& pending, const std::vector<std::uint8_t>& reply, int ack);
  void Vanish();
  bool FaultPlanned() const;
  void Violation(const Pending& pending, std::string what);
  // The protocol's demands on the packet just arrived, before it is carried out.
  void CheckPacket(const Pending& pending);

  void DirectRead(std::uint32_t address, bool words, std::size_t bytes);
  void DirectWrite(std::uint32_t address, bool words, std::size_t bytes);
  void RunScript();
  void RunSpm(std::uint8_t operation, std::uint16_t address, std::uint8_t selector, std::uint16_t count);
  void SetStatus(std::uint16_t code, bool error);
  std::vector<ChipModel*> Socket() const;
  std::size_t Capacity() const { return identity_.bufferSize; }
  std::uint8_t NextRandom();

  SimIdentity identity_;
  const Clock& clock_;
  std::mutex& mutex_;
  std::unique_ptr<SimChip> chip_;
  std::unique_ptr<SimChip> second_;
  FaultPlan plan_;
  std::mt19937_64 random_;
  bool randomSeeded_ = false;

  std::atomic<bool> plugged_{true};
  std::uint64_t generation_ = 0;
  std::atomic<std::uint8_t> controlState_{0};
  std::atomic<std::uint8_t> masterRate_{0};
  std::vector<std::uint8_t> buffer_;
  std::vector<std::uint8_t> scriptData_;
  std::array<std::uint8_t, 5> scriptStatus_{};
  std::uint32_t pmAttempts_ = 0;

  // Counters of the fault plan.
  std::int64_t commands_ = 0;
  std::int64_t blocks_ = 0;
  std::int64_t bytes_ = 0;
  bool stalled_ = false;
  // Reads of each flaky code byte, by its place in the plan.
  std::vector<std::uint64_t> flakyReads_;

  // Host-to-device parsing.
  std::array<std::uint8_t, 7> packet_{};
  std::size_t packetFill_ = 0;
  std::size_t uploadLength_ = 0;
  std::size_t uploadFill_ = 0;
  bool uploading_ = false;
  Pending upload_;

  // Device-to-host queue and its planned faults.
  std::deque<std::uint8_t> rx_;
  bool overrun_ = false;
  bool shortRead_ = false;

  std::uint64_t costBytes_ = 0;
  std::uint64_t costExchanges_ = 0;
  std::uint64_t costProgrammed_ = 0;
  std::uint64_t carryUs_ = 0;

  bool keepTrace_ = false;
  std::vector<TraceEntry> trace_;

  // What the host owes the device: the length of an upload no command has
  // used yet, and the bytes a read left in the buffer for a download.
  std::size_t uploaded_ = 0;
  bool uploadFresh_ = false;  // the upload was the packet just before
  std::size_t readLeft_ = 0;
  bool readBySpm_ = false;
  // The host waited for an answer with a packet or a block unfinished; any
  // byte it writes before a purge lands in that stale packet or block.
  bool hostOwesStale_ = false;
  std::vector<ProtocolViolation> violations_;
};

}  // namespace korvane::sim
