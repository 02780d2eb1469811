#pragma once
// The simulated programmer: a full model of the programmer and the chip in
// its socket behind UsbPort, in-process. Tests, the demo and the benchmarks
// use it; the link and the engine cannot tell it from the hardware.
//
// Typical test use:
//   VirtualClock clock;
//   sim::SimPort port(clock);
//   auto& programmer = port.AddProgrammer();
//   programmer.InsertChip(sim::MakeChipByName(db, "OM8370PS/N3/A"));
//   ProgrammerLink link(port, clock);
//
// The programmer behaves as the hardware does, so a host has to drive it the
// same way:
// - Direct memory commands (0x81..0x84) reach a UOC-group or UOC-Leader chip
//   only while the target is powered, control states 2, 3 and 4 (that is,
//   after PrepareUocTarget); reads give 0x00 otherwise. Writes program only
//   in control state 2 and are lost in any other.
// - Programming mode is entered by the entry scripts while the control state
//   is 10 (after 11, 10). UOC-III / UOC-V leave it at the next control-state
//   change; UOC-Top chips at the exit script or at control state 11.
//   SPM transfers outside programming mode find no chip (status 4, error set).
// - A command the firmware refuses (a length above its buffer, 0x8E/0x8F of
//   length 0) is answered with 0xFF in place of its acknowledge; an unknown
//   command code, and the info command on a version-0 device, get no answer.
// - An empty socket leaves direct reads at 0xFF and bus scripts at status 4
//   with the error byte set.
// - Script status codes (0x94): 0 ran, 3 unknown script opcode, 4 no chip
//   answered its address, 5 a byte not acknowledged or an SPM operation,
//   selector or count the chip does not take, 6 a UOC-III refused
//   programming mode. The error byte is 1 with every code but 0.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "chipdb/chipdb.h"
#include "core/chip_types.h"
#include "core/clock.h"
#include "core/status_codes.h"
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
  kCode,     // bytes
  kChar,     // 16-bit words
  kP26,      // bytes
  kLeader,   // 16-bit words
  kFighter,  // 32-bit double words
};

class SimChip {
 public:
  virtual ~SimChip() = default;
  virtual FamilyMask Family() const = 0;
  // The record's name it was made from.
  virtual std::string_view Name() const = 0;
  // Size in units of the memory (bytes, words or double words); 0 when absent.
  virtual std::size_t MemorySize(SimMemory memory) const = 0;
  // Get and Set are the test's direct view of the cells, beneath any flash
  // rule. An index beyond the memory's size reads as erased and ignores Set.
  virtual std::uint32_t Get(SimMemory memory, std::size_t index) const = 0;
  virtual void Set(SimMemory memory, std::size_t index, std::uint32_t value) = 0;
  // The whole chip in its family's image-file layout (UOC group 0x61000
  // bytes, Leader 0x10000, Fighter 0x14000, ...), and back. LoadImage takes
  // an image up to that size (the rest of the chip reads as erased) and
  // refuses a larger one; it loads the signature words the image holds.
  virtual std::vector<std::uint8_t> SaveImage() const = 0;
  virtual bool LoadImage(std::span<const std::uint8_t> image) = 0;
  // Back to the factory state: every cell erased, the signature words in place.
  virtual void Erase() = 0;
  // Writes the record's signature words into their cells again.
  virtual void RestoreSignature() = 0;
  // Signature words of its group, as the chip table record gives them.
  virtual std::array<std::uint16_t, 4> SignatureWords() const = 0;
};

// Empty when the record's memories fit what a chip of its family can hold (the
// largest code and char sizes the family's chip type offers); otherwise why
// not, naming the record, the memory and the limit. A table line is outside
// input: without this bound one line could make the simulator ask for GiBs.
std::string RecordRefusal(const ChipRecord& record);
// A chip made from a chip-table record: its signature words identify it.
// It starts erased (all ones) apart from its signature words. nullptr for a
// record RecordRefusal refuses.
std::unique_ptr<SimChip> MakeChip(const ChipRecord& record);
// The first record of that name (exact, case-insensitive), or nullptr.
std::unique_ptr<SimChip> MakeChipByName(const ChipDatabase& database, std::string_view name);
// A representative chip of the family (the first record of it in the table).
std::unique_ptr<SimChip> MakeChipOfFamily(const ChipDatabase& database, ChipMode family);
// Loads an image file into the chip: Intel HEX for a name ending in .hex or
// .ihx, BIN otherwise; the file is opened for reading only. kBufferTooSmall,
// with the chip unchanged, for an image larger than the family's layout.
FileError LoadChipImageFile(SimChip& chip, const std::filesystem::path& file);

