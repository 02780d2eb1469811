#pragma once
// Little-endian fields of command packets and replies; private to the link.

#include <cstddef>
#include <cstdint>

#include "link/programmer_link.h"

namespace korvane::link_detail {

constexpr std::uint8_t kAckOffset = 0x20;

constexpr std::uint8_t AckOf(std::uint8_t command) { return static_cast<std::uint8_t>(command + kAckOffset); }

constexpr void PutLe16(CommandPacket& packet, std::size_t at, std::uint32_t value) {
  packet[at] = static_cast<std::uint8_t>(value & 0xFF);
  packet[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

constexpr void PutLe32(CommandPacket& packet, std::size_t at, std::uint32_t value) {
  PutLe16(packet, at, value & 0xFFFF);
  PutLe16(packet, at + 2, value >> 16);
}

constexpr std::uint16_t GetLe16(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

constexpr std::uint32_t GetLe32(const std::uint8_t* bytes) {
  return GetLe16(bytes) | (static_cast<std::uint32_t>(GetLe16(bytes + 2)) << 16);
}

// A packet of a command code and a 16-bit length, as the block and script
// data commands take it.
constexpr CommandPacket LengthPacket(std::uint8_t command, std::size_t length) {
  CommandPacket packet{command, 0, 0, 0, 0, 0, 0};
  PutLe16(packet, 1, static_cast<std::uint32_t>(length & 0xFFFF));
  return packet;
}

}  // namespace korvane::link_detail
