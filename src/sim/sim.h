#pragma once
// The simulated programmer: a full model of the programmer and the chip in
// its socket behind UsbPort, in-process. Tests, the demo and the benchmarks
// use it; the link and the engine cannot tell it from the hardware.
//
// Typical test use:
//   VirtualClock clock;
//   sim::SimPort port(clock);
//   auto& programmer = port.AddProgrammer();
//   programmer.InsertChip(sim::MakeChipByName(db, "OM8370PS/N3/A/1873"));
//   ProgrammerLink link(port, clock);

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "chipdb/chipdb.h"
#include "core/chip_types.h"
#include "core/clock.h"
#include "link/usb_port.h"

namespace korvane::sim {

struct SimIdentity {
  std::string serial = "KORVANE-00000001";  // as the serial-string call returns it
  std::uint8_t version = 1;                 // 0: old device, ignores the info command
  std::uint16_t bufferSize = 2400;          // reported by the info command
};

// The memories a chip model may have. Char words are kept as 16-bit values;
// Leader words and Fighter double words likewise in their own width.
enum class SimMemory : std::uint8_t {
  kCode,    // bytes
  kChar,    // 16-bit words
  kP26,     // bytes
  kLeader,  // 16-bit words
  kFighter, // 32-bit double words
};

class SimChip {
 public:
  virtual ~SimChip() = default;
  virtual FamilyMask Family() const = 0;
  // Size in units of the memory (bytes, words or double words); 0 when absent.
  virtual std::size_t MemorySize(SimMemory memory) const = 0;
  virtual std::uint32_t Get(SimMemory memory, std::size_t index) const = 0;
  virtual void Set(SimMemory memory, std::size_t index, std::uint32_t value) = 0;
  // The whole chip in its family's image-file layout (UOC group 0x61000
  // bytes, Leader 0x10000, Fighter 0x14000, ...), and back.
  virtual std::vector<std::uint8_t> SaveImage() const = 0;
  virtual bool LoadImage(std::span<const std::uint8_t> image) = 0;
  virtual void Erase() = 0;
  // Signature words of its group, as the chip table record gives them.
  virtual std::array<std::uint16_t, 4> SignatureWords() const = 0;
};

// A chip made from a chip-table record: its signature words identify it.
// It starts erased (all ones) apart from its signature words.
std::unique_ptr<SimChip> MakeChip(const ChipRecord& record);
// The first record of that name (exact, case-insensitive), or nullptr.
std::unique_ptr<SimChip> MakeChipByName(const ChipDatabase& database, std::string_view name);
// A representative chip of the family (the first record of it in the table).
std::unique_ptr<SimChip> MakeChipOfFamily(const ChipDatabase& database, ChipMode family);

// What can go wrong, set per test. Counters are of commands (packets) or
// data blocks seen by this programmer since the plan was set.
struct FaultPlan {
  std::int64_t unplugAtCommand = -1;    // the k-th command packet makes the device vanish
  std::int64_t unplugAfterBytes = -1;   // after this many bytes written by the host
  std::int64_t unplugAtBlock = -1;      // the k-th chip block command (0x81..0x84, 0x96)
  std::int64_t wrongAckAtCommand = -1;
  std::int64_t overrunAtCommand = -1;
  std::int64_t shortReadAtCommand = -1;
  std::int64_t shortWriteAtCommand = -1;
  std::int64_t stallAtCommand = -1;     // no answer at all from then on
  bool emptySocket = false;
  std::uint32_t refusePmEntries = 0;    // programming mode refused for the first N attempts
  std::vector<std::size_t> deadCodeCells;  // code bytes that do not program
  bool randomReplies = false;           // every reply byte random (seeded)
  std::uint64_t seed = 1;
};

// One exchange as the trace keeps it.
struct TraceEntry {
  std::uint64_t timeMs = 0;  // clock time when the packet arrived
  std::vector<std::uint8_t> packet;  // the 7 command bytes
  std::size_t dataUp = 0;            // data bytes that came with it
  std::size_t dataDown = 0;          // reply bytes before the acknowledge
  std::uint8_t ack = 0;
};

class SimProgrammer {
 public:
  virtual ~SimProgrammer() = default;
  virtual SimIdentity& Identity() = 0;
  virtual void InsertChip(std::unique_ptr<SimChip> chip) = 0;
  // A second chip of another family on the same bus.
  virtual void InsertSecondChip(std::unique_ptr<SimChip> chip) = 0;
  virtual std::unique_ptr<SimChip> RemoveChip() = 0;
  virtual SimChip* Chip() = 0;
  virtual FaultPlan& Faults() = 0;
  virtual void Unplug() = 0;
  virtual void Plug() = 0;
  virtual bool Plugged() const = 0;
  virtual std::uint8_t ControlState() const = 0;
  virtual const std::vector<TraceEntry>& Trace() const = 0;
  virtual void ClearTrace() = 0;
};

// Per-exchange USB latency, full-speed throughput and flash programming time.
struct TimingModel {
  bool enabled = false;
  std::uint32_t latencyUs = 1000;  // one USB frame per exchange direction
  std::uint32_t bytesPerMs = 1000; // bulk full speed, as the device achieves it
  std::uint32_t programUsPer256 = 2000;
};

class SimPort final : public UsbPort {
 public:
  explicit SimPort(Clock& clock);
  ~SimPort() override;

  SimProgrammer& AddProgrammer(SimIdentity identity = {});
  SimProgrammer& Programmer(std::size_t index);
  std::size_t ProgrammerCount() const;
  void SetTiming(const TimingModel& timing);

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
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Builds a simulated port from the text after "sim:" (empty for plain "sim"),
// e.g. "chip=OM8363H/N3/4,image=dump.hex,seed=7,faults=unplug@block40".
// Options are comma-separated; the names and values are those of sim_options.h.
struct SimOptionsError {
  std::string message;  // empty on success
};
std::unique_ptr<SimPort> MakeSimPort(std::string_view options, const ChipDatabase& database, Clock& clock,
                                     SimOptionsError& error);

}  // namespace korvane::sim