// What can go wrong, set per test. Counters start at 0 with the command
// packets, chip block commands and host bytes this programmer sees after the
// latest Faults() or SetFaults() call; -1 leaves a fault off. The packet with
// index k is the (k+1)-th one.
struct FaultPlan {
  std::int64_t unplugAtCommand = -1;      // packet k makes the device vanish, unanswered
  std::int64_t unplugAfterBytes = -1;     // the device vanishes once the host has written this many bytes
  std::int64_t unplugAtBlock = -1;        // chip block command k (0x81..0x84, 0x96) likewise
  std::int64_t wrongAckAtCommand = -1;    // packet k gets a wrong acknowledge byte
  std::int64_t overrunAtCommand = -1;     // the receive queue reports an overrun after packet k
  std::int64_t shortReadAtCommand = -1;   // the first read of packet k's answer moves one byte too few
  std::int64_t shortWriteAtCommand = -1;  // the write carrying packet k's last byte takes one byte too few
  std::int64_t stallAtCommand = -1;       // no answer at all from packet k on, until unplugged
  bool emptySocket = false;               // the chips are there but nothing answers
  std::uint32_t refusePmEntries = 0;      // programming mode refused for the first N attempts
  // Code bytes, by their address in the family's image layout (UOC-Leader
  // and UOC-Top Fighter: in their one memory), that keep their value when written.
  std::vector<std::size_t> deadCodeCells;
  // Code bytes, by their address in the family's image layout (UOC-Leader
  // and UOC-Top Fighter: in their one memory), whose bit 0 reads inverted at
  // every second read of the byte: two readings differ, one write and one
  // read pass. Counts of the reads restart with the counters.
  std::vector<std::size_t> flakyCodeCells;
  bool randomReplies = false;  // every byte the device sends is random, from seed
  std::uint64_t seed = 1;
};

// One exchange as the trace keeps it.
struct TraceEntry {
  std::uint64_t timeMs = 0;          // clock time when the packet arrived
  std::vector<std::uint8_t> packet;  // the 7 command bytes
  std::size_t dataUp = 0;            // data bytes that came with it
  std::size_t dataDown = 0;          // reply bytes before the acknowledge
  std::uint8_t ack = 0;
  bool answered = false;  // false: the device sent nothing back (stall, unknown code, old device)
};

// A host that drove the programmer in a way the protocol does not allow: a
// real device would most likely refuse it or do something else. Only host
// faults count; none are recorded while a fault plan is in force, since a
// host recovering from a planned fault may leave exchanges unfinished.
struct ProtocolViolation {
  std::string what;
  std::int64_t packet = -1;         // index of the command packet, counted as the fault plan counts
  std::vector<std::uint8_t> bytes;  // that packet
};

// Called with every violation any simulated programmer records, on the
// thread that fed the offending packet; returns the handler it replaces.
// With none set, a process whose environment has KORVANE_SIM_STRICT
// prints the violation and aborts, so that whole-program tests see it.
using ViolationHandler = std::function<void(const ProtocolViolation&)>;
ViolationHandler SetViolationHandler(ViolationHandler handler);

