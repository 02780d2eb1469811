// Direct chip-memory commands with a 32-bit chip address, and the small
// control sequences around chip access.

#include "link/chip_memory.h"

#include "link/packet_bytes.h"

namespace korvane {

namespace {

constexpr std::uint8_t kReadBytes = 0x81;
constexpr std::uint8_t kReadWords = 0x82;
constexpr std::uint8_t kWriteBytes = 0x83;
constexpr std::uint8_t kWriteWords = 0x84;
constexpr std::uint8_t kMasterRate = 0x91;
constexpr std::uint8_t kHighestMasterRate = 63;

constexpr std::uint8_t kStateIdle = 1;
constexpr std::uint8_t kStateReset = 0;
constexpr std::uint8_t kStateUocTarget = 4;

// Builds the seven-byte packet shared by the four memory commands: the command in byte 0, the
// address in bytes 1 to 4, the count in bytes 5 and 6. The count is in the command's own unit,
// bytes or words.
CommandPacket MemoryPacket(std::uint8_t command, std::uint32_t address, std::uint16_t count) {
  CommandPacket packet{command, 0, 0, 0, 0, 0, 0};
  link_detail::PutLe32(packet, 1, address);
  link_detail::PutLe16(packet, 5, count);
  return packet;
}

// The programmer takes the word count, the host moves two bytes a word; the
// byte length keeps 16 bits, so an absurd count fails the bounds check.
std::size_t WordBytes(std::uint16_t wordCount) { return (std::size_t{wordCount} * 2) & 0xFFFF; }

// The count goes to the programmer and bytes is what the host receives; they differ for word
// commands. The destination is checked before anything is sent, so a refused transfer leaves no
// command waiting for its data to be collected.
LinkStatus DirectRead(ProgrammerLink& link, std::uint8_t command, std::uint8_t* destination,
                      std::uint32_t address, std::uint16_t count, std::size_t bytes) {
  if (const LinkStatus s = LinkCheckTransfer(link, destination, bytes); s != LinkStatus::kOk) return s;
  CommandPacket packet = MemoryPacket(command, address, count);
  if (const LinkStatus s = LinkCommand(link, packet); s != LinkStatus::kOk) return s;
  return LinkDownloadBlock(link, destination, bytes);
}

// The reverse order of DirectRead: the data is uploaded first, because the command that follows
// makes the programmer write what it was given. If the upload fails, the command is not sent.
LinkStatus DirectWrite(ProgrammerLink& link, std::uint8_t command, const std::uint8_t* source,
                       std::uint32_t address, std::uint16_t count, std::size_t bytes) {
  if (const LinkStatus s = LinkCheckTransfer(link, source, bytes); s != LinkStatus::kOk) return s;
  if (const LinkStatus s = LinkUploadBlock(link, source, bytes); s != LinkStatus::kOk) return s;
  CommandPacket packet = MemoryPacket(command, address, count);
  return LinkCommand(link, packet);
}

}  // namespace

LinkStatus ReadChipBytes(ProgrammerLink& link, std::uint8_t* destination, std::uint32_t address,
                         std::uint16_t length) {
  return DirectRead(link, kReadBytes, destination, address, length, length);
}

LinkStatus ReadChipWords(ProgrammerLink& link, std::uint8_t* destination, std::uint32_t address,
                         std::uint16_t wordCount) {
  // For 256 words the packet carries 256, while 512 bytes are checked and downloaded into
  // destination, which must have room for them.
  return DirectRead(link, kReadWords, destination, address, wordCount, WordBytes(wordCount));
}

LinkStatus WriteChipBytes(ProgrammerLink& link, const std::uint8_t* source, std::uint32_t address,
                          std::uint16_t length) {
  return DirectWrite(link, kWriteBytes, source, address, length, length);
}

LinkStatus WriteChipWords(ProgrammerLink& link, const std::uint8_t* source, std::uint32_t address,
                          std::uint16_t wordCount) {
  return DirectWrite(link, kWriteWords, source, address, wordCount, WordBytes(wordCount));
}

// Sends the rate as given, without a range test; ApplyMasterRate is the variant that filters it.
LinkStatus SetMasterRate(ProgrammerLink& link, std::uint8_t rate) {
  CommandPacket packet{kMasterRate, rate, 0, 0, 0, 0, 0};
  return LinkCommand(link, packet);
}

LinkStatus ApplyMasterRate(ProgrammerLink& link, std::uint8_t masterRate) {
  // 0 and anything above 63 leave the programmer's own rate in force.
  if (masterRate == 0 || masterRate > kHighestMasterRate) return LinkStatus::kOk;
  return SetMasterRate(link, masterRate);
}

// Goes through the reset state before selecting the target state. If the reset fails, the second
// request is not made and the caller gets the first error.
LinkStatus PrepareUocTarget(ProgrammerLink& link) {
  if (const LinkStatus s = SetControlState(link, kStateReset); s != LinkStatus::kOk) return s;
  return SetControlState(link, kStateUocTarget);
}

LinkStatus SetIdleState(ProgrammerLink& link) { return SetControlState(link, kStateIdle); }

}  // namespace korvane
