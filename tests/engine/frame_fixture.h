#pragma once
// A context for the parts of the engine that never reach the chip: loading,
// File info, the frame's endings and prompts, dump saving. The link sits on
// a port without a device, so an accidental chip access fails loudly; the
// chip table is a small one made for the cases, so each test shows which
// records its image matches.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "core/clock.h"
#include "engine/engine_context.h"
#include "fake_operator.h"
#include "link/link.h"

namespace korvane::test {

// Signature words as the chip table spells them (the normalised form).
using TableWords = std::array<std::uint16_t, 4>;

inline constexpr TableWords kUocWords = {0x077F, 0x02F6, 0x0222, 0};        // "UOC-A": UOC / UOC+
inline constexpr TableWords kTwinWords = {0x0123, 0x0456, 0x0789, 0x0ABC};  // UOC-B and UOC3-B
inline constexpr TableWords kNoSizeWords = {0x0457, 0x08AE, 0x014D, 0};     // "UOC-Z": no sizes
inline constexpr TableWords kLeaderWords = {0xF7FF, 0x23FF, 0x2001, 0};     // "LEADER-A"
inline constexpr TableWords kFighterWords = {0x0A12, 0x0345, 0x0678, 0};    // "FIGHTER-A"
inline constexpr std::uint32_t kUocCodeSize = 98304;                        // of "UOC-A"

// A port with no programmer behind it: every call fails.
class NoDevicePort final : public UsbPort {
 public:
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
};

// A UOC-group image (0x61000 bytes, erased) carrying words in its four
// signature chars; highBits are ORed into the high plane as a chip's 12-bit
// chars carry them.
std::vector<std::uint8_t> UocGroupImage(const TableWords& words, std::uint8_t highBits = 0xF0);
// A UOC-Leader image (0x10000 bytes, erased) carrying words.
std::vector<std::uint8_t> LeaderImage(const TableWords& words);
// A UOC-Top Fighter image (0x14000 bytes, erased) carrying words.
std::vector<std::uint8_t> FighterImage(const TableWords& words);

// Members are public so that the lambdas of case tables can set files up.
class FrameFixture : public ::testing::Test {
 public:
  FrameFixture();
  ~FrameFixture() override;

  void Pend(OperatorCommand command) {
    shared.pendingCommand.store(static_cast<std::uint32_t>(command), std::memory_order_release);
  }
  std::filesystem::path TempPath(std::string_view name) const { return folder_ / name; }
  static void WriteFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
  static std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path);
  // Writes bytes as the image file of the presets (BIN) and names it there.
  void UseBinFile(std::span<const std::uint8_t> bytes, std::string_view name = "image.bin");
  // Writes bytes as an Intel HEX file whose data start at address, and names it there.
  void UseHexFile(std::span<const std::uint8_t> bytes, std::uint32_t address = 0,
                  std::string_view name = "image.hex");

  VirtualClock clock;
  NoDevicePort port;
  ProgrammerLink link{port, clock};
  SharedWords shared;
  FakeOperator op;
  const ChipDatabase database;
  EngineContext context;

 private:
  std::filesystem::path folder_;
};

}  // namespace korvane::test