class SimProgrammer {
 public:
  virtual ~SimProgrammer() = default;
  virtual SimIdentity& Identity() = 0;
  virtual void InsertChip(std::unique_ptr<SimChip> chip) = 0;
  // A second chip of another family on the same bus.
  virtual void InsertSecondChip(std::unique_ptr<SimChip> chip) = 0;
  virtual std::unique_ptr<SimChip> RemoveChip() = 0;
  virtual SimChip* Chip() = 0;
  // The plan, to change in place; the fault counters restart at this call.
  virtual FaultPlan& Faults() = 0;
  virtual void SetFaults(const FaultPlan& plan) = 0;
  virtual void Unplug() = 0;
  virtual void Plug() = 0;
  virtual bool Plugged() const = 0;
  virtual std::uint8_t ControlState() const = 0;
  // The exchange trace is kept only once asked for: a program that runs for
  // hours sends millions of packets, and a record of each would only grow.
  virtual void KeepTrace(bool on) = 0;
  // A copy, so a test may look while a worker keeps the link alive; empty
  // unless KeepTrace was asked for.
  virtual std::vector<TraceEntry> Trace() const = 0;
  virtual std::uint8_t MasterRate() const = 0;
  virtual void ClearTrace() = 0;
  // Every violation of the protocol seen since the programmer was made.
  virtual std::vector<ProtocolViolation> Violations() const = 0;
};

// Per-exchange USB latency, full-speed throughput and flash programming time.
struct TimingModel {
  bool enabled = false;
  std::uint32_t latencyUs = 1000;   // one USB frame per exchange direction
  std::uint32_t bytesPerMs = 1000;  // bulk full speed, as the device achieves it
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
  TimingModel Timing() const;

  // Saves the chip of a programmer in its family's image layout: BIN, or
  // Intel HEX when the name ends in ".hex" (any case). Atomic like every
  // file the programs write. kCannotOpen when the programmer has no chip.
  FileError SaveChip(std::size_t programmer, const std::filesystem::path& file) const;
  // A file the chip is saved to when the port is destroyed: the chip of the
  // programmer opened last (the first one if none was opened).
  void SaveChipOnClose(const std::filesystem::path& file);
  // Makes that save now, for a caller that can tell its failure, and none on
  // close; kOk when no file was set. file (when given) receives its name.
  FileError SaveChipOnCloseNow(std::filesystem::path* file = nullptr);

  UsbResult CountDevices(std::uint32_t& count) override;
  UsbResult GetSerialString(std::uint32_t index, SerialBuffer& serial) override;
  UsbResult Open(std::uint32_t index, UsbHandle& handle) override;
  void SetTimeouts(std::uint32_t readMs, std::uint32_t writeMs) override;
  UsbResult Read(UsbHandle handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& done) override;
  UsbResult Write(UsbHandle handle, const std::uint8_t* buffer, std::uint32_t count,
                  std::uint32_t& done) override;
  UsbResult Purge(UsbHandle handle) override;
  UsbResult CheckRxQueue(UsbHandle handle, std::uint32_t& queued, std::uint32_t& status) override;
  // The same look at the queue from the bus's side, for an emulated bus
  // serving an IN transfer the host put in flight before its command: unlike
  // CheckRxQueue it does not count as the host waiting for an answer.
  UsbResult PeekRxQueue(UsbHandle handle, std::uint32_t& queued, std::uint32_t& status);
  // Always: the port keeps no queue of its own, what the firmware queued is
  // still the device's, and the firmware tells a host that skips a purge
  // it needed.
  bool RxQueueIdle(UsbHandle /*handle*/) override { return true; }
  void Close(UsbHandle handle) override;
  void CancelPendingIo() override;

 private:
  UsbResult LookAtRxQueue(UsbHandle handle, std::uint32_t& queued, std::uint32_t& status, bool hostWaits);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The option names a sim: port name takes, in the order the help lists them.
std::span<const std::string_view> SimOptionNames();

// Builds a simulated port from the text after "sim:" (empty for plain "sim"),
// e.g. "chip=OM8363H/N3/4,image=dump.hex,seed=7,faults=unplug@block40".
// Options are comma-separated name=value pairs (see sim_options.cpp for the
// list); on a bad option the result is null and error.message says why.
struct SimOptionsError {
  std::string message;  // empty on success
};
std::unique_ptr<SimPort> MakeSimPort(std::string_view options, const ChipDatabase& database, Clock& clock,
                                     SimOptionsError& error);

}  // namespace korvane::sim
