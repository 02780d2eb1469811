#pragma once
// Chip-memory commands: direct reads and writes with a 32-bit chip address,
// SPM transfers in programming mode, and the small control sequences around
// chip access.

#include <cstdint>

#include "link/programmer_link.h"

namespace korvane {

inline constexpr std::uint32_t kCodeBase = 0x7C0000;
inline constexpr std::uint32_t kCharBase = 0x800000;
inline constexpr std::uint32_t kP26Base = 0xC00000;

LinkStatus ReadChipBytes(ProgrammerLink& link, std::uint8_t* destination, std::uint32_t address,
                         std::uint16_t length);
LinkStatus ReadChipWords(ProgrammerLink& link, std::uint8_t* destination, std::uint32_t address,
                         std::uint16_t wordCount);
LinkStatus WriteChipBytes(ProgrammerLink& link, const std::uint8_t* source, std::uint32_t address,
                          std::uint16_t length);
LinkStatus WriteChipWords(ProgrammerLink& link, const std::uint8_t* source, std::uint32_t address,
                          std::uint16_t wordCount);
// One word of a ReadChipWords buffer: words travel high byte first.
constexpr std::uint32_t LinkWord(const std::uint8_t* bytes) {
  return (std::uint32_t{bytes[0]} << 8) | bytes[1];
}

// SPM operations 1..9; the bytes per count unit of each.
enum class SpmOperation : std::uint8_t {
  kReadUoc3 = 1,      // 16 bytes a unit
  kWriteUoc3 = 2,     // 256
  kReadTop = 3,       // 4
  kWriteFighter = 4,  // 128
  kReadBytes = 5,     // 1
  kReadWords = 6,     // 2
  kWriteCode = 7,     // 128
  kWriteChar = 8,     // 128
  kWriteP26 = 9,      // 64
};
std::uint32_t SpmUnitBytes(SpmOperation operation);
bool SpmIsWrite(SpmOperation operation);

// buffer holds count x unit bytes (read into, or written from).
LinkStatus SpmTransfer(ProgrammerLink& link, SpmOperation operation, std::uint8_t* buffer,
                       std::uint8_t selector, std::uint16_t address, std::uint16_t count);

LinkStatus SetMasterRate(ProgrammerLink& link, std::uint8_t rate);
// Sends the rate only when it lies within 1..63.
LinkStatus ApplyMasterRate(ProgrammerLink& link, std::uint8_t masterRate);
LinkStatus PrepareUocTarget(ProgrammerLink& link);
LinkStatus SetIdleState(ProgrammerLink& link);

}  // namespace korvane
