#pragma once
// Shared by the simulator tests: the shipped chip table, a port with one
// programmer, and a host that speaks raw bytes for the cases where a link
// would hide what the device sent.

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "chipdb/chipdb.h"
#include "core/clock.h"
#include "link/link.h"
#include "sim/sim.h"

namespace korvane::test {

inline const ChipDatabase& ShippedTable() {
  static const ChipDatabase db = [] {
    ChipDatabase d;
    LoadChipDatabase(d);
    return d;
  }();
  return db;
}

// The records the tests build chips from, one of each family.
inline constexpr std::string_view kUocName = "OM8363H/N3/4";
inline constexpr std::string_view kPainter1Name = "SAA5500/M3";
inline constexpr std::string_view kPainter2Name = "SAA5645/M1";
inline constexpr std::string_view kLeaderName = "OM8370PS/N3/A";
inline constexpr std::string_view kUoc3Name = "UOC3_128k";
inline constexpr std::string_view kTopPainterName = "TDA11115H1/N1/1";
inline constexpr std::string_view kTopFighterName = "TDA11106H1/N1/3";

// A port with one programmer holding the named chip, and a link opened on it.
class SimFixture : public ::testing::Test {
 protected:
  SimFixture() { programmer.KeepTrace(true); }

  void Insert(std::string_view name) {
    auto chip = sim::MakeChipByName(ShippedTable(), name);
    ASSERT_NE(chip, nullptr) << name;
    programmer.InsertChip(std::move(chip));
  }

  void OpenLink() { ASSERT_NE(OpenProgrammer(link), kNoUsbHandle); }

  sim::SimChip& Chip() { return *programmer.Chip(); }

  VirtualClock clock;
  sim::SimPort port{clock};
  sim::SimProgrammer& programmer = port.AddProgrammer();
  ProgrammerLink link{port, clock};
};

// Raw bytes to and from the device, without the link's checks.
class RawHost {
 public:
  explicit RawHost(sim::SimPort& port) : port_(port) {
    std::uint32_t count = 0;
    port_.CountDevices(count);
    if (count > 0) port_.Open(0, handle_);
  }

  bool Opened() const { return handle_ != kNoUsbHandle; }

  UsbResult Send(std::vector<std::uint8_t> bytes) {
    std::uint32_t done = 0;
    return port_.Write(handle_, bytes.data(), static_cast<std::uint32_t>(bytes.size()), done);
  }

  // Everything the device has queued.
  std::vector<std::uint8_t> Answer() {
    std::uint32_t queued = 0;
    std::uint32_t status = 0;
    port_.CheckRxQueue(handle_, queued, status);
    std::vector<std::uint8_t> bytes(queued);
    std::uint32_t done = 0;
    if (queued > 0) port_.Read(handle_, bytes.data(), queued, done);
    bytes.resize(done);
    return bytes;
  }

  std::vector<std::uint8_t> Exchange(std::vector<std::uint8_t> packet) {
    Send(std::move(packet));
    return Answer();
  }

  UsbHandle Handle() const { return handle_; }

 private:
  sim::SimPort& port_;
  UsbHandle handle_ = kNoUsbHandle;
};

inline std::vector<std::uint8_t> Packet(std::uint8_t code, std::uint32_t address, std::uint16_t length) {
  return {code,
          static_cast<std::uint8_t>(address),
          static_cast<std::uint8_t>(address >> 8),
          static_cast<std::uint8_t>(address >> 16),
          static_cast<std::uint8_t>(address >> 24),
          static_cast<std::uint8_t>(length),
          static_cast<std::uint8_t>(length >> 8)};
}

inline std::vector<std::uint8_t> Packet(std::uint8_t code, std::uint8_t first = 0) {
  return {code, first, 0, 0, 0, 0, 0};
}

}  // namespace korvane::test
