// Chip transfers in programming mode: command 0x96 with an operation, a
// 16-bit address, a selector and a count, checked by a script-status query.

#include "link/bus_scripts.h"
#include "link/chip_memory.h"
#include "link/packet_bytes.h"

namespace korvane {

namespace {

constexpr std::uint8_t kSpmCommand = 0x96;

bool IsKnown(SpmOperation operation) {
  const auto code = static_cast<unsigned>(operation);
  return code >= static_cast<unsigned>(SpmOperation::kReadUoc3) &&
         code <= static_cast<unsigned>(SpmOperation::kWriteP26);
}

// The operations whose count travels as one byte.
bool HasByteCount(SpmOperation operation) {
  return operation != SpmOperation::kReadTop && operation != SpmOperation::kReadBytes &&
         operation != SpmOperation::kReadWords;
}

}  // namespace

std::uint32_t SpmUnitBytes(SpmOperation operation) {
  switch (operation) {
    case SpmOperation::kReadUoc3:
      return 16;
    case SpmOperation::kWriteUoc3:
      return 256;
    case SpmOperation::kReadTop:
      return 4;
    case SpmOperation::kWriteFighter:
    case SpmOperation::kWriteCode:
    case SpmOperation::kWriteChar:
      return 128;
    case SpmOperation::kReadBytes:
      return 1;
    case SpmOperation::kReadWords:
      return 2;
    case SpmOperation::kWriteP26:
      return 64;
  }
  return 0;
}

bool SpmIsWrite(SpmOperation operation) {
  switch (operation) {
    case SpmOperation::kWriteUoc3:
    case SpmOperation::kWriteFighter:
    case SpmOperation::kWriteCode:
    case SpmOperation::kWriteChar:
    case SpmOperation::kWriteP26:
      return true;
    default:
      return false;
  }
}

LinkStatus SpmTransfer(ProgrammerLink& link, SpmOperation operation, std::uint8_t* buffer,
                       std::uint8_t selector, std::uint16_t address, std::uint16_t count) {
  if (link.bufferSize < kDefaultBufferSize || link.bufferSize > kMaxBufferSize || !IsKnown(operation)) {
    return LinkStatus::kInvalidParameters;
  }
  const std::uint16_t units = HasByteCount(operation) ? count & 0xFF : count;
  if (units == 0) return LinkStatus::kInvalidParameters;
  const std::size_t bytes = std::size_t{units} * SpmUnitBytes(operation);
  // Checked before anything is sent in either direction: a read that the
  // download could not take must not be started on the chip either.
  if (const LinkStatus s = LinkCheckTransfer(link, buffer, bytes); s != LinkStatus::kOk) return s;

  const bool write = SpmIsWrite(operation);
  if (write) {
    if (const LinkStatus s = LinkUploadBlock(link, buffer, bytes); s != LinkStatus::kOk) return s;
  }
  CommandPacket packet{kSpmCommand, static_cast<std::uint8_t>(operation), 0, 0, selector, 0, 0};
  link_detail::PutLe16(packet, 2, address);
  link_detail::PutLe16(packet, 5, units);
  if (const LinkStatus s = LinkCommand(link, packet); s != LinkStatus::kOk) return s;

  ScriptStatus status;
  if (const LinkStatus s = QueryScriptStatus(link, status); s != LinkStatus::kOk) return s;
  if (status.error != 0) return LinkStatus::kBusFailure;
  return write ? LinkStatus::kOk : LinkDownloadBlock(link, buffer, bytes);
}

}  // namespace korvane
