// The command exchanges: a 7-byte packet, any data, and the acknowledge byte.

#include "link/packet_bytes.h"
#include "link/programmer_link.h"

namespace korvane {

namespace {

using link_detail::AckOf;
using link_detail::LengthPacket;

constexpr std::uint8_t kControlState = 0x80;
constexpr std::uint8_t kUpload = 0x8E;
constexpr std::uint8_t kDownload = 0x8F;

LinkStatus ExpectAck(ProgrammerLink& link, std::uint8_t expected) {
  std::uint8_t ack = 0;
  if (const LinkStatus s = LinkReceive(link, &ack, 1); s != LinkStatus::kOk) return s;
  return ack == expected ? LinkStatus::kOk : LinkStatus::kSynchronization;
}

template <class Steps>
LinkStatus Exchange(ProgrammerLink& link, PurgeFirst purge, Steps steps) {
  if (const LinkStatus s = LinkBeginExchange(link, purge); s != LinkStatus::kOk) return s;
  return LinkEndExchange(link, steps());
}

}  // namespace

LinkStatus LinkCommand(ProgrammerLink& link, CommandPacket& packet) {
  return Exchange(link, PurgeFirst::kIfNeeded, [&] {
    if (const LinkStatus s = LinkSend(link, packet.data(), packet.size()); s != LinkStatus::kOk) return s;
    if (const LinkStatus s = LinkReceive(link, &packet[1], 1); s != LinkStatus::kOk) return s;
    return packet[1] == AckOf(packet[0]) ? LinkStatus::kOk : LinkStatus::kSynchronization;
  });
}

LinkStatus SetControlState(ProgrammerLink& link, std::uint8_t state) {
  // Programming begins from purged queues, whatever came before.
  return Exchange(link, state == kControlWriting ? PurgeFirst::kAlways : PurgeFirst::kIfNeeded, [&] {
    const CommandPacket packet{kControlState, state, 0, 0, 0, 0, 0};
    if (const LinkStatus s = LinkSend(link, packet.data(), packet.size()); s != LinkStatus::kOk) return s;
    // The one command whose acknowledge is not its code plus 0x20.
    return ExpectAck(link, 0x00);
  });
}

LinkStatus LinkUploadBlock(ProgrammerLink& link, const std::uint8_t* data, std::size_t length) {
  return Exchange(link, PurgeFirst::kIfNeeded, [&] {
    if (const LinkStatus s = LinkCheckTransfer(link, data, length); s != LinkStatus::kOk) return s;
    // The packet and the block go as two transfers, never merged into one,
    // so that the packet ends a USB packet of its own as the device expects.
    const CommandPacket packet = LengthPacket(kUpload, length);
    if (const LinkStatus s = LinkSend(link, packet.data(), packet.size()); s != LinkStatus::kOk) return s;
    if (const LinkStatus s = LinkSend(link, data, length); s != LinkStatus::kOk) return s;
    return ExpectAck(link, AckOf(kUpload));
  });
}

LinkStatus LinkDownloadBlock(ProgrammerLink& link, std::uint8_t* buffer, std::size_t length) {
  return Exchange(link, PurgeFirst::kIfNeeded, [&] {
    if (const LinkStatus s = LinkCheckTransfer(link, buffer, length); s != LinkStatus::kOk) return s;
    const CommandPacket packet = LengthPacket(kDownload, length);
    if (const LinkStatus s = LinkSend(link, packet.data(), packet.size()); s != LinkStatus::kOk) return s;
    if (const LinkStatus s = LinkReceive(link, buffer, length); s != LinkStatus::kOk) return s;
    return ExpectAck(link, AckOf(kDownload));
  });
}

}  // namespace korvane
