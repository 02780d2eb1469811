// The command exchanges: a 7-byte packet, any data, and the acknowledge byte.

#include "link/exchange_trace.h"
#include "link/packet_bytes.h"
#include "link/programmer_link.h"

namespace korvane {

namespace {

using link_detail::AckOf;
using link_detail::LengthPacket;

// The codes fix the acknowledges: an upload ends with 0x8E + 0x20 = 0xAE, a download with 0x8F +
// 0x20 = 0xAF.
constexpr std::uint8_t kControlState = 0x80;
constexpr std::uint8_t kUpload = 0x8E;
constexpr std::uint8_t kDownload = 0x8F;

LinkStatus ExpectAck(ProgrammerLink& link, std::uint8_t expected, ExchangeWatch& watch) {
  std::uint8_t ack = 0;
  if (const LinkStatus s = LinkReceive(link, &ack, 1); s != LinkStatus::kOk) return s;
  watch.Ack(ack);
  return ack == expected ? LinkStatus::kOk : LinkStatus::kSynchronization;
}

// The one place every framed exchange passes: its purge, its steps, and
// what the trace is told of it.
template <class Steps>
LinkStatus Exchange(ProgrammerLink& link, PurgeFirst purge, const CommandPacket& packet, Steps steps) {
  ExchangeWatch watch(link, packet);
  if (const LinkStatus s = LinkBeginExchange(link, purge); s != LinkStatus::kOk) return watch.End(s);
  return watch.End(LinkEndExchange(link, steps(watch)));
}

}  // namespace

LinkStatus LinkCommand(ProgrammerLink& link, CommandPacket& packet) {
  return Exchange(link, PurgeFirst::kIfNeeded, packet, [&](ExchangeWatch& watch) {
    if (const LinkStatus s = LinkSend(link, packet.data(), packet.size()); s != LinkStatus::kOk) return s;
    if (const LinkStatus s = LinkReceive(link, &packet[1], 1); s != LinkStatus::kOk) return s;
    watch.Ack(packet[1]);
    return packet[1] == AckOf(packet[0]) ? LinkStatus::kOk : LinkStatus::kSynchronization;
  });
}

LinkStatus SetControlState(ProgrammerLink& link, std::uint8_t state) {
  // Programming begins from purged queues, whatever came before.
  const CommandPacket packet{kControlState, state, 0, 0, 0, 0, 0};
  const PurgeFirst purge = state == kControlWriting ? PurgeFirst::kAlways : PurgeFirst::kIfNeeded;
  return Exchange(link, purge, packet, [&](ExchangeWatch& watch) {
    if (const LinkStatus s = LinkSend(link, packet.data(), packet.size()); s != LinkStatus::kOk) return s;
    // The one command whose acknowledge is not its code plus 0x20.
    return ExpectAck(link, 0x00, watch);
  });
}

LinkStatus LinkUploadBlock(ProgrammerLink& link, const std::uint8_t* data, std::size_t length) {
  const CommandPacket packet = LengthPacket(kUpload, length);
  return Exchange(link, PurgeFirst::kIfNeeded, packet, [&](ExchangeWatch& watch) {
    if (const LinkStatus s = LinkCheckTransfer(link, data, length); s != LinkStatus::kOk) return s;
    // The packet and the block go as two transfers, never merged into one,
    // so that the packet ends a USB packet of its own as the device expects.
    if (const LinkStatus s = LinkSend(link, packet.data(), packet.size()); s != LinkStatus::kOk) return s;
    watch.Up(data, length);
    if (const LinkStatus s = LinkSend(link, data, length); s != LinkStatus::kOk) return s;
    return ExpectAck(link, AckOf(kUpload), watch);
  });
}

LinkStatus LinkDownloadBlock(ProgrammerLink& link, std::uint8_t* buffer, std::size_t length) {
  const CommandPacket packet = LengthPacket(kDownload, length);
  return Exchange(link, PurgeFirst::kIfNeeded, packet, [&](ExchangeWatch& watch) {
    if (const LinkStatus s = LinkCheckTransfer(link, buffer, length); s != LinkStatus::kOk) return s;
    if (const LinkStatus s = LinkSend(link, packet.data(), packet.size()); s != LinkStatus::kOk) return s;
    if (const LinkStatus s = LinkReceive(link, buffer, length); s != LinkStatus::kOk) return s;
    watch.Down(buffer, length);
    return ExpectAck(link, AckOf(kDownload), watch);
  });
}

}  // namespace korvane
