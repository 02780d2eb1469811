/*
 * Folds a trace into cost totals in one pass, remembering just the entry before the current one,
 * since programming time depends on that pair.
 */
#include "protocol_floor.h"

#include "link/programmer_link.h"

namespace korvane::bench {

namespace {

constexpr std::uint8_t kUpload = 0x8E;
constexpr std::uint8_t kWriteBytes = 0x83;
constexpr std::uint8_t kWriteWords = 0x84;
constexpr std::uint8_t kSpm = 0x96;

// A block is programmed by the command that follows its upload; a command of
// these codes with no upload right before it (an SPM read) programs nothing.
bool ProgramsUpload(std::uint8_t code) { return code == kWriteBytes || code == kWriteWords || code == kSpm; }

}  // namespace

ProtocolFloor FloorOf(const std::vector<sim::TraceEntry>& trace, const sim::TimingModel& timing) {
  ProtocolFloor floor;
  double usbUs = 0;
  double deviceUs = 0;
  const sim::TraceEntry* previous = nullptr;
  for (const sim::TraceEntry& entry : trace) {
    // An empty packet reads as code 0, which matches no programming code, yet the exchange still
    // pays its latency.
    const std::uint8_t code = entry.packet.empty() ? 0 : entry.packet[0];
    std::uint64_t bytes = entry.packet.size() + entry.dataUp;
    if (entry.dataUp > 0) ++floor.uploads;
    if (entry.answered) {
      // The extra byte is the acknowledge: 128 data bytes down add 129 bytes and two receives, a
      // bare acknowledge one of each.
      bytes += entry.dataDown + 1;
      floor.receives += entry.dataDown > 0 ? 2 : 1;
    }
    if (ProgramsUpload(code) && previous != nullptr && !previous->packet.empty() &&
        previous->packet[0] == kUpload) {
      floor.programmedBytes += previous->dataUp;
      // Scales with the upload's size, so 128 bytes cost half of programUsPer256.
      deviceUs += static_cast<double>(previous->dataUp) * timing.programUsPer256 / 256.0;
    }
    usbUs += 2.0 * timing.latencyUs;
    // A rate of zero leaves out the per-byte time and avoids dividing by zero.
    if (timing.bytesPerMs != 0) usbUs += static_cast<double>(bytes) * 1000.0 / timing.bytesPerMs;
    floor.bytes += bytes;
    ++floor.exchanges;
    previous = &entry;
  }
  floor.usbMs = usbUs / 1000.0;
  floor.deviceMs = deviceUs / 1000.0;
  floor.pauseMs = static_cast<double>(floor.receives) * kReceivePieceDelayMs;
  return floor;
}

}  // namespace korvane::bench
