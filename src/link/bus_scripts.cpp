// Running the script stored in the programmer's buffer against the chip's
// bus, and fetching its status and the bytes it received.

#include "link/bus_scripts.h"

#include <array>

#include "link/exchange_trace.h"
#include "link/packet_bytes.h"

namespace korvane {

namespace {

constexpr std::uint8_t kRunScript = 0x93;
constexpr std::uint8_t kScriptStatus = 0x94;
constexpr std::uint8_t kScriptData = 0x95;
constexpr std::size_t kStatusReplySize = 5;

// These exchanges follow a command whose answer they collect, so they must
// not purge first; the reply comes before the acknowledge.
LinkStatus ExchangeWithReply(ProgrammerLink& link, const CommandPacket& packet, std::uint8_t* reply,
                             std::size_t replyLength) {
  ExchangeWatch watch(link, packet);
  static_cast<void>(LinkBeginExchange(link, PurgeFirst::kNever));
  const auto steps = [&] {
    if (const LinkStatus s = LinkSend(link, packet.data(), packet.size()); s != LinkStatus::kOk) return s;
    if (const LinkStatus s = LinkReceive(link, reply, replyLength); s != LinkStatus::kOk) return s;
    watch.Down(reply, replyLength);
    std::uint8_t ack = 0;
    if (const LinkStatus s = LinkReceive(link, &ack, 1); s != LinkStatus::kOk) return s;
    watch.Ack(ack);
    return ack == link_detail::AckOf(packet[0]) ? LinkStatus::kOk : LinkStatus::kSynchronization;
  };
  return watch.End(LinkEndExchange(link, steps()));
}

}  // namespace

LinkStatus QueryScriptStatus(ProgrammerLink& link, ScriptStatus& status) {
  const CommandPacket packet{kScriptStatus, 0, 0, 0, 0, 0, 0};
  std::array<std::uint8_t, kStatusReplySize> reply{};
  if (const LinkStatus s = ExchangeWithReply(link, packet, reply.data(), reply.size());
      s != LinkStatus::kOk) {
    return s;
  }
  status.code = link_detail::GetLe16(&reply[0]);
  status.received = link_detail::GetLe16(&reply[2]);
  status.error = reply[4];
  return LinkStatus::kOk;
}

LinkStatus RunI2cScript(ProgrammerLink& link, ScriptStatus& status) {
  CommandPacket packet{kRunScript, 0, 0, 0, 0, 0, 0};
  if (const LinkStatus s = LinkCommand(link, packet); s != LinkStatus::kOk) return s;
  return QueryScriptStatus(link, status);
}

LinkStatus ReadScriptData(ProgrammerLink& link, std::uint8_t* buffer, std::uint16_t length) {
  if (const LinkStatus s = LinkCheckTransfer(link, buffer, length); s != LinkStatus::kOk) return s;
  return ExchangeWithReply(link, link_detail::LengthPacket(kScriptData, length), buffer, length);
}

}  // namespace korvane
